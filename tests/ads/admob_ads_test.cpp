// The AdMob adapter on the simulated network: the start-up request, the reload rules of the
// interstitial, the banner variants and their retry, and the rewarded videos' 200 coins.
#include "ads/admob_ads.h"

#include <ostream>

#include "ads_fixture.h"

namespace elimia::test {
namespace {

// Drives the AdmobAds adapter against a scripted network and compares the recorded network calls,
// log lines and coin total with exact expectations. Most tests follow one path: place() creates
// the adapter and runs the frame that sends its start-up interstitial request, ready() lets a
// placement fill, a request or show follows, and watch() runs past the advertisement's close. The
// waits of 0.6 s between steps matter, because a load answers only after frames have run. The
// banner failure test builds its own engine instead, since there each load has to fail.
TEST_F(AdsTest, AdmobStartsWithOneInterstitialRequestOnly) {
  place();
  EXPECT_EQ(calls(SimNetwork::AdMob),
            (std::vector<std::string>{"CreateInterstitial inter-unit",
                                      "Interstitial.LoadAd (no test device, not child-directed)"}));
}

// The two creations are the start-up request and the one made by the second show, which finds
// nothing loaded because the first show used the interstitial up. The 2.2 s of watch() cover both
// the close and that second load.
TEST_F(AdsTest, AdmobInterstitialShownTwiceLoadsAgainAndShowsNothing) {
  place();
  ready(SimNetwork::AdMob);
  ASSERT_TRUE(admob->IsInterstitialLoaded());
  admob->ShowInterstitial();
  EXPECT_EQ(shownNetwork(), "AdMob");
  EXPECT_FALSE(admob->IsInterstitialLoaded());
  admob->ShowInterstitial();
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateInterstitial"), 2u);
  watch();
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_TRUE(admob->IsInterstitialLoaded()) << "the second call's load has answered";
}

struct BannerCase {
  const char* name;
  const char* op;  // called by name, as a button binding calls it
  const char* size;
  const char* position;
};
std::ostream& operator<<(std::ostream& o, const BannerCase& c) {
  return o << c.name;
}

class AdmobBanner : public AdsTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(AdmobBanner, EachVariantCarriesTheTestDevice) {
  const BannerCase& c = GetParam();
  place();
  ready(SimNetwork::AdMob);
  // The lookup goes through the class's registered operations, so the table's names must match
  // them exactly.
  admob->classInfo().op(c.op)->call(*admob, {});
  seconds(0.6);
  auto banners = sim().banners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].size, c.size);
  EXPECT_EQ(banners[0].position, c.position);
  // The whole recorded line is compared, including the testDeviceID that place() sets; the
  // start-up interstitial, by contrast, is recorded with no test device.
  EXPECT_EQ(count(SimNetwork::AdMob,
                  std::string("Banner.LoadAd ") + c.size + " " + c.position +
                      " (test device 0123456789ABCDEF0123456789ABCDEF, not child-directed)"),
            1u);
}

// GoogleTest takes only letters, digits and underscores in a test's suffix, so each row has a name
// of its own; a text such as "smart banner" has a space and could not serve.
INSTANTIATE_TEST_SUITE_P(Table, AdmobBanner,
                         ::testing::Values(BannerCase{"Smart", "ShowBanner", "smart banner", "top"},
                                           BannerCase{"Top", "ShowBanneronTop", "320x50", "top"},
                                           BannerCase{"BottomRight", "ShowBanneronBottomRight",
                                                      "320x50", "bottom right"},
                                           BannerCase{"TopRight", "ShowBanneronTopRight", "320x50",
                                                      "top right"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asking for another variant replaces the current banner: the 320x50 one is destroyed once and
// only the smart banner is left.
TEST_F(AdsTest, AdmobKeepsOneBanner) {
  place();
  ready(SimNetwork::AdMob);
  admob->ShowBanneronTopRight();
  seconds(0.6);
  admob->ShowBanner();
  seconds(0.6);
  auto banners = sim().banners();
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].size, "smart banner");
  EXPECT_EQ(count(SimNetwork::AdMob, "Banner.Destroy"), 1u);
}

TEST_F(AdsTest, AdmobRemoveAndShowHiddenBanner) {
  place();
  ready(SimNetwork::AdMob);
  admob->RemoveBanner();  // none: nothing happens
  // The dot in the prefix limits the count to calls made on a banner; "CreateBannerView" does not
  // start with it.
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "Banner."), 0u);
  admob->ShowBanneronBottomRight();
  seconds(0.6);
  admob->RemoveBanner();
  EXPECT_TRUE(sim().banners().empty());
  admob->ShowHiddenBanner();
  seconds(0.6);
  ASSERT_EQ(sim().banners().size(), 1u);
  // The removed banner was 320x50 at the bottom right, so the variant is not remembered: a fresh
  // smart banner comes back.
  EXPECT_EQ(sim().banners()[0].size, "smart banner");
  // With a banner, ShowHiddenBanner shows it again instead of requesting one.
  admob->ShowHiddenBanner();
  EXPECT_EQ(count(SimNetwork::AdMob, "Banner.Show"), 1u);
  // One view came from ShowBanneronBottomRight and one from the first ShowHiddenBanner; the second
  // ShowHiddenBanner reused the latter.
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateBannerView"), 2u);
}

TEST(AdmobFailures, AFailedBannerIsReplacedBySmartBannerAtTheTop) {
  Log::setEcho(false);
  Log::clear();
  Engine engine;
  SimulatedAdSettings failing = SimulatedAdSettings::desktop();
  failing.loadFailChance = 1;  // every load answers "No fill"
  // Has to precede the adapter's first frame, which already sends the interstitial request that is
  // to fail.
  AdPlatform::get().useSimulated(failing);
  auto* a = engine.createObject("AdmobAds")->addComponent<AdmobAds>();
  engine.frame(1.0 / 60);
  a->ShowBanneronBottomRight();
  // 240 frames make four seconds, enough for the first banner load to fail and at least one
  // replacement to be requested.
  for (int i = 0; i < 240; ++i) engine.frame(1.0 / 60);
  EXPECT_GE(Log::count("Interstitial Failed to load: No fill"), 1u);
  EXPECT_EQ(Log::count("Interstitial Failed to load: No fill"), 1u) << "interstitials wait";
  EXPECT_GE(Log::count("Banner Failed to load: No fill"), 1u);
  const auto c = AdPlatform::get().simulated()->calls(SimNetwork::AdMob);
  std::vector<std::string> loads;
  // Cuts the request details in brackets, so that only size and position are compared.
  for (const auto& s : c)
    if (s.rfind("Banner.LoadAd", 0) == 0) loads.push_back(s.substr(0, s.find(" (")));
  ASSERT_GE(loads.size(), 2u);
  EXPECT_EQ(loads[0], "Banner.LoadAd 320x50 bottom right");
  // The number of retries is left open; what is fixed is that each one asks for the smart banner,
  // not the variant that failed.
  for (std::size_t i = 1; i < loads.size(); ++i)
    EXPECT_EQ(loads[i], "Banner.LoadAd smart banner top");
  Log::setEcho(true);
}

TEST_F(AdsTest, AdmobRewardedVideoBeforeAnyRequest) {
  place();
  EXPECT_FALSE(admob->IsRewardedVideoLoaded());
  admob->ShowRewardBasedVideo();
  EXPECT_EQ(Log::count("Rewarded video not ready yet."), 1u);
  // Nothing was requested beforehand, so this one load was started by the refused show itself.
  EXPECT_EQ(count(SimNetwork::AdMob, "RewardBasedVideo.LoadAd rewarded-unit (no test device)"), 1u);
}

TEST_F(AdsTest, AdmobThreeWatchedVideosPay600AndEachCallbackOnce) {
  place();
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  // Only the first video is requested here; the later two come from the adapter's own reload,
  // which the wait at the top of the loop lets finish.
  admob->RequestRewardBasedVideo();
  int runs[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    seconds(0.6);
    ASSERT_TRUE(admob->IsRewardedVideoLoaded()) << i;
    admob->ShowRewardBasedVideo([&runs, i] { ++runs[i]; });
    watch();
  }
  EXPECT_EQ(coins(), 600);
  // A callback kept from an earlier show and run again would push this sum above three.
  EXPECT_EQ(runs[0] + runs[1] + runs[2], 3);
  EXPECT_EQ(runs[0], 1);
  EXPECT_EQ(Log::count("Admob Reward Here!"), 3u);
  // The shared source's handlers were attached once for the whole run.
  auto& source = AdPlatform::get().admob().RewardBasedVideoInstance();
  EXPECT_EQ(source.OnAdRewarded.handlerCount(), 1u);
  EXPECT_EQ(source.OnAdClosed.handlerCount(), 1u);
}

TEST_F(AdsTest, AdmobVideoWithoutCallbackDoesNotRunTheOldOne) {
  place();
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  admob->RequestRewardBasedVideo();
  seconds(0.6);
  int runs = 0;
  admob->ShowRewardBasedVideo([&runs] { ++runs; });
  watch();
  seconds(0.6);
  admob->ShowRewardBasedVideo();
  watch();
  EXPECT_EQ(runs, 1);
  // Both videos pay their 200 coins, with or without a callback, while the first callback still
  // ran only once.
  EXPECT_EQ(coins(), 400);
}

TEST_F(AdsTest, AdmobSkippedVideoPaysNothingAndLoadsAgain) {
  place();
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  admob->RequestRewardBasedVideo();
  seconds(0.6);
  // The outcome applies to the next show, so it must be set before the show is called.
  sim().setNextOutcome(SimOutcome::Skipped);
  admob->ShowRewardBasedVideo([] { FAIL() << "a skipped video runs no callback"; });
  watch();
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "RewardBasedVideo.LoadAd"), 2u) << "one from the close";
}

// The video network's interstitial occupies the screen, so the first AdMob show is turned away and
// its callback must be dropped. Were it kept, the reward of the later show could run it; the 200
// coins at the end belong to that later show alone.
TEST_F(AdsTest, AdmobVideoRefusedWhileAnotherAdIsOnScreenWaitsForNoReward) {
  place();
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  ready(SimNetwork::VideoAds);
  admob->RequestRewardBasedVideo();
  seconds(0.6);
  vireo->ShowInterstitial();
  ASSERT_EQ(shownNetwork(), "Video Ads");
  int refused = 0, later = 0;
  admob->ShowRewardBasedVideo([&refused] { ++refused; });
  EXPECT_EQ(Log::count("Rewarded video not shown: another advertisement is on screen."), 1u);
  watch();
  ASSERT_TRUE(admob->IsRewardedVideoLoaded()) << "the refused video is still there to show";
  admob->ShowRewardBasedVideo([&later] { ++later; });
  watch();
  EXPECT_EQ(refused, 0) << "the refused show's callback is never paid";
  EXPECT_EQ(later, 1);
  EXPECT_EQ(coins(), 200);
}

}  // namespace
}  // namespace elimia::test
