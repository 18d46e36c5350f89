// Video-ads network adapter.
#include "ads/vireo_ads_controller.h"

#include <memory>

#include "platform/ads/ad_platform.h"
#include "platform/core/fault.h"
#include "platform/core/log.h"

namespace elimia {

// Initialises the video-ads network, then shows its two placements on request, each only when the
// SDK reports it ready. A rewarded show gets a number and carries its own copy of the callback.
// The result is posted to the main thread, where resultArrived accepts the first report for that
// number and AdFinished pays only a finished video.
void VireoAdsController::onFirstFrame() {
  AdPlatform::get().videoAds().Initialize(gameId, isTestMode);
}

bool VireoAdsController::IsInterstialAvailable() {
  return AdPlatform::get().videoAds().IsReady(interstitialPlacementId);
}

void VireoAdsController::ShowInterstitial() {
  VideoAdsSdk& sdk = AdPlatform::get().videoAds();
  if (!sdk.IsReady(interstitialPlacementId)) return;
  std::shared_ptr<PlacementContent> content = sdk.GetPlacementContent(interstitialPlacementId);
  // The cast gives null for missing content or content of another kind, and then nothing is shown.
  if (auto* show = dynamic_cast<ShowAdPlacementContent*>(content.get())) show->Show();
}

void VireoAdsController::ShowVireoRewardedVideoAd() {
  if (!AdPlatform::get().videoAds().IsReady(rewardedVideoPlacementId)) return;
  // Clears a callback left by an earlier call, which showRewarded would otherwise attach to this
  // video.
  onRewarded = nullptr;
  showRewarded();
}

void VireoAdsController::ShowVireoRewardedVideoAd(std::function<void()> _onRewarded) {
  // Tested before storing, so a call that finds nothing ready leaves the stored callback as it
  // was.
  if (!AdPlatform::get().videoAds().IsReady(rewardedVideoPlacementId)) return;
  onRewarded = std::move(_onRewarded);
  showRewarded();
}

void VireoAdsController::showRewarded() {
  std::shared_ptr<PlacementContent> content =
      AdPlatform::get().videoAds().GetPlacementContent(rewardedVideoPlacementId);
  auto* show = dynamic_cast<ShowAdPlacementContent*>(content.get());
  if (!show) return;  // the callback stays stored
  const std::uint64_t video = ++videosShown_;
  // The number is recorded before Show, so that even an immediate result finds it waiting.
  awaitingResult_.insert(video);
  std::weak_ptr<MainThreadQueue> queue = AdPlatform::get().mainThread();
  // The callback is copied into the closure, so a later show that replaces onRewarded does not
  // change what this video pays.
  show->Show([queue, self = ref<VireoAdsController>(), video, reward = onRewarded](ShowResult r) {
    if (auto q = queue.lock())
      q->post([self, video, reward, r] {
        if (VireoAdsController* v = self.get())
          contained(*v, "AdFinished", [&] { v->resultArrived(video, r, reward); });
      });
  });
}

void VireoAdsController::resultArrived(std::uint64_t video, ShowResult result,
                                       const std::function<void()>& reward) {
  // erase returns how many entries it removed. With 1 and 2 waiting, the first report for 2
  // removes it and goes on; a second report for 2 removes nothing and stops here.
  if (!awaitingResult_.erase(video)) return;  // reported again: the first report counted
  AdFinished(result, reward);
}

void VireoAdsController::AdFinished(ShowResult result, const std::function<void()>& reward) {
  switch (result) {
    case ShowResult::Failed:
      Log::info("Rewarded ad failed to show");
      break;
    case ShowResult::Skipped:
      Log::info("Rewarded ad skipped by the user");
      break;
    case ShowResult::Finished:
      Log::info("Rewarded ad finished successfully");
      if (reward) reward();
      break;
  }
}

ELIMIA_COMPONENT(VireoAdsController, Component) {
  ELIMIA_FIELD(r, gameId);
  ELIMIA_FIELD(r, interstitialPlacementId);
  ELIMIA_FIELD(r, rewardedVideoPlacementId);
  ELIMIA_FIELD(r, isTestMode);
  ELIMIA_OP(r, ShowInterstitial);
  // The cast selects the overload without a callback.
  r.op("ShowVireoRewardedVideoAd",
       static_cast<void (VireoAdsController::*)()>(&VireoAdsController::ShowVireoRewardedVideoAd));
}

}  // namespace elimia
