// Data-structure edge cases of the delayed-call scheduler: firing order under every kind of
// time step, catch-up of repeating calls, cancellation from inside a fired call, and reuse of
// the storage of cancelled entries. The engine-level behaviour of delayed calls is tested with
// the component API elsewhere; these drive Scheduler::run with chosen clock values.
#include "platform/core/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace {

using namespace elimia;

// One fired call: which probe, and in which run.
struct Fired {
  int probe;
  int run;
  bool operator==(const Fired&) const = default;
};

std::vector<Fired>* g_fired = nullptr;
int g_run = 0;

class SchedulerProbe : public Component {
 public:
  void Hit() {
    if (g_fired) g_fired->push_back({id, g_run});
    if (onHit) onHit();
  }
  void Other() { Hit(); }
  int id = 0;
  std::function<void()> onHit;
};

}  // namespace

ELIMIA_COMPONENT(SchedulerProbe, Component) {
  r.op("Hit", &SchedulerProbe::Hit);
  r.op("Other", &SchedulerProbe::Other);
}

namespace {

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    g_fired = &fired;
    g_run = 0;
  }
  void TearDown() override { g_fired = nullptr; }

 public:  // also used by the case tables' setup functions
  SchedulerProbe& probe(int id) {
    auto* p = engine.createObject("Probe" + std::to_string(id))->addComponent<SchedulerProbe>();
    p->id = id;
    return *p;
  }
  std::vector<SchedulerProbe*> probes(int n) {
    std::vector<SchedulerProbe*> v;
    for (int i = 0; i < n; ++i) v.push_back(&probe(i));
    return v;
  }
  const OpInfo& op(const char* name = "Hit") { return *classOf<SchedulerProbe>().op(name); }
  void run(double now) {
    ++g_run;
    sched().run(now);
  }
  Scheduler& sched() { return engine.gameScheduler(); }
  std::vector<int> firedIds() const {
    std::vector<int> ids;
    for (const Fired& f : fired) ids.push_back(f.probe);
    return ids;
  }

  Engine engine;
  std::vector<Fired> fired;
};

TEST_F(SchedulerTest, EqualDueTimesFireInScheduleOrder) {
  // Many ties, scheduled in shuffled due order, so that ties end up in different places of the
  // structure (deep in it, next to each other, arriving late).
  auto ps = probes(600);
  std::vector<double> dues;
  for (int i = 0; i < 600; ++i) dues.push_back(0.5 * (i % 7));  // 0, 0.5, ... 3.0
  std::mt19937 rng(3);
  std::shuffle(dues.begin(), dues.end(), rng);
  for (int i = 0; i < 600; ++i) sched().scheduleCall(*ps[i], op(), dues[i]);
  run(10);
  std::vector<int> expected(600);
  for (int i = 0; i < 600; ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](int a, int b) { return dues[a] < dues[b]; });
  EXPECT_EQ(firedIds(), expected);
  EXPECT_EQ(sched().size(), 0u);
}

// Each call fires in the first run whose clock is at or past its due time, and the calls of one
// run fire in (due time, schedule order), whatever the size of the clock steps.
struct PaceCase {
  const char* name;
  double step;      // clock advance per run
  double maxDelay;  // due times are spread up to this far ahead
};

class SchedulerPaceTest : public SchedulerTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(SchedulerPaceTest, FiresInFirstRunAtOrAfterDue) {
  const PaceCase& pc = GetParam();
  constexpr int kCalls = 1500;
  auto ps = probes(kCalls);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> frac(0, 1);
  std::vector<double> dues(kCalls);
  double now = 0;
  int scheduled = 0;
  std::vector<double> runClock{0};                // runClock[r]: clock of run r
  std::vector<int> cancelRun(kCalls, INT32_MAX);  // cancelled just before this run
  // Schedule in waves between runs so that calls are added relative to a moving clock; cancel
  // every third call a few runs after it was scheduled (whether or not it already fired).
  const int runs = 4000;
  for (int r = 1; r <= runs; ++r) {
    if (int j = scheduled - 7; j >= 0 && j % 3 == 0 && j < kCalls && cancelRun[j] == INT32_MAX) {
      sched().cancel(*ps[j]);
      cancelRun[j] = r;
    }
    for (int k = 0; k < 2 && scheduled < kCalls; ++k, ++scheduled) {
      double due = now + frac(rng) * pc.maxDelay;
      if (scheduled % 5 == 0) due = std::floor(due / pc.step) * pc.step;    // exactly a run's clock
      if (scheduled % 11 == 0 && scheduled > 0) due = dues[scheduled - 1];  // a tie
      dues[scheduled] = due;
      sched().scheduleCall(*ps[scheduled], op(), dues[scheduled]);
    }
    now = r * pc.step;
    runClock.push_back(now);
    run(now);
  }
  // Everything not yet due at the last run must still be pending.
  std::vector<int> expectedRun(kCalls, -1);
  int firstRunAfter = 0;
  for (int i = 0; i < kCalls; ++i) {
    // Call i was scheduled just before run i/2 + 1.
    firstRunAfter = i / 2 + 1;
    for (int r = firstRunAfter; r <= runs; ++r)
      if (runClock[r] >= dues[i]) {
        expectedRun[i] = r;
        break;
      }
  }
  std::vector<Fired> expected;
  for (int i = 0; i < kCalls; ++i)
    if (expectedRun[i] >= 0 && expectedRun[i] < cancelRun[i])
      expected.push_back({i, expectedRun[i]});
  std::stable_sort(expected.begin(), expected.end(), [&](const Fired& a, const Fired& b) {
    if (a.run != b.run) return a.run < b.run;
    return dues[a.probe] < dues[b.probe];
  });
  ASSERT_EQ(fired.size(), expected.size());
  EXPECT_EQ(fired, expected);
  std::size_t stillPending = 0;
  for (int i = 0; i < kCalls; ++i) stillPending += expectedRun[i] < 0 && cancelRun[i] == INT32_MAX;
  EXPECT_EQ(sched().size(), stillPending);
}

INSTANTIATE_TEST_SUITE_P(
    Paces, SchedulerPaceTest,
    ::testing::Values(PaceCase{"ManyWithinOneMillisecond", 1e-7, 5e-4},
                      PaceCase{"TimeScaleThousandth", 1.0 / 60 * 0.001, 0.2},
                      PaceCase{"NormalFrames", 1.0 / 60, 5}, PaceCase{"LongestFrames", 1.0 / 3, 60},
                      PaceCase{"DelaysOfDays", 1.0 / 3, 3e5},
                      PaceCase{"HugeClockJumps", 7919.0, 4e7}, PaceCase{"YearsAhead", 1e5, 3e8}),
    [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

TEST_F(SchedulerTest, RepeatingCallsCatchUpInOneLongFrame) {
  SchedulerProbe& a = probe(1);
  SchedulerProbe& b = probe(2);
  sched().scheduleCall(a, op(), 0.1, 0.1);
  sched().scheduleCall(b, op(), 0.25);
  run(0.35);  // a at 0.1, 0.2, b at 0.25, a at 0.3
  EXPECT_EQ(firedIds(), (std::vector<int>{1, 1, 2, 1}));
  fired.clear();
  run(0.36);
  EXPECT_TRUE(fired.empty());
  run(0.4 + 1e-9);
  EXPECT_EQ(firedIds(), (std::vector<int>{1}));
  // A period below the minimum is raised to it, so a long frame stays bounded.
  fired.clear();
  SchedulerProbe& c = probe(3);
  sched().cancel(a);
  sched().scheduleCall(c, op(), 1, 1e-9);
  run(1 + 100 * Scheduler::kMinPeriod - 1e-12);
  EXPECT_EQ(fired.size(), 100u);
}

TEST_F(SchedulerTest, RepeatsAcrossTheCalendarsReachFireInTheFirstRunAtOrAfterEachDue) {
  // Periods that leave the 64 s calendar (into a lap bucket, and past the lap buckets' 68
  // minutes into the heap), first dues on and beside a lap's start, driven by long frames.
  struct Repeat {
    double first, period;
  };
  const Repeat repeats[] = {{63.99, 70}, {64.0, 4100}, {127.999, 64}, {0.5, 64.0 + 1.0 / 256}};
  std::vector<SchedulerProbe*> ps = probes(4);
  for (int i = 0; i < 4; ++i)
    sched().scheduleCall(*ps[i], op(), repeats[i].first, repeats[i].period);
  std::vector<double> clocks{0};
  const double step = 1.0 / 3;
  for (int r = 1; r <= 36000; ++r) {
    clocks.push_back(r * step);
    run(r * step);
  }
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::vector<int> expected, got;
    double due = repeats[i].first;
    std::size_t r = 1;
    for (;;) {
      while (r < clocks.size() && clocks[r] < due) ++r;
      if (r == clocks.size()) break;
      expected.push_back(static_cast<int>(r));
      due += repeats[i].period;
    }
    for (const Fired& f : fired)
      if (f.probe == i) got.push_back(f.run);
    // Several dues can fall in one run (catch-up); each fires in it.
    EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(sched().size(), 4u);
}

TEST_F(SchedulerTest, CancelInsideFiredCall) {
  struct Case {
    const char* name;
    // Given probes p[0..2], schedules the calls and installs the hooks.
    std::function<void(SchedulerTest&, std::vector<SchedulerProbe*>&)> setup;
    std::vector<int> expectedFirst;   // fired in run(1)
    std::vector<int> expectedSecond;  // fired in run(5)
  };
  const Case cases[] = {
      {"a call cancels a later call due at the same time",
       [](SchedulerTest& t, std::vector<SchedulerProbe*>& p) {
         t.sched().scheduleCall(*p[0], t.op(), 1);
         t.sched().scheduleCall(*p[1], t.op(), 1);
         p[0]->onHit = [&t, q = p[1]] { t.sched().cancel(*q); };
       },
       {0},
       {}},
      {"a repeating call cancels itself while catching up",
       [](SchedulerTest& t, std::vector<SchedulerProbe*>& p) {
         t.sched().scheduleCall(*p[0], t.op(), 0.2, 0.2);
         p[0]->onHit = [&t, q = p[0]] { t.sched().cancel(*q, "Hit"); };
       },
       {0},
       {}},
      {"cancel by name spares the owner's other operation",
       [](SchedulerTest& t, std::vector<SchedulerProbe*>& p) {
         t.sched().scheduleCall(*p[0], t.op(), 0.5);
         t.sched().scheduleCall(*p[1], t.op(), 0.6);
         t.sched().scheduleCall(*p[1], t.op("Other"), 0.7);
         t.sched().scheduleCall(*p[1], t.op(), 3);
         p[0]->onHit = [&t, q = p[1]] { t.sched().cancel(*q, "Hit"); };
       },
       {0, 1},
       {}},
      {"a call cancels then reschedules another; the new one waits for the next run",
       [](SchedulerTest& t, std::vector<SchedulerProbe*>& p) {
         t.sched().scheduleCall(*p[0], t.op(), 0.5);
         t.sched().scheduleCall(*p[1], t.op(), 0.9);
         p[0]->onHit = [&t, q = p[1]] {
           t.sched().cancel(*q);
           t.sched().scheduleCall(*q, t.op(), 0.9);
         };
       },
       {0},
       {1}},
      {"a call cancels a repeating call that is further along in the same run",
       [](SchedulerTest& t, std::vector<SchedulerProbe*>& p) {
         t.sched().scheduleCall(*p[1], t.op(), 0.1, 0.3);  // 0.1, 0.4, 0.7, 1.0
         t.sched().scheduleCall(*p[0], t.op(), 0.5);
         p[0]->onHit = [&t, q = p[1]] { t.sched().cancel(*q); };
       },
       {1, 1, 0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::current().gameScheduler().clear();
    fired.clear();
    std::vector<SchedulerProbe*> p = probes(3);
    c.setup(*this, p);
    run(1);
    EXPECT_EQ(firedIds(), c.expectedFirst);
    fired.clear();
    run(5);
    EXPECT_EQ(firedIds(), c.expectedSecond);
    for (SchedulerProbe* q : p) engine.destroyImmediate(&q->object());
  }
}

TEST_F(SchedulerTest, ScheduledDuringRunWaitsForNextRun) {
  SchedulerProbe& a = probe(1);
  SchedulerProbe& b = probe(2);
  sched().scheduleCall(a, op(), 1);
  // Due in the past relative to the running clock: still not in this run.
  a.onHit = [&] { sched().scheduleCall(b, op(), 0.5); };
  run(2);
  EXPECT_EQ(firedIds(), (std::vector<int>{1}));
  EXPECT_TRUE(sched().pending(b, "Hit"));
  run(2);
  EXPECT_EQ(firedIds(), (std::vector<int>{1, 2}));
}

TEST_F(SchedulerTest, StaleEntriesAfterCancelAndReuse) {
  auto ps = probes(64);
  // Fill, cancel all, and refill: the new calls reuse the cancelled calls' storage. Only the
  // new ones may fire, each once and at its own time.
  for (int i = 0; i < 64; ++i) sched().scheduleCall(*ps[i], op(), 1 + i * 0.01);
  for (int i = 0; i < 64; ++i) sched().cancel(*ps[i]);
  EXPECT_EQ(sched().size(), 0u);
  for (int i = 0; i < 32; ++i) sched().scheduleCall(*ps[63 - i], op(), 2 + i * 0.01);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(sched().pending(*ps[i]), i >= 32) << i;
  run(1.9);
  EXPECT_TRUE(fired.empty());
  run(3);
  std::vector<int> expected;
  for (int i = 0; i < 32; ++i) expected.push_back(63 - i);
  EXPECT_EQ(firedIds(), expected);
  // Cancel one of an owner's several calls from the middle of its list, then reuse the slot.
  fired.clear();
  sched().scheduleCall(*ps[0], op(), 4);
  sched().scheduleCall(*ps[0], op("Other"), 4.1);
  sched().scheduleCall(*ps[0], op(), 4.2);
  sched().cancel(*ps[0], "Other");
  sched().scheduleCall(*ps[1], op("Other"), 4.05);
  EXPECT_TRUE(sched().pending(*ps[0], "Hit"));
  EXPECT_FALSE(sched().pending(*ps[0], "Other"));
  run(5);
  EXPECT_EQ(firedIds(), (std::vector<int>{0, 1, 0}));
  EXPECT_FALSE(sched().pending(*ps[0]));
}

TEST_F(SchedulerTest, MassCancelKeepsTheOthers) {
  // Enough cancellations to make the scheduler clean up after them, with the survivors spread
  // over every place a pending call can wait: due this very tick, soon, later, and far ahead.
  constexpr int kCalls = 12000;
  auto ps = probes(kCalls);
  std::vector<double> dues(kCalls);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> frac(0, 1);
  for (int i = 0; i < kCalls; ++i) {
    const double spread[] = {1e-4, 0.05, 3, 200, 1e9};
    dues[i] = frac(rng) * spread[i % 5];
    sched().scheduleCall(*ps[i], op(), dues[i]);
  }
  std::vector<int> kept;
  for (int i = 0; i < kCalls; ++i)
    if (i % 10 == 3)
      kept.push_back(i);
    else
      sched().cancel(*ps[i]);
  EXPECT_EQ(sched().size(), kept.size());
  // Reuse the storage at once: the new calls must not be mistaken for the cancelled ones.
  for (int i = 0; i < 4000; ++i) {
    if (i % 10 == 3) continue;  // still pending
    const double spread[] = {1e-4, 0.05, 3, 200, 1e9};
    dues[i] = frac(rng) * spread[i % 5];
    sched().scheduleCall(*ps[i], op(), dues[i]);
    kept.push_back(i);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return dues[a] < dues[b]; });
  for (double now : {1e-5, 0.01, 1.0, 100.0, 1e4, 1e8, 3e9}) run(now);
  EXPECT_EQ(firedIds(), kept);
  EXPECT_EQ(sched().size(), 0u);
}

TEST_F(SchedulerTest, CallOfDestroyedOwnerIsDropped) {
  SchedulerProbe& a = probe(1);
  SchedulerProbe& b = probe(2);
  sched().scheduleCall(a, op(), 1, 0.5);
  sched().scheduleCall(b, op(), 1);
  engine.destroyImmediate(&a.object());
  run(3);
  EXPECT_EQ(firedIds(), (std::vector<int>{2}));
  EXPECT_EQ(sched().size(), 0u);
}

}  // namespace
