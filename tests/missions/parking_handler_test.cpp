// The parking bay on the fixture levels of test/MissionParking: the fill over 5 s of game time,
// leaving and other bodies, the level's end with the car frozen, and the hand-over to a
// scripted step sharing the bay.
#include "missions/parking_handler.h"

#include "level_scene_fixture.h"
#include "missions/level_handler.h"
#include "missions/vehicle_points.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"

namespace elimia::test {
namespace {

class ParkingTest : public LevelSceneTest {
 protected:
  void openLevel(int level) {
    open("MissionParking", level);
    bay = at<ParkingHandler>("Level" + std::to_string(level) + "/Bay");
    ASSERT_NE(bay, nullptr);
  }
  float fill() const { return gm().parkingImage->getComponent<UiImage>()->fillAmount(); }
  bool indicator() const { return shown(gm().parkingImage); }
  // Game seconds in whole frames of 1/60 s, counted from the frame of the entry on.
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

  ParkingHandler* bay = nullptr;
};

struct FillCase {
  double seconds;
  float fill;
  bool indicatorShown;
};
class ParkingFillTest : public ParkingTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ParkingFillTest, FillsOverFiveSecondsOfGameTime) {
  openLevel(1);
  bay->onTriggerEnter(carBody());
  EXPECT_TRUE(indicator());
  seconds(GetParam().seconds);
  EXPECT_NEAR(fill(), GetParam().fill, 1e-3);
  EXPECT_EQ(indicator(), GetParam().indicatorShown);
}

INSTANTIATE_TEST_SUITE_P(Times, ParkingFillTest,
                         ::testing::Values(FillCase{0, 0, true}, FillCase{2.5, 0.5f, true},
                                           FillCase{4.9, 0.98f, true}, FillCase{5.0, 1.0f, false}));

TEST_F(ParkingTest, LeavingAt4Point9EmptiesAndHidesTheBarAndTheNextEntryStartsFromZero) {
  openLevel(1);
  bay->onTriggerEnter(carBody());
  seconds(4.9);
  bay->onTriggerExit(carBody());
  EXPECT_FALSE(indicator());
  EXPECT_FLOAT_EQ(fill(), 0);
  EXPECT_FALSE(bay->counting());
  seconds(1);
  EXPECT_FALSE(bay->isInvoking("ParkingComplete"));
  bay->onTriggerEnter(carBody());
  frames(1);
  EXPECT_NEAR(fill(), 0.2f / 60, 1e-4);
}

TEST_F(ParkingTest, AnyBodyLeavingResetsTheCountAndOnlyThePlayerStartsIt) {
  openLevel(1);
  bay->onTriggerEnter(otherBody());
  EXPECT_FALSE(indicator());
  EXPECT_FALSE(bay->counting());
  bay->onTriggerEnter(carBody());
  seconds(3);
  bay->onTriggerExit(otherBody());
  EXPECT_FALSE(bay->counting()) << "even though the car is still inside";
  EXPECT_FALSE(indicator());
  seconds(3);
  EXPECT_FALSE(bay->isInvoking("ParkingComplete"));
}

TEST_F(ParkingTest, AReEntryWhileCountingRestartsFromZero) {
  openLevel(1);
  bay->onTriggerEnter(carBody());
  seconds(4);
  bay->onTriggerEnter(carBody());
  seconds(4);
  EXPECT_TRUE(bay->counting());
  EXPECT_NEAR(fill(), 0.8f, 1e-3);
}

TEST_F(ParkingTest, AFullBarHidesTheMarkingFreezesTheCarAndCompletesTheLevelOnce) {
  openLevel(1);
  auto* marking = bay->getComponent<MeshVisual>();
  // A beacon over the bay, as the shipped bays carry: it goes with the marking.
  GameObject* beacon = engine.createObject("Beacon", &bay->object());
  beacon->addComponent<MeshShape>();
  auto* beaconVisual = beacon->addComponent<MeshVisual>();
  auto* car = gm().SelectedVehicle->getComponent<Rigidbody>();
  ASSERT_FALSE(car->isKinematic) << "driving";
  bay->onTriggerEnter(carBody());
  seconds(5);
  EXPECT_FALSE(marking->enabled());
  EXPECT_FALSE(beaconVisual->enabled());
  EXPECT_FALSE(indicator());
  seconds(0.15);
  EXPECT_FALSE(car->isKinematic);
  seconds(0.1);
  EXPECT_TRUE(car->isKinematic) << "0.2 s after the bar was full";
  EXPECT_FALSE(shown(gm().CarDriveButton));
  seconds(0.9);
  EXPECT_FALSE(shown(screens().gameCompleteScreen));
  EXPECT_TRUE(bay->isInvoking("LevelComplete"));
  // The car comes in again before the end: no second count, no second reward.
  bay->onTriggerEnter(carBody());
  EXPECT_FALSE(bay->counting());
  seconds(0.2);
  EXPECT_TRUE(shown(screens().gameCompleteScreen)) << "1.2 s after the bar was full";
  EXPECT_EQ(coins(), 300);
  seconds(6);
  EXPECT_EQ(coins(), 300);
}

TEST_F(ParkingTest, TimeRunningOutBeforeTheEndLeavesTheLevelUnpaid) {
  openLevel(1);
  bay->onTriggerEnter(carBody());
  seconds(5.5);
  screens().TimeUp();
  engine.setTimeScale(1);  // even if the game ran on at full speed behind the time-up screen
  seconds(2);
  EXPECT_FALSE(shown(screens().gameCompleteScreen));
  EXPECT_EQ(coins(), 0);
}

TEST_F(ParkingTest, ABayWithAStepHandsOverToItInsteadOfEndingTheLevel) {
  openLevel(2);
  auto* step = bay->getComponent<LevelHandler>();
  EXPECT_FALSE(step->enabled()) << "held off until the car is parked";
  // The car's arrival reaches the held-off step too; it offers nothing while she drives.
  step->onTriggerEnter(carBody());
  bay->onTriggerEnter(carBody());
  EXPECT_FALSE(shown(gm().PickItemButton));
  gm().PickItemButton->getComponent<UiButton>()->onClick.raise();
  EXPECT_EQ(step->phase(), LevelHandler::Phase::Waiting) << "no cut-scene from the car";
  EXPECT_FALSE(shown(gm().CarDriveButton)) << "the drive button only after parking";
  seconds(5.25);
  EXPECT_TRUE(step->enabled());
  EXPECT_TRUE(shown(gm().CarDriveButton));
  EXPECT_FALSE(gm().SelectedVehicle->getComponent<Rigidbody>()->isKinematic);
  seconds(2);
  EXPECT_FALSE(shown(screens().gameCompleteScreen));
  EXPECT_EQ(coins(), 0);
  // Out of the car and into the bay on foot: now the step offers its pick.
  step->onTriggerEnter(playerBody());
  EXPECT_TRUE(shown(gm().PickItemButton));
  // Driving off again takes the offer back.
  bay->onTriggerExit(carBody());
  EXPECT_FALSE(step->enabled());
  EXPECT_FALSE(shown(gm().CarDriveButton));
}

TEST_F(ParkingTest, ABayWithAVehiclePointEnablesItAndOffersTheDriveButtonOnlyWhenParked) {
  openLevel(3);
  auto* point = bay->getComponent<CarControls>();
  EXPECT_FALSE(point->enabled()) << "held off by the bay";
  point->onTriggerEnter(carBody());
  bay->onTriggerEnter(carBody());
  EXPECT_FALSE(shown(gm().CarDriveButton)) << "not on arrival";
  seconds(5.25);
  EXPECT_TRUE(point->enabled());
  EXPECT_TRUE(shown(gm().CarDriveButton));
  seconds(2);
  EXPECT_EQ(coins(), 0) << "the vehicle point carries the chain on, not the bay";
}

TEST_F(ParkingTest, APausedGameStopsTheCount) {
  openLevel(1);
  bay->onTriggerEnter(carBody());
  seconds(1);
  engine.setTimeScale(0);
  seconds(10);
  engine.setTimeScale(1);
  EXPECT_NEAR(fill(), 0.2f, 1e-3);
  EXPECT_TRUE(bay->counting());
}

}  // namespace
}  // namespace elimia::test
