// The AppLovin adapter: its six start-up calls in order, the event texts it logs and the one
// flag they clear, and the rewarded preload-or-show.
#include "ads/applovin_ads.h"

#include <ostream>

#include "ads_fixture.h"

namespace elimia::test {
namespace {

// The whole call list is compared, so a missing, extra or reordered start-up call fails here.
TEST_F(AdsTest, AppLovinStartsInOrder) {
  place();
  EXPECT_EQ(calls(SimNetwork::AppLovin),
            (std::vector<std::string>{"SetSdkKey sdk-key", "InitializeSdk", "PreloadInterstitial",
                                      "SetTestAdsEnabled false", "SetAdListener ApplovinAds",
                                      "LoadRewardedInterstitial"}));
}

TEST_F(AdsTest, AppLovinAsksForTestAdsWhenSet) {
  // The flag has to be set before the first frame runs, because start-up reads it then. The
  // object's own name, Lovin, is what gets registered as the listener, so events sent to that name
  // find this component.
  auto* a = engine.createObject("Lovin")->addComponent<ApplovinAds>();
  a->isTestAds = true;
  frames(1);
  EXPECT_EQ(count(SimNetwork::AppLovin, "SetTestAdsEnabled true"), 1u);
  EXPECT_EQ(count(SimNetwork::AppLovin, "SetAdListener Lovin"), 1u);
}

struct EventCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and use
  // only letters and digits.
  const char* name;
  bool preloading;  // a rewarded load the player asked for is pending
  const char* ev;
  // The complete log the event produces, in order, not just lines that must occur.
  std::vector<std::string> logged;
  bool preloadingAfter;
};
// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& o, const EventCase& c) {
  return o << c.name;
}

class AppLovinEvents : public AdsTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(AppLovinEvents, LogsTheTextAndClearsThePendingLoadOnlyOnLoadResults) {
  const EventCase& c = GetParam();
  // A non-zero balance shows up both a payment and a reset to zero.
  prefs().setInt(GameConstants::TotalCoins, 40);
  place();
  // With nothing loaded yet, this call starts a load and raises the pending flag instead of
  // showing an ad.
  if (c.preloading) applovin->PreloadOrShowRewardedInterstitial();
  ASSERT_EQ(applovin->preloadingRewardedVideo(), c.preloading);
  // Drops the start-up and preload lines, so the exact comparison below sees only what the event
  // logs.
  Log::clear();
  // Calls the handler by its registered name, bypassing the network, so texts the simulation might
  // never send can be tried too.
  applovin->classInfo().op("onAppLovinEventReceived")->call(*applovin, OpArg{std::string(c.ev)});
  std::vector<std::string> logged;
  for (const auto& l : Log::lines()) logged.push_back(l.text);
  EXPECT_EQ(logged, c.logged);
  EXPECT_EQ(applovin->preloadingRewardedVideo(), c.preloadingAfter);
  EXPECT_EQ(coins(), 40) << "an AppLovin reward pays no coins";
}

// Matching is exact and case-sensitive: LOADEDREWARDED holds both LOADED and REWARD yet neither
// clears the flag nor logs a reward, and lower-case loaded leaves the flag set.
INSTANTIATE_TEST_SUITE_P(
    Table, AppLovinEvents,
    ::testing::Values(
        EventCase{
            "Reward", true, "REWARDAPPROVEDINFO", {"REWARDAPPROVEDINFO", "Reward Here! "}, true},
        EventCase{"OtherReward", true, "REWARDREJECTED", {"REWARDREJECTED"}, true},
        EventCase{"RewardWordInLoad", true, "LOADEDREWARDED", {"LOADEDREWARDED"}, true},
        EventCase{"Loaded", true, "LOADED", {"LOADED"}, false},
        EventCase{"LoadFailed", true, "LOADFAILED", {"LOADFAILED"}, false},
        EventCase{"LowerCase", true, "loaded", {"loaded"}, true},
        EventCase{"LoadedNotPending", false, "LOADED", {"LOADED"}, false},
        EventCase{"Other", true, "HIDDENINTER", {"HIDDENINTER"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsTest, AppLovinRewardedPreloadOrShow) {
  place();
  // Start-up has already asked for one load, so the test counts from here.
  const std::size_t loads = count(SimNetwork::AppLovin, "LoadRewardedInterstitial");
  applovin->PreloadOrShowRewardedInterstitial();
  EXPECT_EQ(Log::count("Preloading rewarded ad..."), 1u);
  EXPECT_TRUE(applovin->preloadingRewardedVideo());
  EXPECT_EQ(count(SimNetwork::AppLovin, "LoadRewardedInterstitial"), loads + 1);
  frames(1);
  EXPECT_EQ(shownNetwork(), "");
  // The network fills it: "LOADED" arrives through the listener and clears the flag.
  ready(SimNetwork::AppLovin, SimFill::Rewarded);
  EXPECT_EQ(Log::count("LOADED"), 1u);
  EXPECT_FALSE(applovin->preloadingRewardedVideo());
  applovin->PreloadOrShowRewardedInterstitial();
  EXPECT_EQ(Log::count("Showing rewarded ad..."), 1u);
  EXPECT_EQ(shownNetwork(), "AppLovin");
  watch();
  EXPECT_EQ(Log::count("REWARDAPPROVEDINFO"), 1u);
  EXPECT_EQ(Log::count("Reward Here! "), 1u);
  EXPECT_EQ(coins(), 0);
}

TEST_F(AdsTest, AppLovinBannerAtTopCentre) {
  place();
  applovin->ShowBanner();
  EXPECT_EQ(Log::count("Showing banner ad"), 1u);
  EXPECT_EQ(count(SimNetwork::AppLovin, "ShowAd -10000 -40000"), 1u);
}

TEST_F(AdsTest, AppLovinEventsForAnUnknownListenerAreDropped) {
  place();
  AdPlatform::get().appLovinMessenger()("Nobody", "LOADED");
  // Gives a queued event time to arrive; without it the zero below could merely mean nothing had
  // been delivered yet.
  frames(1);
  EXPECT_EQ(Log::count("LOADED"), 0u);
}

TEST_F(AdsTest, AppLovinRewardedRefusedWhileAnotherAdIsOnScreenIsShownByTheNextCall) {
  place();
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  ready(SimNetwork::AppLovin, SimFill::Rewarded);
  admob->RequestRewardBasedVideo();
  seconds(0.6);
  admob->ShowRewardBasedVideo();
  ASSERT_EQ(shownNetwork(), "AdMob");
  applovin->PreloadOrShowRewardedInterstitial();
  EXPECT_EQ(shownNetwork(), "AdMob") << "refused: the AdMob video stays on screen";
  watch();
  EXPECT_EQ(Log::count("Reward Here! "), 0u) << "a refused show approves no reward";
  // No new fill is needed: the refused ad stayed loaded, so this call shows it instead of
  // preloading.
  applovin->PreloadOrShowRewardedInterstitial();
  EXPECT_EQ(shownNetwork(), "AppLovin");
  watch();
  EXPECT_EQ(Log::count("Reward Here! "), 1u);
  EXPECT_EQ(coins(), 200) << "AppLovin's reward pays no coins; AdMob's paid 200";
}

}  // namespace
}  // namespace elimia::test
