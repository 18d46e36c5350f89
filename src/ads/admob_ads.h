// The AdMob adapter: interstitials (one requested at the first frame, another only when a show
// finds none loaded), banners in four variants carrying the test device, and rewarded videos
// that pay 200 coins. The placement policy calls ShowInterstitial, the main menu ShowBanner;
// SDK events are handed to the main thread before a handler runs.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ads/persistent_singleton.h"
#include "platform/ads/ad_sdk.h"

namespace elimia {

class AdmobAds : public PersistentSingleton<AdmobAds> {
 public:
  // Ad unit identifiers and the test device: settings of the scene, never logged.
  std::string interstitialAndroidID;
  std::string bannerAndroidID;
  std::string rewardedVideoAndroidID;
  std::string interstitialIosID;
  std::string bannerIosID;
  std::string rewardedVideoIosID;
  std::string testDeviceID;  // 32 upper-case hexadecimal digits; sent with banner requests only

  void onFirstFrame() override;

  void RequestInterstitial();
  bool IsInterstitialLoaded();
  void ShowInterstitial();
  void ShowBanner();
  void ShowBanneronTop();
  void ShowBanneronBottomRight();
  void ShowBanneronTopRight();
  void RemoveBanner();
  void ShowHiddenBanner();
  void RequestRewardBasedVideo();
  bool IsRewardedVideoLoaded();
  void ShowRewardBasedVideo();
  void ShowRewardBasedVideo(std::function<void()> _onRewarded);

  // Network events, run on the main thread.
  void HandleBannerFailedToLoad(AdmobSender sender, const AdmobFailedToLoadEventArgs& args);
  void HandleBannerClosed(AdmobSender sender);
  void HandleInterstitialFailedToLoad(AdmobSender sender, const AdmobFailedToLoadEventArgs& args);
  void HandleInterstitialClosed(AdmobSender sender);
  void HandleRewardBasedVideoRewarded(AdmobSender sender, const AdmobReward& reward);
  void HandleRewardBasedVideoClosed(AdmobSender sender);

 private:
  // Shows the loaded video; only a show that started waits for its reward.
  void showAwaitingReward(std::function<void()> reward);
  void requestBanner(AdmobAdSize size, AdmobAdPosition position);
  // A handler that the SDK may raise from any thread: posts the call to the main thread, where
  // it runs only while this adapter exists.
  template <class... A>
  auto onMainThread(void (AdmobAds::*handler)(A...), const char* name);

  std::shared_ptr<AdmobInterstitialAd> interstitial;
  std::shared_ptr<AdmobBannerView> bannerView;
  AdmobRewardBasedVideoAd* rewardBasedVideo = nullptr;
  std::function<void()> onRewarded;

  // Rewarded videos shown and not yet paid, oldest first, each with the callback it was shown
  // with. A reward pays the oldest one; one that closed stays payable (a late reward) until the
  // next video is shown. A report with nothing waiting pays nothing.
  struct UnpaidVideo {
    std::function<void()> reward;
    bool closed = false;
  };
  std::deque<UnpaidVideo> unpaidVideos_;
};

}  // namespace elimia
