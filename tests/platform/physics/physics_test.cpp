// Physics world: trigger enter/stay/exit, who receives events, how overlaps end when colliders
// leave the world, kinematic bodies, collisions, ray casts, layers and bad collider data.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/physics/physics.h"
#include "platform/physics/physics_fixture.h"

namespace elimia::testing {

// Runs small physics scenes and checks what the world reports about them. A typical test builds
// objects with colliders and bodies, attaches recorders, advances time by steps or frames, and
// then compares the recorded event text, positions, velocities, ray hits or log lines. Four case
// tables drive the trigger, overlap-end, ray and sphere-cast tests, each through one parameterised
// body that sets up the shared scene. Component order matters in these scenes: handlers on one
// object hear an event in the order they were added, so a recorder placed after a misbehaving
// handler shows what that handler did to delivery. Expected numbers follow from the shapes' half
// sizes, the 0.02 s step and 9.81 m/s² of gravity.
ELIMIA_COMPONENT(EventRecorder, Component) {}

namespace {

// A handler that deactivates its own object on the first trigger entry.
class DeactivateOnEnter : public Component {
 public:
  // Runs in the middle of event delivery, so the object goes inactive while later components on it
  // are still waiting for the same event.
  void onTriggerEnter(Collider&) override { object().setActive(false); }
};

// A handler that disables the collider that entered it (a pick-up taken once).
class DisableOtherOnEnter : public Component {
 public:
  // The collider is switched off while the entry is still being delivered, before the other side
  // has been told about it.
  void onTriggerEnter(Collider& other) override { other.setEnabled(false); }
};

// A handler that calls through an empty reference on every event.
class BrokenHandler : public Component {
 public:
  // Left unassigned on purpose: each call through it fails, and the resulting log line names the
  // type Rigidbody.
  Ref<Rigidbody> missing;
  void onTriggerEnter(Collider&) override { missing->setKinematic(true); }
  void onTriggerStay(Collider&) override { missing->setKinematic(true); }
};

// A step listener that fails on its first step, and one after it that counts its steps.
class BrokenStepListener : public Component, public PhysicsStepListener {
 public:
  // Counts the failing call too, because the increment happens before the throw.
  int steps = 0;
  // The world is handed a raw pointer to this component, so onDisable has to take it out again
  // before the component can go away.
  void onEnable() override { PhysicsWorld::get().addStepListener(this); }
  void onDisable() override { PhysicsWorld::get().removeStepListener(this); }
  void beforePhysicsStep(double) override {
    // The post-increment compares the old value: the first call sees 0 and throws with steps
    // already at 1, and later calls just count. Three steps therefore give steps == 3 and one
    // failure.
    if (steps++ == 0) throw std::runtime_error("first step");
  }
};

}  // namespace

ELIMIA_COMPONENT(BrokenStepListener, Component) {}
ELIMIA_COMPONENT(BrokenHandler, Component) {}
ELIMIA_COMPONENT(DeactivateOnEnter, Component) {}
ELIMIA_COMPONENT(DisableOtherOnEnter, Component) {}

// ---- trigger enter / stay / exit ----

// Each case builds a mover tagged "Player" around a 2 m trigger cube tagged "Zone" at the origin
// and runs; the zone's events and the mover's mirror events are compared.
struct TriggerCase {
  // Also becomes the last part of the test's name, so it must be unique within the table and made
  // of letters, digits or underscores.
  const char* name;
  // Called with the zone already built and recording but with no mover yet; the case creates the
  // mover and advances time itself.
  std::function<void(PhysicsFixture&, GameObject* zone)> run;
  // Expected log of the zone, with a run of consecutive stays folded into "stay+". The number of
  // stays is left open, the order of events is not.
  const char* zoneEvents;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TriggerCase. It makes a failure print the case name instead of the bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* os) {
  *os << c.name;
}

// The helper is public because the lambdas in the case table call it from outside the class.
class TriggerEvents : public PhysicsFixture, public ::testing::WithParamInterface<TriggerCase> {
 public:
  // A sphere mover with a recorder, optionally with a body.
  GameObject* mover(Vec3 pos, bool withBody = true) {
    // The tag has to be "Player": the expected strings use it and mirrored() searches for it.
    GameObject* m = object("Mover", pos, "Player");
    sphere(m, 0.25f);
    // Mass 1 with gravity off, so the mover stays where it is put or keeps a constant speed, and
    // the times in the cases can be worked out by hand.
    if (withBody) body(m, 1, false);
    record(m, "mover");
    return m;
  }
};

// Turns the zone's expected log into the mover's: "enter:Player stay+ exit:Player" becomes
// "enter:Zone stay+ exit:Zone". The search restarts from the beginning after each replacement,
// which ends because "Zone" does not contain "Player".
static std::string mirrored(std::string s) {
  for (auto at = s.find("Player"); at != std::string::npos; at = s.find("Player"))
    s.replace(at, 6, "Zone");
  return s;
}

TEST_P(TriggerEvents, ReportsEnterStayExitWithTheOtherTag) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  record(zone, "zone");
  // The zone's recorder is in place before any step runs, so the first entry is already captured.
  GetParam().run(*this, zone);
  EXPECT_EQ(events("zone"), GetParam().zoneEvents);
  // Both sides of a pair must hear the same sequence, so the second expectation is derived from
  // the first. An empty expectation stays empty and demands silence on both sides.
  EXPECT_EQ(events("mover"), mirrored(GetParam().zoneEvents));
}

const TriggerCase kTriggerCases[] = {
    {"BodyPassingThrough",
     [](PhysicsFixture& f, GameObject*) {
       // The cases take the base fixture because TriggerCase is declared before TriggerEvents. The
       // downcast holds because this table is instantiated for TriggerEvents alone.
       auto* t = static_cast<TriggerEvents*>(&f);
       // The sphere overlaps while |z| < 1 + 0.25. At 5 m/s from z = -3 it enters after about 0.35
       // s, leaves after about 0.85 s and ends near z = 4.5, well inside the 1.5 s run.
       t->mover({0, 0, -3})->getComponent<Rigidbody>()->setVelocity({0, 0, 5});
       t->seconds(1.5);
     },
     "enter:Player stay+ exit:Player"},
    {"BodyStartingInside",
     [](PhysicsFixture& f, GameObject*) {
       auto* t = static_cast<TriggerEvents*>(&f);
       // Inside from the first step: a collider that appears within a trigger still gets an entry,
       // and no exit follows because it does not leave.
       t->mover({0.5f, 0, 0});
       t->seconds(0.5);
     },
     "enter:Player stay+"},
    {"BodyPassingBeside",
     [](PhysicsFixture& f, GameObject*) {
       auto* t = static_cast<TriggerEvents*>(&f);
       // The sphere's nearest side is at x = 1.5 - 0.25 = 1.25 while the cube ends at x = 1, so it
       // passes with a gap of 0.25 m.
       t->mover({1.5f, 0, -3})->getComponent<Rigidbody>()->setVelocity({0, 0, 5});
       t->seconds(1.5);
     },
     ""},
    {"BodyTeleportedInAndOut",
     [](PhysicsFixture& f, GameObject*) {
       auto* t = static_cast<TriggerEvents*>(&f);
       GameObject* m = t->mover({10, 0, 0});
       t->steps(3);
       // Steps run before, between and after the two jumps, so the world sees the mover outside,
       // inside for long enough to report a stay, and outside again.
       m->transform.setPosition({0, 0, 0});
       t->steps(3);
       m->transform.setPosition({10, 0, 0});
       t->steps(3);
     },
     "enter:Player stay+ exit:Player"},
    {"TriggerMovedOntoRestingBody",
     [](PhysicsFixture& f, GameObject* zone) {
       auto* t = static_cast<TriggerEvents*>(&f);
       t->mover({5, 0, 0});
       t->steps(3);
       // Here the trigger moves and the body rests. The zone has no body of its own, so this
       // checks that a plain transform change reaches the world for such a collider too.
       zone->transform.setPosition({5, 0, 0});
       t->steps(3);
     },
     "enter:Player stay+"},
    {"KinematicBodyMovedByItsTransform",
     [](PhysicsFixture& f, GameObject*) {
       auto* t = static_cast<TriggerEvents*>(&f);
       GameObject* m = t->mover({0, 0, -3});
       m->getComponent<Rigidbody>()->isKinematic = true;
       for (int i = 0; i < 60; ++i) {
         // Sixty moves of 0.1 m carry it from z = -3 to z = 3. It is within 1.25 m of the centre
         // from move 18 (z = -1.2) to move 42 (z = 1.2), with one physics step after each move.
         m->transform.translate({0, 0, 0.1f});
         t->steps(1);
       }
     },
     "enter:Player stay+ exit:Player"},
    {"StaticColliderInsideNeverOverlaps",
     [](PhysicsFixture& f, GameObject*) {
       auto* t = static_cast<TriggerEvents*>(&f);
       // Without a body on either side the pair is static against static, and such a pair produces
       // no trigger events even though the shapes overlap.
       t->mover({0, 0, 0}, false);
       t->seconds(0.5);
     },
     ""},
    {"LayersThatDoNotCollideNeverOverlap",
     [](PhysicsFixture& f, GameObject* zone) {
       auto* t = static_cast<TriggerEvents*>(&f);
       zone->layer = 4;
       GameObject* m = t->mover({0, 0, 0});
       m->layer = 5;
       // The filter is set before the first step, so the overlapping pair is excluded from the
       // start.
       f.world().setLayersCollide(4, 5, false);
       t->seconds(0.5);
     },
     ""},
    {"LayerChangedWhileInsideEndsThenResumes",
     [](PhysicsFixture& f, GameObject*) {
       auto* t = static_cast<TriggerEvents*>(&f);
       // The zone stays on layer 0. Blocking 0 against 7 has no effect until the mover is put on
       // layer 7 below.
       f.world().setLayersCollide(0, 7, false);
       GameObject* m = t->mover({0, 0, 0});
       t->steps(3);
       m->layer = 7;  // the pair is filtered out from now on: a real exit
       t->steps(3);
       // Back on a layer that collides with the zone, the mover counts as newly arrived: a second
       // entry is expected, not a continued stay.
       m->layer = 0;
       t->steps(3);
     },
     "enter:Player stay+ exit:Player enter:Player stay+"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TriggerEvents, ::testing::ValuesIn(kTriggerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- who receives events ----

using PhysicsEvents = PhysicsFixture;

TEST_F(PhysicsEvents, DisabledReceiverStillGetsItsEvents) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  // Switches off the recorder component, not the zone's collider, so the overlap still exists and
  // the question is just whether a disabled component hears it.
  record(zone, "zone")->setEnabled(false);
  GameObject* m = object("Mover", {0, 0, 0}, "Player");
  sphere(m, 0.25f);
  body(m, 1, false);
  steps(2);
  EXPECT_EQ(events("zone"), "enter:Player stay+");
}

TEST_F(PhysicsEvents, AFailingHandlerIsReportedAndTheNextReceiverStillHears) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  // Added before the recorder, so its failure comes first in each delivery and would silence the
  // recorder if it stopped the loop.
  zone->addComponent<BrokenHandler>();
  record(zone, "zone");
  GameObject* m = object("Mover", {0, 0, 0}, "Player");
  sphere(m, 0.25f);
  body(m, 1, false);
  steps(3);
  EXPECT_EQ(events("zone"), "enter:Player stay+");
  // One entry means one failure line. Stays fail again on each delivery, so the check below asks
  // for at least one and leaves their number open.
  EXPECT_EQ(Log::count("BrokenHandler.onTriggerEnter on \"Zone\": missing reference to Rigidbody"),
            1u);
  EXPECT_GE(Log::count("BrokenHandler.onTriggerStay on \"Zone\": missing reference to Rigidbody"),
            1u);
}

TEST_F(PhysicsEvents, AFailingStepListenerIsReportedAndTheStepGoesOn) {
  auto* first = object("First", {0, 0, 0})->addComponent<BrokenStepListener>();
  auto* second = object("Second", {0, 0, 0})->addComponent<BrokenStepListener>();
  steps(3);
  EXPECT_EQ(first->steps, 3);
  // Shows that the first listener's failure did not cut its step short: had the second one been
  // skipped in that step, it would have counted 2.
  EXPECT_EQ(second->steps, 3);
  EXPECT_EQ(Log::count("BrokenStepListener.beforePhysicsStep on \"First\": first step"), 1u);
  EXPECT_EQ(Log::count("BrokenStepListener.beforePhysicsStep on \"Second\": first step"), 1u);
}

TEST_F(PhysicsEvents, InactiveObjectGetsNoneAndNoExitThenEntersAgain) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  record(zone, "zone");
  GameObject* m = object("Mover", {0, 0, 0}, "Player");
  sphere(m, 0.25f);
  body(m, 1, false);
  record(m, "mover");
  steps(2);
  // Deactivating the object takes its collider out of the world, which ends the overlap without
  // telling either side. The three steps that follow would reveal a late exit.
  zone->setActive(false);
  steps(3);
  EXPECT_EQ(events("zone"), "enter:Player stay+");
  EXPECT_EQ(events("mover"), "enter:Zone stay+") << "the mover is told nothing either";
  zone->setActive(true);
  steps(2);
  // The second entry follows the stays directly: the return counts as a fresh overlap, with no
  // exit between the two.
  EXPECT_EQ(events("zone"), "enter:Player stay+ enter:Player stay+");
}

TEST_F(PhysicsEvents, HandlerDeactivatingItsObjectStopsDeliveryToIt) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  zone->addComponent<DeactivateOnEnter>();
  record(zone, "zone");  // after the deactivating handler: never called
  GameObject* m = object("Mover", {0, 0, 0}, "Player");
  sphere(m, 0.25f);
  body(m, 1, false);
  steps(3);
  // Empty, not "enter:Player": going inactive cuts off the remaining receivers on the object even
  // for the event now being delivered.
  EXPECT_EQ(events("zone"), "");
  EXPECT_FALSE(zone->activeInHierarchy());
}

TEST_F(PhysicsEvents, ChildColliderReportsToItsObjectAndToTheBodyObject) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  record(zone, "zone");
  GameObject* car = object("Car", {0, 0, -4}, "Car");
  // The body sits on the parent, which has no collider of its own. It travels from z = -4 to z = 6
  // in the 2 s run; the shell overlaps the zone while |z| < 1.5, from about 0.5 s to 1.1 s.
  body(car, 1, false)->setVelocity({0, 0, 5});
  record(car, "car");
  // With a parent given, the position is local, so the shell sits exactly on the car and moves
  // with it.
  GameObject* shell = object("Shell", {0, 0, 0}, "Player", car);
  box(shell, {1, 1, 1});
  record(shell, "shell");
  seconds(2);
  // The zone is told once, with the shell's tag "Player" and not the "Car" of the body's object.
  // On the moving side both the collider's object and the body's object hear the event.
  EXPECT_EQ(events("zone"), "enter:Player stay+ exit:Player") << "the other is the child collider";
  EXPECT_EQ(events("shell"), "enter:Zone stay+ exit:Zone");
  EXPECT_EQ(events("car"), "enter:Zone stay+ exit:Zone");
  EXPECT_EQ(shell->getComponent<BoxCollider>()->attachedRigidbody(),
            car->getComponent<Rigidbody>());
}

// "Zone3" and the like (appending: GCC 12 warns wrongly about "text" + std::string).
static std::string named(const char* stem, int i) {
  return std::string(stem).append(std::to_string(i));
}

// Builds the same scene in two engines, one after the other, and compares the raw event lists.
// Each engine is destroyed when the lambda returns, so the second run starts fresh.
TEST(PhysicsDeterminism, SameSceneGivesTheSameEventsInTheSameOrder) {
  Log::setEcho(false);
  auto run = [](std::vector<std::string>& out) {
    Engine e;
    for (int i = 0; i < 6; ++i) {
      GameObject* z = e.createObject(named("Zone", i));
      z->tag = named("Z", i);
      z->transform.localPosition = {static_cast<float>(i) * 1.5f, 0, 0};
      auto* b = z->addComponent<BoxCollider>();
      b->isTrigger = true;
      auto* r = z->addComponent<EventRecorder>();
      // All recorders write to one list, so the comparison covers the order of events across
      // objects and not just within each of them.
      r->sink = &out;
      r->label = named("z", i);
    }
    for (int i = 0; i < 12; ++i) {
      GameObject* m = e.createObject(named("M", i));
      m->tag = named("M", i);
      // Two movers per column, for example 0 and 6 above x = 0 at heights 3 and 9. Several columns
      // are crossed in the same period, which is where an unstable order would show.
      m->transform.localPosition = {static_cast<float>(i % 6) * 1.5f, 3.0f + i, 0};
      m->addComponent<SphereCollider>()->radius = 0.3f;
      m->addComponent<Rigidbody>();
      auto* r = m->addComponent<EventRecorder>();
      r->sink = &out;
      r->label = named("m", i);
    }
    // 150 frames of 0.02 s are 3 s of game time. Free fall from the highest start, 14 m, takes
    // about 1.7 s, so the movers have time to drop past the row of zones.
    for (int i = 0; i < 150; ++i) e.frame(0.02);
  };
  std::vector<std::string> a, b;
  run(a);
  run(b);
  // Keeps two empty or nearly empty lists from passing as equal. Twelve passes with an entry and
  // an exit on two sides make 48 lines before any stay is counted.
  EXPECT_GT(a.size(), 50u);
  EXPECT_EQ(a, b);
}

// ---- how overlaps end ----

// A mover sits inside the zone; the script takes one side out of the world (or not) and maybe
// brings it back. Leaving the world ends the overlap without an exit; coming back enters again.
struct EndCase {
  const char* name;
  // Called once the overlap is established and has reported its entry and a stay. Two more steps
  // run afterwards, so an exit or a second entry has time to show up.
  std::function<void(PhysicsFixture&, GameObject* zone, GameObject* mover)> run;
  const char* zoneEvents;
  const char* moverEvents;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class OverlapEnd : public PhysicsFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(OverlapEnd, FollowsTheSilentEndRule) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  record(zone, "zone");
  GameObject* m = object("Mover", {0, 0, 0}, "Player");
  sphere(m, 0.25f);
  body(m, 1, false);
  record(m, "mover");
  steps(2);
  GetParam().run(*this, zone, m);
  steps(2);
  EXPECT_EQ(events("zone"), GetParam().zoneEvents);
  // The expected text is compared with what was recorded under a label, so this also works in the
  // case where the mover has been destroyed.
  EXPECT_EQ(events("mover"), GetParam().moverEvents);
}

const EndCase kEndCases[] = {
    {"MoverColliderDisabled",
     [](PhysicsFixture& f, GameObject*, GameObject* m) {
       m->getComponent<SphereCollider>()->setEnabled(false);
     },
     "enter:Player stay+", "enter:Zone stay+"},
    {"MoverColliderDisabledAndEnabledAgain",
     [](PhysicsFixture& f, GameObject*, GameObject* m) {
       m->getComponent<SphereCollider>()->setEnabled(false);
       // Gives the world a frame without the collider, so the overlap ends before the collider
       // returns and its return is a new entry.
       f.engine.frame(0.02);
       m->getComponent<SphereCollider>()->setEnabled(true);
     },
     "enter:Player stay+ enter:Player stay+", "enter:Zone stay+ enter:Zone stay+"},
    {"MoverDeactivated", [](PhysicsFixture&, GameObject*, GameObject* m) { m->setActive(false); },
     "enter:Player stay+", "enter:Zone stay+"},
    {"MoverDestroyed", [](PhysicsFixture& f, GameObject*, GameObject* m) { f.engine.destroy(m); },
     "enter:Player stay+", "enter:Zone stay+"},
    {"ZoneColliderDisabled",
     [](PhysicsFixture&, GameObject* zone, GameObject*) {
       zone->getComponent<BoxCollider>()->setEnabled(false);
     },
     "enter:Player stay+", "enter:Zone stay+"},
    {"MoverFrozenAsKinematic",
     [](PhysicsFixture&, GameObject*, GameObject* m) {
       // Becoming kinematic keeps the collider in the world, so the overlap simply goes on:
       // neither an exit nor a second entry is expected.
       m->getComponent<Rigidbody>()->isKinematic = true;
     },
     "enter:Player stay+", "enter:Zone stay+"},
    {"MoverBodyDisabledLeavesAStaticCollider",
     [](PhysicsFixture&, GameObject*, GameObject* m) {
       // Unlike the cases above, the collider stays in the world and merely loses its body. The
       // pair turns static against static, which cannot overlap, and that is reported as a real
       // exit to both sides.
       m->getComponent<Rigidbody>()->setEnabled(false);
     },
     "enter:Player stay+ exit:Player", "enter:Zone stay+ exit:Zone"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OverlapEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsEvents, FrozenBodyKeepsGettingStaysWithoutAnExit) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  record(zone, "zone");
  GameObject* m = object("Mover", {0, 0, 0}, "Player");
  sphere(m, 0.25f);
  Rigidbody* rb = body(m, 1, false);
  steps(2);
  rb->isKinematic = true;
  // Drops the entry and the first stays, so that what follows counts the frozen period alone.
  log.clear();
  steps(10);
  // The zone has the one recorder in this scene, so ten lines for ten steps means exactly one stay
  // per step. The folded text below could not show that number.
  EXPECT_EQ(log.size(), 10u);
  EXPECT_EQ(events("zone"), "stay+");
}

TEST_F(PhysicsEvents, PickupDisabledOnEntryIsTakenOnce) {
  // The zone disables the collider that enters it; the collider comes back later, elsewhere.
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  box(zone, {2, 2, 2}, true);
  zone->addComponent<DisableOtherOnEnter>();
  record(zone, "zone");
  GameObject* m = object("Mover", {0, 0, -3}, "Player");
  auto* col = sphere(m, 0.25f);
  body(m, 1, false)->setVelocity({0, 0, 5});
  record(m, "mover");
  seconds(1.5);
  EXPECT_FALSE(col->enabled());
  // The zone's recorder runs after the handler that disables the other collider and still hears
  // the entry: disabling the other side does not stop delivery to the zone itself. With the
  // collider gone, no stay or exit follows.
  EXPECT_EQ(events("zone"), "enter:Player");
  EXPECT_EQ(events("mover"), "") << "its collider left the world before its turn";
}

// ---- bodies ----

using PhysicsBodies = PhysicsFixture;

TEST_F(PhysicsBodies, KinematicBodyIsNotMovedAndSupportsDynamicOnes) {
  GameObject* platform = object("Platform", {0, 0, 0});
  box(platform, {4, 0.5f, 4});
  Rigidbody* p = body(platform);
  // Set before the first step, so the platform does not start to fall before it is frozen.
  p->isKinematic = true;
  GameObject* crate = object("Crate", {0, 2, 0});
  box(crate, {0.5f, 0.5f, 0.5f});
  body(crate);
  seconds(2);
  EXPECT_EQ(platform->transform.position(), (Vec3{0, 0, 0}));
  // Half the platform's height plus half the crate's: 0.25 + 0.25 = 0.5.
  EXPECT_NEAR(crate->transform.position().y, 0.5f, 0.05f) << "rests on the platform";
  EXPECT_EQ(p->velocity(), (Vec3{0, 0, 0}));
}

TEST_F(PhysicsBodies, FreezingAFallingBodyStopsItAndReleasingLetsItFall) {
  GameObject* o = object("Ball", {0, 10, 0});
  sphere(o, 0.5f);
  Rigidbody* rb = body(o);
  seconds(0.5);
  const float y = o->transform.position().y;
  EXPECT_LT(y, 9.0f);
  rb->isKinematic = true;
  seconds(1);
  // Held for a full second at exactly the height where it was frozen, hence the comparison without
  // a wide tolerance.
  EXPECT_FLOAT_EQ(o->transform.position().y, y);
  rb->isKinematic = false;
  seconds(0.5);
  // From rest, 0.5 s of fall covers 0.5 * 9.81 * 0.25 = 1.23 m. Had the body kept its earlier
  // speed of about 4.9 m/s, it would drop some 2.5 m further, far outside the tolerance.
  EXPECT_NEAR(o->transform.position().y, y - 0.5f * 9.81f * 0.25f, 0.15f) << "falls from rest";
}

TEST_F(PhysicsBodies, SettingTheTransformTeleportsTheBody) {
  ground();
  GameObject* o = object("Ball", {0, 0.5f, 0});
  sphere(o, 0.5f);
  body(o);
  steps(5);
  o->transform.setPosition({20, 5, 3});
  steps(1);
  const Vec3 p = o->transform.position();
  EXPECT_NEAR(p.x, 20, 1e-3);
  EXPECT_NEAR(p.z, 3, 1e-3);
  // One step of gravity after the jump lowers the ball by about 9.81 * 0.02 * 0.02 = 0.004 m. The
  // two bounds show that it is simulated from the new place and has not been pulled back to the
  // old one.
  EXPECT_LT(p.y, 5.0f);
  EXPECT_GT(p.y, 4.9f);
}

TEST_F(PhysicsBodies, ChildColliderShapesTheBody) {
  // A body whose only collider is a child sitting 1 m below it rests 1 m higher.
  ground();
  GameObject* o = object("Body", {0, 3, 0});
  // The body is added while the object has no collider at all; its shape comes from the child
  // created afterwards.
  body(o);
  GameObject* foot = object("Foot", {0, -1, 0}, "Untagged", o);
  box(foot, {1, 1, 1});
  seconds(2);
  EXPECT_NEAR(o->transform.position().y, 1.5f, 0.05f);
  EXPECT_NEAR(foot->transform.position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsBodies, TriggersNeitherPushNorCollide) {
  GameObject* floor = object("Floor", {0, -0.5f, 0}, "Floor");
  box(floor, {10, 1, 10}, true);
  record(floor, "floor");
  GameObject* o = object("Ball", {0, 2, 0}, "Ball");
  sphere(o, 0.25f);
  body(o);
  seconds(1.5);
  // The slab spans y = -1 to 0. A solid one would hold the ball at 0.25, whereas a free fall of
  // 1.5 s takes it about 11 m down.
  EXPECT_LT(o->transform.position().y, -2.0f);
  EXPECT_EQ(events("floor"), "enter:Ball stay+ exit:Ball");
}

TEST_F(PhysicsBodies, LandingReportsOneCollisionEnterToEachSide) {
  GameObject* g = ground();
  record(g, "ground");
  GameObject* o = object("Ball", {0, 2, 0}, "Ball");
  sphere(o, 0.5f);
  body(o);
  record(o, "ball");
  seconds(3);
  // The ball lands after roughly 0.55 s and then rests for the remaining time, yet one hit is
  // reported: lasting contact does not repeat the event.
  EXPECT_EQ(events("ground"), "hit:Ball");
  EXPECT_EQ(events("ball"), "hit:Ground");
}

TEST_F(PhysicsBodies, BodyLandsOnAGeneratedMeshPlane) {
  GameObject* g = object("Road", {0, 0, 0});
  auto* mesh = g->addComponent<MeshCollider>();
  mesh->generate = MeshPreset::Plane;
  mesh->size = {50, 0, 50};
  mesh->setEnabled(false);  // the preset applies when it enters the world
  mesh->setEnabled(true);
  GameObject* o = object("Crate", {3, 2, -4});
  box(o, {1, 1, 1});
  body(o);
  seconds(2);
  EXPECT_NEAR(o->transform.position().y, 0.5f, 0.05f);
  // Six indices are two triangles, the single quad that makes up the plane.
  EXPECT_EQ(mesh->triangles.size(), 6u);
}

TEST_F(PhysicsBodies, VelocityAndForcesActOnTheBody) {
  GameObject* o = object("Puck", {0, 0, 0});
  sphere(o, 0.5f);
  Rigidbody* rb = body(o, 2, false);
  rb->setVelocity({1, 0, 0});  // before the body exists: kept for it
  // 50 steps of 0.02 s make one second, so 1 m/s gives 1 m. Gravity is off for this body, which
  // keeps the y check further down free of it.
  steps(50);
  EXPECT_NEAR(o->transform.position().x, 1.0f, 0.02f);
  rb->addForce({0, 0, 4}, ForceMode::Impulse);  // 2 m/s on 2 kg
  // The impulse shows in the velocity at once, before another step has run.
  EXPECT_NEAR(rb->velocity().z, 2.0f, 1e-4);
  // Clears the sideways motion and the impulse, so the force test starts from rest.
  rb->setVelocity({});
  for (int i = 0; i < 50; ++i) {
    // Added again before each step: 4 N on 2 kg over 50 steps of 0.02 s gives 2 m/s.
    rb->addForce({0, 4, 0});  // 2 m/s² for one second
    steps(1);
  }
  EXPECT_NEAR(rb->velocity().y, 2.0f, 0.02f);
}

TEST_F(PhysicsBodies, StepsFollowGameTimeSoTheTimeScaleSlowsThem) {
  world();
  engine.setTimeScale(0.5f);
  const auto before = world().stepCount();
  for (int i = 0; i < 100; ++i) engine.frame(0.02);  // 2 s real, 1 s game
  // One second of game time at 0.02 s per step is 50 steps. The tolerance of one allows for a rest
  // of time not yet turned into a step.
  EXPECT_NEAR(static_cast<double>(world().stepCount() - before), 50.0, 1.0);
  engine.setTimeScale(0);
  const auto paused = world().stepCount();
  for (int i = 0; i < 20; ++i) engine.frame(0.02);
  // With a time scale of 0 game time stands still, so real frames must not add a step at all.
  EXPECT_EQ(world().stepCount(), paused);
}

// ---- ray casts ----

// Ground top at y = 0; a 1 m wall on layer 3 at z = 5 and one on layer 0 at z = 10; a trigger
// cube at z = 2.
class PhysicsRays : public PhysicsFixture {
 protected:
  // The near faces are at z = 4.5 for wall A, 9.5 for wall B and 1.5 for the gate, and the tables'
  // distances are measured to them. The gate is created last although it is nearest, so creation
  // order cannot pass for distance order.
  void SetUp() override {
    ground();
    GameObject* a = object("WallA", {0, 1, 5}, "A");
    a->layer = 3;
    box(a, {4, 4, 1});
    GameObject* b = object("WallB", {0, 1, 10}, "B");
    box(b, {4, 4, 1});
    GameObject* t = object("Gate", {0, 1, 2}, "Gate");
    box(t, {1, 1, 1}, true);
  }
};

struct RayCase {
  const char* name;
  Vec3 origin, direction;
  // Measured in metres along the normalised direction, whatever the length of the direction
  // vector.
  float maxDistance;
  // One bit per layer; a collider whose layer bit is clear is passed through, and what lies behind
  // it can be hit.
  std::uint32_t mask;
  bool triggers;
  const char* hitTag;  // "" for a miss
  float distance;
  Vec3 normal;
};

void PrintTo(const RayCase& c, std::ostream* os) {
  *os << c.name;
}

class RayTable : public PhysicsRays, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayTable, HitsTheClosestAllowedCollider) {
  const RayCase& c = GetParam();
  RaycastHit hit;
  RaycastOptions opt;
  opt.maxDistance = c.maxDistance;
  opt.layerMask = c.mask;
  opt.hitTriggers = c.triggers;
  const bool got = world().raycast(c.origin, c.direction, hit, opt);
  // Must be an ASSERT: after an unexpected miss there is no collider behind hit.object() to read a
  // tag from.
  ASSERT_EQ(got, std::string(c.hitTag) != "");
  if (!got) {
    EXPECT_EQ(hit.collider, nullptr);
    return;
  }
  EXPECT_EQ(hit.object()->tag, c.hitTag);
  EXPECT_NEAR(hit.distance, c.distance, 1e-3);
  EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3);
  EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-3);
  EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-3);
  // Recomputes the hit point from a normalised direction. For the case with direction {0, 0, 3}
  // this gives z = 4.5, so a world that scaled distances by the vector's length would fail here.
  const Vec3 expect = c.origin + c.direction.normalized() * c.distance;
  EXPECT_NEAR(Vec3::distance(hit.point, expect), 0, 1e-3);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
// Most rows start at {0, 1, 0} and look along +z, where the gate comes first, then wall A, then
// wall B. A row names wall A when triggers are off, and wall B when layer 3 is masked out. The
// limit of 4.4 stops just short of the face at 4.5, and the downward ray starts at x = 3 to be
// clear of the walls.
const RayCase kRayCases[] = {
    {"ForwardHitsTheNearWall",
     {0, 1, 0},
     {0, 0, 3},
     kInf,
     kAllLayers,
     false,
     "A",
     4.5f,
     {0, 0, -1}},
    {"TooShortMisses", {0, 1, 0}, {0, 0, 1}, 4.4f, kAllLayers, false, "", 0, {}},
    {"MaskedLayerIsSkipped",
     {0, 1, 0},
     {0, 0, 1},
     kInf,
     ~layerBit(3),
     false,
     "B",
     9.5f,
     {0, 0, -1}},
    {"EmptyMaskHitsNothing", {0, 1, 0}, {0, 0, 1}, kInf, 0u, false, "", 0, {}},
    {"TriggerIncludedOnRequest",
     {0, 1, 0},
     {0, 0, 1},
     kInf,
     kAllLayers,
     true,
     "Gate",
     1.5f,
     {0, 0, -1}},
    {"DownHitsTheGround", {3, 2, 0}, {0, -1, 0}, kInf, kAllLayers, false, "Ground", 2, {0, 1, 0}},
    {"ZeroDirectionHitsNothing", {0, 1, 0}, {0, 0, 0}, kInf, kAllLayers, false, "", 0, {}},
    {"AwayFromEverythingMisses", {0, 1, 0}, {0, 1, 0}, 100, kAllLayers, true, "", 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RayTable, ::testing::ValuesIn(kRayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sphere swept like a ray: it stops its radius short of what a ray would hit, touches what a
// ray passes beside, and keeps the ray's filters.
struct SphereCase {
  const char* name;
  Vec3 origin, direction;
  float radius;
  bool triggers;
  const char* hitTag;  // "" for a miss
  float distance;      // how far the centre travelled
};

void PrintTo(const SphereCase& c, std::ostream* os) {
  *os << c.name;
}

class SphereTable : public PhysicsRays, public ::testing::WithParamInterface<SphereCase> {};

// Shares the ray scene. The tolerance is 0.02, wider than the ray's 0.001, and just the collider
// and the travelled distance are compared.
TEST_P(SphereTable, StopsWhereTheSphereFirstTouches) {
  const SphereCase& c = GetParam();
  RaycastHit hit;
  RaycastOptions opt;
  opt.hitTriggers = c.triggers;
  opt.maxDistance = 50;
  const bool got = world().sphereCast(c.origin, c.radius, c.direction, hit, opt);
  ASSERT_EQ(got, std::string(c.hitTag) != "");
  // On an expected miss there is nothing more to compare, and the hit holds no object to read.
  if (!got) return;
  EXPECT_EQ(hit.object()->tag, c.hitTag);
  EXPECT_NEAR(hit.distance, c.distance, 0.02f);
}

const SphereCase kSphereCases[] = {
    {"StopsItsRadiusShortOfTheWall", {0, 1, 0}, {0, 0, 1}, 0.5f, false, "A", 4.0f},
    // The ray at x = 2.3 passes beside wall A (half width 2); the sphere of 0.5 grazes it.
    {"TouchesWhatARayPassesBeside", {2.3f, 1, 0}, {0, 0, 1}, 0.5f, false, "A", 4.11f},
    {"TriggerPassedThrough", {0, 1, -1}, {0, 0, 1}, 0.3f, false, "A", 5.2f},
    {"TriggerHitOnRequest", {0, 1, -1}, {0, 0, 1}, 0.3f, true, "Gate", 2.2f},
    {"NoRadiusNoCast", {0, 1, 0}, {0, 0, 1}, 0, false, "", 0},
    {"ZeroDirectionHitsNothing", {0, 1, 0}, {0, 0, 0}, 0.5f, false, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SphereTable, ::testing::ValuesIn(kSphereCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsRays, SphereCastPassesTheIgnoredBody) {
  GameObject* hero = object("Hero", {0, 1, 1}, "Hero");
  Rigidbody* rb = body(hero, 1, false);
  box(hero, {1, 1, 1});
  RaycastHit hit;
  RaycastOptions opt;
  ASSERT_TRUE(world().sphereCast({0, 1, -2}, 0.2f, {0, 0, 1}, hit, opt));
  EXPECT_EQ(hit.object(), hero);
  // The ignore option takes a body, not a collider. The hero's box drops out, the gate is passed
  // because triggers are off by default, and wall A is next.
  opt.ignore = rb;
  ASSERT_TRUE(world().sphereCast({0, 1, -2}, 0.2f, {0, 0, 1}, hit, opt));
  EXPECT_EQ(hit.object()->tag, "A");
}

TEST_F(PhysicsRays, RaycastAllOrdersHitsByDistance) {
  RaycastOptions opt;
  opt.hitTriggers = true;
  const auto hits = world().raycastAll({0, 1, -1}, {0, 0, 1}, opt);
  std::vector<std::string> tags;
  for (const auto& h : hits) tags.push_back(h.object()->tag);
  // The gate was created after both walls yet comes first. The ground is absent because the ray
  // runs level at y = 1.
  EXPECT_EQ(tags, (std::vector<std::string>{"Gate", "A", "B"}));
}

TEST_F(PhysicsRays, SeesCollidersAddedAndRemovedSinceTheLastStep) {
  GameObject* post = object("Post", {0, 1, 3}, "Post");
  auto* c = box(post, {1, 1, 1});
  RaycastHit hit;
  // No step runs between the change and the cast, here or after the collider is disabled, so
  // queries have to pick up pending changes on their own.
  ASSERT_TRUE(world().raycast({0, 1, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.object(), post);
  c->setEnabled(false);
  ASSERT_TRUE(world().raycast({0, 1, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.object()->tag, "A");
}

TEST_F(PhysicsRays, HitOnABodyNamesTheChildColliderAndItsBody) {
  GameObject* car = object("Car", {-5, 1, 0}, "Car");
  Rigidbody* rb = body(car, 1, false);
  GameObject* left = object("Left", {-0.6f, 0, 0}, "Left", car);
  box(left, {1, 1, 1});
  GameObject* right = object("Right", {0.6f, 0, 0}, "Right", car);
  box(right, {1, 1, 1});
  RaycastHit hit;
  // The two boxes are centred at x = -5 - 0.6 = -5.6 and -5 + 0.6 = -4.4, 0.2 m apart, so each ray
  // runs through the middle of one of them.
  ASSERT_TRUE(world().raycast({-5.6f, 1, -3}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.object(), left);
  EXPECT_EQ(hit.rigidbody(), rb);
  ASSERT_TRUE(world().raycast({-4.4f, 1, -3}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.object(), right);
  RaycastOptions opt;
  opt.ignore = rb;
  // Ignoring the body drops both of its child colliders. The walls end at x = -2, so this ray then
  // has nothing else to hit.
  EXPECT_FALSE(world().raycast({-4.4f, 1, -3}, {0, 0, 1}, hit, opt));
}

// ---- changes at runtime ----

TEST_F(PhysicsBodies, ShapeFieldsChangedAtRuntimeApplyOnRefresh) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  auto* b = box(zone, {1, 1, 1}, true);
  record(zone, "zone");
  GameObject* m = object("Mover", {1.5f, 0, 0}, "Player");
  sphere(m, 0.25f);
  body(m, 1, false);
  steps(2);
  // The mover's near side is at x = 1.25 and the cube ends at 0.5. With size 4 the cube reaches x
  // = 2 and encloses the mover.
  EXPECT_EQ(events("zone"), "");
  b->size = {4, 4, 4};
  // The field is plain data; the refresh is what passes the new size on to the world.
  b->refresh();
  steps(2);
  EXPECT_EQ(events("zone"), "enter:Player stay+");
}

TEST_F(PhysicsBodies, FloorTurnedIntoATriggerLetsTheBallThrough) {
  GameObject* floor = object("Floor", {0, -0.5f, 0}, "Floor");
  auto* f = box(floor, {10, 1, 10});
  GameObject* ball = object("Ball", {0, 0.5f, 0}, "Ball");
  sphere(ball, 0.5f);
  body(ball);
  seconds(1);
  EXPECT_NEAR(ball->transform.position().y, 0.5f, 0.02f);
  f->isTrigger = true;
  // The ball has been resting on the floor, so the change must also set a settled body falling
  // again.
  f->refresh();
  seconds(1);
  EXPECT_LT(ball->transform.position().y, -1.0f);
}

TEST_F(PhysicsBodies, ColliderParentedUnderABodyJoinsItOnRefresh) {
  ground();
  GameObject* cart = object("Cart", {0, 0.5f, 0}, "Cart");
  box(cart, {1, 1, 1});
  Rigidbody* rb = body(cart);
  GameObject* item = object("Item", {5, 0.25f, 0}, "Item");
  auto* c = box(item, {0.5f, 0.5f, 0.5f});
  steps(2);
  // The item stands alone at x = 5 with no body on itself or above it, so it is static geometry at
  // this point.
  EXPECT_EQ(c->attachedRigidbody(), nullptr);
  item->setParent(cart);
  // Now relative to the cart: 0.5 + 0.75 = 1.25 puts the item's underside on the cart's top at y =
  // 1.
  item->transform.localPosition = {0, 0.75f, 0};
  // Parenting alone is not what this test relies on: the refresh makes the collider look for its
  // body again and join the cart's.
  c->refresh();
  steps(1);
  EXPECT_EQ(c->attachedRigidbody(), rb);
  rb->setVelocity({2, 0, 0});
  seconds(1);
  // The cart slides on the ground, so the bound is far below the 2 m that an unbraked second would
  // give. What counts is that it moved and the item kept pace.
  EXPECT_GT(cart->transform.position().x, 0.3f);
  EXPECT_NEAR(item->transform.position().x, cart->transform.position().x, 1e-3)
      << "carried by the cart";
}

TEST_F(PhysicsEvents, TriggerOnABodyIgnoresItsOwnBodyAndSensesStaticGeometry) {
  GameObject* wall = object("Wall", {0, 0, 5}, "Wall");
  box(wall, {4, 4, 1});
  GameObject* car = object("Car", {0, 0, 0}, "Car");
  box(car, {1, 1, 2});
  body(car, 1, false)->setVelocity({0, 0, 2});
  GameObject* sensor = object("Sensor", {0, 0, 1.5f}, "Sensor", car);
  box(sensor, {1, 1, 2}, true);  // overlaps the car's own box
  record(sensor, "sensor");
  record(car, "car");
  steps(5);
  // The sensor spans z = 0.5 to 2.5 and the car's box z = -1 to 1, so the two overlap from the
  // start without an event.
  EXPECT_EQ(events("sensor"), "") << "never its own body";
  // After 1.6 s in all the car has moved 3.2 m. The sensor then spans z = 3.7 to 5.7 and still
  // overlaps the wall at 4.5 to 5.5, hence no exit, while the car's solid front at z = 4.2 has not
  // touched it.
  seconds(1.5);
  EXPECT_EQ(events("sensor"), "enter:Wall stay+");
  EXPECT_EQ(events("car"), "enter:Wall stay+") << "the body's object hears its sensor too";
}

// ---- bad data ----

using PhysicsBadData = PhysicsFixture;

TEST_F(PhysicsBadData, MeshWithAnIndexOutOfRangeIsReportedAndLeftOut) {
  GameObject* g = object("Level/Ramp", {0, 0, 0});
  auto* mesh = g->addComponent<MeshCollider>();
  mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  // Three vertices allow the indices 0 to 2, so the 7 in the last place is out of range.
  mesh->triangles = {0, 1, 7};
  // The arrays are plain fields, so the collider must be told that they changed; the repaired data
  // below needs the same call.
  mesh->markChanged();
  steps(1);
  EXPECT_EQ(Log::count("MeshCollider on \"Level/Ramp\": triangle index 7 at position 2 is outside "
                       "the 3 vertices; the collider is left out of the simulation"),
            1u);
  RaycastHit hit;
  EXPECT_FALSE(world().raycast({0.2f, 1, 0.2f}, {0, -1, 0}, hit));
  steps(3);
  EXPECT_EQ(Log::lines().size(), 1u) << "reported once, not every step";
  // Valid indices in an order whose normal points up, towards the ray coming from above. The ray
  // lands inside the triangle since 0.2 + 0.2 < 1.
  mesh->triangles = {0, 2, 1};
  mesh->markChanged();
  steps(1);
  EXPECT_TRUE(world().raycast({0.2f, 1, 0.2f}, {0, -1, 0}, hit)) << "fixed data is picked up";
}

TEST_F(PhysicsBadData, NegativeSizesAndRadiiAreReported) {
  GameObject* a = object("A", {0, 0, 0});
  box(a, {1, -1, 1});
  GameObject* b = object("B", {5, 0, 0});
  // Zero is already rejected for a radius, not just negative values.
  sphere(b, 0);
  steps(1);
  EXPECT_EQ(Log::count("BoxCollider on \"A\": size must be finite and not negative; the "
                       "collider is left out of the simulation"),
            1u);
  EXPECT_EQ(Log::count("SphereCollider on \"B\": radius must be positive; the collider is left "
                       "out of the simulation"),
            1u);
}

TEST_F(PhysicsBadData, MasslessDynamicBodyIsReportedAndSimulatedWithUnitMass) {
  GameObject* o = object("Crate", {0, 5, 0});
  box(o, {1, 1, 1});
  body(o, 0);
  seconds(0.5);
  // Exactly one report although the body is simulated for half a second.
  EXPECT_EQ(Log::count("Rigidbody on \"Crate\": mass must be positive; using 1"), 1u);
  // The body is not left out as a bad collider would be: it falls about 1.2 m from y = 5, which
  // takes it below 4.
  EXPECT_LT(o->transform.position().y, 4.0f);
}

// ---- scene data ----

TEST_F(PhysicsEvents, CopiedTriggerKeepsItsSceneFields) {
  GameObject* zone = object("Zone", {0, 0, 0}, "Zone");
  auto* b = box(zone, {3, 1, 3}, true);
  b->center = {0, 0.5f, 0};
  record(zone, "zone");
  // Clones the configured object, so the values checked below must come from the zone and not from
  // a collider's defaults.
  GameObject* copy = engine.instantiate(*zone);
  copy->transform.setPosition({10, 0, 0});
  auto* cb = copy->getComponent<BoxCollider>();
  ASSERT_NE(cb, nullptr);
  EXPECT_TRUE(cb->isTrigger);
  EXPECT_EQ(cb->size, (Vec3{3, 1, 3}));
  EXPECT_EQ(cb->center, (Vec3{0, 0.5f, 0}));
  const ClassInfo* info = Registry::get().find("Rigidbody");
  ASSERT_NE(info, nullptr);
  // These fields are looked up by name in the registry, so renaming one in the class without its
  // registration shows up here.
  for (const char* f : {"mass", "isKinematic", "useGravity", "freezeRotation"})
    EXPECT_NE(info->field(f), nullptr) << f;
  EXPECT_NE(Registry::get().find("CapsuleCollider")->field("direction"), nullptr);
}

// A system that, during its input step, brings in the first collider of the process.
class SpawnsColliderOnInput : public EngineSystem {
 public:
  void input() override {
    // Limits the spawn to the first frame, so the second frame measures an undisturbed step count.
    if (done) return;
    done = true;
    GameObject* o = Engine::current().createObject("Late");
    o->addComponent<BoxCollider>();
  }
  bool done = false;
};
class Idle : public EngineSystem {};

// Uses a bare Engine so that the collider created during the first frame is what brings the
// physics world into being.
TEST(PhysicsWorldCreation, FirstColliderFromAnotherSystemsHookCreatesTheWorldSafely) {
  Log::setEcho(false);
  Engine e;
  e.addSystem<SpawnsColliderOnInput>();
  e.addSystem<Idle>();  // a second system after the spawner: the walk continues past it
  e.frame(0.02);        // the physics world is added while the engine walks its systems
  ASSERT_NE(PhysicsWorld::find(), nullptr);
  const auto before = PhysicsWorld::find()->stepCount();
  e.frame(0.02);
  // From the second frame on the new world takes part normally: one 0.02 s frame gives exactly one
  // step.
  EXPECT_EQ(PhysicsWorld::find()->stepCount(), before + 1);
}

}  // namespace elimia::testing
