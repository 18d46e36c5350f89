// Pause, result and exit screens: time scales, the ways out, the back key, the star counter.
#include "flow/gameplay_screens.h"

#include <climits>

#include "flow/ad_requests.h"
#include "flow/game_constants.h"
#include "flow/gameplay_exit.h"
#include "flow/timer.h"
#include "flow_fixture.h"
#include "platform/ui/input.h"

namespace elimia::test {
namespace {

// Counts what the screens ask of the advertising policy.
class CountingAds : public AdRequests {
 public:
  int complete = 0, home = 0, admob = 0;
  void showGameCompleteAd() override { ++complete; }
  void AdmobThenVireo() override { ++home; }
  void AdmobOnly() override { ++admob; }
};

// SetUp builds the loading manager, the sound controller and one handler wired to five named
// screens, and each test then calls the handler's operations on them. The ads counter is a member
// that is installed by address, so TearDown has to take it out before the fixture and the counter
// go away.
class ScreensTest : public FlowTest {
 protected:
  void SetUp() override {
    AdRequests::install(&ads);
    scenes({{"MainMenu", 1}, {"Gameplay", 1}, {"LevelSelection", 1}});
    GameObject* lm = engine.createObject("LoadingManager");
    // The object stays inactive until loadingScreen is set, so the component is already wired when
    // it first becomes active.
    lm->setActive(false);
    loader = lm->addComponent<LoadingManager>();
    loader->loadingScreen = panel("LoadingScreen", false, lm);
    lm->setActive(true);
    sound = music();
    frames(1);  // the music controller registers at its first frame
    h = engine.createObject("Handler")->addComponent<GameplayButtonsHandler>();
    h->gameCompleteScreen = panel("Complete");
    h->gameFailScreen = panel("Fail");
    h->gamePauseScreen = panel("Pause");
    h->timeUpScreen = panel("TimeUp");
    h->levelObjectiveScreen = panel("Objective");
    // Next is created active under the complete screen. The tests read activeSelf, its own flag,
    // so a hidden parent cannot pass for a hidden button.
    h->nextButton = panel("Next", true, h->gameCompleteScreen.get());
  }
  void TearDown() override { AdRequests::uninstall(&ads); }
  CountingAds ads;
  LoadingManager* loader = nullptr;
  SoundAndMusicController* sound = nullptr;
  GameplayButtonsHandler* h = nullptr;
};

TEST_F(ScreensTest, EachScreenSetsItsTimeScaleAndAsksForOneAd) {
  // Operations are named through the registry, as a button binding reaches them.
  struct Case {
    // The operation is looked up by this string at run time, so renaming it in the handler breaks
    // the test when it runs, not when it compiles. The screen name must likewise match the one
    // given to panel in SetUp.
    const char* op;
    const char* screen;
    float scale;
    int adsAsked;
    std::size_t clicks;
  };
  const Case cases[] = {
      {"PauseButtonPressed", "Pause", 0.00001f, 1, 1},
      {"LevelFailed", "Fail", 0.001f, 1, 0},
      {"TimeUp", "TimeUp", 0.001f, 1, 0},
      {"LevelCompleted", "Complete", 1.0f, 1, 0},
      {"ShowObjectiveScreen", "Objective", 0.5f, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at 0.5 means that the 1.0 expected of LevelCompleted has to be set by the call
    // itself and cannot be left over from the row before.
    engine.setTimeScale(0.5f);
    ads.complete = 0;
    // Plays add up over the whole table, so each row compares the count before the call with the
    // count one frame after it.
    std::size_t clicksBefore = plays("click");
    h->classInfo().op(c.op)->call(*h, {});
    EXPECT_TRUE(engine.findObject(c.screen)->activeSelf()) << c.op;
    EXPECT_FLOAT_EQ(engine.time().timeScale, c.scale);
    EXPECT_EQ(ads.complete, c.adsAsked);
    frames(1);
    EXPECT_EQ(plays("click") - clicksBefore, c.clicks);
  }
}

TEST_F(ScreensTest, ButtonsLeavingAScreenRestoreFullSpeed) {
  h->PauseButtonPressed();
  h->ResumeButtonPressed();
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1);
  EXPECT_FALSE(h->gamePauseScreen->activeSelf());
  h->ShowObjectiveScreen();
  // 0.2 is a scale that none of the screens set, so the 1 that follows can come from nothing but
  // the OK button.
  engine.setTimeScale(0.2f);
  h->LevelObjectiveOKButtonPressed();
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1);
  EXPECT_FALSE(h->levelObjectiveScreen->activeSelf());
}

// The presses follow one another without a frame between them, so each request replaces
// SceneToLoad before any load happens. When the frames run at the end, the last request, MainMenu,
// is the scene that opens.
TEST_F(ScreensTest, RestartNextAndHomeLoadTheirScenes) {
  prefs().setInt(GameConstants::SelectedLevel, 4);
  h->LevelFailed();
  h->RestartButtonPressed();
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1);
  EXPECT_EQ(loader->SceneToLoad, "Gameplay");
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 4) << "restart keeps the level";
  h->NextButtonPressed();
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 5);
  EXPECT_EQ(loader->SceneToLoad, "Gameplay");
  h->HomeButtonPressed();
  EXPECT_EQ(loader->SceneToLoad, "MainMenu");
  EXPECT_EQ(ads.home, 1);
  frames(3);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
}

TEST_F(ScreensTest, CompletingTheLastLevelOffersNoNextLevel) {
  prefs().setInt(GameConstants::SelectedLevel, 14);
  // Levels count from 0, so 14 is the last. Completing it still moves the unlocked number from 15
  // to 16, although there is no level to go on to.
  prefs().setInt(GameConstants::UnlockedLevels, 15);
  h->LevelCompleted();
  EXPECT_EQ(prefs().getInt(GameConstants::UnlockedLevels), 16);
  EXPECT_FALSE(h->nextButton->activeSelf()) << "Next is hidden after the last level";
  h->NextButtonPressed();  // bound elsewhere or called by a script: still no level 15
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 14);
  EXPECT_EQ(loader->SceneToLoad, "LevelSelection");
}

TEST_F(ScreensTest, AStoredLevelAtTheIntegerMaximumDoesNotOverflow) {
  prefs().setInt(GameConstants::SelectedLevel, INT_MAX);
  prefs().setInt(GameConstants::UnlockedLevels, 1);
  // Read after the two values above are stored, so the difference of one belongs to LevelCompleted
  // alone.
  const int commits = prefs().commits();
  h->LevelCompleted();  // UndefinedBehaviorSanitizer stops the run on an overflow
  EXPECT_FALSE(h->nextButton->activeSelf());
  EXPECT_EQ(prefs().getInt(GameConstants::UnlockedLevels), 1);
  EXPECT_EQ(prefs().commits(), commits + 1) << "the reward and the unlock are stored together";
}

TEST_F(ScreensTest, NextFromAStoredLevelAtTheIntegerMaximumGoesToTheSelection) {
  prefs().setInt(GameConstants::SelectedLevel, INT_MAX);
  h->NextButtonPressed();  // UndefinedBehaviorSanitizer stops the run on an overflow
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), INT_MAX) << "no level number stored";
  EXPECT_EQ(loader->SceneToLoad, "LevelSelection");
}

TEST_F(ScreensTest, CompletingStopsTheLevelClock) {
  GameObject* t = engine.createObject("Timer");
  auto* timer = t->addComponent<Timer>();
  // The timer takes 7 units every 7/60 s, so 100 units are gone after 15 ticks, or 1.75 s. The 3 s
  // below would therefore open the time-up screen if the clock were still running.
  timer->StartTimer(100);
  h->LevelCompleted();
  seconds(3);
  EXPECT_FALSE(h->timeUpScreen->activeSelf()) << "time up must not open over the complete screen";
  EXPECT_FALSE(timer->isRunning);
}

TEST_F(ScreensTest, WithoutALoadingManagerTheWaysOutStillLeave) {
  // The gameplay scene opened on its own, without the splash: no loading manager exists.
  engine.destroyImmediate(&loader->object());
  ASSERT_FALSE(LoadingManager::Instance);
  // The ways out really change the scene here, and without this mark the handler would be
  // destroyed with the old one and h would dangle.
  engine.markSurvive(&h->object());  // kept for the next case
  struct Case {
    const char* op;
    const char* scene;
  };
  for (Case c : {Case{"RestartButtonPressed", "Gameplay"}, Case{"NextButtonPressed", "Gameplay"},
                 Case{"HomeButtonPressed", "MainMenu"}}) {
    // Pausing first drops the scale to 0.00001, so the 1 expected at the end shows that the way
    // out restored full speed.
    h->PauseButtonPressed();
    h->classInfo().op(c.op)->call(*h, {});
    frames(3);
    EXPECT_EQ(engine.activeScene(), c.scene) << c.op;
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1) << c.op;
  }
}

TEST_F(ScreensTest, StarCounterShowsCollectedOfTotal) {
  GameObject* o = engine.createObject("Stars");
  // The counter is wired while inactive because it fills in its panel and text when it comes on.
  o->setActive(false);
  auto* s = o->addComponent<StarsCounter>();
  s->Counter = panel("Counter");
  s->CounterText = label("CounterText");
  s->TotalStars = 5;
  o->setActive(true);
  EXPECT_TRUE(s->Counter->activeSelf());
  EXPECT_EQ(s->CounterText->text, "0 / 5");
}

// Adds the exit dialogue to the screens. The back handler sits on an active object of its own, so
// it hears the key while the dialogue is hidden.
class ExitDialogueTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    dialogue = panel("ExitDialogue", false);
    exit = dialogue->addComponent<ExitButtonGameplayHandler>();
    back = engine.createObject("Back")->addComponent<GamePlaySceneBackHandler>();
    back->ExitDialogue = dialogue;
    frames(1);
  }
  // Press and release go into separate frames, so that the next call counts as a new press and not
  // as a key still held.
  void escape() {
    InputSystem::get().queueKey(Key::Escape, true);
    frames(1);
    InputSystem::get().queueKey(Key::Escape, false);
    frames(1);
  }
  GameObject* dialogue = nullptr;
  ExitButtonGameplayHandler* exit = nullptr;
  GamePlaySceneBackHandler* back = nullptr;
};

TEST_F(ExitDialogueTest, BackKeyOpensThenClosesTheDialogue) {
  escape();
  EXPECT_TRUE(dialogue->activeSelf());
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1) << "opening leaves the game running";
  EXPECT_EQ(Log::count("Instantiating Exit Dialogue"), 1u);
  escape();
  EXPECT_FALSE(dialogue->activeSelf());
  EXPECT_EQ(Log::count("Escape Button Pressed"), 2u);
  EXPECT_EQ(Log::count("Destroy Exit Dialogue"), 1u);
}

TEST_F(ExitDialogueTest, AScreenOpenedBehindTheDialogueKeepsItsScaleWhenItCloses) {
  // The level runs on under the dialogue; if the time runs out meanwhile, closing the dialogue
  // must not set the game going again behind the time-up screen.
  for (bool byBackKey : {true, false}) {
    engine.setTimeScale(1);
    escape();
    ASSERT_TRUE(dialogue->activeSelf());
    h->TimeUp();
    if (byBackKey)
      escape();
    else
      exit->ExitGameplayNoPressed();
    EXPECT_FALSE(dialogue->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().timeScale, GameplayButtonsHandler::kStoppedScale)
        << (byBackKey ? "back key" : "No");
  }
}

TEST_F(ExitDialogueTest, ClosingRestoresTheScaleItFoundAndYesGoesHome) {
  h->PauseButtonPressed();
  escape();
  EXPECT_TRUE(dialogue->activeSelf());
  exit->ExitGameplayNoPressed();
  EXPECT_FALSE(dialogue->activeSelf());
  EXPECT_FLOAT_EQ(engine.time().timeScale, GameplayButtonsHandler::kPausedScale)
      << "the pause screen behind it stays paused";
  // The dialogue is closed at this point, so the first press opens it and the second closes it,
  // which checks the back key against the same paused scale as the No button.
  escape();
  escape();
  EXPECT_FLOAT_EQ(engine.time().timeScale, GameplayButtonsHandler::kPausedScale);
  // Opened a third time for Yes, which unlike No must lift the pause, because the main menu has to
  // run at full speed.
  escape();
  exit->ExitGameplayYesPressed();
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1);
  EXPECT_EQ(loader->SceneToLoad, "MainMenu");
}

}  // namespace
}  // namespace elimia::test
