// The placement policy: which network each advertising moment asks, in which order, and the
// rewarded video that adds a button's coin amount to "TotalCoins". It keeps no state; whether
// anything shows depends only on what the networks have loaded. The first AdsHandler survives
// scene loads and serves the screens' requests (AdRequests); a later one logs and stays idle.
#pragma once

#include "flow/ad_requests.h"
#include "platform/core/engine.h"

namespace elimia {

class AdsHandler : public Component, public AdRequests {
 public:
  static inline Ref<AdsHandler> Instance;

  void onCreate() override;
  void onDestroy() override;

  // Video-ads interstitial if ready, else AppLovin's.
  void showGameCompleteAd() override;
  void ExitButtonClicked();
  void StartGameButtonClicked();
  void rewardedvsinterstitialad();
  void VireothenApplovinthenAdmob();
  // Video-ads interstitial if ready, else nothing.
  void showGameFailAd();
  void showGamePauseAd();
  // The video-ads interstitial alone, its adapter deciding readiness (AdMob is not asked).
  void AdmobThenVireo() override;
  // The AdMob interstitial alone: shown if loaded, else a new one is requested.
  void AdmobOnly() override;
  // The video-ads rewarded video; watched to the end, it adds Coins to "TotalCoins".
  void GivesCoinsRewardVideoAd(int Coins);

 private:
  void vireoThenApplovin();
  void vireoOnly();
};

}  // namespace elimia
