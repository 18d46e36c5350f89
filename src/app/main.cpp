// The elimia executable: reads the command line and runs the game from the shipped scene files,
// headless or (once the desktop backend exists) in a window, optionally from an automation
// script. The work is done by runGame (app/command_line.h); see docs/AUTOMATION.md.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/core/assets.h"
#include "platform/scene/scene_loader.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  elimia::CommandLine cmd;
  if (std::string error = elimia::parseCommandLine(args, cmd); !error.empty()) {
    std::cerr << "elimia: " << error << "\n" << elimia::usageText();
    return 2;
  }
  if (cmd.help) {
    std::cout << elimia::usageText();
    return 0;
  }
  try {
    return elimia::runGame(cmd, elimia::fileSceneSource(elimia::assetDirectory() / "scenes"),
                           std::cerr, std::cin);
  } catch (const std::exception& e) {
    std::cerr << "elimia: internal error: " << e.what() << "\n";
    return 1;
  }
}
