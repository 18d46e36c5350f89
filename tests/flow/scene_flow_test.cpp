// The loading screen, the splash, surviving singletons, music and the on/off switch.
#include "flow/scene_flow.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/sound.h"
#include "flow/splash.h"
#include "flow/toggle_controller.h"
#include "flow_fixture.h"
#include "platform/core/sequence_runner.h"

namespace elimia::test {
namespace {

class LoadingTest : public FlowTest {
 protected:
  LoadingManager* makeLoader(const char* name = "LoadingManager") {
    GameObject* lm = engine.createObject(name);
    lm->setActive(false);
    auto* l = lm->addComponent<LoadingManager>();
    l->loadingScreen = panel("Screen", false, lm);
    l->progressBar = image("Bar", lm);
    l->progressText = label("Percent", lm);
    l->errorPanel = panel("Error", false, lm);
    l->errorText = label("ErrorText", lm);
    lm->setActive(true);
    return l;
  }
};

TEST_F(LoadingTest, ProgressCountsWholePercentsAndNeverShows100) {
  scenes({{"Big", 7}});
  LoadingManager* l = makeLoader();
  l->LoadScene("Big");
  EXPECT_TRUE(l->loadingScreen->activeSelf());
  std::vector<std::string> shown{l->progressText->text};
  for (int i = 0; i < 10; ++i) {
    frames(1);
    if (shown.back() != l->progressText->text) shown.push_back(l->progressText->text);
  }
  // 7 slices of 8: 0/8 .. 7/8 truncated; the frame that finishes the load shows nothing new.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"0%", "12%", "25%", "37%", "50%", "62%", "75%", "87%"}));
  EXPECT_NEAR(l->progressBar->fillAmount(), 0.875f, 1e-6);
  EXPECT_EQ(engine.activeScene(), "Big");
  EXPECT_TRUE(l->loadingScreen->activeSelf()) << "stays up until the new scene hides it";
  l->HideLoading();
  EXPECT_FALSE(l->loadingScreen->activeSelf());
}

TEST_F(LoadingTest, LoadThatIsDoneAtOnceEndsTheSequenceAndKeepsTheScreen) {
  scenes({{"Quick", 0}});
  LoadingManager* l = makeLoader();
  l->LoadScene("Quick");
  frames(1);
  EXPECT_EQ(engine.activeScene(), "Quick");
  EXPECT_TRUE(l->loadingScreen->activeSelf());
  EXPECT_EQ(engine.sequences().size(), 0u);
}

TEST_F(LoadingTest, ProgressUpdatesEveryFrameAtAnyTimeScale) {
  scenes({{"Big", 7}});
  LoadingManager* l = makeLoader();
  engine.setTimeScale(0.00001f);
  l->LoadScene("Big");
  frames(3);
  EXPECT_EQ(l->progressText->text, "37%") << "three slices of eight in three frames";
}

TEST_F(LoadingTest, FailedLoadSaysSoAndOffersTheWayBack) {
  scenes({{"MainMenu", 0}});
  LoadingManager* l = makeLoader();
  l->LoadScene("Nowhere");
  frames(2);
  EXPECT_TRUE(l->errorPanel->activeSelf());
  EXPECT_EQ(l->errorText->text, "Could not load Nowhere.");
  l->BackToMainMenu();
  frames(2);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
  EXPECT_FALSE(l->errorPanel->activeSelf());
}

// A build that reports a fixed progress fraction and never finishes.
class StuckBuild : public SceneBuild {
 public:
  explicit StuckBuild(float p) : p_(p) {}
  bool step() override { return false; }
  float progress() const override { return p_; }
  bool failed() const override { return false; }
  const std::string& error() const override { return error_; }
  std::vector<GameObject*> takeRoots() override { return {}; }

 private:
  float p_;
  std::string error_;
};

TEST_F(LoadingTest, PercentIsTheFractionTruncated) {
  struct Case {
    float fraction;
    const char* shown;
  };
  const Case cases[] = {{0.9f, "90%"},    {0.4999f, "49%"}, {0.5f, "50%"},
                        {0.9999f, "99%"}, {0.0f, "0%"},     {0.011f, "1%"}};
  LoadingManager* l = makeLoader();
  for (const Case& c : cases) {
    engine.setSceneSource(
        [f = c.fraction](const std::string&, bool) { return std::make_unique<StuckBuild>(f); });
    engine.cancelSceneLoads();
    l->HideLoading();
    l->LoadScene("Stuck");
    frames(2);
    EXPECT_EQ(l->progressText->text, c.shown) << c.fraction;
    EXPECT_NEAR(l->progressBar->fillAmount(), c.fraction, 1e-3) << c.fraction;
  }
}

TEST_F(FlowTest, WithoutALoadingManagerTheSceneIsLoadedDirectly) {
  // A scene opened on its own, without the splash, has no loading manager.
  scenes({{"MainMenu", 1}});
  ASSERT_FALSE(LoadingManager::Instance);
  loadSceneThroughLoader("MainMenu");
  frames(3);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
  EXPECT_EQ(Log::count("no LoadingManager: loading \"MainMenu\" without the loading screen"), 1u);
}

TEST_F(LoadingTest, SecondLoadingManagerRemovesItselfAtOnce) {
  scenes({{"Next", 0}});
  LoadingManager* first = makeLoader("First");
  engine.markSurvive(&first->object());
  GameObject* second = engine.createObject("Second");
  ObjectRef secondRef = second;
  EXPECT_EQ(second->addComponent<LoadingManager>(), nullptr);
  EXPECT_FALSE(secondRef) << "destroyed in the same step";
  EXPECT_EQ(LoadingManager::Instance.get(), first);
  first->LoadScene("Next");
  frames(2);
  EXPECT_EQ(engine.activeScene(), "Next");
  EXPECT_EQ(LoadingManager::Instance.get(), first) << "survives the change";
}

TEST_F(LoadingTest, SplashAsksForTheMainMenuOneSecondAfterItsFirstFrame) {
  scenes({{"MainMenu", 0}});
  makeLoader();
  engine.createObject("Splash")->addComponent<SplashController>();
  seconds(0.9);
  EXPECT_TRUE(LoadingManager::Instance->SceneToLoad.empty());
  seconds(0.2);
  EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "MainMenu");
  frames(2);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
}

TEST_F(FlowTest, TargetFrameRateAppliesWhenCreated) {
  GameObject* o = panel("Rate");
  o->addComponent<TargetFrameRate>()->FrameRate = 30;
  EXPECT_EQ(engine.time().targetFrameRate, -1) << "not until created";
  o->setActive(true);
  EXPECT_EQ(engine.time().targetFrameRate, 30);
}

// ---- music and sound ----

TEST_F(FlowTest, SecondMusicControllerRemovesItselfAtItsFirstFrame) {
  SoundAndMusicController* first = music();
  frames(1);
  ASSERT_EQ(SoundAndMusicController::Instance.get(), first);
  first->SetMainMenuMusic();
  first->PlayMusic();
  SoundAndMusicController* second = music();
  ObjectRef secondObj = &second->object();
  EXPECT_TRUE(secondObj) << "it registers only at its first frame";
  frames(1);
  EXPECT_FALSE(secondObj);
  EXPECT_EQ(SoundAndMusicController::Instance.get(), first);
  EXPECT_TRUE(first->Music->isPlaying()) << "the first keeps playing";
}

TEST_F(FlowTest, EffectsFollowTheSoundSwitchAndMusicIsUntouched) {
  SoundAndMusicController* m = music();
  frames(1);
  m->SetGameplayMusic();
  m->PlayMusic();
  for (int sound : {1, 0, 2}) {
    prefs().setInt(GameConstants::Sound, sound);
    std::size_t before = plays("click") + plays("fail") + plays("done");
    m->PlayButtonPressedSound();
    m->PlayMissionFailSound();
    m->PlayMissionCompleteSound();
    frames(1);
    EXPECT_EQ(plays("click") + plays("fail") + plays("done") - before, sound == 1 ? 3u : 0u)
        << sound;
    EXPECT_TRUE(m->Music->isPlaying());
  }
  EXPECT_EQ(m->Music->clip, "play");
  m->MuteMusic();
  EXPECT_FALSE(m->Music->isPlaying());
}

class ToggleTest : public FlowTest {
 protected:
  ToggleController* makeToggle(bool music, float speed) {
    GameObject* o = panel("Toggle");
    auto* bgRect = o->addComponent<UiRect>();
    bgRect->size = {200, 80};
    GameObject* h = engine.createObject("Handle", o);
    h->addComponent<UiRect>()->size = {60, 60};
    auto* t = o->addComponent<ToggleController>();
    t->IsMusicToggle = music;
    t->toggle = bgRect;
    t->handle = h;
    t->toggleBgImage = o->addComponent<UiImage>();
    t->onColorBg = Color{0, 1, 0};
    t->offColorBg = Color{1, 0, 0};
    t->handleOffset = 5;
    t->speed = speed;
    o->setActive(true);
    return t;
  }
  float handleX(ToggleController* t) {
    return t->handle->getComponent<UiRect>()->anchoredPosition.x;
  }
};

TEST_F(ToggleTest, MusicSwitchTurnsOffAtOnceAndSlidesToTheOffEnd) {
  SoundAndMusicController* m = music();
  frames(1);
  m->PlayMusic();
  ToggleController* t = makeToggle(true, 2);
  EXPECT_FLOAT_EQ(t->onPosX, 200 / 2 - 30 - 5);
  EXPECT_FLOAT_EQ(t->offPosX, -t->onPosX);
  frames(1);
  EXPECT_TRUE(t->isOn);
  EXPECT_FLOAT_EQ(handleX(t), t->onPosX);
  t->Switching();
  frames(1);
  EXPECT_EQ(prefs().getInt(GameConstants::Music), 0)
      << "stored from the first frame of the switching";
  EXPECT_FALSE(m->Music->isPlaying());
  EXPECT_TRUE(t->isOn) << "isOn flips only at the end";
  EXPECT_EQ(Log::count("Toggle Status is True"), 1u);
  frames(20);
  EXPECT_FALSE(t->switching);
  EXPECT_FALSE(t->isOn);
  EXPECT_FLOAT_EQ(handleX(t), t->offPosX);
  EXPECT_EQ(t->toggleBgImage->color, t->offColorBg);
  EXPECT_EQ(Log::count("False"), 1u);
}

TEST_F(ToggleTest, SwitchingTakesAboutHalfOverSpeedSeconds) {
  struct Case {
    float speed;
    int frames;  // frames until t passes 1 (t grows by 2 * speed / 60 per frame)
  };
  for (Case c : {Case{1.7f, 18}, Case{4.4f, 7}, Case{0.9f, 34}}) {
    ToggleController* t = makeToggle(false, c.speed);
    frames(1);
    t->Switching();
    int n = 0;
    while (t->switching && n < 200) {
      frames(1);
      ++n;
    }
    EXPECT_EQ(n, c.frames) << "speed " << c.speed;
    EXPECT_EQ(prefs().getInt(GameConstants::Sound), 0);
    engine.destroyImmediate(&t->object());
    prefs().setInt(GameConstants::Sound, 1);
  }
}

TEST_F(ToggleTest, SwitchingTwiceDuringASwitchingChangesNothing) {
  ToggleController* t = makeToggle(false, 2);
  frames(1);
  t->Switching();
  frames(3);
  t->Switching();
  frames(30);
  EXPECT_FALSE(t->isOn);
  EXPECT_FALSE(t->switching);
}

}  // namespace
}  // namespace elimia::test
