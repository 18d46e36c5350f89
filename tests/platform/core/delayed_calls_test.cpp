// Delayed calls by operation name and timed sequences on the game and real clocks.
#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/core/sequence_runner.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

// How many frames at 60 fps it takes for a call delayed by 1 s to fire, per time scale.
struct ScaleCase {
  float scale;
  // The two counts bracket the firing frame instead of naming it: at scale 1, sixty frames of 1/60
  // s add up to the 1 s delay only up to rounding, so 59 is surely too early and 61 surely late
  // enough.
  int framesBefore;  // frames after which it has not fired yet
  int framesAfter;   // frames after which it has fired
};

class DelayedCallScale : public EngineTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(DelayedCallScale, DelayRunsOnGameTime) {
  const ScaleCase c = GetParam();
  // Scale 0.5 turns each 1/60 s frame into 1/120 s of game time, so the 1 s delay takes about 120
  // frames. At 0.001 it takes about 60000, and 59000 frames have covered only 0.983 s.
  engine.setTimeScale(c.scale);
  GameObject* o = makeObject("A", {"a"});
  rec(o)->invoke("Ping", 1.0);
  frames(c.framesBefore);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 0);
  EXPECT_TRUE(rec(o)->isInvoking("Ping"));
  // framesAfter counts from the moment of scheduling, so only the difference is still to run.
  frames(c.framesAfter - c.framesBefore);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 1);
  EXPECT_FALSE(rec(o)->isInvoking("Ping"));
}

INSTANTIATE_TEST_SUITE_P(Scales, DelayedCallScale,
                         ::testing::Values(ScaleCase{1.0f, 59, 61}, ScaleCase{0.5f, 119, 121},
                                           ScaleCase{0.001f, 59000, 60001}));

TEST_F(EngineTest, CancelByNameLeavesOtherCalls) {
  GameObject* o = makeObject("A", {"a"});
  Recorder* r = rec(o);
  r->invoke("Ping", 0.1);
  r->invokeRepeating("Blink", 0.1, 0.1);
  r->cancelInvoke("Ping");
  EXPECT_FALSE(r->isInvoking("Ping"));
  EXPECT_TRUE(r->isInvoking("Blink"));
  EXPECT_TRUE(r->isInvoking());
  // Thirty frames are 0.5 s, five times the delay, so a Ping that was still scheduled would have
  // shown up in the journal.
  frames(30);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 0);
  // Without a name it cancels whatever is left, here the repeating Blink, which would otherwise
  // stay pending for good.
  r->cancelInvoke();
  EXPECT_FALSE(r->isInvoking());
}

TEST_F(EngineTest, RepeatingCallFiresEveryPeriodAndCatchesUpInLongFrames) {
  GameObject* o = makeObject("A", {"a"});
  Recorder* r = rec(o);
  r->invokeRepeating("Ping", 0.25, 0.25);
  frames(60);  // 1 s: fires at 0.25, 0.5, 0.75, 1.0
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 4);
  journal().clear();
  // Game time goes from 1.0 to about 1.33 s and passes only the due time at 1.25.
  engine.frame(1.0 / 3);  // one long frame spans the next period and a bit
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 1);
  // The cap takes game time to about 1.67 s, past 1.5 only. An uncapped second would also pass
  // 1.75, 2.0 and 2.25 and give a count of 5.
  engine.frame(1.0);  // capped at 1/3 s of game time
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 2);
}

TEST_F(EngineTest, DelayedCallsRunWhileInactiveAndDropWithTheComponent) {
  GameObject* o = makeObject("A", {"a"});
  rec(o)->invoke("Ping", 0.1);
  o->setActive(false);
  // Ten frames are 0.167 s, beyond the 0.1 s delay. Deactivating the object after scheduling does
  // not hold the call back.
  frames(10);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 1);
  GameObject* p = makeObject("B", {"b"});
  rec(p)->invoke("Ping", 0.1);
  // Destruction is carried out at the end of the next frame, well before the call falls due at 0.1
  // s, so the call must go away with its component.
  engine.destroy(p);
  frames(10);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "b.Ping"), 0);
}

TEST_F(EngineTest, UnknownOperationNameLogsAnErrorNotACrash) {
  GameObject* o = makeObject("A", {"a"});
  rec(o)->invoke("NoSuchThing", 0.1);
  rec(o)->invokeRepeating("NoSuchThing", 0.1, 0.1);
  // The name is looked up when the call is scheduled, so a bad one is refused there and leaves
  // nothing pending.
  EXPECT_FALSE(rec(o)->isInvoking());
  // The two refused calls together leave a single line with this text.
  EXPECT_EQ(Log::count("invoke: class Recorder has no operation \"NoSuchThing\""), 1u);
  ASSERT_FALSE(Log::lines().empty());
  EXPECT_EQ(Log::lines().front().level, LogLevel::Error);
  frames(10);
}

TEST_F(EngineTest, DelayedCallOfAnOperationWithAnArgumentIsRefused) {
  GameObject* o = makeObject("A", {"a"});
  rec(o)->invoke("Add", 0.1);
  EXPECT_FALSE(rec(o)->isInvoking());
  EXPECT_EQ(Log::count("invoke: Recorder.Add takes int; delayed calls take no argument"), 1u);
  // Called by name with the wrong argument kind, the operation is skipped, not crashed.
  rec(o)->classInfo().op("Add")->call(*rec(o), OpArg{});
  EXPECT_EQ(rec(o)->counter, 0);
  rec(o)->classInfo().op("Add")->call(*rec(o), OpArg{3});
  EXPECT_EQ(rec(o)->counter, 3);
}

TEST_F(EngineTest, CallScheduledWithZeroDelayFromACallWaitsAFrame) {
  GameObject* o = makeObject("A", {"a"});
  rec(o)->invoke("Ping", 0);
  // A zero delay scheduled between frames is due in the very next frame, and fires once.
  frames(1);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.Ping"), 1);
}

// ---- sequences ----

class Seq : public EngineTest {
 protected:
  Recorder* r = nullptr;
  GameObject* o = nullptr;
  void SetUp() override {
    // The object is active from the start, since startSequence refuses a component whose object is
    // inactive.
    o = makeObject("A", {"a"});
    r = rec(o);
  }
};

// The coroutine holds on to the pointer across its waits, so the int must outlive every step that
// can still resume.
Sequence countFrames(int* n, int limit) {
  for (int i = 0; i < limit; ++i) {
    ++*n;
    co_await NextFrame();
  }
}

TEST_F(Seq, FirstStepRunsAtOnceThenOncePerFrame) {
  int n = 0;
  SequenceId id = r->startSequence(countFrames(&n, 3));
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(engine.sequences().running(id));
  frames(1);
  EXPECT_EQ(n, 2);
  // Only the first of these frames counts, taking n to 3. The next one resumes after the third
  // wait, leaves the loop and ends the sequence.
  frames(5);
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(engine.sequences().running(id));
  EXPECT_EQ(engine.sequences().size(), 0u);
}

Sequence waits(std::vector<std::string>* log) {
  log->push_back("start");
  co_await Wait(1.0);
  log->push_back("game");
  co_await WaitRealtime(1.0);
  log->push_back("real");
}

TEST_F(Seq, GameWaitsFollowTheTimeScaleAndRealWaitsDoNot) {
  std::vector<std::string> log;
  engine.setTimeScale(0.5f);
  r->startSequence(waits(&log));
  // At half speed 110 frames are 0.917 s of game time, just short of the wait. The 12 that follow
  // bring it to 1.017 s.
  frames(110);
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
  frames(12);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "game"}));
  // The real wait began when the game wait ended, near frame 120, so it is over by frame 183. On
  // game time it would need about 120 frames more, not 61.
  frames(61);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "game", "real"}));
}

Sequence child(std::vector<std::string>* log) {
  log->push_back("child");
  co_await NextFrame();
  log->push_back("child done");
}
Sequence parent(std::vector<std::string>* log) {
  log->push_back("parent");
  co_await child(log);
  log->push_back("parent done");
  // Keeps the parent alive after its child is done, so that stopSequences has a running sequence
  // to end.
  co_await Wait(10);
}

TEST_F(Seq, AwaitingASequenceRunsItInside) {
  std::vector<std::string> log;
  SequenceId id = r->startSequence(parent(&log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
  frames(1);
  // When the child ends, its parent carries on in the same frame; awaiting a child costs no extra
  // frame.
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child", "child done", "parent done"}));
  r->stopSequences();
  EXPECT_FALSE(engine.sequences().running(id));
}

TEST_F(Seq, StopsOnDeactivationDestructionAndStopAll) {
  // Each way of stopping leaves the counter where it was.
  for (int way = 0; way < 3; ++way) {
    GameObject* g = makeObject("S", {"s"});
    Recorder* s = rec(g);
    s->startSequence("Blink");
    EXPECT_EQ(s->counter, 1);
    // Destroying the object empties this reference, so the counter is read only in the two ways
    // that leave the component alive.
    Ref<Recorder> alive = s;
    if (way == 0) g->setActive(false);
    if (way == 1) s->stopSequences();
    if (way == 2) engine.destroyImmediate(g);
    frames(120);
    if (alive) {
      EXPECT_EQ(alive->counter, 1) << "way " << way;
    }
    EXPECT_EQ(engine.sequences().size(), 0u) << "way " << way;
  }
}

TEST_F(Seq, StartOnInactiveObjectOrUnknownNameIsRefused) {
  o->setActive(false);
  EXPECT_FALSE(r->startSequence("Blink"));
  o->setActive(true);
  EXPECT_FALSE(r->startSequence("Nope"));
  // The name is found this time, but the operation does not produce a sequence to run.
  EXPECT_FALSE(r->startSequence("Ping")) << "Ping is an operation but not a sequence";
  EXPECT_EQ(engine.sequences().size(), 0u);
  EXPECT_EQ(Log::count("startSequence: class Recorder has no operation \"Nope\""), 1u);
}

Sequence stopsItself(Component* c, int* n) {
  ++*n;
  // The coroutine is executing at this point and cannot be torn down under itself, so the code up
  // to the next co_await still runs. The second increment is never reached.
  c->stopSequences();
  co_await NextFrame();
  ++*n;
}

TEST_F(Seq, SequenceStoppingItselfEndsAtItsNextWait) {
  int n = 0;
  r->startSequence(stopsItself(r, &n));
  frames(3);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(engine.sequences().size(), 0u);
}

TEST_F(Seq, SequenceOperationInvokedByNameAsDelayedCallStarts) {
  r->invoke("Blink", 0.1);
  // The call is due at 0.1 s and starts the sequence, whose first step raises the counter at once;
  // later frames carry it to its second count.
  frames(10);
  EXPECT_EQ(r->counter, 1);
  frames(30);
  EXPECT_EQ(r->counter, 2);
}

}  // namespace
}  // namespace elimia::test
