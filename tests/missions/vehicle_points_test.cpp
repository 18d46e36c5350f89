// Vehicle points, animation points, result zones and the one-shot forwarder on a staged level:
// which bodies each reacts to, getting in and out of the car, a point enabled twice, a zone
// entered again after the result, and the forwarder's arming.
#include <gtest/gtest.h>

#include <string>

#include "level_rig.h"
#include "missions/parking_handler.h"
#include "missions/vehicle_points.h"

namespace elimia::test {

// Counts the calls a scene event makes to it; Rearm arms the forwarder on its object again.
class CallCounter : public Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
  // Meant to be bound as the forwarder's own callback, so it runs while that forwarder is firing.
  // The new arming survives only because the forwarder drops its flag before it makes the call.
  void Rearm() {
    if (auto* f = object().getComponent<CollisionAndTriggerHandler>())
      f->isTriggerToBeCalled = true;
  }
};
// Scene events reach these methods by name: the strings given to bind, such as "CallCounter" and
// "Hit", must match the names registered here.
ELIMIA_COMPONENT(CallCounter, Component) {
  r.op("Hit", &CallCounter::Hit);
  r.op("Rearm", &CallCounter::Rearm);
}

namespace {

class Points : public LevelRig {
 protected:
  // Builds a vehicle point with its seat at (5, 0, 7), a hidden next point and a map marker.
  // `withButton` selects the behaviour under test: without a pick button an entry shows the drive
  // button and removes the point; with one the point stays in play until the button is pressed.
  CarControls* carPoint(const std::string& name, bool withButton) {
    // Created inactive so that the component's enabling, which runs at setActive(true) below,
    // finds every field already filled in.
    GameObject* o = obj(name, nullptr, false);
    o->addComponent<BoxCollider>()->isTrigger = true;
    auto* c = o->addComponent<CarControls>();
    c->Position = obj(name + "Seat");
    c->Position->transform.setPosition({5, 0, 7});
    c->NextPoint = obj(name + "Next", nullptr, false);
    if (withButton) c->PickItemButton = pickButton;
    c->MapPoint = obj(name + "Marker")->addComponent<MinimapMarker>();
    o->setActive(true);
    return c;
  }
  bool driveShown() const { return gm->CarDriveButton->activeSelf(); }
};

// For each component, whether an entry by a body of each tag makes it react.
TEST_F(Points, EachPointReactsToItsTagOnly) {
  struct Case {
    const char* component;
    const char* tag;
    bool reacts;
  };
  const Case cases[] = {
      {"CarControls", "Player", true},
      {"CarControls", "Untagged", false},
      {"CarControls", "PlayerCar", false},
      {"AnimHandler", "Player", true},
      {"AnimHandler", "PlayerCar", false},
      {"LevelCompleteonTrigger", "Player", true},
      {"LevelCompleteonTrigger", "Untagged", false},
      {"LevelfailOnTrigger", "Player", true},
      {"LevelfailOnTrigger", "PlayerCar", false},
      {"CollisionAndTriggerHandler", "PlayerCar", true},
      {"CollisionAndTriggerHandler", "Player", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " entered by " + c.tag);
    // The same body enters in every case and only its tag changes, so a difference in reaction
    // comes from the tag alone.
    stranger->tag = c.tag;
    // Clears what the previous case left behind. With the complete screen still up, the "Untagged"
    // case after the completing one would read as a reaction, and the failure zone further down
    // would meet a level that already has its result.
    screens->gameCompleteScreen->setActive(false);
    screens->gameFailScreen->setActive(false);
    gm->CarDriveButton->setActive(false);
    GameObject* o = obj(std::string("Point") + c.component);
    GameObject* next = obj("Next", nullptr, false);
    bool reacted = false;
    if (std::string(c.component) == "CarControls") {
      auto* p = o->addComponent<CarControls>();
      p->onTriggerEnter(*strangerCollider);
      reacted = driveShown();
    } else if (std::string(c.component) == "AnimHandler") {
      auto* p = o->addComponent<AnimHandler>();
      p->Anim = player;
      p->NextPoint = next;
      p->onTriggerEnter(*strangerCollider);
      reacted = next->activeSelf();
    } else if (std::string(c.component) == "LevelCompleteonTrigger") {
      o->addComponent<LevelCompleteonTrigger>()->onTriggerEnter(*strangerCollider);
      reacted = completeShown();
    } else if (std::string(c.component) == "LevelfailOnTrigger") {
      o->addComponent<LevelfailOnTrigger>()->onTriggerEnter(*strangerCollider);
      reacted = failShown();
    } else {
      // Any name not matched above lands here, so a new component in the table needs its own
      // branch. The forwarder is armed and bound for both tags; unarmed, it would stay quiet for
      // either and the tag would prove nothing.
      auto* p = o->addComponent<CollisionAndTriggerHandler>();
      auto* counter = o->addComponent<CallCounter>();
      p->isTriggerToBeCalled = true;
      p->triggerCallBack.bind(o, "CallCounter", "Hit");
      p->onTriggerEnter(*strangerCollider);
      reacted = counter->hits == 1;
    }
    EXPECT_EQ(reacted, c.reacts);
    // Both objects go before the next case, so names such as "Next" don't pile up and each
    // forwarder case starts with a fresh counter at 0.
    engine.destroyImmediate(o);
    engine.destroyImmediate(next);
    // A failure slows the game to a time scale of 0.001, which would otherwise carry over into the
    // following cases.
    engine.setTimeScale(1);
  }
}

TEST_F(Points, WalkingIntoAVehiclePointShowsTheDriveButtonAndRemovesThePoint) {
  auto* p = carPoint("CarPoint", false);
  p->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(driveShown());
  EXPECT_FALSE(p->object().activeSelf());
  EXPECT_FALSE(p->NextPoint->activeSelf()) << "the arrival path leaves the chain alone";
  // She starts at the origin and the seat is at (5, 0, 7), so an unwanted move would show here.
  EXPECT_EQ(player->transform.position(), Vec3{}) << "on foot: she stays where she is";
  EXPECT_EQ(logCount("Trigger Entered"), 1);
  EXPECT_EQ(logCount("Player Entered"), 0);
  // The one button works both ways: here it puts her in the car, and in the driving test below the
  // same call lets her out.
  gm->CarDriveButtonPressed();
  EXPECT_FALSE(player->activeSelf()) << "in the car";
  EXPECT_FALSE(driveShown());
}

TEST_F(Points, DrivingInPlacesTheHiddenCharacterWhereSheStepsOut) {
  driving(true);
  auto* p = carPoint("CarPoint", false);
  p->onTriggerEnter(*carCollider);
  EXPECT_EQ(logCount("Player Entered"), 1);
  // The position is written while she is hidden in the car, so she is already at the seat when the
  // button shows her again.
  EXPECT_EQ(player->transform.position(), (Vec3{5, 0, 7}));
  gm->CarDriveButtonPressed();
  EXPECT_TRUE(player->activeSelf());
  EXPECT_EQ(player->transform.position(), (Vec3{5, 0, 7}));
}

TEST_F(Points, AnyBodyLeavingHidesTheDriveButton) {
  auto* p = carPoint("CarPoint", true);
  p->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(driveShown());
  EXPECT_TRUE(p->object().activeSelf()) << "with a pick button the point stays in play";
  // Entry checks the tag but exit does not: a body whose entry would be ignored still hides the
  // button.
  p->onTriggerExit(*strangerCollider);
  EXPECT_FALSE(driveShown());
}

TEST_F(Points, APointEnabledTwiceRunsTwiceAndMovesTheChainOnce) {
  auto* p = carPoint("CarPoint", true);
  p->setEnabled(false);
  p->setEnabled(true);
  // One enabling comes from carPoint activating the object, the second from switching the
  // component off and on.
  EXPECT_EQ(logCount("On enable called"), 2);
  EXPECT_TRUE(p->MapPoint->onMap());
  // Nobody enters the point in this test, so the pick button, hidden at the start, is shown by
  // hand.
  pickButton->object().setActive(true);
  ASSERT_TRUE(press(*pickButton));
  // Each enabling adds another listener to the button, so one press runs the handler twice. The
  // second run must leave the same end state as the first: next point shown, marker off the map,
  // this point hidden.
  EXPECT_EQ(logCount("Pick item button pressed CarPoint"), 2);
  EXPECT_TRUE(p->NextPoint->activeSelf());
  EXPECT_FALSE(p->MapPoint->onMap());
  EXPECT_FALSE(p->object().activeSelf());
  EXPECT_FALSE(p->object().getComponent<Collider>()->enabled());
  // The black-out of the cut goes again by itself, so it never stays over the controls.
  EXPECT_TRUE(gm->BlackOut->activeSelf());
  seconds(0.6);
  EXPECT_FALSE(gm->BlackOut->activeSelf());
}

TEST_F(Points, AParkingBayLeavesTheDriveButtonToTheBay) {
  auto* p = carPoint("Bay", false);
  // Added after the point was enabled and with no frame in between, so the point has to look for
  // the bay at the entry itself. Without the bay, this same entry shows the drive button.
  p->object().addComponent<ParkingHandler>();
  p->onTriggerEnter(*playerCollider);
  EXPECT_FALSE(driveShown());
}

TEST_F(Points, AnAnimationPointStartsItsAnimatorAndStaysArmed) {
  GameObject* o = obj("Swing");
  auto* a = o->addComponent<AnimHandler>();
  GameObject* rig = obj("Carousel");
  auto* carousel = rig->addComponent<Animator>();
  a->Anim = rig;
  a->Obj = obj("Fence");
  a->NextPoint = obj("Next", nullptr, false);
  a->MapPoint = obj("Marker")->addComponent<MinimapMarker>();
  // After this frame the point has its animator switched off, so the enabled state checked below
  // can only come from the entry.
  frames(1);
  EXPECT_FALSE(carousel->enabled());
  a->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(carousel->enabled());
  EXPECT_FALSE(a->Obj->activeSelf());
  EXPECT_TRUE(a->NextPoint->activeSelf());
  EXPECT_FALSE(a->MapPoint->onMap());
  EXPECT_TRUE(o->activeSelf());
  // Hidden by hand so that the second entry has something visible to redo.
  a->NextPoint->setActive(false);
  a->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(a->NextPoint->activeSelf()) << "a later entry repeats the steps";
}

TEST_F(Points, AZoneReportsOnceTheLevelHasItsResult) {
  GameObject* goal = obj("Goal");
  auto* win = goal->addComponent<LevelCompleteonTrigger>();
  GameObject* pit = obj("Pit");
  pit->tag = "Respawn";
  auto* lose = pit->addComponent<LevelfailOnTrigger>();
  win->onTriggerEnter(*playerCollider);
  win->onTriggerEnter(*playerCollider);
  EXPECT_EQ(coins(), 300) << "a second entry does not pay again";
  lose->onTriggerEnter(*playerCollider);
  EXPECT_FALSE(failShown()) << "a completed level does not fail afterwards";
  // The failure zone stops before its log line as well, so a zone entered after the result leaves
  // no trace.
  EXPECT_EQ(logCount("Tag of the object is + Respawn"), 0);
}

TEST_F(Points, AFailureZoneNamesItsOwnTag) {
  GameObject* pit = obj("Pit");
  pit->tag = "Respawn";
  pit->addComponent<LevelfailOnTrigger>()->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(failShown());
  // "Respawn" is the tag of the pit, not of the body that fell in, which carries the player's.
  EXPECT_EQ(logCount("Tag of the object is + Respawn"), 1);
  EXPECT_FLOAT_EQ(engine.time().timeScale, 0.001f);
}

TEST_F(Points, TheForwarderFiresOncePerArmedFlag) {
  GameObject* o = obj("Gate");
  auto* f = o->addComponent<CollisionAndTriggerHandler>();
  auto* counter = o->addComponent<CallCounter>();
  f->isTriggerToBeCalled = f->isCollisionToBeCalled = true;
  f->triggerCallBack.bind(o, "CallCounter", "Hit");
  f->collisionCallBack.bind(o, "CallCounter", "Hit");
  // The forwarder answers to this tag only, so the rig's car has to be given it here.
  car->tag = "PlayerCar";
  f->onTriggerEnter(*carCollider);
  f->onCollisionEnter(*carCollider);
  f->onTriggerEnter(*carCollider);
  f->onCollisionEnter(*carCollider);
  // The first trigger and the first collision each call Hit and clear their own flag; the second
  // pair finds both flags down. That makes 2 hits out of 4 events.
  EXPECT_EQ(counter->hits, 2);
  EXPECT_EQ(logCount("Trigger Called"), 1);
  EXPECT_EQ(logCount("Collision called"), 1);
  // An event that arms the flag again takes effect for the next entry.
  f->isTriggerToBeCalled = true;
  // Binding adds to the event and keeps Hit, so each firing now calls Hit and then arms the flag
  // again: hits go from 2 to 3 and then 4. The flag is left armed, which the removal check below
  // relies on.
  f->triggerCallBack.bind(o, "CallCounter", "Rearm");
  f->onTriggerEnter(*carCollider);
  f->onTriggerEnter(*carCollider);
  EXPECT_EQ(counter->hits, 4);
  // Removed after its trigger fired: the object stays.
  f->isDestroyAfterTrigger = true;
  f->onTriggerEnter(*carCollider);
  // The removal is checked after a frame has run, not straight after the firing.
  frames(1);
  EXPECT_EQ(o->getComponent<CollisionAndTriggerHandler>(), nullptr);
  EXPECT_NE(engine.findObject("Gate"), nullptr);
  // Likewise after its collision fired, and only then.
  GameObject* post = obj("Bollard");
  auto* g = post->addComponent<CollisionAndTriggerHandler>();
  // Only the collision side is armed, and nothing is bound to it: firing with an empty event still
  // counts as fired and removes the component.
  g->isCollisionToBeCalled = true;
  g->isDestroyAfterCollision = true;
  g->onTriggerEnter(*carCollider);
  frames(1);
  ASSERT_NE(post->getComponent<CollisionAndTriggerHandler>(), nullptr)
      << "an unarmed trigger removes nothing";
  g->onCollisionEnter(*carCollider);
  frames(1);
  EXPECT_EQ(post->getComponent<CollisionAndTriggerHandler>(), nullptr);
  EXPECT_NE(engine.findObject("Bollard"), nullptr);
}

}  // namespace
}  // namespace elimia::test
