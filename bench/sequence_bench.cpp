// Timed sequences: one step (resume to the next wait) of each of N live sequences, beside a
// plain loop resuming as many bare coroutines that suspend and do the same work (the floor of
// any coroutine-based runner). The step measured is the frame's resumption of sequences that
// waited a frame; a variant waiting game seconds adds one delayed call per step.
#include <benchmark/benchmark.h>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/sequence_runner.h"

std::uint64_t benchAllocations();  // scheduler_bench.cpp

namespace {

using namespace elimia;

class BenchSequenceOwner : public Component {};

}  // namespace

ELIMIA_COMPONENT(BenchSequenceOwner, Component) {}

namespace {

Sequence everyFrame(std::uint64_t* counter) {
  for (;;) {
    ++*counter;
    co_await NextFrame();
  }
}

Sequence everyTick(std::uint64_t* counter, double seconds) {
  for (;;) {
    ++*counter;
    co_await Wait(seconds);
  }
}

// The floor: a coroutine with no runner at all, resumed straight from a handle array.
struct Bare {
  struct promise_type {
    Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  std::coroutine_handle<promise_type> h;
};

Bare bareEveryStep(std::uint64_t* counter) {
  for (;;) {
    ++*counter;
    co_await std::suspend_always{};
  }
}

void setPerStep(benchmark::State& state, std::size_t perIteration, std::uint64_t allocs) {
  const double steps = static_cast<double>(state.iterations() * perIteration);
  state.counters["per_step"] =
      benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_step"] = static_cast<double>(allocs) / steps;
}

struct SequenceWorld {
  Engine engine;
  std::vector<Component*> owners;
  std::uint64_t counter = 0;
  explicit SequenceWorld(std::size_t nOwners) {
    Log::setEcho(false);
    for (std::size_t i = 0; i < nOwners; ++i)
      owners.push_back(engine.createObject("S")->addComponent<BenchSequenceOwner>());
  }
};

// The step itself: SequenceRunner::runFrameWaiters over N sequences waiting one frame.
void BM_SequenceStepNextFrame(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  SequenceWorld w(1024);
  for (std::size_t i = 0; i < n; ++i) w.owners[i % 1024]->startSequence(everyFrame(&w.counter));
  SequenceRunner& runner = w.engine.sequences();
  runner.runFrameWaiters();
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) runner.runFrameWaiters();
  setPerStep(state, n, benchAllocations() - allocs0);
  if (w.counter != n * (state.iterations() + 2)) state.SkipWithError("a sequence missed a step");
}

// Baseline: as many bare coroutines, resumed in a loop.
void BM_BareCoroutineStep(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::uint64_t counter = 0;
  std::vector<std::coroutine_handle<Bare::promise_type>> hs;
  hs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) hs.push_back(bareEveryStep(&counter).h);
  for (auto h : hs) h.resume();
  for (auto _ : state)
    for (auto h : hs) h.resume();
  setPerStep(state, n, 0);
  for (auto h : hs) h.destroy();
  benchmark::DoNotOptimize(counter);
}

// Sequences waiting game seconds: each step is a scheduler entry fired and a new one made.
void BM_SequenceStepWait(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  SequenceWorld w(1024);
  constexpr double kFrame = 1.0 / 60;
  for (std::size_t i = 0; i < n; ++i)
    w.owners[i % 1024]->startSequence(everyTick(&w.counter, kFrame * 0.5));
  for (int f = 0; f < 10; ++f) w.engine.frame(kFrame);
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) w.engine.frame(kFrame);
  setPerStep(state, n, benchAllocations() - allocs0);
}

}  // namespace

BENCHMARK(BM_SequenceStepNextFrame)->ArgName("sequences")->Arg(1000)->Arg(100000);
BENCHMARK(BM_BareCoroutineStep)->ArgName("sequences")->Arg(1000)->Arg(100000);
BENCHMARK(BM_SequenceStepWait)->ArgName("sequences")->Arg(1000)->Arg(100000);
