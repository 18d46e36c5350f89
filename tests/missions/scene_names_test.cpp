// The names that level scene data and delayed calls bind to: every mission component, its scene
// fields, its operations and its timed sequences, registered exactly as the levels write them
// (odd case and spelling included). A rename here silently unbinds a level's data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/reflect.h"
#include "support/registered_names.h"

namespace elimia::test {
namespace {

using Names = RegisteredNames;

// Lists the names under which the mission components must be registered, and the test below
// compares the list with the registry. Each row holds a component, then its scene fields, the
// operations that can be called by name, and its timed sequences; empty braces mean that the row
// lists none of that kind. The names are plain strings, so the compiler does not tie them to the
// members they stand for, and a rename has to be made here, in the registration and in the level
// data together. Argument kinds have no column and are checked separately in the test.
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
  // The table goes first: the argument checks after it use what find and op return directly, and
  // so count on these components and operations being registered.
  expectRegistered(kMissionNames);
  // The video level's move buttons pass their own index.
  EXPECT_EQ(
      Registry::get().find("VideoRecordingLevelController")->op("AnimationButtonPressed")->arg,
      ArgKind::Int);
  // A row compares names alone, so an operation that kept its name but changed its argument would
  // still match; this check pins the integer that a call passes along.
  EXPECT_EQ(Registry::get().find("HelpController")->op("ShowSpecificIndexHelpScreen")->arg,
            ArgKind::Int);
}

}  // namespace
}  // namespace elimia::test
