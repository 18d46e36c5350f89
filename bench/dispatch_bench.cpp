// Every-frame dispatch: Engine::frame over N live components that override onFrame, beside a
// plain loop of virtual calls over the very same objects (the floor any dispatch can reach).
// Two heap layouts: objects built one after another on a fresh heap, and built on a heap that
// earlier churn left full of scattered holes (what a game looks like after a few scene loads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/log.h"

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

// Leaves the allocator with scattered free blocks of component-like sizes, so that later
// allocations land in a shuffled order instead of one after another.
struct HeapChurn {
  std::vector<std::unique_ptr<char[]>> kept;
  explicit HeapChurn(std::size_t n) {
    std::mt19937 rng(7);
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(n * 4);
    for (std::size_t i = 0; i < n * 4; ++i) blocks.emplace_back(new char[32 + (rng() % 8) * 16]);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    // Free three quarters in shuffled order; keep the rest so the holes stay holes.
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (i % 4 == 0) kept.push_back(std::move(blocks[i]));
    blocks.clear();
  }
};

struct Scene {
  Engine engine;
  std::vector<Component*> tickers;
  explicit Scene(std::size_t n) {
    Log::setEcho(false);
    tickers.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      GameObject* o = engine.createObject("Ticker");
      tickers.push_back(o->addComponent<BenchTicker>());
      o->addComponent<BenchPassive>();
    }
    engine.frame(1.0 / 60);  // first-frame calls; the tickers join the every-frame lists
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
  std::unique_ptr<HeapChurn> churn;
  if (state.range(1)) churn = std::make_unique<HeapChurn>(n);
  Scene scene(n);
  for (auto _ : state) scene.engine.frame(1.0 / 60);
  setCallCounter(state, n);
  benchmark::DoNotOptimize(static_cast<BenchTicker*>(scene.tickers.front())->ticks);
}

// Baseline: the same objects called through a plain array of base pointers.
void BM_VirtualLoop(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<HeapChurn> churn;
  if (state.range(1)) churn = std::make_unique<HeapChurn>(n);
  Scene scene(n);
  for (auto _ : state) {
    for (Component* c : scene.tickers) c->onFrame();
    benchmark::ClobberMemory();
  }
  setCallCounter(state, n);
}

// The fixed cost of one frame with nothing to dispatch, to subtract from the figures above.
void BM_FrameEmpty(benchmark::State& state) {
  Scene scene(0);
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
