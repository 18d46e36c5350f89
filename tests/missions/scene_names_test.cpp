// The names that level scene data and delayed calls bind to: every mission component, its scene
// fields, its operations and its timed sequences, registered exactly as the levels write them
// (odd case and spelling included). A rename here silently unbinds a level's data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/reflect.h"

namespace elimia::test {
namespace {

struct Names {
  const char* cls;
  std::vector<const char*> fields;
  std::vector<const char*> ops;        // called by name (buttons, delayed calls)
  std::vector<const char*> sequences;  // started by name
};

const Names kMissionNames[] = {
    {"LevelHandler",
     {"GM", "CharacterPos", "CharacterAnimator", "Cam", "Objective", "Obj", "NextPoint",
      "PickItemButton", "IsItemPicked", "MapPoint", "EnableCarControls", "skipButton",
      "CarPosition"},
     {"AnimationStart", "AnimationComplete", "SkipButtonPressed", "PickItem"},
     {"DisplayText"}},
    {"StoryController",
     {"DialogText", "NextButton", "isInstructor", "avatarImg", "PlayerSprite", "InstructorSprite",
      "move"},
     {"NextButtonPressed", "LevelComplete"},
     {"DisplayText"}},
    {"ParkingHandler", {"GM"}, {"ParkingComplete", "LevelComplete"}, {}},
    {"CheckList_ItemsPickup",
     {"_audioClip", "_particle", "PickItemButton", "NextPoint", "ifItemHold"},
     {"ItemPicked"},
     {}},
    {"vPickupItem",
     {"_audioClip", "_particle", "PickItemButton", "NextPoint", "ifItemHold"},
     {"ItemPicked"},
     {}},
    {"ItemAddedToCart", {"itemPicked", "items"}, {"ItemPicked"}, {}},
    {"AddToCart",
     {"ItemsCheckList", "counter", "NoOfItemsPicked", "NextPoint", "MainParent"},
     {},
     {}},
    {"CollectItem", {"parent", "counter"}, {"LevelComplete"}, {}},
    {"IKControl", {"BothHands", "isLeftHand", "isRightHand", "ikActive", "HandObj"}, {}, {}},
    {"CarControls",
     {"GM", "Position", "NextPoint", "PickItemButton", "MapPoint"},
     {"ButtonPressed"},
     {}},
    {"AnimHandler", {"Anim", "Obj", "NextPoint", "MapPoint"}, {}, {}},
    {"LevelCompleteonTrigger", {}, {}, {}},
    {"LevelfailOnTrigger", {}, {}, {}},
    {"CollisionAndTriggerHandler",
     {"comparingTag", "isCollisionToBeCalled", "isDestroyAfterCollision", "collisionCallBack",
      "isTriggerToBeCalled", "isDestroyAfterTrigger", "triggerCallBack"},
     {},
     {}},
    {"Door", {"door", "angle"}, {}, {}},
    {"GateController", {"Gate", "isInside", "isClose"}, {}, {}},
    {"BarrierController", {"Barrier"}, {}, {}},
    {"MoveableObject", {"DoorAnim", "isOpenOutside", "objectNumber"}, {}, {}},
    {"MoveObjectController", {"reachRange", "layerMask"}, {}, {}},
    {"Pram", {"p"}, {}, {}},
    {"GirlAnimatorController", {"GirlCharacter"}, {"SitAnimation"}, {}},
    {"VideoRecordingLevelController",
     {"isButtonPressed", "duration", "AnimBttons", "FillBars", "AnimData", "RecordImage",
      "StopRecord", "index"},
     {"RecordButtonPressed", "AnimationButtonPressed", "LevelComplete"},
     {}},
    {"HelpController",
     {"helpScreens", "helpScreenMainGO"},
     {"ShowNextHelpScreen", "ShowSpecificIndexHelpScreen", "HideSpecificHelpIndexScreen",
      "SkipButtonPressed", "ShowObjective"},
     {}},
    {"InstructionsController", {"Objective"}, {}, {}},
};

TEST(MissionNames, EveryComponentFieldOperationAndSequenceIsRegisteredAsTheLevelsWriteIt) {
  for (const Names& n : kMissionNames) {
    SCOPED_TRACE(n.cls);
    const ClassInfo* cls = Registry::get().find(n.cls);
    ASSERT_NE(cls, nullptr);
    for (const char* f : n.fields) EXPECT_NE(cls->field(f), nullptr) << "field " << f;
    for (const char* o : n.ops) {
      const OpInfo* op = cls->op(o);
      ASSERT_NE(op, nullptr) << "operation " << o;
      EXPECT_FALSE(op->sequence) << o;
    }
    for (const char* s : n.sequences) {
      const OpInfo* op = cls->op(s);
      ASSERT_NE(op, nullptr) << "sequence " << s;
      EXPECT_TRUE(op->sequence) << s;
    }
  }
  // The video level's move buttons pass their own index.
  EXPECT_EQ(
      Registry::get().find("VideoRecordingLevelController")->op("AnimationButtonPressed")->arg,
      ArgKind::Int);
  EXPECT_EQ(Registry::get().find("HelpController")->op("ShowSpecificIndexHelpScreen")->arg,
            ArgKind::Int);
}

}  // namespace
}  // namespace elimia::test
