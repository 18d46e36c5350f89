// Whole-game figures, headless, through runGame as the executable runs a script: from launch to
// the main menu (the splash's second of game time, the loading screen, the menu scene), and
// opening "Gameplay" with all its levels, beside opening the splash scene alone (the baseline:
// engine, store and first scene, which both include). See docs/PERFORMANCE.md, "The whole game".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/command_line.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/scene/scene_loader.h"

namespace {

namespace fs = std::filesystem;

// Runs the script once per iteration in the same data folder (so the store exists after the
// first run, as on a player's device) with the cooked scene copies warm.
void runScript(benchmark::State& state, const std::string& script) {
  const fs::path dir = fs::temp_directory_path() / "elimia-game-bench";
  fs::create_directories(dir);
  elimia::CommandLine cmd;
  cmd.headless = true;
  cmd.script = "-";
  cmd.dataDir = dir;
  cmd.seed = 1;
  const auto scenes = elimia::fileSceneSource(elimia::assetDirectory() / "scenes");
  elimia::Log::setEcho(false);
  auto once = [&] {
    std::istringstream in(script);
    std::ostringstream err;
    const int rc = elimia::runGame(cmd, scenes, err, in);
    elimia::Log::clear();
    return rc == 0 ? std::string() : err.str();
  };
  if (std::string e = once(); !e.empty()) {  // cooks the scenes on a first run
    state.SkipWithError(e.c_str());
    return;
  }
  for (auto _ : state) {
    if (std::string e = once(); !e.empty()) {
      state.SkipWithError(e.c_str());
      break;
    }
  }
  elimia::Log::setEcho(true);
}

void BM_OpenSplash(benchmark::State& state) {
  runScript(state, "open Splash\n");
}

void BM_LaunchToMainMenu(benchmark::State& state) {
  runScript(state, "launch\nuntil 10 scene MainMenu\n");
}

void BM_OpenGameplay(benchmark::State& state) {
  runScript(state, "set-pref SelectedLevel int 3\nopen Gameplay\nframes 1\n");
}

BENCHMARK(BM_OpenSplash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaunchToMainMenu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenGameplay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
