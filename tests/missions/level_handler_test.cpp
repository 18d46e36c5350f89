// The scripted step on the fixture level test/MissionSteps: entry and its delay, the typed line,
// the skip button, the shared pick button, the player's controls during the cut-scene and the
// hand-over, the level's end with and without the car.
#include "missions/level_handler.h"

#include "level_scene_fixture.h"
#include "platform/animation/animation.h"
#include "platform/physics/character.h"
#include "platform/render/minimap.h"

namespace elimia::test {
namespace {

// Opens the fixture level and finds its three points, which form a chain: the fountain's hand-over
// activates the parcel, and the parcel's activates the car. Many tests call AnimationStart()
// directly, which skips the trigger and its delay, so their frame counts run from the start of the
// cut-scene.
class StepTest : public LevelSceneTest {
 protected:
  void SetUp() override {
    // The smallest usable controller, one layer with one state. It is registered by name because a
    // step refers to its controller by name, in CharacterAnimator.
    AnimControllerData wave;
    AnimLayerData layer;
    layer.name = "Base";
    AnimStateData state;
    state.name = "Wave";
    layer.states.push_back(state);
    wave.layers.push_back(layer);
    AnimationSystem::get().registerController("StepWave", wave);
    open("MissionSteps", 1);
    fountain = at<LevelHandler>("Level1/Fountain");
    parcel = at<LevelHandler>("Level1/Parcel");
    car = at<LevelHandler>("Level1/Car");
    // A fatal failure in SetUp keeps the test body from running, so the tests use these pointers
    // without checking them.
    ASSERT_TRUE(fountain && parcel && car);
  }
  // Activates a point that the chain has not reached yet and runs its first frame.
  void reach(LevelHandler* step) {
    step->object().setActive(true);
    // A step subscribes to its pick button in its first frame, so a press before this frame would
    // not reach it.
    frames(1);
  }
  // Tests compare this with absolute numbers, so no click may have been played before the step
  // starts.
  std::size_t clicks() { return AudioSystem::get().countPlays("typing_click"); }
  // Finds the player's component by class name. The registry's result is dereferenced unchecked,
  // so the name must be a registered class.
  Component* component(const char* cls) {
    return gm().PlayerCharacter->getComponent(*Registry::get().find(cls));
  }

  LevelHandler* fountain = nullptr;
  LevelHandler* parcel = nullptr;
  LevelHandler* car = nullptr;
};

struct TypingCase {
  const char* line;
  std::vector<std::string> shown;  // the label after each character
  // False takes the fountain's skip button away, so the step ends by itself after the line.
  bool skip;
};

class TypingTest : public StepTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, TypesEveryThirtyMillisecondsWithAClickBetweenCharactersThenEnds) {
  const TypingCase& c = GetParam();
  fountain->Objective = c.line;
  if (!c.skip) fountain->skipButton = {};
  fountain->AnimationStart();
  EXPECT_TRUE(shown(gm().StoryObj));
  // Fine frames (1/128 s, exact in binary) so that each wait ends within a frame of its time.
  const double start = engine.time().time;
  // Runs to the first frame at or after t, measured from the start of the cut-scene and not from
  // the previous call, so overshoots of up to 1/128 s do not add up.
  auto runTo = [&](double t) {
    while (engine.time().time < start + t) engine.frame(1.0 / 128);
  };
  // Character k is due at k * 0.03 s and is checked 0.015 s later, midway to the next one. For
  // "Hi" that is "H" at 0.015 s and "Hi" at 0.045 s; a frame of about 0.008 s fits inside that
  // margin.
  for (std::size_t k = 0; k < c.shown.size(); ++k) {
    runTo(k * 0.03 + 0.015);
    EXPECT_EQ(objective(), c.shown[k]) << "at " << (k * 0.03 + 0.015) << " s";
  }
  EXPECT_EQ(clicks(), c.shown.size() - 1) << "no click after the last character";
  GameObject* skip = obj("Level1/StepCanvas/SkipButton");
  // When the last character appears: 0 s for "K", 0.03 s for "Hi", 0.15 s for "Go on ".
  const double last = (c.shown.size() - 1) * 0.03;
  if (c.skip) {
    EXPECT_TRUE(skip->activeSelf());
    // Three seconds is well past the 1.0 s after which a step without the button would have ended.
    runTo(last + 3);
    EXPECT_EQ(fountain->phase(), LevelHandler::Phase::CutScene) << "waits for the skip button";
  } else {
    EXPECT_FALSE(skip->activeSelf());
    // The two checks bracket the 1.0 s wait after the last character. For "Hi" the step is still
    // running at 1.00 s and done by 1.08 s.
    runTo(last + 0.97);
    EXPECT_EQ(fountain->phase(), LevelHandler::Phase::CutScene);
    runTo(last + 1.05);
    EXPECT_EQ(fountain->phase(), LevelHandler::Phase::Done);
  }
  // Neither the wait nor the hand-over adds a click.
  EXPECT_EQ(clicks(), c.shown.size() - 1);
}

// A trailing space counts as a character: "Go on " gives six labels and so five clicks.
INSTANTIATE_TEST_SUITE_P(
    Lines, TypingTest,
    ::testing::Values(
        TypingCase{"K", {"K"}, true}, TypingCase{"K", {"K"}, false},
        TypingCase{"Hi", {"H", "Hi"}, false},
        TypingCase{"Go on ", {"G", "Go", "Go ", "Go o", "Go on", "Go on "}, true},
        // A letter of two bytes is typed whole, with one click.
        TypingCase{"\xC3\xA9t\xC3\xA9", {"\xC3\xA9", "\xC3\xA9t", "\xC3\xA9t\xC3\xA9"}, false}));

TEST_F(StepTest, EntryStartsTheCutSceneHalfASecondLaterAndASecondEntryDoesNothing) {
  Collider* volume = fountain->getComponent<Collider>();
  fountain->onTriggerEnter(otherBody());
  EXPECT_TRUE(volume->enabled()) << "only the player's body counts";
  fountain->onTriggerEnter(playerBody());
  EXPECT_FALSE(volume->enabled());
  frames(18);  // 0.3 s
  // This entry falls inside the half-second delay. If it restarted the delay, the cut-scene would
  // begin at 0.8 s and the camera check at 0.517 s would fail.
  fountain->onTriggerEnter(playerBody());
  EXPECT_FALSE(shown(fountain->Cam));
  frames(13);  // 0.517 s
  EXPECT_TRUE(shown(fountain->Cam));
  EXPECT_EQ(objective(), "H");
  frames(60);
  EXPECT_EQ(objective(), "Hi") << "the line is typed once";
  EXPECT_FALSE(fountain->isInvoking("AnimationStart"));
}

// The level's objective line sits in the same label from the level's start; the first step's
// line takes the label over, whether the level's line is still being typed or already whole.
TEST_F(StepTest, TheLevelsObjectiveLineGivesWayToTheStepsLine) {
  for (int typedFrames : {5, 400}) {
    SCOPED_TRACE(typedFrames);
    open("MissionSteps", 1);
    fountain = at<LevelHandler>("Level1/Fountain");
    fountain->skipButton = {};
    gm().levelsInfo[1].ObjectiveText = "Meet me at the fountain";
    gm().startSequence("DisplayText");
    frames(typedFrames);
    ASSERT_EQ(objective().rfind("Me", 0), 0u) << objective();
    fountain->AnimationStart();
    EXPECT_EQ(objective(), "H") << "the step types on an empty label";
    frames(30);
    EXPECT_EQ(objective(), "Hi") << "no more of the level's line mixes in";
    frames(60);
    EXPECT_EQ(objective(), "") << "cleared when the step ends";
    frames(200);
    EXPECT_EQ(objective(), "") << "the level's line does not come back";
  }
}

TEST_F(StepTest, ControlsAreOffDuringTheCutSceneAndBackAtThePointAfterIt) {
  fountain->CharacterAnimator = "StepWave";
  GameObject* player = gm().PlayerCharacter.get();
  auto* body = player->getComponent<Rigidbody>();
  auto* animator = player->getComponent<Animator>();
  // What the cut-scene hides besides the walking controls: the step's own object, the driving
  // controls and a loading overlay still up.
  GameObject* signpost = engine.createObject("Signpost");
  fountain->Obj = signpost;
  gm().VeloxCanvas->setActive(true);
  gm().Loading->setActive(true);
  ASSERT_TRUE(shown(gm().Loading));
  fountain->AnimationStart();
  EXPECT_FALSE(signpost->activeSelf());
  EXPECT_FALSE(shown(gm().VeloxCanvas));
  EXPECT_FALSE(shown(gm().Loading));
  EXPECT_FALSE(animator->enabled());
  EXPECT_FALSE(component("CharacterController")->enabled());
  EXPECT_FALSE(component("CharacterInput")->enabled());
  EXPECT_TRUE(body->isKinematic);
  EXPECT_TRUE(body->enabled()) << "the body is no behaviour";
  EXPECT_TRUE(player->getComponent<Collider>()->enabled());
  EXPECT_EQ(animator->controllerData()->name(), "StepWave");
  GameObject* pose = fountain->CharacterPos.get();
  EXPECT_LT((player->transform.position() - pose->transform.position()).length(), 1e-4f);
  EXPECT_FALSE(shown(gm().CharacterCamera));
  EXPECT_FALSE(shown(gm().CharacterCanvas));
  EXPECT_FALSE(shown(gm().MiniMap));
  EXPECT_FALSE(shown(gm().InstructionBox));
  EXPECT_TRUE(shown(fountain->Cam));
  EXPECT_TRUE(shown(gm().BlackOut));
  frames(40);
  EXPECT_FALSE(shown(gm().BlackOut)) << "the black-out is a cut, not a screen";

  fountain->SkipButtonPressed();
  EXPECT_FALSE(shown(fountain->skipButton));
  frames(23);  // 0.383 s
  EXPECT_EQ(fountain->phase(), LevelHandler::Phase::CutScene);
  frames(2);
  EXPECT_EQ(fountain->phase(), LevelHandler::Phase::Done);
  EXPECT_TRUE(animator->enabled());
  EXPECT_TRUE(component("CharacterController")->enabled());
  EXPECT_TRUE(component("CharacterInput")->enabled());
  EXPECT_FALSE(body->isKinematic);
  EXPECT_FALSE(animator->hasController());
  EXPECT_LT((player->transform.position() - fountain->transform().position()).length(), 1e-4f);
  EXPECT_TRUE(shown(gm().CharacterCamera));
  EXPECT_TRUE(shown(gm().CharacterCanvas));
  EXPECT_TRUE(shown(gm().MiniMap));
  EXPECT_FALSE(shown(gm().StoryObj));
  EXPECT_EQ(objective(), "");
  EXPECT_FALSE(fountain->MapPoint->onMap()) << "the marker goes at once";
  EXPECT_FALSE(fountain->object().activeSelf());
  EXPECT_TRUE(parcel->object().activeSelf());
  EXPECT_EQ(gm().InstructionText->text, "Pick up the parcel");
}

TEST_F(StepTest, ABehaviourThatWasOffBeforeTheStepStaysOff) {
  // Must come before AnimationStart(), since the step has to find the behaviour already off in
  // order to leave it off.
  component("CharacterController")->setEnabled(false);
  fountain->skipButton = {};
  fountain->AnimationStart();
  frames(90);
  ASSERT_EQ(fountain->phase(), LevelHandler::Phase::Done);
  EXPECT_FALSE(component("CharacterController")->enabled());
  EXPECT_TRUE(component("CharacterInput")->enabled()) << "the input always comes back";
}

TEST_F(StepTest, ThePickButtonStepShowsItsButtonInsideAndStartsOnlyOnAPressInside) {
  reach(parcel);
  UiButton* pick = parcel->PickItemButton.get();
  // The second round shows that leaving does not use the step up: coming back brings the button
  // again.
  for (int round = 0; round < 2; ++round) {
    parcel->onTriggerEnter(playerBody());
    EXPECT_TRUE(shown(gm().PickItemButton));
    parcel->onTriggerExit(otherBody());
    EXPECT_TRUE(shown(gm().PickItemButton)) << "another body's exit is ignored";
    parcel->onTriggerExit(playerBody());
    EXPECT_FALSE(shown(gm().PickItemButton));
  }
  // Two seconds, four times the delay after which a step started by entry would have begun.
  frames(120);
  EXPECT_EQ(parcel->phase(), LevelHandler::Phase::Waiting) << "never starts by itself";
  // A press that reaches the step while the player is elsewhere (the button shared with
  // another point) is not for it.
  pick->onClick.raise();
  // The event was raised directly, without click(), so the step itself has to refuse it because
  // the player is outside.
  EXPECT_EQ(parcel->phase(), LevelHandler::Phase::Waiting);
  parcel->onTriggerEnter(playerBody());
  EXPECT_TRUE(pick->click());
  EXPECT_EQ(parcel->phase(), LevelHandler::Phase::CutScene);
  EXPECT_EQ(objective(), "K");
  EXPECT_FALSE(shown(gm().PickItemButton));
}

TEST_F(StepTest, AFinishedStepIgnoresLaterPressesOfTheSharedButton) {
  // Makes the car a pick-button step on the parcel's button. Both fields are set before the car's
  // first frame, when it subscribes.
  car->IsItemPicked = true;
  car->PickItemButton = parcel->PickItemButton;
  reach(parcel);
  parcel->onTriggerEnter(playerBody());
  parcel->PickItemButton->click();
  // 1.17 s covers the parcel's one-character line and the 1.0 s wait, after which the car becomes
  // active.
  frames(70);
  ASSERT_EQ(parcel->phase(), LevelHandler::Phase::Done);
  ASSERT_TRUE(car->object().activeSelf());
  frames(1);  // the last step's first frame: it subscribes too
  car->onTriggerEnter(playerBody());
  EXPECT_TRUE(car->PickItemButton->click());
  EXPECT_EQ(parcel->phase(), LevelHandler::Phase::Done);
  EXPECT_FALSE(parcel->object().activeSelf()) << "the finished step did not run again";
  EXPECT_EQ(car->phase(), LevelHandler::Phase::CutScene);
  frames(70);
  EXPECT_EQ(car->phase(), LevelHandler::Phase::Done);
  EXPECT_EQ(coins(), 300);
}

struct LastStepCase {
  bool carControls;
};
class LastStepTest : public StepTest, public ::testing::WithParamInterface<LastStepCase> {};

TEST_P(LastStepTest, CompletesTheLevelOnceThenPutsThePlayerInTheCarWhenAsked) {
  car->EnableCarControls = GetParam().carControls;
  reach(car);
  car->AnimationStart();
  // 62 frames are 1.033 s, just past the 1.03 s needed; 61 would be 1.017 s and too early.
  frames(62);  // "Go": 0.03 s of typing, then 1.0 s
  ASSERT_EQ(car->phase(), LevelHandler::Phase::Done);
  EXPECT_TRUE(shown(screens().gameCompleteScreen));
  EXPECT_EQ(coins(), 300);
  EXPECT_FALSE(shown(gm().CharacterCanvas));
  EXPECT_FALSE(shown(gm().MiniMap));
  EXPECT_TRUE(car->object().activeSelf()) << "the last point stays";
  // The car controls come after the completion, which hid the driving canvas.
  EXPECT_EQ(shown(gm().VeloxCanvas), GetParam().carControls);
  // With car controls the player's object is hidden; without them she stays in the scene.
  EXPECT_EQ(shown(gm().PlayerCharacter), !GetParam().carControls);
  EXPECT_EQ(Log::count("Activating Car only"), GetParam().carControls ? 1u : 0u);
  // A late skip or a second completion pays nothing more.
  car->SkipButtonPressed();
  car->AnimationComplete();
  // A hand-over scheduled by the late skip would come after 0.4 s, so this second is long enough
  // for a repeated payment to show.
  frames(60);
  EXPECT_EQ(coins(), 300);
}

INSTANTIATE_TEST_SUITE_P(Ends, LastStepTest,
                         ::testing::Values(LastStepCase{false}, LastStepCase{true}));

TEST_F(StepTest, AnEmptyObjectiveEndsLikeATypedLine) {
  // Without a skip button: the hand-over follows 1.0 s later.
  fountain->Objective = "";
  fountain->skipButton = {};
  fountain->AnimationStart();
  EXPECT_FALSE(shown(gm().StoryObj)) << "no panel for nothing";
  EXPECT_EQ(clicks(), 0u);
  // 57 frames are 0.95 s and the five more below make 1.033 s, so the two checks enclose the 1.0 s
  // wait.
  frames(57);
  EXPECT_EQ(fountain->phase(), LevelHandler::Phase::CutScene);
  frames(5);
  EXPECT_EQ(fountain->phase(), LevelHandler::Phase::Done);
  // With one: the button shows at once and its press ends the step 0.4 s later.
  parcel->Objective = "";
  // The parcel borrows the canvas's skip button, so the button's press has to be bound to the
  // parcel's own handler. No reach() is needed, as the fountain's hand-over has already activated
  // the parcel.
  parcel->skipButton = obj("Level1/StepCanvas/SkipButton");
  parcel->skipButton->getComponent<UiButton>()->onClick.bind(&parcel->object(), "LevelHandler",
                                                             "SkipButtonPressed");
  parcel->onTriggerEnter(playerBody());
  parcel->AnimationStart();
  EXPECT_TRUE(shown(parcel->skipButton));
  parcel->skipButton->getComponent<UiButton>()->click();
  // 26 frames are 0.433 s, just past the 0.4 s after the press.
  frames(26);
  EXPECT_EQ(parcel->phase(), LevelHandler::Phase::Done);
}

TEST_F(StepTest, CarPositionPlacesTheCarWhenThePointBecomesActive) {
  GameObject* vehicle = gm().SelectedVehicle.get();
  const Vec3 before = vehicle->transform.position();
  // Set while the parcel is still inactive, so the car must not move yet. The half-metre tolerance
  // below leaves room for small movement of the car, whereas the placement itself is checked to a
  // millimetre.
  parcel->CarPosition = obj("Level1/Fountain/Pose");
  frames(5);
  EXPECT_LT((vehicle->transform.position() - before).length(), 0.5f) << "not at level start";
  reach(parcel);
  EXPECT_LT((vehicle->transform.position() - parcel->CarPosition->transform.position()).length(),
            1e-3f);
}

}  // namespace
}  // namespace elimia::test
