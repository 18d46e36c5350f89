// The elimia executables: read the command line and run the game from the shipped scene files,
// headless or in a window, optionally from an automation script. The work is done by runGame
// (app/command_line.h); see docs/AUTOMATION.md. The headless program (`elimia`) links no
// desktop library, so that it starts fast; asked for a window, it replaces itself with the
// desktop program beside it (ELIMIA_DESKTOP_PROGRAM), keeping its arguments and its process.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/core/assets.h"
#include "platform/scene/scene_loader.h"

namespace {

#ifdef ELIMIA_DESKTOP_PROGRAM
// Runs the desktop program in this process's place. Returns only when it cannot be started,
// with what went wrong.
std::string execDesktop(char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "cannot find this program's folder (" + ec.message() + ")";
  const std::filesystem::path desktop = self.parent_path() / ELIMIA_DESKTOP_PROGRAM;
  const std::string path = desktop.string();
  ::execv(path.c_str(), argv);
  return "cannot start \"" + path + "\" (" + std::strerror(errno) + ")";
}
#endif

}  // namespace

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
#ifdef ELIMIA_DESKTOP_PROGRAM
  if (!cmd.headless) {
    const std::string error = execDesktop(argv);
    std::cerr << "elimia: the window needs the desktop program: " << error
              << "; run with --headless to play without a window\n";
    return 1;
  }
#endif
  try {
    return elimia::runGame(cmd, elimia::fileSceneSource(elimia::assetDirectory() / "scenes"),
                           std::cerr, std::cin);
  } catch (const std::exception& e) {
    std::cerr << "elimia: internal error: " << e.what() << "\n";
    return 1;
  }
}
