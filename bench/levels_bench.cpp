// The gameplay scene's cost: loading "Gameplay" (the town and all fifteen levels) end to end from
// its cooked copy (with the models held in memory, and with every model read again from its
// cooked copy) and from YAML, beside loading the main menu; and one headless frame of each
// level once it plays (timer running, the player on foot or behind the wheel), beside a frame of
// the main menu. Figures are per load and per frame (docs/PERFORMANCE.md, "Levels").
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/render/model.h"
#include "platform/scene/scene_loader.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

// A cache folder of its own for the cooked copies, removed when done.
struct CookFolder {
  CookFolder() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("elimia_levels_bench_" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  ~CookFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

CookFolder& cookFolder() {
  static CookFolder f;
  return f;
}

void useShippedScenes(Engine& engine, bool cook) {
  SceneFileOptions o;
  o.cook = cook;
  o.cookDir = cookFolder().dir;
  engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", o));
  engine.setPrefs(Preferences::inMemory());
}

void sceneLoad(benchmark::State& state, const char* scene, bool cook) {
  Log::setEcho(false);
  Engine engine;
  useShippedScenes(engine, cook);
  if (!engine.loadScene(scene)) {  // also writes the cooked copies
    state.SkipWithError("the scene did not load");
    return;
  }
  for (auto _ : state) engine.loadScene(scene);
  state.SetLabel(scene);
}

void BM_MainMenuLoadCooked(benchmark::State& state) {
  sceneLoad(state, "MainMenu", true);
}
BENCHMARK(BM_MainMenuLoadCooked)->Unit(benchmark::kMillisecond);

void BM_GameplayLoadCooked(benchmark::State& state) {
  sceneLoad(state, "Gameplay", true);
}
BENCHMARK(BM_GameplayLoadCooked)->Unit(benchmark::kMillisecond);

// As a first load in a fresh process does it: every model of the town, the cars and the people
// read again from its cooked copy (the model library emptied before each load).
void BM_GameplayLoadCookedWithEveryModel(benchmark::State& state) {
  Log::setEcho(false);
  Engine engine;
  useShippedScenes(engine, true);
  ModelLibrary& models = ModelLibrary::get();
  models.setCookDirectory(cookFolder().dir / "models");
  models.clear();
  if (!engine.loadScene("Gameplay")) {  // also writes the cooked copies
    state.SkipWithError("the scene did not load");
    return;
  }
  for (auto _ : state) {
    models.clear();
    engine.loadScene("Gameplay");
  }
  state.SetLabel("Gameplay");
}
BENCHMARK(BM_GameplayLoadCookedWithEveryModel)->Unit(benchmark::kMillisecond);

void BM_GameplayLoadFromYaml(benchmark::State& state) {
  sceneLoad(state, "Gameplay", false);
}
BENCHMARK(BM_GameplayLoadFromYaml)->Unit(benchmark::kMillisecond);

constexpr double kStep = 1.0 / 60;
constexpr int kWarmFrames = 120;      // the level is set up and its clock runs
constexpr int kFramesPerLoad = 3000;  // well inside every level's time: it never runs out

void startLevel(Engine& engine, int level) {
  engine.prefs().setInt("SelectedLevel", level);
  engine.prefs().setInt("UnlockedLevels", 15);
  engine.loadScene("Gameplay");
  for (int i = 0; i < kWarmFrames; ++i) engine.frame(kStep);
}

// Not inlined, so that an instruction count (callgrind --toggle-collect) can name the frame.
[[gnu::noinline]] void levelFrame(Engine& engine) {
  engine.frame(kStep);
}

// One headless frame of level N (the argument) while it plays. The scene is loaded again, outside
// the timed region, before the level's clock could run out.
void BM_LevelFrame(benchmark::State& state) {
  Log::setEcho(false);
  Engine engine;
  useShippedScenes(engine, true);
  const int level = static_cast<int>(state.range(0));
  startLevel(engine, level);
  int frames = 0;
  for (auto _ : state) {
    if (++frames == kFramesPerLoad) {
      state.PauseTiming();
      startLevel(engine, level);
      frames = 0;
      state.ResumeTiming();
    }
    levelFrame(engine);
  }
  state.SetLabel("level " + std::to_string(level));
}
BENCHMARK(BM_LevelFrame)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

// Baseline: a frame of the main menu (canvases, banner, music; no physics bodies).
void BM_MainMenuFrame(benchmark::State& state) {
  Log::setEcho(false);
  Engine engine;
  useShippedScenes(engine, true);
  engine.loadScene("MainMenu");
  for (int i = 0; i < kWarmFrames; ++i) engine.frame(kStep);
  for (auto _ : state) engine.frame(kStep);
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace elimia
