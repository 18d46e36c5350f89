// The video-ads adapter: readiness decides every show; a rewarded video pays its own callback
// once, when it finished, and never a later video's; results reported twice or late.
#include "ads/vireo_ads_controller.h"

#include "ads_fixture.h"
#include "fake_sdks.h"

namespace elimia::test {
namespace {

TEST_F(AdsTest, VideoAdsInitialisesAtItsFirstFrame) {
  place();
  EXPECT_EQ(calls(SimNetwork::VideoAds), (std::vector<std::string>{"Initialize game-id test"}));
}

TEST_F(AdsTest, VideoAdsInterstitialNotReadyShowsNothing) {
  place();
  EXPECT_FALSE(vireo->IsInterstialAvailable());
  vireo->ShowInterstitial();
  frames(1);
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_EQ(countPrefix(SimNetwork::VideoAds, "Show"), 0u);
  ready(SimNetwork::VideoAds);
  EXPECT_TRUE(vireo->IsInterstialAvailable());
  vireo->ShowInterstitial();
  EXPECT_EQ(shownNetwork(), "Video Ads");
  EXPECT_FALSE(vireo->IsInterstialAvailable()) << "a shown placement fills again later";
}

// The adapter on a network whose callbacks the test raises.
class VideoAdsCallbacks : public AdsTest {
 protected:
  VideoAdsCallbacks() {
    net = std::make_shared<FakeVideoAds>();
    AdPlatform::get().useSdks(std::make_shared<FakeAdmob>(), net, sim().appLovin());
  }
  // Hands a result over as the network does: from its own thread.
  void report(std::size_t show, ShowResult r) {
    std::thread t([&] { net->shows.at(show).finished(r); });
    t.join();
    frames(1);
  }
  std::shared_ptr<FakeVideoAds> net;
};

TEST_F(VideoAdsCallbacks, FinishedPaysOnceSkippedAndFailedPayNothing) {
  place();
  net->ready["rewardedVideo"] = true;
  int paid = 0;
  for (int i = 0; i < 3; ++i) vireo->ShowVireoRewardedVideoAd([&paid] { ++paid; });
  ASSERT_EQ(net->shows.size(), 3u);
  report(0, ShowResult::Skipped);
  report(1, ShowResult::Failed);
  EXPECT_EQ(paid, 0);
  EXPECT_EQ(Log::count("Rewarded ad skipped by the user"), 1u);
  EXPECT_EQ(Log::count("Rewarded ad failed to show"), 1u);
  report(2, ShowResult::Finished);
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(Log::count("Rewarded ad finished successfully"), 1u);
  // The network reports the same video again: it counted once.
  report(2, ShowResult::Finished);
  EXPECT_EQ(paid, 1);
  // A result value the network does not define does nothing.
  vireo->ShowVireoRewardedVideoAd([&paid] { ++paid; });
  report(3, static_cast<ShowResult>(7));
  EXPECT_EQ(paid, 1);
}

TEST_F(VideoAdsCallbacks, AnOldCallbackNeverRunsForALaterVideo) {
  place();
  net->ready["rewardedVideo"] = true;
  int first = 0, second = 0;
  vireo->ShowVireoRewardedVideoAd([&first] { ++first; });
  report(0, ShowResult::Finished);
  vireo->ShowVireoRewardedVideoAd();  // no callback
  report(1, ShowResult::Finished);
  EXPECT_EQ(first, 1);
  // Two videos in flight; the first one's result comes late, after the second started.
  vireo->ShowVireoRewardedVideoAd([&first] { ++first; });
  vireo->ShowVireoRewardedVideoAd([&second] { ++second; });
  report(3, ShowResult::Skipped);
  report(2, ShowResult::Finished);
  EXPECT_EQ(first, 2) << "the late result pays the video it belongs to";
  EXPECT_EQ(second, 0);
}

TEST_F(VideoAdsCallbacks, NotReadyOrNotShowableShowsNothing) {
  place();
  int paid = 0;
  vireo->ShowVireoRewardedVideoAd([&paid] { ++paid; });
  EXPECT_TRUE(net->shows.empty());
  net->ready["video"] = true;
  net->showable["video"] = false;
  vireo->ShowInterstitial();
  net->ready["rewardedVideo"] = true;
  net->showable["rewardedVideo"] = false;
  vireo->ShowVireoRewardedVideoAd([&paid] { ++paid; });
  EXPECT_TRUE(net->shows.empty());
  EXPECT_EQ(paid, 0);
}

TEST_F(VideoAdsCallbacks, AnInterstitialIsShownWithoutCallback) {
  place();
  net->ready["video"] = true;
  vireo->ShowInterstitial();
  ASSERT_EQ(net->shows.size(), 1u);
  EXPECT_EQ(net->shows[0].placement, "video");
  EXPECT_FALSE(net->shows[0].finished);
}

TEST_F(AdsTest, VideoAdsRewardedRefusedWhileAnotherAdIsOnScreenPaysOnlyTheLaterOne) {
  place();
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  ready(SimNetwork::VideoAds, SimFill::Rewarded);
  admob->RequestRewardBasedVideo();
  seconds(0.6);
  admob->ShowRewardBasedVideo();
  ASSERT_EQ(shownNetwork(), "AdMob");
  int refused = 0, later = 0;
  vireo->ShowVireoRewardedVideoAd([&refused] { ++refused; });
  watch();
  seconds(0.6);
  vireo->ShowVireoRewardedVideoAd([&later] { ++later; });
  watch();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(later, 1);
}

}  // namespace
}  // namespace elimia::test
