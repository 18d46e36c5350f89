// The elimia executable's command line and its run: reads the options, opens the preferences
// store, and runs the game in the desktop window (or headless) from its first scene, or from an
// automation script. Called
// by main.cpp and by the tests of the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace elimia {

struct CommandLine {
  bool headless = false;
  std::optional<std::string> script;            // a file, or "-" for standard input
  std::optional<std::filesystem::path> record;  // the replay to write
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::uint64_t> seed;
  int fps = 60;
  bool help = false;
  // The desktop window: its size and whether it covers the screen.
  int windowWidth = 1280;
  int windowHeight = 720;
  bool fullscreen = false;
};

const char* usageText();
// Reads the arguments after the program name; returns what is wrong ("" when they are fine).
std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& out);
// Runs the game as the command line asks and returns the exit code: 0 when the game quit or the
// script ran to its end, 1 when the script failed (its FILE:LINE on `err`) or the first scene
// would not load, 2 when the script cannot be read.
int runGame(const CommandLine& cmd, SceneSource scenes, std::ostream& err, std::istream& in);

}  // namespace elimia
