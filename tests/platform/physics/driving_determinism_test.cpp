// Determinism of a shipped physics scene: the driving level, played twice from the same seed
// and the same inputs (the car's pedals and steering pressed as its buttons would), writes the same
// log and leaves every body at the same position, rotation and velocity, bit for bit (compared as
// hex floats).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/automation/automation.h"
#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {
namespace {

constexpr const char* kDrive = R"(set-pref SelectedLevel int 2
set-pref SelectedVehicle int 2
open Gameplay
frames 2
expect field Rigidbody#2.isKinematic = false
call VehicleController.pressAccelerate
wait 2.5
call VehicleController.pressRight
wait 0.7
call VehicleController.releaseRight
wait 1.5
call VehicleController.pressLeft
wait 0.5
call VehicleController.releaseLeft
call VehicleController.releaseAccelerate
call VehicleController.pressBrake
wait 1
call VehicleController.releaseBrake
wait 0.5
)";

std::string hex(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%a", static_cast<double>(v));
  return b;
}
std::string hex(Vec3 v) {
  return hex(v.x) + " " + hex(v.y) + " " + hex(v.z);
}

struct DriveResult {
  std::string log;     // every line the run logged, in order
  std::string bodies;  // each rigid body's path, placement and velocity in hex floats
  bool moved = false;  // the car left its start (the inputs reached it)
};

DriveResult drive(std::uint64_t seed) {
  DriveResult out;
  Log::clear();
  Engine engine;
  engine.setPrefs(Preferences::inMemory());
  engine.random().seed(seed);
  Automation driver(engine, fileSceneSource(assetDirectory() / "scenes"));
  std::optional<ScriptFailure> f = driver.run(kDrive, "drive.txt");
  EXPECT_FALSE(f) << (f ? f->text() : "");
  engine.forEachObject(
      [&](GameObject& o) {
        auto* rb = o.getComponent<Rigidbody>();
        if (!rb) return;
        const Quat r = o.transform.rotation();
        out.bodies += o.path() + ": " + hex(o.transform.position()) + " | " + hex(r.x) + " " +
                      hex(r.y) + " " + hex(r.z) + " " + hex(r.w) + " | " + hex(rb->velocity()) +
                      "\n";
        if (!rb->isKinematic && rb->velocity().length() > 0.5f) out.moved = true;
      },
      true);
  for (const LogLine& l : Log::lines()) out.log += l.text + "\n";
  return out;
}

TEST(DrivingDeterminism, SameSeedAndInputsGiveTheSameLogAndBitIdenticalBodies) {
  Log::setEcho(false);
  const DriveResult a = drive(7);
  const DriveResult b = drive(7);
  Log::setEcho(true);
  ASSERT_FALSE(a.bodies.empty()) << "the driving level has no rigid bodies";
  EXPECT_TRUE(a.moved) << "the car never moved: the run proves nothing\n" << a.bodies;
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.bodies, b.bodies);
}

}  // namespace
}  // namespace elimia::test
