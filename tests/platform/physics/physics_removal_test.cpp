// Physics events while a handler destroys a receiver at once: removing itself, a later or an
// earlier component of the same object, on a trigger's enter, stay and exit and on a collision.
// Every receiver present when the event was raised hears it once; one destroyed before its turn
// does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/physics/physics.h"
#include "platform/physics/physics_fixture.h"

namespace elimia::testing {
namespace {

// Destroys its target (itself when none is set) at once, on the first event of one kind.
class RemoveOnEvent : public Component {
 public:
  std::string kind;  // "enter", "stay", "exit" or "hit"
  Ref<Component> target;
  void onTriggerEnter(Collider&) override { fire("enter"); }
  void onTriggerStay(Collider&) override { fire("stay"); }
  void onTriggerExit(Collider&) override { fire("exit"); }
  void onCollisionEnter(Collider&) override { fire("hit"); }

 private:
  void fire(const char* k) {
    if (kind != k || done_) return;
    done_ = true;
    Engine::current().destroyImmediate(target ? target.get() : this);
  }
  bool done_ = false;
};

}  // namespace

ELIMIA_COMPONENT(RemoveOnEvent, Component) {}

namespace {

enum class Removes { Self, Later, Earlier };

struct RemovalCase {
  const char* name;
  Removes removes;
  const char* kind;
  const char* victim;  // what the removed recorder heard ("" for Self: nothing is removed)
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
  *os << c.name;
}

class ReceiverRemoval : public PhysicsFixture, public ::testing::WithParamInterface<RemovalCase> {};

const RemovalCase kCases[] = {
    {"SelfOnEnter", Removes::Self, "enter", ""},
    {"SelfOnStay", Removes::Self, "stay", ""},
    {"SelfOnExit", Removes::Self, "exit", ""},
    {"SelfOnCollision", Removes::Self, "hit", ""},
    {"LaterOnEnter", Removes::Later, "enter", ""},
    {"LaterOnStay", Removes::Later, "stay", "enter:Player"},
    {"LaterOnExit", Removes::Later, "exit", "enter:Player stay+"},
    {"LaterOnCollision", Removes::Later, "hit", ""},
    {"EarlierOnEnter", Removes::Earlier, "enter", "enter:Player"},
    {"EarlierOnStay", Removes::Earlier, "stay", "enter:Player stay+"},
    {"EarlierOnExit", Removes::Earlier, "exit", "enter:Player stay+ exit:Player"},
    {"EarlierOnCollision", Removes::Earlier, "hit", "hit:Ball"},
};

TEST_P(ReceiverRemoval, EveryReceiverPresentHearsOnceAndARemovedOneNoMore) {
  const RemovalCase& c = GetParam();
  const bool collision = std::string(c.kind) == "hit";
  // The receivers: [head] remover [victim] tail, on a trigger zone a mover passes through, or
  // on the ground a ball lands on.
  GameObject* host;
  if (collision) {
    host = ground();
  } else {
    host = object("Zone", {0, 0, 0}, "Zone");
    box(host, {2, 2, 2}, true);
  }
  EventRecorder* head = c.removes == Removes::Later ? nullptr : record(host, "head");
  auto* remover = host->addComponent<RemoveOnEvent>();
  remover->kind = c.kind;
  EventRecorder* victim = c.removes == Removes::Later ? record(host, "victim") : nullptr;
  record(host, "tail");
  if (c.removes == Removes::Earlier) remover->target = head;
  if (c.removes == Removes::Later) remover->target = victim;
  Ref<Component> removed = c.removes == Removes::Self ? Ref<Component>(remover) : remover->target;

  if (collision) {
    GameObject* ball = object("Ball", {0, 2, 0}, "Ball");
    sphere(ball, 0.5f);
    body(ball);
    seconds(3);
  } else {
    GameObject* m = object("Mover", {0, 0, -3}, "Player");
    sphere(m, 0.25f);
    body(m, 1, false)->setVelocity({0, 0, 5});
    seconds(1.5);
  }

  const char* all = collision ? "hit:Ball" : "enter:Player stay+ exit:Player";
  EXPECT_FALSE(removed) << "the handler's removal took effect";
  EXPECT_EQ(events("tail"), all) << "a receiver after the removal missed an event";
  // What the head heard in full (Self), or the removed recorder up to its removal.
  const std::string removedHeard = c.removes == Removes::Later ? events("victim") : events("head");
  EXPECT_EQ(removedHeard, c.removes == Removes::Self ? all : c.victim);
  for (const std::string& e : log)
    if (e.find(":stay:") == std::string::npos) {
      EXPECT_EQ(std::count(log.begin(), log.end(), e), 1) << "heard twice: " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiverRemoval, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace elimia::testing
