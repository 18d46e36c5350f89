// Test support for the window tests that play a script in the real game: the game run in the
// desktop window on a virtual X server, in a work folder of its own with a copy of the assets
// (the shipped files linked, test scenes added) and its own cache and saved data.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace elimia::test {

// Runs the game in the window on `script` (its relative paths, such as screenshots, land in the
// work folder, which has a "shots" folder) with the scene files `scenes` (file name, YAML text)
// added beside the shipped ones. Returns the work folder, or an empty path when the game did not
// end well within `seconds` (reported as a test failure with the game's log).
std::filesystem::path runGameInWindow(
    const std::string& name, const std::string& script,
    const std::vector<std::pair<std::string, std::string>>& scenes = {}, double seconds = 240);

}  // namespace elimia::test
