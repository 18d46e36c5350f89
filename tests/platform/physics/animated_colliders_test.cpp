// Colliders under animated nodes: a barrier whose arm a clip swings open, with the arm's collider
// static or on a kinematic body. Rays hit the closed arm and miss the open one, a car driven at
// the closed barrier stops and passes once it is open, and a drawer sliding out on its clip
// carries what stands in it.
#include <gtest/gtest.h>

#include "platform/animation/animation.h"
#include "platform/physics/physics_fixture.h"
#include "platform/physics/vehicle.h"

namespace elimia::testing {
namespace {

// The barrier: "Barrier/Hinge/Arm", the arm 6 m long across the road (X), 1 m above it at the
// hinge; "Open" swings the hinge up about Z over one second.
constexpr const char* kBarrier = R"(
parameters: [{name: Open, type: Trigger}]
clips:
  - name: Opening
    channels:
      - target: Hinge
        property: Rotation
        keys: [{time: 0, value: [0, 0, 0]}, {time: 1, value: [0, 0, 88]}]
layers:
  - states: [{name: Closed}, {name: Open, clip: Opening}]
    transitions: [{from: Closed, to: Open, conditions: [{parameter: Open, mode: If}]}]
)";

class AnimatedColliders : public PhysicsFixture {
 public:
  Animator* barrier(bool kinematicBody) {
    GameObject* b = object("Barrier", {-3, 1, 10});
    GameObject* hinge = object("Hinge", {}, "Untagged", b);
    GameObject* arm = object("Arm", {3, 0, 0}, "Untagged", hinge);
    box(arm, {6, 0.3f, 0.3f});
    if (kinematicBody) body(arm, 1)->isKinematic = true;
    std::string error;
    auto c = AnimController::parse("Barrier", kBarrier, "barrier.yaml", error);
    EXPECT_TRUE(c) << error;
    Animator* a = b->addComponent<Animator>();
    a->assignController(c);
    return a;
  }
  bool rayHitsArm() {
    RaycastHit hit;
    // Along the road at the arm's height, from before the barrier.
    return world().raycast({0, 1, 0}, {0, 0, 1}, hit, 30.0f) && hit.object()->name == "Arm";
  }
};

TEST_F(AnimatedColliders, RaysHitTheClosedArmAndMissTheOpenOne) {
  for (bool kinematic : {false, true}) {
    SCOPED_TRACE(kinematic ? "kinematic body" : "static collider");
    for (GameObject* r : std::vector<GameObject*>(engine.roots())) engine.destroyImmediate(r);
    Animator* a = barrier(kinematic);
    steps(2);
    EXPECT_TRUE(rayHitsArm());
    a->setTrigger("Open");
    steps(10);  // a fifth of the way: still across the ray's height near the hinge
    seconds(1);
    EXPECT_FALSE(rayHitsArm());
    // The arm's collider stands where the drawn arm is: a ray down the open arm hits it.
    RaycastHit hit;
    EXPECT_TRUE(world().raycast({-2.9f, 4, 9}, {0, 0, 1}, hit, 3.0f)) << "open arm, up";
  }
}

TEST_F(AnimatedColliders, ACarStopsAtTheClosedBarrierAndPassesTheOpenOne) {
  VehicleSteering::tiltSteering = false;
  VehicleSteering::wheelSteering = false;
  ground();
  Animator* a = barrier(true);
  GameObject* car = object("Car", {0, 0.8f, 0}, "Player");
  body(car, 1000);
  box(car, {1.8f, 0.6f, 4.2f})->center = {0, 0.65f, 0};
  auto* vc = car->addComponent<VehicleController>();
  seconds(1);
  const OpInfo* accelerate = vc->classInfo().op("pressAccelerate");
  ASSERT_TRUE(accelerate);
  accelerate->call(*vc, {});
  seconds(4);
  // The front of the car (2.1 m ahead of its origin) never gets past the arm at z = 10.
  EXPECT_LT(car->transform.position().z + 2.1f, 10.2f);
  EXPECT_GT(car->transform.position().z, 4.0f) << "the car drove up to the barrier";
  a->setTrigger("Open");
  seconds(5);
  EXPECT_GT(car->transform.position().z, 14.0f) << "the car went through the open barrier";
}

TEST_F(AnimatedColliders, ADrawerSlidingOutCarriesWhatStandsInIt) {
  ground();
  GameObject* chest = object("Chest", {0, 0, 0});
  GameObject* drawer = object("Drawer", {0, 0.55f, 0}, "Untagged", chest);
  box(drawer, {1, 0.1f, 1});
  body(drawer, 1)->isKinematic = true;
  std::string error;
  auto c = AnimController::parse("Drawer", R"(
parameters: [{name: Out, type: Trigger}]
clips:
  - name: Slide
    channels:
      - target: Drawer
        property: Position
        keys: [{time: 0, value: [0, 0.55, 0]}, {time: 1.5, value: [0, 0.55, 0.8]}]
layers:
  - states: [{name: In}, {name: Out, clip: Slide}]
    transitions: [{from: In, to: Out, conditions: [{parameter: Out, mode: If}]}]
)",
                                 "drawer.yaml", error);
  ASSERT_TRUE(c) << error;
  Animator* a = chest->addComponent<Animator>();
  a->assignController(c);
  GameObject* cup = object("Cup", {0, 0.75f, 0});
  box(cup, {0.2f, 0.2f, 0.2f});
  body(cup, 0.3f);
  seconds(1);
  const float before = cup->transform.position().z;
  a->setTrigger("Out");
  seconds(2.5);
  EXPECT_NEAR(drawer->transform.position().z, 0.8f, 1e-3);
  EXPECT_NEAR(cup->transform.position().z - before, 0.8f, 0.1f) << "the cup rode out with it";
  EXPECT_GT(cup->transform.position().y, 0.6f) << "and still stands in the drawer";
}

}  // namespace
}  // namespace elimia::testing
