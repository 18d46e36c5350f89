// The AppLovin adapter: starts the plugin at its first frame (key, initialise, preload an
// interstitial, test switch, listener, rewarded load), shows the interstitial as the placement
// policy's fallback, and logs the plugin's event texts. The plugin reports to this adapter's
// object by name; its events reach onAppLovinEventReceived on the main thread.
#pragma once

#include <string>

#include "ads/persistent_singleton.h"

namespace elimia {

class ApplovinAds : public PersistentSingleton<ApplovinAds> {
 public:
  std::string SDK_KEY = "APPLOVIN_SDK_KEY";  // a placeholder; the scene sets the key
  bool isTestAds = false;

  void onFirstFrame() override;

  void ShowInterstitial();
  bool IsInterstitialReady();
  void PreloadOrShowRewardedInterstitial();
  void ShowBanner();

  // The plugin's entry point, called by name with the event's text (main thread only).
  void onAppLovinEventReceived(std::string ev);

  bool preloadingRewardedVideo() const { return IsPreloadingRewardedVideo; }

 private:
  void Log(const std::string& message);
  bool IsPreloadingRewardedVideo = false;
};

}  // namespace elimia
