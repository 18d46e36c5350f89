// Events raised from foreign threads reach the handlers only on the main thread, at the next
// frame, and a reward paid from concurrent reports is paid once per video. ThreadSanitizer
// (the tsan preset) watches these tests for races between the threads and the main thread.
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ads_fixture.h"
#include "fake_sdks.h"

namespace elimia::test {
namespace {

TEST_F(AdsTest, SimulatedNetworksRaiseOnTheirOwnThreads) {
  place();
  const auto main = std::this_thread::get_id();
  std::atomic<bool> raisedOnMain{true};
  std::atomic<int> raised{0};
  auto& source = AdPlatform::get().admob().RewardBasedVideoInstance();
  source.OnAdClosed.add([&](AdmobSender) {
    raisedOnMain = std::this_thread::get_id() == main;
    ++raised;
  });
  ready(SimNetwork::AdMob, SimFill::Rewarded);
  admob->RequestRewardBasedVideo();
  seconds(0.6);
  bool handledOnMain = false;
  admob->ShowRewardBasedVideo([&] { handledOnMain = std::this_thread::get_id() == main; });
  watch();
  EXPECT_EQ(raised.load(), 1);
  EXPECT_FALSE(raisedOnMain.load()) << "the network raises from its own thread";
  EXPECT_TRUE(handledOnMain) << "the adapter's handler runs on the main thread";
  EXPECT_EQ(coins(), 200);
}

TEST_F(AdsTest, ConcurrentReportsFromManyThreadsPayOncePerVideo) {
  auto admobSdk = std::make_shared<FakeAdmob>();
  auto video = std::make_shared<FakeVideoAds>();
  AdPlatform::get().useSdks(admobSdk, video, sim().appLovin());
  place();
  video->ready["rewardedVideo"] = true;
  const auto main = std::this_thread::get_id();
  int offMain = 0;
  for (int i = 0; i < 4; ++i) handler->GivesCoinsRewardVideoAd(10);
  admob->RequestRewardBasedVideo();
  admob->ShowRewardBasedVideo([&] { offMain += std::this_thread::get_id() != main; });

  // Every video reported finished twice, and the AdMob reward three times, all at once, while
  // the main thread keeps running frames and writing coins of its own.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    for (std::size_t v = 0; v < video->shows.size(); ++v)
      threads.emplace_back([&, v] {
        while (!go) std::this_thread::yield();
        video->shows[v].finished(ShowResult::Finished);
      });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      admobSdk->rewarded.OnAdRewarded.raise(&admobSdk->rewarded, {"coins", 10});
    });
  go = true;
  for (int f = 0; f < 5; ++f) {
    prefs().setInt(GameConstants::TotalCoins, coins() + 1);
    frames(1);
  }
  for (auto& t : threads) t.join();
  frames(1);
  EXPECT_EQ(coins(), 5 + 4 * 10 + 200);
  EXPECT_EQ(offMain, 0);
  EXPECT_EQ(Log::count("Rewarded ad finished successfully"), 4u);
  EXPECT_EQ(Log::count("Admob Reward Here!"), 1u);
}

TEST_F(AdsTest, AdmobRewardReportedAfterTheCloseStillPaysOnce) {
  auto admobSdk = std::make_shared<FakeAdmob>();
  AdPlatform::get().useSdks(admobSdk, sim().videoAds(), sim().appLovin());
  place();
  admob->RequestRewardBasedVideo();
  int runs = 0;
  admob->ShowRewardBasedVideo([&runs] { ++runs; });
  std::thread([&] {
    admobSdk->rewarded.OnAdClosed.raise(&admobSdk->rewarded);
    admobSdk->rewarded.OnAdRewarded.raise(&admobSdk->rewarded, {"coins", 10});
  }).join();
  frames(1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(coins(), 200);
  // A skipped video (closed, no reward) followed by another one: the second's reward pays the
  // second's callback, not the skipped one's.
  int skippedRuns = 0, laterRuns = 0;
  admob->ShowRewardBasedVideo([&skippedRuns] { ++skippedRuns; });
  std::thread([&] { admobSdk->rewarded.OnAdClosed.raise(&admobSdk->rewarded); }).join();
  frames(1);
  admob->ShowRewardBasedVideo([&laterRuns] { ++laterRuns; });
  std::thread([&] {
    admobSdk->rewarded.OnAdRewarded.raise(&admobSdk->rewarded, {"coins", 10});
  }).join();
  frames(1);
  EXPECT_EQ(skippedRuns, 0);
  EXPECT_EQ(laterRuns, 1);
  EXPECT_EQ(coins(), 400);
}

TEST_F(AdsTest, AppLovinEventsFromForeignThreadsReachTheListenerOnTheMainThread) {
  place();
  auto messenger = AdPlatform::get().appLovinMessenger();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&messenger] { messenger("ApplovinAds", "REWARDAPPROVEDINFO"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Log::count("REWARDAPPROVEDINFO"), 0u) << "nothing runs before the main thread takes it";
  frames(1);
  EXPECT_EQ(Log::count("REWARDAPPROVEDINFO"), 4u);
  EXPECT_EQ(Log::count("Reward Here! "), 4u);
}

}  // namespace
}  // namespace elimia::test

namespace elimia::test {
namespace {

// ---- the hand-over is contained ----

// A listener whose handler fails, to show that a failing job is reported and the next one runs.
class FailingAppLovinListener : public Component {
 public:
  int heard = 0;
  void onAppLovinEventReceived(std::string ev) {
    ++heard;
    if (ev == "LOADFAILED") throw std::runtime_error("listener broke");
  }
};

}  // namespace

ELIMIA_COMPONENT(FailingAppLovinListener, Component) {
  ELIMIA_OP(r, onAppLovinEventReceived);
}

namespace {

TEST_F(AdsTest, AFailingHandedOverJobIsOneLineAndTheRestOfTheBatchRuns) {
  auto* listener = engine.createObject("Listener")->addComponent<FailingAppLovinListener>();
  MainThreadQueue& queue = *AdPlatform::get().mainThread();
  auto messenger = AdPlatform::get().appLovinMessenger();
  std::vector<std::string> ran;
  std::thread([&] {
    queue.post([&] { ran.push_back("first"); });
    queue.post([] { throw std::runtime_error("job broke"); }, "test job");
    messenger("Listener", "LOADFAILED");
    messenger("Listener", "LOADED");
    queue.post([&] { ran.push_back("last"); });
  }).join();
  frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(listener->heard, 2);
  EXPECT_EQ(Log::count("test job: job broke"), 1u);
  EXPECT_EQ(
      Log::count("FailingAppLovinListener.onAppLovinEventReceived on \"Listener\": listener broke"),
      1u);
  frames(1);
  EXPECT_EQ(listener->heard, 2) << "every job runs once";
}

TEST(SimWorkerErrors, AnErrorInANetworksOwnJobIsKeptForTheMainThreadAndTheNextJobRuns) {
  for (bool freeRunning : {false, true}) {
    SimWorker worker(freeRunning);
    std::atomic<int> ran{0};
    worker.at(0.5, [] { throw std::runtime_error("network job broke"); });
    worker.at(0.5, [&] { ++ran; });
    worker.at(0.7, [&] { ++ran; });
    std::vector<std::string> errors;
    // Free running, the main thread does not wait: it keeps advancing until both jobs ran.
    for (int i = 0; i < 1000000 && ran < 2; ++i) {
      worker.advance(1.0);
      if (freeRunning) std::this_thread::yield();
    }
    EXPECT_EQ(ran.load(), 2);
    worker.stop();
    errors = worker.takeErrors();
    EXPECT_EQ(errors, (std::vector<std::string>{"network job broke"})) << freeRunning;
  }
}

// The networks' threads run beside the frame loop, not only while the main thread waits for
// them: loads answer, the video plays and closes, and the reward is handed over while frames
// run, which is what ThreadSanitizer needs to see the hand-over under real overlap.
TEST_F(AdsTest, FreeRunningNetworksHandOverWhileFramesRun) {
  SimulatedAdSettings settings;
  settings.freeRunning = true;
  AdPlatform::get().useSimulated(settings);
  place();
  sim().setReady(SimNetwork::AdMob, SimFill::Rewarded, true);
  admob->RequestRewardBasedVideo();
  const auto main = std::this_thread::get_id();
  constexpr int kFrameCap = 200000;  // frames of 1/60 s: ample for the 0.5 s load and 2 s show
  int f = 0;
  for (; f < kFrameCap && !admob->IsRewardedVideoLoaded(); ++f) frames(1);
  ASSERT_TRUE(admob->IsRewardedVideoLoaded());
  bool paidOnMain = false;
  int paid = 0;
  admob->ShowRewardBasedVideo([&] {
    ++paid;
    paidOnMain = std::this_thread::get_id() == main;
  });
  for (; f < kFrameCap && paid == 0; ++f) {
    prefs().setInt(GameConstants::SelectedLevel, f % 7);  // the main thread writes meanwhile
    frames(1);
  }
  EXPECT_EQ(paid, 1);
  EXPECT_TRUE(paidOnMain);
  EXPECT_EQ(coins(), 200);
}

}  // namespace
}  // namespace elimia::test
