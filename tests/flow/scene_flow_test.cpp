// The loading screen, the splash and the frame-rate request, the loader helper and the
// surviving loading manager.
#include "flow/scene_flow.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/splash.h"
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
  // The text is read before the first frame because LoadScene itself already shows "0%".
  std::vector<std::string> shown{l->progressText->text};
  // Ten frames are more than the load needs, and repeats are dropped, so the list holds each
  // change of text once and in order.
  for (int i = 0; i < 10; ++i) {
    frames(1);
    if (shown.back() != l->progressText->text) shown.push_back(l->progressText->text);
  }
  // 7 slices of 8: 0/8 .. 7/8 truncated; the frame that finishes the load shows nothing new.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"0%", "12%", "25%", "37%", "50%", "62%", "75%", "87%"}));
  // The bar stops at 7/8 = 0.875, in step with the last text of "87%"; the finishing frame doesn't
  // fill it.
  EXPECT_NEAR(l->progressBar->fillAmount(), 0.875f, 1e-6);
  EXPECT_EQ(engine.activeScene(), "Big");
  EXPECT_TRUE(l->loadingScreen->activeSelf()) << "stays up until the new scene hides it";
  l->HideLoading();
  EXPECT_FALSE(l->loadingScreen->activeSelf());
}

TEST_F(LoadingTest, LoadThatIsDoneAtOnceEndsTheSequenceAndKeepsTheScreen) {
  // With 0 slices the build finishes at its first step, so the sequence must end without having an
  // unfinished frame to report.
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
  // At this scale three frames add almost no game time, so a sequence that waited in scaled time
  // would stand still. Progress has to follow frames: 3/8 is 37.5, shown as "37%".
  engine.setTimeScale(0.00001f);
  l->LoadScene("Big");
  frames(3);
  EXPECT_EQ(l->progressText->text, "37%") << "three slices of eight in three frames";
}

TEST_F(LoadingTest, FailedLoadSaysSoAndOffersTheWayBack) {
  // MainMenu is the one scene registered, so "Nowhere" fails while the way back can still load.
  scenes({{"MainMenu", 0}});
  LoadingManager* l = makeLoader();
  l->LoadScene("Nowhere");
  frames(2);
  EXPECT_TRUE(l->errorPanel->activeSelf());
  EXPECT_EQ(l->errorText->text, "Could not load Nowhere.");
  // Going back has to take the error panel down as well as load the menu, as the manager's panel
  // would otherwise cover the new scene.
  l->BackToMainMenu();
  frames(2);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
  EXPECT_FALSE(l->errorPanel->activeSelf());
}

// A build that reports a fixed progress fraction and never finishes.
class StuckBuild : public SceneBuild {
 public:
  explicit StuckBuild(float p) : p_(p) {}
  // Returning false keeps the load pending, so the loader goes on reading progress() and has no
  // roots to take.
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
  // The fractions sit close to a whole percent to tell truncation from rounding: 0.4999 is 49.99
  // percent and must show "49%", and 0.9999 must not reach "100%".
  const Case cases[] = {{0.9f, "90%"},    {0.4999f, "49%"}, {0.5f, "50%"},
                        {0.9999f, "99%"}, {0.0f, "0%"},     {0.011f, "1%"}};
  LoadingManager* l = makeLoader();
  for (const Case& c : cases) {
    engine.setSceneSource(
        [f = c.fraction](const std::string&, bool) { return std::make_unique<StuckBuild>(f); });
    // A stuck build never ends by itself, so the load from the previous case has to be cancelled
    // before the next one starts.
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
  // The assertion stops the test if a manager is present, since the direct path would then not be
  // the one taken.
  ASSERT_FALSE(LoadingManager::Instance);
  loadSceneThroughLoader("MainMenu");
  frames(3);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
  EXPECT_EQ(Log::count("no LoadingManager: loading \"MainMenu\" without the loading screen"), 1u);
}

TEST_F(LoadingTest, SecondLoadingManagerRemovesItselfAtOnce) {
  scenes({{"Next", 0}});
  LoadingManager* first = makeLoader("First");
  // The first manager is kept through the change to "Next", so the same pointer can be compared
  // afterwards.
  engine.markSurvive(&first->object());
  GameObject* second = engine.createObject("Second");
  // The reference reads as empty once its object is destroyed, where the raw pointer would dangle.
  ObjectRef secondRef = second;
  // The object is active, so the component wakes inside addComponent, finds an instance already
  // registered and destroys its object. The call then has no component to return and gives null.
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
  // The two waits stand on either side of the one-second mark: nothing is requested at 0.9 s, and
  // the request is there by 1.1 s.
  seconds(0.9);
  EXPECT_TRUE(LoadingManager::Instance->SceneToLoad.empty());
  seconds(0.2);
  EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "MainMenu");
  frames(2);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
}

TEST_F(FlowTest, TargetFrameRateAppliesWhenCreated) {
  GameObject* o = panel("Rate");
  // The panel starts inactive, so FrameRate can be set before the component wakes and passes it to
  // the engine.
  o->addComponent<TargetFrameRate>()->FrameRate = 30;
  EXPECT_EQ(engine.time().targetFrameRate, -1) << "not until created";
  o->setActive(true);
  EXPECT_EQ(engine.time().targetFrameRate, 30);
}

}  // namespace
}  // namespace elimia::test
