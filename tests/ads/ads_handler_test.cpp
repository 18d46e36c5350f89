// The placement policy: which network each operation asks, in which order, with the video-ads
// interstitial ready or not; AdMob's show-or-load; the coin reward of the rewarded video; a
// second policy object.
#include "ads/ads_handler.h"

#include <climits>
#include <ostream>

#include "ads_fixture.h"

namespace elimia::test {
namespace {

struct PlacementCase {
  const char* op;
  bool videoReady;
  const char* shown;  // the network whose interstitial covers the game, "" for none
  bool appLovinAsked;
};
std::ostream& operator<<(std::ostream& o, const PlacementCase& c) {
  return o << c.op << (c.videoReady ? " video ready" : " video unready");
}

class AdsPlacement : public AdsTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(AdsPlacement, AsksTheNetworksInTheirOrder) {
  const PlacementCase& c = GetParam();
  place();
  if (c.videoReady) ready(SimNetwork::VideoAds);
  // The adapter's start-up request is already on record, so the check compares against this count
  // and not against zero.
  const std::size_t admobBefore = calls(SimNetwork::AdMob).size();
  const OpInfo* op = handler->classInfo().op(c.op);
  // Stops the test here on a misspelt name, before the pointer is used.
  ASSERT_NE(op, nullptr) << c.op;
  op->call(*handler, {});
  frames(1);
  EXPECT_EQ(shownNetwork(), c.shown);
  // AppLovin is never made ready in this table, so being asked shows only as a recorded call while
  // the screen stays empty.
  EXPECT_EQ(count(SimNetwork::AppLovin, "ShowInterstitial"), c.appLovinAsked ? 1u : 0u);
  EXPECT_EQ(Log::count("Showing interstitial ad"), c.appLovinAsked ? 1u : 0u);
  EXPECT_EQ(calls(SimNetwork::AdMob).size(), admobBefore) << "AdMob is never asked here";
}

// With the video network unready, the first five operations fall back to AppLovin, while
// showGameFailAd, showGamePauseAd and AdmobThenVireo ask nobody else. The names are no guide to
// the order: AdmobThenVireo and VireothenApplovinthenAdmob both leave AdMob alone.
INSTANTIATE_TEST_SUITE_P(
    Table, AdsPlacement,
    ::testing::Values(PlacementCase{"showGameCompleteAd", true, "Video Ads", false},
                      PlacementCase{"showGameCompleteAd", false, "", true},
                      PlacementCase{"ExitButtonClicked", true, "Video Ads", false},
                      PlacementCase{"ExitButtonClicked", false, "", true},
                      PlacementCase{"StartGameButtonClicked", true, "Video Ads", false},
                      PlacementCase{"StartGameButtonClicked", false, "", true},
                      PlacementCase{"rewardedvsinterstitialad", true, "Video Ads", false},
                      PlacementCase{"rewardedvsinterstitialad", false, "", true},
                      PlacementCase{"VireothenApplovinthenAdmob", true, "Video Ads", false},
                      PlacementCase{"VireothenApplovinthenAdmob", false, "", true},
                      PlacementCase{"showGameFailAd", true, "Video Ads", false},
                      PlacementCase{"showGameFailAd", false, "", false},
                      PlacementCase{"showGamePauseAd", true, "Video Ads", false},
                      PlacementCase{"showGamePauseAd", false, "", false},
                      PlacementCase{"AdmobThenVireo", true, "Video Ads", false},
                      PlacementCase{"AdmobThenVireo", false, "", false}),
    [](const auto& info) {
      // Each operation appears twice, so the suffix keeps the test names unique, as in
      // showGameFailAd_VideoReady.
      return std::string(info.param.op) + (info.param.videoReady ? "_VideoReady" : "_VideoUnready");
    });

TEST_F(AdsTest, AppLovinFallbackShowsItsPreloadedInterstitial) {
  place();
  ready(SimNetwork::AppLovin);
  handler->showGameCompleteAd();
  frames(1);
  EXPECT_EQ(shownNetwork(), "AppLovin");
  // The show was called between frames, so the frame that follows still delivers this event. For a
  // show made inside a frame, ad_hold_test.cpp expects it only after the advertisement closes.
  EXPECT_EQ(Log::count("DISPLAYEDINTER"), 1u);
  watch();
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_EQ(Log::count("HIDDENINTER"), 1u);
}

TEST_F(AdsTest, AdmobOnlyShowsWhatIsLoadedOrLoadsAnother) {
  place();
  // The first frame's interstitial waits for fill; the call replaces it with a new request.
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateInterstitial"), 1u);
  handler->AdmobOnly();
  frames(1);
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateInterstitial"), 2u);
  // Lets the second request, the one AdmobOnly just made, fill; the next call then shows it
  // without creating a third.
  ready(SimNetwork::AdMob);
  handler->AdmobOnly();
  frames(1);
  EXPECT_EQ(shownNetwork(), "AdMob");
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateInterstitial"), 2u);
  watch();
  EXPECT_EQ(Log::count("Interstitial Closed event received."), 1u);
  // Nothing reloads after a show: the next call loads, the one after shows.
  handler->AdmobOnly();
  frames(1);
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_EQ(countPrefix(SimNetwork::AdMob, "CreateInterstitial"), 3u);
  seconds(0.6);
  // The third interstitial had its 0.6 s to load, so this call shows it.
  handler->AdmobOnly();
  frames(1);
  EXPECT_EQ(shownNetwork(), "AdMob");
}

struct RewardCase {
  const char* name;
  bool stored;  // "TotalCoins" present, at 120
  bool rewardedReady;
  SimOutcome outcome;
  int expected;
};
std::ostream& operator<<(std::ostream& o, const RewardCase& c) {
  return o << c.name;
}

class AdsCoinReward : public AdsTest, public ::testing::WithParamInterface<RewardCase> {};

// Runs one rewarded video per row and checks the screen, the total and the stored key. The outcome
// has no effect in the NotReady row, where no video starts.
TEST_P(AdsCoinReward, PaysTheButtonsAmountOnlyForAWatchedVideo) {
  const RewardCase& c = GetParam();
  if (c.stored) prefs().setInt(GameConstants::TotalCoins, 120);
  place();
  if (c.rewardedReady) ready(SimNetwork::VideoAds, SimFill::Rewarded);
  sim().setNextOutcome(c.outcome);
  handler->GivesCoinsRewardVideoAd(50);
  frames(1);
  // The condition is the whole "ready and not failed" part, since the conditional operator binds
  // last: an unready or failing video leaves the screen empty.
  EXPECT_EQ(shownNetwork(), c.rewardedReady && c.outcome != SimOutcome::Failed ? "Video Ads" : "");
  watch();
  EXPECT_EQ(coins(), c.expected);
  // The key exists if it was stored beforehand or if a payment created it, as in
  // FinishedFromNothing.
  EXPECT_EQ(prefs().hasKey(GameConstants::TotalCoins), c.stored || c.expected > 0);
}

// A finished video adds 50 to the stored 120, giving 170; with no stored total the sum starts at 0
// and gives 50. The other rows keep 120.
INSTANTIATE_TEST_SUITE_P(
    Table, AdsCoinReward,
    ::testing::Values(RewardCase{"Finished", true, true, SimOutcome::Finished, 170},
                      RewardCase{"Skipped", true, true, SimOutcome::Skipped, 120},
                      RewardCase{"Failed", true, true, SimOutcome::Failed, 120},
                      RewardCase{"NotReady", true, false, SimOutcome::Finished, 120},
                      RewardCase{"FinishedFromNothing", false, true, SimOutcome::Finished, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The rewards of both networks, paid into a balance at the 32-bit limits, hold there instead of
// wrapping round (UndefinedBehaviorSanitizer also stops an overflowing sum).
TEST_F(AdsTest, RewardsIntoABalanceAtTheLimitSaturate) {
  struct Row {
    const char* what;
    SimNetwork network;
    int amount;  // the button's amount for the video network; AdMob always pays 200
    int before, after;
  };
  // For example, INT_MAX - 1 plus 50 would pass the upper limit by 49, and INT_MIN + 10 minus 50
  // the lower one by 40, so both stop at the limit. The last row stays in range and shows that an
  // ordinary sum is left exact.
  const Row rows[] = {
      {"video reward one short of the limit", SimNetwork::VideoAds, 50, INT_MAX - 1, INT_MAX},
      {"video reward at the limit", SimNetwork::VideoAds, 50, INT_MAX, INT_MAX},
      {"a negative video amount at the floor", SimNetwork::VideoAds, -50, INT_MIN + 10, INT_MIN},
      {"AdMob's reward one short of the limit", SimNetwork::AdMob, 0, INT_MAX - 1, INT_MAX},
      {"AdMob's reward at the limit", SimNetwork::AdMob, 0, INT_MAX, INT_MAX},
      {"AdMob's reward from the floor", SimNetwork::AdMob, 0, INT_MIN, INT_MIN + 200},
  };
  place();
  for (const Row& r : rows) {
    // The rows share one engine and one store, so each sets its own starting balance.
    prefs().setInt(GameConstants::TotalCoins, r.before);
    if (r.network == SimNetwork::VideoAds) {
      ready(SimNetwork::VideoAds, SimFill::Rewarded);
      handler->GivesCoinsRewardVideoAd(r.amount);
    } else {
      ready(SimNetwork::AdMob, SimFill::Rewarded);
      admob->RequestRewardBasedVideo();
      seconds(0.6);
      // No callback is passed: the adapter pays the 200 coins itself.
      admob->ShowRewardBasedVideo();
    }
    frames(1);
    watch();
    seconds(0.6);  // the network fills its placement again
    EXPECT_EQ(coins(), r.after) << r.what;
  }
}

// A total captured at the button press would give 120 + 50 = 170 and lose the coins written in
// between; reading it at payment gives 300 + 50 = 350.
TEST_F(AdsTest, CoinRewardReadsTheTotalWhenItPays) {
  prefs().setInt(GameConstants::TotalCoins, 120);
  place();
  ready(SimNetwork::VideoAds, SimFill::Rewarded);
  handler->GivesCoinsRewardVideoAd(50);
  frames(1);
  prefs().setInt(GameConstants::TotalCoins, 300);  // a level completed while the video played
  watch();
  EXPECT_EQ(coins(), 350);
}

TEST_F(AdsTest, RewardedOutcomesAreLogged) {
  place();
  ready(SimNetwork::VideoAds, SimFill::Rewarded);
  const std::pair<SimOutcome, const char*> rows[] = {
      {SimOutcome::Finished, "Rewarded ad finished successfully"},
      {SimOutcome::Skipped, "Rewarded ad skipped by the user"},
      {SimOutcome::Failed, "Rewarded ad failed to show"}};
  // The log is not cleared between rows, so a count of one also shows that no other outcome before
  // it wrote the same line.
  for (const auto& [outcome, line] : rows) {
    sim().setNextOutcome(outcome);
    handler->GivesCoinsRewardVideoAd(10);
    watch();
    seconds(0.6);  // the network fills its placement again
    EXPECT_EQ(Log::count(line), 1u) << line;
  }
  // Three videos of 10 coins were asked for, and only the finished one paid.
  EXPECT_EQ(coins(), 10);
}

TEST_F(AdsTest, SecondPolicyLogsAndTheFirstStaysInCharge) {
  place();
  AdsHandler* second = engine.createObject("AdsHandler")->addComponent<AdsHandler>();
  // Checked before another frame runs, so the duplicate is noticed as soon as the component is
  // added.
  EXPECT_EQ(Log::count("Already Instance defined"), 1u);
  EXPECT_EQ(AdsHandler::Instance.get(), handler);
  EXPECT_EQ(AdRequests::current(), static_cast<AdRequests*>(handler));
  // Gives a removal put off to the next frame the chance to happen before the check.
  frames(1);
  EXPECT_FALSE(second->destroyed()) << "the duplicate stays in its scene";
  // Requests still reach the first policy.
  AdRequests::current()->showGameCompleteAd();
  // The video network is unready, so the request falls through to AppLovin; a single call shows
  // that only one policy answered.
  EXPECT_EQ(count(SimNetwork::AppLovin, "ShowInterstitial"), 1u);
}

TEST_F(AdsTest, ThePolicyLeavesAStandInItFindsInstalled) {
  struct StandIn : AdRequests {
    void showGameCompleteAd() override {}
    void AdmobThenVireo() override {}
    void AdmobOnly() override {}
  } standIn;
  // Must come before place(), because the policy looks for an installed receiver when it is set
  // up.
  AdRequests::install(&standIn);
  place();
  EXPECT_EQ(AdRequests::current(), &standIn);
  AdRequests::uninstall(&standIn);
}

}  // namespace
}  // namespace elimia::test
