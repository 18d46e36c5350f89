// Shared ground for the advertising tests: a fresh engine with the simulated networks in their
// scripted form (every placement unready until a test makes it ready), the placement policy and
// the three adapters on their own objects, and small helpers to run frames and read what each
// network was asked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/admob_ads.h"
#include "ads/ads_handler.h"
#include "ads/applovin_ads.h"
#include "ads/vireo_ads_controller.h"
#include "flow/game_constants.h"
#include "platform/ads/ad_platform.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia::test {

class AdsTest : public ::testing::Test {
 protected:
  AdsTest() {
    Log::setEcho(false);
    Log::clear();
  }
  ~AdsTest() override { Log::setEcho(true); }

  SimulatedAds& sim() { return *AdPlatform::get().simulated(); }
  Preferences& prefs() { return engine.prefs(); }
  int coins() { return prefs().getInt(GameConstants::TotalCoins, 0); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

  // The policy and the adapters, each on its own object as the splash scene places them, run
  // to their first frame.
  void place() {
    handler = engine.createObject("AdsHandler")->addComponent<AdsHandler>();
    admob = engine.createObject("AdmobAds")->addComponent<AdmobAds>();
    admob->interstitialAndroidID = "inter-unit";
    admob->bannerAndroidID = "banner-unit";
    admob->rewardedVideoAndroidID = "rewarded-unit";
    admob->testDeviceID = "0123456789ABCDEF0123456789ABCDEF";
    vireo = engine.createObject("VireoAdsController")->addComponent<VireoAdsController>();
    vireo->gameId = "game-id";
    applovin = engine.createObject("ApplovinAds")->addComponent<ApplovinAds>();
    applovin->SDK_KEY = "sdk-key";
    frames(1);
  }
  // Makes a network's kind ready and lets its loads answer.
  void ready(SimNetwork n, SimFill fill = SimFill::Interstitial) {
    sim().setReady(n, fill, true);
    seconds(0.6);
  }
  // Lets a shown advertisement close by itself (two seconds of real time).
  void watch() { seconds(2.2); }

  std::vector<std::string> calls(SimNetwork n) { return sim().calls(n); }
  std::size_t count(SimNetwork n, const std::string& call) {
    auto c = calls(n);
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), call));
  }
  std::size_t countPrefix(SimNetwork n, const std::string& prefix) {
    std::size_t k = 0;
    for (const std::string& c : calls(n))
      if (c.rfind(prefix, 0) == 0) ++k;
    return k;
  }
  std::string shownNetwork() {
    auto s = sim().shown();
    return s ? s->network : "";
  }

  Engine engine;
  AdsHandler* handler = nullptr;
  AdmobAds* admob = nullptr;
  VireoAdsController* vireo = nullptr;
  ApplovinAds* applovin = nullptr;
};

}  // namespace elimia::test
