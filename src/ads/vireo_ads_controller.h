// The video-ads network adapter: initialises the network at its first frame, shows the
// interstitial placement when it is ready, and shows the rewarded placement with a reward
// callback that runs when the video ends finished. Results come from the network's thread and
// are handed to the main thread; each video's result counts once.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "ads/persistent_singleton.h"
#include "platform/ads/ad_sdk.h"

namespace elimia {

class VireoAdsController : public PersistentSingleton<VireoAdsController> {
 public:
  std::string gameId;  // a setting of the scene, never logged
  std::string interstitialPlacementId = "video";
  std::string rewardedVideoPlacementId = "rewardedVideo";
  bool isTestMode = true;

  void onFirstFrame() override;

  bool IsInterstialAvailable();
  void ShowInterstitial();
  void ShowVireoRewardedVideoAd();
  void ShowVireoRewardedVideoAd(std::function<void()> _onRewarded);

 private:
  void showRewarded();
  // A video's result, on the main thread: the first report of each video counts.
  void resultArrived(std::uint64_t video, ShowResult result, const std::function<void()>& reward);
  // Logs the result and, when the video finished, runs the callback it was shown with.
  void AdFinished(ShowResult result, const std::function<void()>& reward);

  std::function<void()> onRewarded;
  std::uint64_t videosShown_ = 0;
  std::set<std::uint64_t> awaitingResult_;
};

}  // namespace elimia
