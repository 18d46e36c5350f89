// Delayed calls: schedule+fire and schedule+cancel with 1k and 100k calls pending, beside a
// textbook binary-heap timer (std::priority_queue), the engine's former timing wheel
// (old_wheel_scheduler.h) and a balanced-tree timer (std::set) doing the same work. Each
// variant's frame is its own out-of-line function, so that callgrind counts its instructions
// per frame (docs/PERFORMANCE.md). This file also owns the bench binary's counting operator new,
// reported as the counter "allocs_per_call", which proves that steady-state scheduling does not
// allocate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <queue>
#include <random>
#include <set>
#include <vector>

#include "old_wheel_scheduler.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scheduler.h"

// ---- allocation counting for the whole bench binary ----

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

// Read by the other bench files.
std::uint64_t benchAllocations() {
  return g_allocations.load(std::memory_order_relaxed);
}

// Out of line so that the compiler does not see malloc/free pairs through new/delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
// The nothrow forms too (std::stable_sort's buffer comes from them): left to the library, they
// would allocate with its own operator new and be freed by the free() above.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

using namespace elimia;

class BenchTimerTarget : public Component {
 public:
  void Tick() { ++fired; }
  std::uint64_t fired = 0;
};

}  // namespace

ELIMIA_COMPONENT(BenchTimerTarget, Component) {
  r.op("Tick", &BenchTimerTarget::Tick);
}

namespace {

// How game time moves per frame in a variant, and how delays are scaled to match, so that
// every variant keeps the same number of calls pending and fired per frame.
struct Pace {
  double frame;  // game seconds per frame
};
constexpr Pace kPaces[] = {
    {1.0 / 60},          // normal play
    {1.0 / 60 * 0.001},  // time scale 0.001: tiny steps
    {1.0 / 3},           // the longest frame the engine allows
};

constexpr std::size_t kPerFrame = 64;  // calls scheduled (and, in steady state, fired) per frame

struct TimerWorld {
  Engine engine;
  std::vector<Component*> owners;
  const OpInfo* op;
  std::vector<double> delays;  // uniform in (0, 2 * mean]
  double frame;
  std::size_t next = 0;

  TimerWorld(std::size_t pending, double frameSeconds, std::size_t nOwners) : frame(frameSeconds) {
    Log::setEcho(false);
    op = classOf<BenchTimerTarget>().op("Tick");
    // Mean delay such that `pending` calls are in flight when kPerFrame start each frame.
    const double mean = static_cast<double>(pending) / kPerFrame * frame;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(1e-9, 2 * mean);
    delays.resize(1 << 16);
    for (double& x : delays) x = d(rng);
    for (std::size_t i = 0; i < nOwners; ++i)
      owners.push_back(engine.createObject("T")->addComponent<BenchTimerTarget>());
  }
  double delay() { return delays[next++ & (delays.size() - 1)]; }
  Component& owner() { return *owners[next & (owners.size() - 1)]; }  // a power of two
};

void setPerCall(benchmark::State& state, std::size_t perIteration, std::uint64_t allocs) {
  const double calls = static_cast<double>(state.iterations() * perIteration);
  state.counters["per_call"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_call"] = static_cast<double>(allocs) / calls;
}

// One frame: kPerFrame new calls at random delays, then run(): as many fire as are due. Shared
// by the engine's scheduler and the former wheel, which have the same interface.
template <class S>
[[gnu::noinline]] void timerFrame(S& s, TimerWorld& w, double& now) {
  for (std::size_t k = 0; k < kPerFrame; ++k) s.scheduleCall(w.owner(), *w.op, now + w.delay());
  now += w.frame;
  s.run(now);
}
// Named instances, one symbol per variant for callgrind.
[[gnu::noinline]] void calendarFrame(Scheduler& s, TimerWorld& w, double& now) {
  timerFrame(s, w, now);
}
[[gnu::noinline]] void oldWheelFrame(bench_baseline::OldWheelScheduler& s, TimerWorld& w,
                                     double& now) {
  timerFrame(s, w, now);
}

template <class S, class Frame>
void scheduleFire(benchmark::State& state, S& s, TimerWorld& w, Frame frame) {
  const auto pending = static_cast<std::size_t>(state.range(0));
  double now = 0;
  for (std::size_t i = 0; i < pending; ++i) s.scheduleCall(w.owner(), *w.op, now + w.delay());
  // Warm up until the pending count and the storage have settled.
  for (int f = 0; f < 3000; ++f) frame(s, w, now);
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) frame(s, w, now);
  setPerCall(state, kPerFrame, benchAllocations() - allocs0);
  state.counters["pending"] = static_cast<double>(s.size());
}

void BM_SchedulerScheduleFire(benchmark::State& state) {
  TimerWorld w(static_cast<std::size_t>(state.range(0)), kPaces[state.range(1)].frame,
               static_cast<std::size_t>(state.range(2)));
  scheduleFire(state, w.engine.gameScheduler(), w, calendarFrame);
}

// Baseline: the engine's former scheduler (a four-level timing wheel), same frames.
void BM_OldWheelScheduleFire(benchmark::State& state) {
  TimerWorld w(static_cast<std::size_t>(state.range(0)), kPaces[state.range(1)].frame,
               static_cast<std::size_t>(state.range(2)));
  bench_baseline::OldWheelScheduler s;
  scheduleFire(state, s, w, oldWheelFrame);
  s.clear();
}

struct HeapItem {
  double due;
  std::uint64_t order;
  Component* owner;
  bool operator>(const HeapItem& o) const {
    return due > o.due || (due == o.due && order > o.order);
  }
};
using CallHeap = std::priority_queue<HeapItem, std::vector<HeapItem>, std::greater<>>;

[[gnu::noinline]] void heapFrame(CallHeap& heap, std::uint64_t& order, TimerWorld& w, double& now) {
  for (std::size_t k = 0; k < kPerFrame; ++k) heap.push({now + w.delay(), order++, &w.owner()});
  now += w.frame;
  while (!heap.empty() && heap.top().due <= now) {
    Component* c = heap.top().owner;
    heap.pop();
    w.op->call(*c, {});
  }
}

// Baseline: the same frames on a binary heap of (due, order, owner) calling the same operation.
void BM_BinaryHeapScheduleFire(benchmark::State& state) {
  const auto pending = static_cast<std::size_t>(state.range(0));
  TimerWorld w(pending, kPaces[state.range(1)].frame, static_cast<std::size_t>(state.range(2)));
  std::vector<HeapItem> storage;
  storage.reserve(pending * 2);
  CallHeap heap(std::greater<>{}, std::move(storage));
  std::uint64_t order = 0;
  double now = 0;
  auto frame = [&] { heapFrame(heap, order, w, now); };
  for (std::size_t i = 0; i < pending; ++i) heap.push({now + w.delay(), order++, &w.owner()});
  for (int f = 0; f < 3000; ++f) frame();
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) frame();
  setPerCall(state, kPerFrame, benchAllocations() - allocs0);
  state.counters["pending"] = static_cast<double>(heap.size());
}

// The timing structure alone: wake-ups of a sequence that has already ended, so firing does
// no work beyond the scheduler's own (no owner list, no component touched).
void BM_SchedulerWakeups(benchmark::State& state) {
  const auto pending = static_cast<std::size_t>(state.range(0));
  TimerWorld w(pending, kPaces[state.range(1)].frame, 1);
  Scheduler& s = w.engine.realScheduler();
  const SequenceId ended{0, 1};
  double now = 0;
  for (std::size_t i = 0; i < pending; ++i) s.scheduleResume(ended, now + w.delay());
  auto frame = [&] {
    for (std::size_t k = 0; k < kPerFrame; ++k) s.scheduleResume(ended, now + w.delay());
    now += w.frame;
    s.run(now);
  };
  for (int f = 0; f < 3000; ++f) frame();
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) frame();
  setPerCall(state, kPerFrame, benchAllocations() - allocs0);
  state.counters["pending"] = static_cast<double>(s.size());
}

// Baseline: the same frames on a binary heap of (due, order, payload) with nothing to call.
void BM_BinaryHeapWakeups(benchmark::State& state) {
  const auto pending = static_cast<std::size_t>(state.range(0));
  TimerWorld w(pending, kPaces[state.range(1)].frame, 1);
  struct Item {
    double due;
    std::uint64_t order;
    std::uint64_t payload;
    bool operator>(const Item& o) const { return due > o.due || (due == o.due && order > o.order); }
  };
  std::vector<Item> storage;
  storage.reserve(pending * 2);
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap(std::greater<>{},
                                                                    std::move(storage));
  std::uint64_t order = 0, sum = 0;
  double now = 0;
  auto frame = [&] {
    for (std::size_t k = 0; k < kPerFrame; ++k) heap.push({now + w.delay(), order++, order});
    now += w.frame;
    while (!heap.empty() && heap.top().due <= now) {
      sum += heap.top().payload;
      heap.pop();
    }
  };
  for (std::size_t i = 0; i < pending; ++i) heap.push({now + w.delay(), order++, order});
  for (int f = 0; f < 3000; ++f) frame();
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) frame();
  setPerCall(state, kPerFrame, benchAllocations() - allocs0);
  benchmark::DoNotOptimize(sum);
}

// Schedule a call and cancel it by name again, with `pending` others waiting.
void BM_SchedulerScheduleCancel(benchmark::State& state) {
  const auto pending = static_cast<std::size_t>(state.range(0));
  TimerWorld w(pending, 1.0 / 60, std::bit_ceil(std::min<std::size_t>(pending, 1 << 15)));
  Scheduler& s = w.engine.gameScheduler();  // components thread their calls through it
  for (std::size_t i = 0; i < pending; ++i) s.scheduleCall(w.owner(), *w.op, w.delay());
  // Warm up past several clean-ups of cancelled items, so that storage has reached its peak.
  for (std::size_t i = 0; i < 4 * pending + 10000; ++i) {
    Component& c = w.owner();
    s.scheduleCall(c, *w.op, w.delay());
    s.cancel(c, "Tick");
  }
  // Cancel by name removes every pending call of that name; give the cancelled owner its own.
  GameObject* o = w.engine.createObject("Cancelled");
  Component& c = *o->addComponent<BenchTimerTarget>();
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) {
    s.scheduleCall(c, *w.op, w.delay());
    s.cancel(c, "Tick");
  }
  setPerCall(state, 1, benchAllocations() - allocs0);
}

// Baseline: a balanced tree keyed on (due, order), which supports removal by key.
void BM_TreeScheduleCancel(benchmark::State& state) {
  const auto pending = static_cast<std::size_t>(state.range(0));
  TimerWorld w(pending, 1.0 / 60, std::bit_ceil(std::min<std::size_t>(pending, 1 << 15)));
  std::set<std::pair<double, std::uint64_t>> tree;
  std::uint64_t order = 0;
  for (std::size_t i = 0; i < pending; ++i) tree.insert({w.delay(), order++});
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) {
    auto it = tree.insert({w.delay(), order++}).first;
    tree.erase(it);
  }
  setPerCall(state, 1, benchAllocations() - allocs0);
}

// Owners: 64 keeps the components in cache, so the figure is the scheduler's own work; 32768
// adds what the calls cost when every fire lands on a component that is not in cache.
void fireArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pending", "pace", "owners"});
  for (std::int64_t n : {1000, 100000}) {
    b->Args({n, 0, 64});
    b->Args({n, 0, 1 << 15});
    b->Args({n, 1, 64});
    b->Args({n, 2, 64});
  }
}

void paceArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"pending", "pace"});
  for (std::int64_t n : {1000, 100000})
    for (std::int64_t pace : {0, 1, 2}) b->Args({n, pace});
}

}  // namespace

BENCHMARK(BM_SchedulerScheduleFire)->Apply(fireArgs);
BENCHMARK(BM_BinaryHeapScheduleFire)->Apply(fireArgs);
BENCHMARK(BM_OldWheelScheduleFire)->Apply(fireArgs);
BENCHMARK(BM_SchedulerWakeups)->Apply(paceArgs);
BENCHMARK(BM_BinaryHeapWakeups)->Apply(paceArgs);
BENCHMARK(BM_SchedulerScheduleCancel)->ArgName("pending")->Arg(1000)->Arg(100000);
BENCHMARK(BM_TreeScheduleCancel)->ArgName("pending")->Arg(1000)->Arg(100000);
