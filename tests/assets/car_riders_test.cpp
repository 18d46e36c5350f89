// The people seen in the car in the shipped "Gameplay" scene: while she drives, her seated self
// sits in the driver's seat of whichever car was chosen (getting in first), and is gone again
// when she gets out; level 9's sister, once picked up, sits beside her.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flow/car_seats.h"
#include "flow/game_manager.h"
#include "missions/vehicle_points.h"
#include "platform/animation/animation.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {
namespace {

GameObject* findNamed(GameObject& root, const std::string& name) {
  for (GameObject* c : root.children()) {
    if (c->name == name) return c;
    if (GameObject* f = findNamed(*c, name)) return f;
  }
  return nullptr;
}

bool isBelow(const GameObject* o, const GameObject* ancestor) {
  for (const GameObject* a = o ? o->parent() : nullptr; a; a = a->parent())
    if (a == ancestor) return true;
  return false;
}

class CarRiders : public ::testing::Test {
 protected:
  CarRiders() { Log::setEcho(false); }
  ~CarRiders() override { Log::setEcho(true); }

  // Loads the scene with a level and a car chosen, and plays `seconds` of it.
  bool start(int level, int vehicle, double seconds) {
    engine.prefs().setInt("SelectedLevel", level);
    engine.prefs().setInt("SelectedVehicle", vehicle);
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    if (!engine.loadScene("Gameplay")) return false;
    gm = engine.findFirst<GameManager>();
    seats = engine.findFirst<CarSeats>();
    run(seconds);
    return gm && seats && seats->driver.get();
  }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 30) engine.frame(1.0 / 30);
  }
  GameObject* seatOf(GameObject* car) { return car ? car->find(seats->seat) : nullptr; }

  Engine engine;
  GameManager* gm = nullptr;
  CarSeats* seats = nullptr;
};

// Level 2 starts behind the wheel: in each of the four cars she sits with her hips on its seat
// and drives once the get-in is over; out of the car her seated self is gone and her walking
// self is back; in again, she gets in once more.
TEST_F(CarRiders, SheSitsInTheDriversSeatOfTheChosenCarOnlyWhileSheDrives) {
  const char* cars[] = {"Hatchback", "Sedan", "Pickup", "Sports"};
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(cars[v]);
    ASSERT_TRUE(start(2, v, 1.6));
    GameObject* car = gm->SelectedVehicle.get();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->name, cars[v]);
    GameObject* seat = seatOf(car);
    ASSERT_NE(seat, nullptr) << "no seat node at " << seats->seat;
    GameObject* driver = seats->driver.get();
    auto* animator = driver->getComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_FALSE(gm->PlayerCharacter->activeSelf());
    EXPECT_TRUE(driver->activeInHierarchy());
    EXPECT_TRUE(isBelow(driver, car)) << "she does not move with the car";
    EXPECT_TRUE(animator->isInState("Drive")) << animator->currentStateName();
    // Her hips on the seat's hip point, or below it in a car too low for her.
    GameObject* hips = findNamed(*driver, "Hips");
    ASSERT_NE(hips, nullptr);
    const Vec3 hipsAt = car->transform.worldToLocal().multiplyPoint(hips->transform.position());
    const Vec3 seatAt = car->transform.worldToLocal().multiplyPoint(seat->transform.position());
    EXPECT_NEAR(hipsAt.x, seatAt.x, 0.02f);
    EXPECT_NEAR(hipsAt.z, seatAt.z, 0.02f);
    EXPECT_LE(hipsAt.y, seatAt.y + 0.02f);
    EXPECT_GE(hipsAt.y, seatAt.y - seats->maxSink - 0.02f);
    // Her head under the roof (the top of the glass), not through it, and she is not shrunk to
    // a doll to get there.
    GameObject* head = findNamed(*driver, "Head");
    GameObject* glass = car->find(seats->glass);
    ASSERT_TRUE(head && glass);
    auto* pane = glass->getComponent<MeshVisual>();
    ASSERT_NE(pane, nullptr);
    const float scale = driver->transform.lossyScale().y;
    EXPECT_GT(scale, 0.6f);
    const float headTop = head->transform.position().y + 0.25f * scale;
    EXPECT_LT(headTop, pane->worldBounds().max().y) << "her head is through the roof";
    EXPECT_GT(head->transform.position().y, hips->transform.position().y + 0.3f * scale)
        << "she lies rather than sits";

    gm->ActivateCharactorControls();
    run(0.1);
    EXPECT_FALSE(driver->activeInHierarchy()) << "seated while she walks";
    EXPECT_TRUE(gm->PlayerCharacter->activeSelf());

    gm->ActivateCarControls();
    run(0.1);
    EXPECT_TRUE(driver->activeInHierarchy());
    EXPECT_TRUE(animator->isInState("GetIn")) << "getting in again does not play the get-in";
  }
}

// While she gets in she comes from the door side (the car's left) into the seat.
TEST_F(CarRiders, GettingInSlidesHerFromTheDoorIntoTheSeat) {
  ASSERT_TRUE(start(2, 0, 0.1));
  GameObject* car = gm->SelectedVehicle.get();
  GameObject* seat = seatOf(car);
  ASSERT_NE(seat, nullptr);
  GameObject* hips = findNamed(*seats->driver.get(), "Hips");
  ASSERT_NE(hips, nullptr);
  const Vec3 early = car->transform.worldToLocal().multiplyPoint(hips->transform.position());
  const Vec3 seatAt = car->transform.worldToLocal().multiplyPoint(seat->transform.position());
  EXPECT_LT(early.x, seatAt.x - 0.2f) << "she starts in the seat, not by the door";
  run(1.5);
  const Vec3 late = car->transform.worldToLocal().multiplyPoint(hips->transform.position());
  EXPECT_NEAR(late.x, seatAt.x, 0.02f);
}

// Level 9: the forwarder that picks up her sister also seats her beside the heroine, where she
// rides on; before it, the passenger's seat is empty.
TEST_F(CarRiders, HerSisterRidesSeatedBesideHerOncePickedUp) {
  ASSERT_TRUE(start(9, 1, 1.6));
  GameObject* passenger = seats->passenger.get();
  ASSERT_NE(passenger, nullptr);
  EXPECT_FALSE(passenger->activeInHierarchy()) << "the sister rides before she is picked up";
  GameObject* pickUp = engine.findObject("GameplayObj/Levels/Level9/PickUpYourSister");
  ASSERT_NE(pickUp, nullptr);
  auto* forwarder = pickUp->getComponent<CollisionAndTriggerHandler>();
  ASSERT_NE(forwarder, nullptr);
  EXPECT_TRUE(forwarder->triggerCallBack.callsOperation("CarSeats", "Board", nullptr));
  forwarder->triggerCallBack.raise();
  run(0.5);
  GameObject* car = gm->SelectedVehicle.get();
  ASSERT_TRUE(passenger->activeInHierarchy());
  EXPECT_TRUE(isBelow(passenger, car));
  auto* animator = passenger->getComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_TRUE(animator->isInState("Sit"));
  GameObject* herHips = findNamed(*passenger, "Hips");
  GameObject* driverHips = findNamed(*seats->driver.get(), "Hips");
  ASSERT_TRUE(herHips && driverHips);
  const Vec3 a = car->transform.worldToLocal().multiplyPoint(driverHips->transform.position());
  const Vec3 b = car->transform.worldToLocal().multiplyPoint(herHips->transform.position());
  EXPECT_NEAR(b.x - a.x, seats->passengerSide, 0.02f) << "not on the seat to her right";
  const Vec3 seatAt =
      car->transform.worldToLocal().multiplyPoint(car->find(seats->seat)->transform.position());
  EXPECT_LE(b.y, seatAt.y + 0.02f) << "she sits above the seat";
  EXPECT_GE(b.y, seatAt.y - seats->maxSink - 0.02f) << "she sits through the seat";
  EXPECT_NEAR(b.z, a.z, 0.02f);
}

}  // namespace
}  // namespace elimia::test
