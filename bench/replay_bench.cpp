// What recording a play costs a frame: Engine::frame over a small scene with the input and user
// interface systems, beside the same frame with the replay recorder attached and writing to a
// file: frames where nothing comes in (keys held: the common case), and frames where a key
// changes every frame (a line written and flushed each frame).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/automation/automation.h"
#include "platform/automation/replay.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace {

using namespace elimia;

class BenchReplayTicker : public Component {
 public:
  void onFrame() override { ticks += Input::keyHeld(Key::W) ? 2 : 1; }
  std::uint64_t ticks = 0;
};

}  // namespace

ELIMIA_COMPONENT(BenchReplayTicker, Component) {}

namespace {

struct Rig {
  Engine engine;
  std::unique_ptr<Automation> driver;
  std::filesystem::path file;
  explicit Rig(bool record) {
    Log::setEcho(false);
    UiSystem::get();
    for (int i = 0; i < 200; ++i)
      engine.createObject("Ticker " + std::to_string(i))
          ->addComponent(classOf<BenchReplayTicker>());
    driver = std::make_unique<Automation>(
        engine, [](const std::string&, bool) { return std::unique_ptr<SceneBuild>(); },
        Automation::Options{1.0 / 60, false});
    if (record) {
      file = std::filesystem::temp_directory_path() /
             ("elimia-replay-bench-" + std::to_string(::getpid()) + ".txt");
      auto& rec = engine.addSystem<ReplayRecorder>(engine, RecordingSetup{});
      std::string error;
      if (!rec.writeTo(file, error)) std::abort();
      rec.attach(*driver);
    }
    InputSystem::get().queueKey(Key::W, true);
    engine.frame(1.0 / 60);
  }
  ~Rig() {
    if (ReplayRecorder* r = engine.system<ReplayRecorder>()) r->detach();
    driver.reset();
    if (!file.empty()) std::filesystem::remove(file);
  }
};

// state.range(0): 1 with the recorder, 0 without; range(1): 1 when a key changes every frame.
void BM_ReplayFrame(benchmark::State& state) {
  Rig rig(state.range(0) != 0);
  const bool changing = state.range(1) != 0;
  bool down = true;
  for (auto _ : state) {
    if (changing) InputSystem::get().queueKey(Key::A, down = !down);
    rig.engine.frame(1.0 / 60);
  }
  state.SetLabel(std::string(state.range(0) ? "recording" : "not recording") +
                 (changing ? ", a key every frame" : ", keys held"));
}
BENCHMARK(BM_ReplayFrame)->ArgNames({"record", "changing"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
