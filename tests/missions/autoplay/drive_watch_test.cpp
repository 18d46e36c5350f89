// The automated driver's eye on the car's speed: read from how far the drawn car moves along its
// nose over a moment, as a player without a speedometer judges it, forwards and backwards, and
// unchanged while the clock stands.
#include <gtest/gtest.h>

#include "missions/autoplay/controls.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace elimia::test {
namespace {

TEST(DriveWatch, TheSpeedIsHowFarTheDrawnCarMovesAlongItsNose) {
  struct Case {
    const char* what;
    float yaw;      // the car's heading, degrees about the vertical
    Vec3 perFrame;  // how far it moves each 1/60 s
    float kmh;      // what the driver reads
  };
  const Case cases[] = {
      {"north at 36 km/h", 0, {0, 0, 1.0f / 6}, 36},
      {"east, nose east, at 18 km/h", 90, {1.0f / 12, 0, 0}, 18},
      {"backing up", 0, {0, 0, -1.0f / 12}, -18},
      {"sliding sideways moves it no way along its nose", 0, {1.0f / 6, 0, 0}, 0},
      {"standing", 0, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log::setEcho(false);
    Engine e;
    GameObject* car = e.createObject("Car");
    car->transform.setRotation(Quat::euler({0, c.yaw, 0}));
    autoplay::DriveControls eye;
    for (int i = 0; i < 30; ++i) {
      eye.watch(e, car);
      car->transform.setPosition(car->transform.position() + c.perFrame);
      e.frame(1.0 / 60);
    }
    EXPECT_NEAR(eye.speed(), c.kmh, 0.5f);
    Log::setEcho(true);
  }
}

TEST(DriveWatch, AnotherCarOrNoneStartsTheReadingAfresh) {
  Log::setEcho(false);
  Engine e;
  GameObject* a = e.createObject("A");
  GameObject* b = e.createObject("B");
  b->transform.setPosition({500, 0, 0});
  autoplay::DriveControls eye;
  for (int i = 0; i < 30; ++i) {
    eye.watch(e, a);
    a->transform.setPosition(a->transform.position() + Vec3{0, 0, 0.2f});
    e.frame(1.0 / 60);
  }
  EXPECT_GT(eye.speed(), 30);
  // Changing to a car 500 m away is no jump of 500 m in a moment.
  for (int i = 0; i < 12; ++i) {
    eye.watch(e, b);
    e.frame(1.0 / 60);
  }
  EXPECT_NEAR(eye.speed(), 0, 0.5f);
  eye.watch(e, nullptr);
  EXPECT_EQ(eye.speed(), 0);
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
