// Test support: the game played in the desktop window on a virtual X server from a script, under
// a copy of the shipped assets folder in which a test replaces or adds scene files (a scene of
// its own, or a level with a watching camera added), so that the shipped files stay untouched.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace elimia::test {

struct GameWindowRun {
  std::filesystem::path work;  // the run's folder: its screenshots land in work/"shots"
  std::string log;             // the game's standard output and error
  int exitCode = -1;           // -1: no display, a timeout or a signal
  std::string error;           // why the run could not start ("" when it ran)
};

// Runs the game in a window of 1280x720 on `script` (with `--seed 1` and a fresh data folder),
// for at most `seconds`. `sceneFiles` maps paths under the scenes folder
// ("prefabs/levels/Level5.yaml") to the text they hold in this run's copy. The folder is
// work/"elimia-window-NAME-PID" under the temporary folder, emptied first.
GameWindowRun runGameInWindow(const std::string& name, const std::string& script,
                              const std::map<std::string, std::string>& sceneFiles,
                              double seconds = 300);

// The shipped text of a scene file (a path under the scenes folder), "" when it cannot be read.
std::string shippedSceneText(const std::string& path);

}  // namespace elimia::test
