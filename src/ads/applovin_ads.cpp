// AppLovin adapter.
#include "ads/applovin_ads.h"

#include "platform/ads/ad_platform.h"
#include "platform/core/log.h"

namespace elimia {

// Starts the AppLovin plugin, passes show requests to it and follows its events as plain text. The
// key is set before the SDK is initialised, and loading comes after that.
// IsPreloadingRewardedVideo links the two directions: a rewarded request that finds nothing ready
// sets it, and a later load event or a successful show clears it.
void ApplovinAds::onFirstFrame() {
  AppLovinPlugin& plugin = AdPlatform::get().appLovin();
  plugin.SetSdkKey(SDK_KEY);
  plugin.InitializeSdk();
  plugin.PreloadInterstitial();
  plugin.SetTestAdsEnabled(isTestAds ? "true" : "false");
  plugin.SetAdListener(object().name);
  plugin.LoadRewardedInterstitial();
}

void ApplovinAds::ShowInterstitial() {
  Log("Showing interstitial ad");
  AdPlatform::get().appLovin().ShowInterstitial();
}

bool ApplovinAds::IsInterstitialReady() {
  return AdPlatform::get().appLovin().HasPreloadedInterstitial();
}

void ApplovinAds::PreloadOrShowRewardedInterstitial() {
  AppLovinPlugin& plugin = AdPlatform::get().appLovin();
  if (plugin.IsIncentInterstitialReady()) {
    Log("Showing rewarded ad...");
    IsPreloadingRewardedVideo = false;
    plugin.ShowRewardedInterstitial();
  } else {
    Log("Preloading rewarded ad...");
    IsPreloadingRewardedVideo = true;
  }
  // Runs on both paths: after a show it loads the next video, otherwise the one that was missing.
  plugin.LoadRewardedInterstitial();
}

void ApplovinAds::ShowBanner() {
  Log("Showing banner ad");
  AdPlatform::get().appLovin().ShowAd(AppLovinPosition::Center, AppLovinPosition::Top);
}

void ApplovinAds::onAppLovinEventReceived(std::string ev) {
  Log(ev);
  // Tested first, so a text containing REWARD never reaches the preloading flag below.
  if (ev.find("REWARD") != std::string::npos) {
    // An AppLovin reward pays no coins.
    if (ev == "REWARDAPPROVEDINFO") Log("Reward Here! ");
  } else if (IsPreloadingRewardedVideo && (ev == "LOADED" || ev == "LOADFAILED")) {
    IsPreloadingRewardedVideo = false;
  }
}

void ApplovinAds::Log(const std::string& message) {
  // The qualification is needed because inside this class the plain name Log means this method.
  elimia::Log::info(message);
}

ELIMIA_COMPONENT(ApplovinAds, Component) {
  ELIMIA_FIELD(r, SDK_KEY);
  ELIMIA_FIELD(r, isTestAds);
  ELIMIA_OP(r, ShowInterstitial);
  ELIMIA_OP(r, PreloadOrShowRewardedInterstitial);
  ELIMIA_OP(r, ShowBanner);
  ELIMIA_OP(r, onAppLovinEventReceived);
}

}  // namespace elimia
