// Shared set-up for the physics, vehicle and character tests: a fresh engine, object builders,
// an event recorder component and a helper that runs whole physics steps through the engine's
// frame loop. EventRecorder is registered in physics_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace elimia::testing {

// Writes "label:event:tag-of-other" for every physics event its object receives.
class EventRecorder : public Component {
 public:
  std::vector<std::string>* sink = nullptr;
  std::string label;
  void onTriggerEnter(Collider& o) override { put("enter", o); }
  void onTriggerStay(Collider& o) override { put("stay", o); }
  void onTriggerExit(Collider& o) override { put("exit", o); }
  void onCollisionEnter(Collider& o) override { put("hit", o); }

 private:
  void put(const char* what, Collider& o) {
    if (sink) sink->push_back(label + ":" + what + ":" + o.object().tag);
  }
};

// The events of one label with runs of stays folded into "stay+", joined by spaces:
// "enter:Player stay+ exit:Player".
inline std::string summary(const std::vector<std::string>& log, const std::string& label) {
  std::string out;
  std::string last;
  const std::string prefix = label + ":";
  for (const std::string& e : log) {
    if (e.rfind(prefix, 0) != 0) continue;
    std::string item = e.substr(prefix.size());
    if (item.rfind("stay:", 0) == 0) {
      if (last == "stay+") continue;
      item = "stay+";
    }
    if (!out.empty()) out += ' ';
    out += item;
    last = item;
  }
  return out;
}

class PhysicsFixture : public ::testing::Test {
 public:
  PhysicsFixture() {
    Log::setEcho(false);
    Log::clear();
  }

  Engine engine;
  std::vector<std::string> log;

  PhysicsWorld& world() { return PhysicsWorld::get(); }

  GameObject* object(const std::string& name, Vec3 pos, const std::string& tag = "Untagged",
                     GameObject* parent = nullptr) {
    GameObject* o = engine.createObject(name, parent);
    o->tag = tag;
    if (parent)
      o->transform.localPosition = pos;
    else
      o->transform.setPosition(pos);
    return o;
  }

  BoxCollider* box(GameObject* o, Vec3 size, bool trigger = false) {
    auto* b = o->addComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return b;
  }

  SphereCollider* sphere(GameObject* o, float radius) {
    auto* s = o->addComponent<SphereCollider>();
    s->radius = radius;
    return s;
  }

  Rigidbody* body(GameObject* o, float mass = 1, bool gravity = true) {
    auto* rb = o->addComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = gravity;
    return rb;
  }

  EventRecorder* record(GameObject* o, const std::string& label) {
    auto* r = o->addComponent<EventRecorder>();
    r->sink = &log;
    r->label = label;
    return r;
  }

  GameObject* ground(float size = 200) {
    GameObject* g = object("Ground", {0, -0.5f, 0}, "Ground");
    box(g, {size, 1, size});
    return g;
  }

  // Runs engine frames until `n` more physics steps have run.
  void steps(int n) {
    const std::uint64_t goal = world().stepCount() + static_cast<std::uint64_t>(n);
    for (int guard = 0; world().stepCount() < goal && guard < 4 * n + 8; ++guard)
      engine.frame(0.02);
    ASSERT_EQ(world().stepCount(), goal);
  }
  void seconds(double s) { steps(static_cast<int>(s / 0.02 + 0.5)); }

  std::string events(const std::string& label) const { return summary(log, label); }
};

}  // namespace elimia::testing
