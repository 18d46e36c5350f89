// Every-frame dispatch: Engine::frame over N live components that override onFrame, beside a
// plain loop of virtual calls over the very same objects (the floor any dispatch can reach).
// Two layouts: objects built one after another, and the same count after churn (see Scene).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace {

using namespace elimia;

class BenchTicker : public Component {
 public:
  void onFrame() override { ticks += step; }
  std::uint64_t ticks = 0;
  std::uint64_t step = 1;
};

// A component without per-frame work; it sits between the tickers on the heap as in a scene.
class BenchPassive : public Component {
 public:
  float payload[6] = {};
};

}  // namespace

ELIMIA_COMPONENT(BenchTicker, Component) {}
ELIMIA_COMPONENT(BenchPassive, Component) {}

namespace {

// N tickers, each on its own object beside a component without per-frame work. Churned: half
// of them are destroyed in random order and as many made again, which leaves the survivors with
// holes between them and scatters the newcomers over the freed slots (as after scene loads).
struct Scene {
  Engine engine;
  std::vector<Component*> tickers;  // in the order the engine calls them
  Scene(std::size_t n, bool churned) {
    Log::setEcho(false);
    std::vector<GameObject*> objects;
    for (std::size_t i = 0; i < n; ++i) objects.push_back(makeTicker());
    engine.frame(1.0 / 60);  // first-frame calls; the tickers join the every-frame lists
    if (churned) {
      std::mt19937 rng(7);
      std::vector<std::size_t> order(n);
      for (std::size_t i = 0; i < n; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), rng);
      for (std::size_t k = 0; k < n / 2; ++k) {
        engine.destroyImmediate(objects[order[k]]);
        objects[order[k]] = nullptr;
      }
      std::erase(objects, nullptr);
      while (objects.size() < n) objects.push_back(makeTicker());
      engine.frame(1.0 / 60);
    }
    for (GameObject* o : objects) tickers.push_back(o->components().front());
  }
  GameObject* makeTicker() {
    GameObject* o = engine.createObject("Ticker");
    o->addComponent<BenchTicker>();
    o->addComponent<BenchPassive>();
    return o;
  }
};

void setCallCounter(benchmark::State& state, std::size_t perIteration) {
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations() * perIteration),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Engine::frame with N tickers: every step of the loop, dominated by onFrame dispatch.
void BM_FrameDispatch(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Scene scene(n, state.range(1) != 0);
  for (auto _ : state) scene.engine.frame(1.0 / 60);
  setCallCounter(state, n);
  benchmark::DoNotOptimize(static_cast<BenchTicker*>(scene.tickers.front())->ticks);
}

// Baseline: the same objects called through a plain array of base pointers.
void BM_VirtualLoop(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Scene scene(n, state.range(1) != 0);
  for (auto _ : state) {
    for (Component* c : scene.tickers) c->onFrame();
    benchmark::ClobberMemory();
  }
  setCallCounter(state, n);
}

// The fixed cost of one frame with nothing to dispatch, to subtract from the figures above.
void BM_FrameEmpty(benchmark::State& state) {
  Scene scene(0, false);
  for (auto _ : state) scene.engine.frame(1.0 / 60);
}

void dispatchArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "churned"});
  for (std::int64_t churned : {0, 1})
    for (std::int64_t n : {1000, 10000, 100000}) b->Args({n, churned});
}

}  // namespace

BENCHMARK(BM_FrameDispatch)->Apply(dispatchArgs);
BENCHMARK(BM_VirtualLoop)->Apply(dispatchArgs);
BENCHMARK(BM_FrameEmpty);
