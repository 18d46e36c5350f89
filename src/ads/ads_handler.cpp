// Ad placement policy.
#include "ads/ads_handler.h"

#include "ads/admob_ads.h"
#include "ads/applovin_ads.h"
#include "ads/vireo_ads_controller.h"
#include "flow/game_constants.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

// Turns each advertising moment into a call on one or two network adapters. The public methods
// mostly lead to two private chains, vireoThenApplovin and vireoOnly, while the others call a
// single adapter directly. The adapters are reached through Instance(), which creates one when
// needed and never returns null, so no call here tests for it.
void AdsHandler::onCreate() {
  if (Instance) {
    Log::error("Already Instance defined");
    return;
  }
  Instance = this;
  Engine::current().markSurvive(&object());
  // A stand-in that a test installed keeps its place.
  if (!AdRequests::current()) AdRequests::install(this);
}

void AdsHandler::onDestroy() {
  AdRequests::uninstall(this);
}

void AdsHandler::vireoThenApplovin() {
  if (VireoAdsController::Instance()->IsInterstialAvailable())
    VireoAdsController::Instance()->ShowInterstitial();
  else
    ApplovinAds::Instance()->ShowInterstitial();
}

// When the video is not ready the moment passes without an advertisement; no other network is
// asked.
void AdsHandler::vireoOnly() {
  if (VireoAdsController::Instance()->IsInterstialAvailable())
    VireoAdsController::Instance()->ShowInterstitial();
}

void AdsHandler::showGameCompleteAd() {
  vireoThenApplovin();
}
void AdsHandler::ExitButtonClicked() {
  vireoThenApplovin();
}
void AdsHandler::StartGameButtonClicked() {
  vireoThenApplovin();
}
void AdsHandler::rewardedvsinterstitialad() {
  StartGameButtonClicked();
}
// Despite the name, AdMob is not part of this chain.
void AdsHandler::VireothenApplovinthenAdmob() {
  vireoThenApplovin();
}
void AdsHandler::showGameFailAd() {
  vireoOnly();
}
void AdsHandler::showGamePauseAd() {
  vireoOnly();
}

void AdsHandler::AdmobThenVireo() {
  // No readiness test is needed here, because the adapter's ShowInterstitial returns when nothing
  // is ready.
  VireoAdsController::Instance()->ShowInterstitial();
}

void AdsHandler::AdmobOnly() {
  AdmobAds::Instance()->ShowInterstitial();
}

// Coins is captured by value because the callback runs after this call has returned. With 50 coins
// on offer, a balance of 300 that drops to 120 before the reward ends at 170. A skipped or failed
// video adds nothing.
void AdsHandler::GivesCoinsRewardVideoAd(int Coins) {
  VireoAdsController::Instance()->ShowVireoRewardedVideoAd([Coins] {
    // Read when the reward is paid, not when the video was asked for.
    Engine::current().prefs().addInt(GameConstants::TotalCoins, Coins);
  });
}

ELIMIA_COMPONENT(AdsHandler, Component) {
  ELIMIA_OP(r, showGameCompleteAd);
  ELIMIA_OP(r, ExitButtonClicked);
  ELIMIA_OP(r, StartGameButtonClicked);
  ELIMIA_OP(r, rewardedvsinterstitialad);
  ELIMIA_OP(r, VireothenApplovinthenAdmob);
  ELIMIA_OP(r, showGameFailAd);
  ELIMIA_OP(r, showGamePauseAd);
  ELIMIA_OP(r, AdmobThenVireo);
  ELIMIA_OP(r, AdmobOnly);
  ELIMIA_OP(r, GivesCoinsRewardVideoAd);
}

}  // namespace elimia
