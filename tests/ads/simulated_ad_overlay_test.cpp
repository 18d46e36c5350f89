// The splash scene's overlay of the simulated networks: it covers the whole screen while an
// advertisement is shown (every tap lands on it), counts down, and its Skip and Close buttons
// end the advertisement as the player's buttons would.
#include "ads/simulated_ad_overlay.h"

#include "ads_fixture.h"
#include "platform/core/assets.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui.h"

namespace elimia::test {
namespace {

class AdsShippedOverlay : public AdsTest {
 protected:
  AdsShippedOverlay() {
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
  }
  void open() {
    ASSERT_TRUE(engine.loadScene("Splash"));
    frames(1);
    overlay = engine.findFirst<SimulatedAdOverlay>();
    ASSERT_NE(overlay, nullptr);
  }
  bool shown(const ObjectRef& r) {
    GameObject* o = r.get();
    return o && o->activeInHierarchy();
  }
  // Whether a tap at the point lands on the overlay's screen.
  bool hitsOverlay(float x, float y) {
    UiGraphic* g = UiSystem::get().raycast({x, y});
    for (GameObject* o = g ? &g->object() : nullptr; o; o = o->parent())
      if (o == overlay->screen.get()) return true;
    return false;
  }
  SimulatedAdOverlay* overlay = nullptr;
};

TEST_F(AdsShippedOverlay, CoversTheScreenWhileShownAndSkipEndsIt) {
  open();
  EXPECT_FALSE(shown(overlay->screen));
  sim().setReady(SimNetwork::VideoAds, SimFill::Rewarded, true);
  seconds(0.6);
  AdsHandler::Instance->GivesCoinsRewardVideoAd(30);
  frames(1);
  ASSERT_TRUE(shown(overlay->screen));
  EXPECT_EQ(overlay->networkText->text, "Video Ads");
  EXPECT_EQ(overlay->countdownText->text, "Reward in 10 s");
  EXPECT_TRUE(shown(overlay->skipButton));
  EXPECT_FALSE(shown(overlay->closeButton));
  const float w = static_cast<float>(UiSystem::get().screenWidth());
  const float h = static_cast<float>(UiSystem::get().screenHeight());
  for (auto [x, y] : {std::pair{w / 2, h / 2}, std::pair{5.f, 5.f}, std::pair{w - 5, h - 5}})
    EXPECT_TRUE(hitsOverlay(x, y)) << x << "," << y;
  overlay->skipButton->getComponent<UiButton>()->tap();
  frames(2);
  EXPECT_FALSE(shown(overlay->screen));
  EXPECT_EQ(Log::count("Rewarded ad skipped by the user"), 1u);
  EXPECT_EQ(coins(), 0);
}

TEST_F(AdsShippedOverlay, InterstitialOffersCloseOnTheDesktop) {
  SimulatedAdSettings s = SimulatedAdSettings::desktop();
  s.loadFailChance = 0;
  AdPlatform::get().useSimulated(s);
  open();
  seconds(4);
  AdsHandler::Instance->showGameCompleteAd();
  frames(1);
  ASSERT_TRUE(shown(overlay->screen));
  EXPECT_EQ(overlay->countdownText->text, "Close in 3 s");
  EXPECT_FALSE(shown(overlay->closeButton));
  EXPECT_FALSE(shown(overlay->skipButton));
  seconds(3.1);
  ASSERT_TRUE(shown(overlay->closeButton));
  overlay->closeButton->getComponent<UiButton>()->tap();
  frames(2);
  EXPECT_FALSE(shown(overlay->screen));
}

}  // namespace
}  // namespace elimia::test
