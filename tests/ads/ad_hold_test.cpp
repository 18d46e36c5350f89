// A shown full-screen advertisement holds the whole frame loop, as the window's background
// does: neither clock moves, nothing of the game runs, the sound stands still, and everything
// goes on where it was once the advertisement closes.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include "ads_fixture.h"

#include "platform/audio/audio.h"

namespace elimia::test {
namespace {

// Counts the frames the game runs and a delayed call; runs `during` in its next frame, as a
// screen asks for an advertisement in the middle of a frame.
class HoldProbe : public Component {
 public:
  int frames = 0;
  int gameCalls = 0;
  std::function<void()> during;
  void onFrame() override {
    ++frames;
    if (during) std::exchange(during, nullptr)();
  }
  void GameTick() { ++gameCalls; }
};
ELIMIA_COMPONENT(HoldProbe, Component) {
  ELIMIA_OP(r, GameTick);
}

TEST_F(AdsTest, AShownInterstitialHoldsClocksGameAndSoundUntilItCloses) {
  place();
  ready(SimNetwork::VideoAds);
  auto* probe = engine.createObject("Probe")->addComponent<HoldProbe>();
  probe->invoke("GameTick", 0.5);
  frames(1);
  probe->during = [this] { vireo->ShowInterstitial(); };
  frames(1);  // the frame of the show finishes; the hold starts at its end
  ASSERT_TRUE(engine.heldFor(HoldReason::Advertisement));
  EXPECT_TRUE(AudioSystem::get().paused());
  const Time before = engine.time();
  const int framesBefore = probe->frames;
  seconds(1.8);
  EXPECT_EQ(engine.time().time, before.time) << "game time stood";
  EXPECT_EQ(engine.time().realTime, before.realTime) << "real time the game counts stood";
  EXPECT_EQ(engine.time().frameCount, before.frameCount);
  EXPECT_EQ(probe->frames, framesBefore);
  EXPECT_EQ(probe->gameCalls, 0) << "a delayed call due under the hold waits";
  EXPECT_EQ(shownNetwork(), "Video Ads") << "the advertisement's own countdown went on";
  int heldFrames = 0;
  while (engine.held() && heldFrames < 60) {
    frames(1);
    ++heldFrames;
  }
  EXPECT_EQ(shownNetwork(), "");
  EXPECT_NEAR(heldFrames, 12, 1) << "closed two seconds after it was shown";
  EXPECT_FALSE(engine.held());
  EXPECT_FALSE(AudioSystem::get().paused());
  EXPECT_EQ(engine.time().time, before.time) << "the closing frame was still held";
  frames(1);
  EXPECT_EQ(probe->frames, framesBefore + 1);
  EXPECT_NEAR(engine.time().time, before.time + 1.0 / 60, 1e-6) << "the game goes on where it was";
  seconds(0.5);
  EXPECT_EQ(probe->gameCalls, 1);
}

TEST_F(AdsTest, NothingShownNothingHeld) {
  // A show of what is not loaded, or one that fails to show, never holds the game.
  place();
  applovin->ShowInterstitial();
  frames(2);
  EXPECT_FALSE(engine.held());
  ready(SimNetwork::VideoAds);
  sim().setNextOutcome(SimOutcome::Failed);
  vireo->ShowInterstitial();
  frames(2);
  EXPECT_FALSE(engine.held());
  EXPECT_EQ(Log::count("Simulated Video Ads: interstitial failed to show"), 1u);
}

TEST_F(AdsTest, TheAdvertisementAndTheBackgroundShareOneHold) {
  // The sound resumes only when the last reason goes; the systems hear the change once each way.
  place();
  ready(SimNetwork::AppLovin);
  AudioSystem& audio = AudioSystem::get();
  audio.clearPlays();
  engine.hold(HoldReason::Background, true);
  EXPECT_TRUE(audio.paused());
  engine.hold(HoldReason::Background, false);
  applovin->ShowInterstitial();
  frames(1);
  ASSERT_TRUE(engine.heldFor(HoldReason::Advertisement));
  engine.hold(HoldReason::Background, true);
  watch();
  EXPECT_FALSE(engine.heldFor(HoldReason::Advertisement)) << "it closed under the background";
  EXPECT_TRUE(engine.held());
  EXPECT_TRUE(audio.paused());
  const double t = engine.time().time;
  frames(5);
  EXPECT_EQ(engine.time().time, t);
  engine.hold(HoldReason::Background, false);
  EXPECT_FALSE(audio.paused());
  std::size_t pauses = 0;
  for (const auto& c : audio.headless()->calls())
    if (c.kind == HeadlessAudioBackend::CallKind::Pause) ++pauses;
  EXPECT_EQ(pauses, 4u) << "paused and resumed twice, never once per reason";
}

TEST_F(AdsTest, WhatTheNetworkReportsUnderTheHoldReachesTheGameAfterIt) {
  // AppLovin's events are handed to the game when it runs again, in their order.
  place();
  ready(SimNetwork::AppLovin);
  auto* probe = engine.createObject("Probe")->addComponent<HoldProbe>();
  frames(1);
  probe->during = [this] { applovin->ShowInterstitial(); };
  frames(1);
  ASSERT_TRUE(engine.held());
  seconds(1);
  EXPECT_EQ(Log::count("DISPLAYEDINTER"), 0u) << "no game code runs under the hold";
  watch();
  frames(1);
  EXPECT_EQ(Log::count("DISPLAYEDINTER"), 1u);
  EXPECT_EQ(Log::count("HIDDENINTER"), 1u);
}

}  // namespace
}  // namespace elimia::test
