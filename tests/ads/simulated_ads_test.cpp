// The simulated networks as the desktop front end and the driver see them: the overlay model
// (what is shown, time left, close and skip), one full-screen advertisement at a time, and
// readiness that the driver turns on and off.
#include "platform/ads/simulated_ads.h"

#include "ads_fixture.h"
#include "platform/ui/ui.h"

namespace elimia::test {
namespace {

// The desktop behaviour, without load failures so that every load answers.
class AdsOverlay : public AdsTest {
 protected:
  AdsOverlay() {
    SimulatedAdSettings s = SimulatedAdSettings::desktop();
    s.loadFailChance = 0;
    AdPlatform::get().useSimulated(s);
  }
};

TEST_F(AdsOverlay, InterstitialOffersItsCloseButtonAfterAFewSeconds) {
  place();
  seconds(4);  // loads answer within a few seconds by themselves
  ASSERT_TRUE(vireo->IsInterstialAvailable());
  vireo->ShowInterstitial();
  frames(1);
  auto shown = sim().shown();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->network, "Video Ads");
  EXPECT_FALSE(shown->rewarded);
  EXPECT_FALSE(shown->canClose);
  EXPECT_FALSE(shown->canSkip);
  EXPECT_GT(shown->secondsLeft, 2.5);
  sim().close();  // not offered yet: nothing happens
  seconds(1);
  ASSERT_TRUE(sim().shown());
  seconds(2.1);
  ASSERT_TRUE(sim().shown()->canClose);
  EXPECT_TRUE(sim().covering()) << "it stays until the player closes it";
  sim().close();
  frames(1);
  EXPECT_FALSE(sim().shown());
}

TEST_F(AdsOverlay, RewardedVideoCountsDownAndCanBeSkipped) {
  place();
  seconds(4);
  int paid = 0;
  vireo->ShowVireoRewardedVideoAd([&paid] { ++paid; });
  frames(1);
  ASSERT_TRUE(sim().shown());
  EXPECT_TRUE(sim().shown()->rewarded);
  EXPECT_TRUE(sim().shown()->canSkip);
  const double left = sim().shown()->secondsLeft;
  seconds(1);
  EXPECT_NEAR(sim().shown()->secondsLeft, left - 1, 0.05);
  sim().skip();
  frames(2);  // the skip ends the hold; its report reaches the game in the frame after
  EXPECT_FALSE(sim().shown());
  EXPECT_EQ(Log::count("Rewarded ad skipped by the user"), 1u);
  EXPECT_EQ(paid, 0);

  seconds(4);  // the placement fills again
  vireo->ShowVireoRewardedVideoAd([&paid] { ++paid; });
  seconds(10.1);
  ASSERT_TRUE(sim().shown());
  EXPECT_TRUE(sim().shown()->canClose);
  EXPECT_FALSE(sim().shown()->canSkip);
  sim().skip();  // no longer offered
  sim().close();
  frames(2);
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(Log::count("Rewarded ad finished successfully"), 1u);
}

TEST_F(AdsTest, OneFullScreenAdvertisementAtATime) {
  place();
  ready(SimNetwork::VideoAds);
  ready(SimNetwork::AppLovin);
  vireo->ShowInterstitial();
  applovin->ShowInterstitial();  // refused: the video covers the game
  frames(1);
  EXPECT_EQ(shownNetwork(), "Video Ads");
  EXPECT_EQ(Log::count("DISPLAYEDINTER"), 0u);
  EXPECT_TRUE(applovin->IsInterstitialReady()) << "the refused one stays loaded";
}

TEST_F(AdsTest, UnreadyPlacementsExpireAndLoadsWait) {
  place();
  ready(SimNetwork::VideoAds);
  ASSERT_TRUE(vireo->IsInterstialAvailable());
  sim().setReady(SimNetwork::VideoAds, SimFill::Interstitial, false);
  EXPECT_FALSE(vireo->IsInterstialAvailable());
  seconds(3);
  EXPECT_FALSE(vireo->IsInterstialAvailable()) << "the load waits for fill";
  sim().setReady(SimNetwork::VideoAds, SimFill::Interstitial, true);
  frames(1);
  EXPECT_TRUE(vireo->IsInterstialAvailable()) << "a waiting load answers at once";
}

TEST_F(AdsTest, ShownAdvertisementClosesByItselfAfterTwoSecondsHeadless) {
  place();
  ready(SimNetwork::VideoAds);
  vireo->ShowInterstitial();
  seconds(1.9);
  EXPECT_EQ(shownNetwork(), "Video Ads");
  seconds(0.2);
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_EQ(Log::count("Simulated Video Ads: interstitial finished"), 1u);
}

TEST_F(AdsTest, AShownBannerSetsTheSafeAreaItsSizeOnEveryScreen) {
  // AdMob's smart banner at the top: the UI's top inset is the banner's height, 50 units of
  // 1/1280 of the width (at most 16:9 of the height), and it clears when the banner goes.
  place();
  UiSystem& ui = UiSystem::get();
  ready(SimNetwork::AdMob);
  admob->ShowBanner();
  seconds(1);
  ASSERT_FALSE(sim().banners().empty());
  struct Case {
    int w, h;
    float inset;
  };
  for (const Case& c : {Case{1280, 720, 50}, Case{2560, 1440, 100}, Case{1280, 1024, 50},
                        Case{3440, 720, 50}, Case{640, 480, 25}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ui.setScreenSize(c.w, c.h);
    frames(1);
    EXPECT_NEAR(ui.safeTop(), c.inset, 1e-3f);
    EXPECT_EQ(ui.safeBottom(), 0);
  }
  admob->RemoveBanner();
  frames(1);
  EXPECT_EQ(ui.safeTop(), 0);
  // At the bottom right, the bottom inset instead.
  admob->ShowBanneronBottomRight();
  seconds(1);
  EXPECT_EQ(ui.safeTop(), 0);
  EXPECT_NEAR(ui.safeBottom(), 25, 1e-3f);
}

}  // namespace
}  // namespace elimia::test
