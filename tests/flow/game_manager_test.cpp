// The gameplay-scene controller and the opening cut-scene, on a small code-built scene.
#include "flow/game_manager.h"

#include "flow/cutscene.h"
#include "flow/game_constants.h"
#include "flow/gameplay_screens.h"
#include "flow/timer.h"
#include "flow_fixture.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/render/minimap.h"

namespace elimia::test {
namespace {

// Runs the gameplay controller on a small scene built in code and checks what it leaves behind in
// objects, saved numbers, log and sound. A test sets its saved numbers, calls build(), makes any
// last changes while the scene is still inactive, then calls start(), which lets the controller
// pick and set up the level. The cut-scene tests add a story and a camera to the same scene and
// let level 0 play it through to the level's start.
class GameTest : public FlowTest {
 protected:
  // Builds the scene inactive, then activates it as a load would.
  void build(int levels = 4, int drivingLevel = 2) {
    // The music controller lives outside the scene root and gets a frame of its own first, so it
    // is already running when the scene comes alive.
    sound = music();
    frames(1);
    // panel() makes it inactive by default, which holds back everything below it until start().
    root = panel("Scene");
    GameObject* gmo = engine.createObject("GameManager", root);
    gm = gmo->addComponent<GameManager>();
    screens = engine.createObject("Screens", root)->addComponent<GameplayButtonsHandler>();
    screens->gameCompleteScreen = panel("Complete", false, root);
    screens->gameFailScreen = panel("Fail", false, root);
    GameObject* t = engine.createObject("Timer", root);
    timer = t->addComponent<Timer>();
    gm->timer = timer;
    gm->GameplayObj = panel("GameplayObj", true, root);
    GameObject* levelsRoot = engine.createObject("Levels", gm->GameplayObj.get());
    // Each level can be told apart by its numbers: level 3 starts at (30, 0, 5) with 60 * 4 = 240
    // seconds. All are on foot except drivingLevel.
    for (int i = 0; i < levels; ++i) {
      LevelInfo info;
      info.levelObject = panel("Level" + std::to_string(i), false, levelsRoot);
      GameObject* start = engine.createObject("Start" + std::to_string(i), root);
      start->transform.localPosition = {10.0f * i, 0, 5};
      info.playerPos = start;
      info.levelTime = 60.0f * (i + 1);
      info.isCharacterLevel = i != drivingLevel;
      info.ObjectiveText = "Go";
      gm->levelsInfo.push_back(info);
    }
    player = engine.createObject("Player", gm->GameplayObj.get());
    player->addComponent<CharacterController>();
    gm->PlayerCharacter = player;
    GameObject* cam = engine.createObject("CharacterCamera", root);
    cam->addComponent<ThirdPersonCamera>()->target = player;
    gm->CharacterCamera = cam;
    gm->CharacterCanvas = panel("CharacterCanvas", true, root);
    gm->VeloxCanvas = panel("VeloxCanvas", true, root);
    gm->VeloxCamera = panel("VeloxCamera", true, root);
    gm->MainCanvas = panel("MainCanvas", true, root);
    gm->MiniMap = panel("MiniMap", true, root);
    gm->MiniMap->addComponent<Minimap>();
    gm->MiniMapCanvas = panel("MiniMapCanvas", true, root)->addComponent<UiCanvas>();
    gm->parkingImage = panel("Parking", true, root);
    gm->StartingAnimation = panel("Cutscene", false, root);
    for (const char* name : {"Hatchback", "Sedan"}) {
      GameObject* car = engine.createObject(name, gm->GameplayObj.get());
      car->addComponent<Rigidbody>();
      car->addComponent<BoxCollider>();
      auto* vc = car->addComponent<VehicleController>();
      // Top speed 220, torque 1000 and camera distance 6 are the unboosted values that the boost
      // tests expect back.
      vc->maxSpeed = 220;
      vc->engineTorque = 1000;
      car->addComponent<VehicleCameraSettings>()->distance = 6;
      gm->Vehicles.push_back(car);
    }
    // Only a starting value: a saved vehicle number replaces it when the level is set up.
    gm->SelectedVehicle = gm->Vehicles[0];
  }
  void start() {
    root->setActive(true);
    frames(1);
  }
  // Looked up by path on each call rather than kept as a pointer, so a level that has been
  // destroyed reads as null.
  GameObject* level(int i) {
    return engine.findObject("Scene/GameplayObj/Levels/Level" + std::to_string(i));
  }
  GameObject* car(int i) { return gm->Vehicles[static_cast<std::size_t>(i)].get(); }
  Minimap* map() { return gm->MiniMap->getComponent<Minimap>(); }

  // Plain pointers, filled by build(). All but sound point to things under root, so they dangle
  // once root is destroyed and must not be used before the next build().
  GameObject* root = nullptr;
  GameManager* gm = nullptr;
  GameplayButtonsHandler* screens = nullptr;
  Timer* timer = nullptr;
  GameObject* player = nullptr;
  SoundAndMusicController* sound = nullptr;
};

TEST_F(GameTest, LevelThreeStartsAtOnceAloneWithItsTimerAndMusic) {
  prefs().setInt(GameConstants::SelectedLevel, 3);
  build();
  start();
  EXPECT_EQ(gm->levelNo, 3);
  ASSERT_NE(level(3), nullptr);
  EXPECT_TRUE(level(3)->activeSelf());
  // The levels not chosen are removed from the scene, not just hidden.
  for (int i : {0, 1, 2}) EXPECT_EQ(level(i), nullptr) << "level " << i << " is destroyed";
  EXPECT_TRUE(timer->isRunning);
  // The full 60 * (3 + 1) seconds are still there after the first frame.
  EXPECT_FLOAT_EQ(timer->CurrentTime, 240);
  EXPECT_FALSE(gm->StartingAnimation->activeSelf());
  EXPECT_EQ(sound->Music->clip, "play");
  EXPECT_TRUE(sound->Music->isPlaying());
  EXPECT_EQ(player->transform.position(), (Vec3{30, 0, 5}));
  EXPECT_EQ(Log::count("Posiiton applied"), 1u);
  EXPECT_EQ(Log::count("Activating Character only"), 1u);
  // On a foot level the car stays in the scene, but physics must not move it.
  EXPECT_TRUE(car(0)->getComponent<Rigidbody>()->isKinematic) << "the parked car stays put";
  EXPECT_EQ(map()->followTarget.get(), player);
  EXPECT_FALSE(gm->MiniMapCanvas->enabled());
}

TEST_F(GameTest, ALevelWithoutItsTimerSaysSoAtItsStart) {
  const std::string line =
      "GameManager.InitLevel on \"Scene/GameManager\": missing reference to Timer (required "
      "field timer)";
  prefs().setInt(GameConstants::SelectedLevel, 1);
  build();
  start();
  // The complete scene runs first, so the count of 1 below is known to come from the missing timer
  // and not from a line logged at every start.
  EXPECT_EQ(Log::count(line), 0u) << "a complete scene reports nothing";
  engine.destroyImmediate(root);
  Log::clear();
  build();
  // Removed between build() and start(), so the controller already meets an empty reference when
  // it sets up the level.
  engine.destroyImmediate(&timer->object());
  start();
  EXPECT_EQ(Log::count(line), 1u);
  EXPECT_TRUE(level(1)->activeSelf()) << "the level itself still starts";
}

// Choosing the track and playing it are separate steps, so both are checked. The level 3 test
// never sets this switch and hears music, so an absent value counts as on.
TEST_F(GameTest, MusicSwitchOffSelectsTheTrackButKeepsItSilent) {
  prefs().setInt(GameConstants::SelectedLevel, 1);
  prefs().setInt(GameConstants::Music, 2);  // anything but 1 is off
  build();
  start();
  EXPECT_EQ(sound->Music->clip, "play");
  EXPECT_FALSE(sound->Music->isPlaying());
}

// No level number is saved here, which selects level 0. Its set-up is held back until the
// cut-scene is skipped or ends, so timer, music and gameplay objects all stay off until then.
TEST_F(GameTest, LevelZeroPlaysTheCutSceneFirstWithoutStartingTheTimer) {
  build();
  start();
  EXPECT_EQ(gm->levelNo, 0);
  EXPECT_TRUE(gm->StartingAnimation->activeSelf());
  EXPECT_FALSE(gm->GameplayObj->activeSelf());
  EXPECT_FALSE(gm->CharacterCamera->activeSelf());
  EXPECT_FALSE(timer->isRunning);
  EXPECT_FALSE(sound->Music->isPlaying());
  gm->SkipButtonPressed();
  EXPECT_TRUE(timer->isRunning);
  EXPECT_FALSE(gm->StartingAnimation->activeSelf());
  EXPECT_TRUE(gm->GameplayObj->activeSelf());
  gm->StartGamePlay();  // the cut-scene ending late must not set the level up again
  EXPECT_EQ(Log::count("Posiiton applied"), 1u);
}

TEST_F(GameTest, DrivingLevelPutsTheChosenCarOnTheStartPoint) {
  prefs().setInt(GameConstants::SelectedLevel, 2);
  prefs().setInt(GameConstants::SelectedVehicle, 1);
  build();
  start();
  EXPECT_EQ(gm->SelectedVehicle.get(), car(1)) << "the chosen vehicle is the one in the scene";
  EXPECT_FALSE(car(0)->activeSelf());
  auto atStart = [&] {
    Vec3 p = car(1)->transform.position();
    // Height gets a looser tolerance (0.05) than x and z (0.001), which leaves room for physics to
    // move the freed car during the frame.
    return std::abs(p.x - 20) < 1e-3f && std::abs(p.y) < 0.05f && std::abs(p.z - 5) < 1e-3f;
  };
  EXPECT_TRUE(atStart());
  EXPECT_FALSE(player->activeSelf());
  EXPECT_FALSE(car(1)->getComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(map()->followTarget.get(), car(1));
  EXPECT_TRUE(gm->MiniMapCanvas->enabled());
  EXPECT_TRUE(gm->VeloxCamera->activeSelf());
  // Out and back in: the car jumps back to the level's start point.
  gm->CarDriveButtonPressed();
  EXPECT_TRUE(player->activeSelf());
  EXPECT_TRUE(car(1)->getComponent<Rigidbody>()->isKinematic);
  // Moved well away first, so finding it at the start point afterwards proves that it was put
  // back.
  car(1)->transform.setPosition({50, 0, 50});
  gm->CarDriveButtonPressed();
  EXPECT_TRUE(atStart());
  EXPECT_FALSE(player->activeSelf());
}

// With four levels and two cars, 99 is too high and -3 is below zero, so both ends of the range
// are covered. The corrected level number is also written back to the store.
TEST_F(GameTest, DamagedSavedNumbersFallBackToTheFirstLevelAndVehicle) {
  prefs().setInt(GameConstants::SelectedLevel, 99);
  prefs().setInt(GameConstants::SelectedVehicle, -3);
  build();
  start();
  EXPECT_EQ(Log::count("SelectedLevel 99 names no level; playing level 0"), 1u);
  EXPECT_EQ(gm->levelNo, 0);
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 0)
      << "the level paid is the level played";
  // Level 0 opens with the cut-scene, so it has to be skipped before the level is set up and the
  // vehicle choice can be checked.
  gm->SkipButtonPressed();
  EXPECT_EQ(gm->vehicleNo, 0);
  EXPECT_EQ(Log::count("SelectedVehicle -3 names no vehicle; driving vehicle 0"), 1u);
}

TEST_F(GameTest, BoostDoublesBelowFiveHundredAndRestores) {
  struct Case {
    float maxSpeed;
    float boosted;
    float torque;
    float distance;
  };
  // One case lies on each side of 500. At 220 the top speed, torque and camera distance all
  // double; at 600 the press changes none of them.
  for (Case c : {Case{220, 440, 2000, 12}, Case{600, 600, 1000, 6}}) {
    prefs().setInt(GameConstants::SelectedLevel, 1);
    build();
    start();
    auto* vc = car(0)->getComponent<VehicleController>();
    auto* cam = car(0)->getComponent<VehicleCameraSettings>();
    // Set after start(), so the boost has to work from the value at the moment of the press, and
    // the release has to bring back that same value.
    vc->maxSpeed = c.maxSpeed;
    gm->NosbuttonCliceks();
    EXPECT_FLOAT_EQ(vc->maxSpeed, c.boosted);
    EXPECT_FLOAT_EQ(vc->engineTorque, c.torque);
    EXPECT_FLOAT_EQ(cam->distance, c.distance);
    gm->NosButtonUnClicked();
    EXPECT_FLOAT_EQ(vc->maxSpeed, c.maxSpeed);
    EXPECT_FLOAT_EQ(vc->engineTorque, 1000);
    EXPECT_FLOAT_EQ(cam->distance, 6);
    gm->NosButtonUnClicked();  // without a boost: nothing
    EXPECT_FLOAT_EQ(vc->engineTorque, 1000);
    engine.destroyImmediate(root);
    // The music controller is not under root, so it is destroyed separately; otherwise the next
    // round would add a second one.
    engine.destroyImmediate(&sound->object());
  }
}

TEST_F(GameTest, BoostDoublesTheSpeedEachFrameOnlyUpToTheOldMaximum) {
  prefs().setInt(GameConstants::SelectedLevel, 2);  // driving
  build();
  start();
  auto* vc = car(0)->getComponent<VehicleController>();
  gm->NosbuttonCliceks();
  ASSERT_TRUE(gm->BoostIncreaseSpeed);
  struct Case {
    float speed;
    float after;  // the frame's doubling happens only at or below Carspeed (220)
  };
  // The limit is the unboosted 220, inclusive: 220 still doubles to 440, while 221 is left alone.
  // Without the limit the speed would double again on every frame.
  for (Case c : {Case{50, 100}, Case{220, 440}, Case{221, 221}}) {
    Log::clear();
    vc->setCurrentSpeed(c.speed);
    // Called directly instead of through a whole engine frame, so no physics step alters the speed
    // before it is read.
    gm->onFrame();
    EXPECT_NEAR(vc->currentSpeed(), c.after, 0.5f) << c.speed;
    EXPECT_EQ(Log::count("In the Speed Increase loop"), c.after != c.speed ? 1u : 0u) << c.speed;
  }
  gm->NosButtonUnClicked();
  Log::clear();
  vc->setCurrentSpeed(50);
  gm->onFrame();
  EXPECT_EQ(Log::count("In the Speed Increase loop"), 0u) << "released: no more doubling";
}

TEST_F(GameTest, ARecordThatLeavesOutTheModeStartsInTheVehicle) {
  prefs().setInt(GameConstants::SelectedLevel, 1);
  build();
  // build() marks level 1 as a foot level. Replacing the record with one that never sets the flag
  // shows what its default does: the player is hidden and the car takes over.
  LevelInfo bare;  // as scene data that gives no isCharacterLevel
  bare.playerPos = gm->levelsInfo[1].playerPos;
  bare.levelTime = gm->levelsInfo[1].levelTime;
  bare.levelObject = gm->levelsInfo[1].levelObject;
  gm->levelsInfo[1] = bare;
  start();
  EXPECT_EQ(Log::count("Activating Car only"), 1u);
  EXPECT_FALSE(player->activeSelf());
}

TEST_F(GameTest, ObjectiveTypewriterAppendsWholeCharactersEvery70Ms) {
  prefs().setInt(GameConstants::SelectedLevel, 1);
  build();
  gm->ObjectiveText = label("Objective", root);
  gm->ObjectiveText->setText("> ");
  gm->levelsInfo[1].ObjectiveText = "Caf\xC3\xA9!";  // "Café!": five characters, six bytes
  start();
  // The first character appears within this call, before any frame has run.
  gm->startSequence("DisplayText");
  EXPECT_EQ(gm->ObjectiveText->text, "> C") << "appended to what the label held";
  std::vector<std::string> seen{gm->ObjectiveText->text};
  // 40 frames are about 0.67 s, while the four remaining characters need about 0.28 s plus
  // rounding up to whole frames. Recording only the changes keeps the check free of exact frame
  // numbers, yet half of a two-byte letter would still show as an extra entry.
  for (int i = 0; i < 40; ++i) {
    frames(1);
    if (seen.back() != gm->ObjectiveText->text) seen.push_back(gm->ObjectiveText->text);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"> C", "> Ca", "> Caf", "> Caf\xC3\xA9", "> Caf\xC3\xA9!"}));
}

TEST_F(GameTest, CompletedHidesTheGameplayCanvasesFailedDoesNot) {
  prefs().setInt(GameConstants::SelectedLevel, 1);
  build();
  start();
  // Failure comes first because it leaves the canvases on, so the same scene can then show that
  // completing the level hides them.
  gm->Levelfailed();
  EXPECT_TRUE(screens->gameFailScreen->activeSelf());
  EXPECT_TRUE(gm->MainCanvas->activeSelf());
  EXPECT_TRUE(gm->CharacterCanvas->activeSelf());
  gm->LevelCompleted();
  EXPECT_FALSE(gm->MainCanvas->activeSelf());
  EXPECT_FALSE(gm->CharacterCanvas->activeSelf());
  EXPECT_FALSE(gm->MiniMap->activeSelf());
  EXPECT_TRUE(screens->gameCompleteScreen->activeSelf());
  // The total after one failure and one completion of level 1, starting from an empty store.
  EXPECT_EQ(prefs().getInt(GameConstants::TotalCoins), 300);
}

TEST_F(GameTest, RunButtonAndTouchPadDriveTheCharacterAndItsCamera) {
  prefs().setInt(GameConstants::SelectedLevel, 1);
  build();
  start();
  // Running lasts only while the button is held: the pointer-up call must undo what pointer-down
  // set. The touch pad works the same way, unlocking the camera while it is held.
  gm->RunButtonPressed_PointerDown();
  EXPECT_TRUE(player->getComponent<CharacterController>()->sprinting());
  gm->RunButtonPressed_PointerUp();
  EXPECT_FALSE(player->getComponent<CharacterController>()->sprinting());
  gm->RotateCamWithTouchPad_PointerDown();
  EXPECT_FALSE(gm->CharacterCamera->getComponent<ThirdPersonCamera>()->isLocked);
  gm->RotateCamWithTouchPad_PointerUp();
  EXPECT_TRUE(gm->CharacterCamera->getComponent<ThirdPersonCamera>()->isLocked);
}

// ---- the opening cut-scene ----

class CutsceneTest : public GameTest {
 protected:
  // Everything is placed under the inactive StartingAnimation object, so the story begins when the
  // controller shows that object and stops when it hides it. Level 0 must be selected, which is
  // the case when no level is saved. Station i sits at height i, so the camera's position tells
  // which station it has reached.
  void buildCutscene(std::vector<std::string> lines, int stations) {
    build();
    GameObject* cs = gm->StartingAnimation.get();
    GameObject* camObj = engine.createObject("CutCam", cs);
    cam = camObj->addComponent<CamMovement>();
    for (int i = 0; i < stations; ++i) {
      GameObject* s = engine.createObject("Station" + std::to_string(i), cs);
      s->transform.localPosition = {0, static_cast<float>(i), 0};
      cam->CamPosition.push_back(s);
    }
    cam->GM = gm;
    GameObject* typ = engine.createObject("Typing", cs);
    typing = typ->addComponent<AudioSource>();
    typing->clip = "click";
    story = engine.createObject("Story", cs)->addComponent<StartingAnimationController>();
    story->Texts = std::move(lines);
    story->StoryText = label("StoryText", cs);
    story->TypingSound = typing;
    story->SkipButton = panel("Skip", true, cs);
    story->Cam = cam;
  }
  CamMovement* cam = nullptr;
  StartingAnimationController* story = nullptr;
  AudioSource* typing = nullptr;
};

TEST_F(CutsceneTest, FirstPlayCannotSkipAndStartsTheLevelAfterTheLastStation) {
  buildCutscene({"Hi.", "It is me.", "Go!"}, 3);
  // Counted before the start because plays are counted by clip name, and the music controller's
  // button sound uses the same clip.
  std::size_t clicks = plays("click");
  start();
  EXPECT_FALSE(story->SkipButton->activeSelf()) << "no skip on a first-ever play";
  EXPECT_EQ(story->StoryText->text, "H");
  seconds(0.2);
  EXPECT_EQ(story->StoryText->text, "Hi.") << "three characters in three steps";
  EXPECT_EQ(plays("click") - clicks, 2u) << "with two clicks";
  seconds(1.0);
  EXPECT_EQ(cam->index, 1);
  EXPECT_EQ(cam->object().transform.position(), (Vec3{0, 1, 0}));
  EXPECT_EQ(story->index, 1);
  seconds(2.0);
  EXPECT_EQ(cam->index, 2);
  // About 3.2 s in, the camera is at the last station but the level still waits for the final
  // delay.
  EXPECT_FALSE(timer->isRunning);
  seconds(1.2);
  EXPECT_TRUE(timer->isRunning) << "the level starts one second after the last line";
  // One for each of the three lines, the last one included.
  EXPECT_EQ(Log::count("Invoke Slow Mo"), 3u);
  // Saved by the first play; the next test sets it by hand to get the skip button.
  EXPECT_EQ(prefs().getInt("StartAnim"), 1);
  EXPECT_FALSE(gm->StartingAnimation->activeSelf());
}

TEST_F(CutsceneTest, LaterPlayShowsSkipAndSkippingDropsThePendingSteps) {
  prefs().setInt("StartAnim", 1);
  buildCutscene({"One line here.", "Another."}, 2);
  start();
  EXPECT_TRUE(story->SkipButton->activeSelf());
  seconds(1.0);
  gm->SkipButtonPressed();
  EXPECT_TRUE(timer->isRunning);
  // Long enough for dropped steps to show themselves if they were still pending: the three-line
  // story above is over in less than 4.5 s.
  seconds(5.0);
  EXPECT_EQ(Log::count("Invoke Slow Mo"), 0u) << "nothing of the hidden cut-scene runs on";
  // The level was set up once, by the skip, and not again by the end of the story.
  EXPECT_EQ(Log::count("Posiiton applied"), 1u);
}

TEST_F(CutsceneTest, AccentedLetterIsTypedAsOneCharacterWithOneClick) {
  // The literal is split because a hex escape takes in every hex digit that follows it, and the
  // letter e is one: unsplit, it would be read as part of the escape.
  buildCutscene({"N\xC3\xA9"
                 "e",
                 "Next"},
                2);  // "Née": three characters, four bytes
  std::size_t clicks = plays("click");
  start();
  EXPECT_EQ(story->StoryText->text, "N");
  frames(4);
  EXPECT_EQ(story->StoryText->text, "N\xC3\xA9") << "never half a letter";
  seconds(0.2);
  EXPECT_EQ(story->StoryText->text,
            "N\xC3\xA9"
            "e");
  // Clicks go by characters, one fewer than the line has: 3 - 1 = 2. Counting the four bytes would
  // give three.
  EXPECT_EQ(plays("click") - clicks, 2u);
  seconds(1.0);
  EXPECT_EQ(story->StoryText->text.substr(0, 1), "N") << "the next line replaced it";
  EXPECT_EQ(story->index, 1);
}

TEST_F(CutsceneTest, EmptyLineEndsTheTypingAtOnce) {
  buildCutscene({""}, 1);
  start();
  seconds(3.0);
  EXPECT_EQ(Log::count("Invoke Slow Mo"), 0u) << "an empty line schedules nothing";
  // With no step scheduled, nothing leads on to the level, so the cut-scene stays on screen.
  EXPECT_TRUE(gm->StartingAnimation->activeSelf());
}

// Reading element 0 of an empty vector is undefined behaviour, so the controller has to check the
// number of lines first; it logs the index and the count and leaves the label empty.
TEST_F(CutsceneTest, NoStoryLinesIsReportedNotRead) {
  buildCutscene({}, 1);
  start();
  EXPECT_EQ(Log::count("StartingAnimationController: no story line 0 (0 lines)"), 1u);
  EXPECT_EQ(story->StoryText->text, "");
}

}  // namespace
}  // namespace elimia::test
