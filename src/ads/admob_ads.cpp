// AdMob adapter.
#include "ads/admob_ads.h"

#include <algorithm>

#include "flow/game_constants.h"
#include "platform/ads/ad_platform.h"
#include "platform/core/fault.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

// Runs three kinds of AdMob advertisement: an interstitial and a banner, which each new request
// replaces, and one shared rewarded source. Handlers are attached through onMainThread before an
// advertisement loads. That wrapper copies the event's arguments, because a reference might not
// outlive the SDK's call, and posts the handler to the main thread. The event is dropped if the
// queue is gone, or if the adapter no longer exists when its turn comes. Each rewarded show that
// starts adds an entry to unpaidVideos_, which the rewarded and closed events then settle.
template <class... A>
auto AdmobAds::onMainThread(void (AdmobAds::*handler)(A...), const char* name) {
  std::weak_ptr<MainThreadQueue> queue = AdPlatform::get().mainThread();
  return [queue, self = ref<AdmobAds>(), handler, name](A... args) {
    if (auto q = queue.lock())
      q->post([self, handler, name, args...] {
        if (AdmobAds* a = self.get()) contained(*a, name, [&] { (a->*handler)(args...); });
      });
  };
}

void AdmobAds::onFirstFrame() {
  RequestInterstitial();
}

void AdmobAds::RequestInterstitial() {
  interstitial = AdPlatform::get().admob().CreateInterstitial(interstitialAndroidID);
  // Handlers go on before LoadAd, so a failure reported during the load finds one attached.
  interstitial->OnAdFailedToLoad.add(
      onMainThread(&AdmobAds::HandleInterstitialFailedToLoad, "HandleInterstitialFailedToLoad"));
  interstitial->OnAdClosed.add(
      onMainThread(&AdmobAds::HandleInterstitialClosed, "HandleInterstitialClosed"));
  AdmobRequest request = AdmobRequestBuilder().TagForChildDirectedTreatment(false).Build();
  interstitial->LoadAd(request);
}

bool AdmobAds::IsInterstitialLoaded() {
  return interstitial && interstitial->IsLoaded();
}

// With none loaded this only starts a request; nothing shows the interstitial when it arrives, so
// a later call has to.
void AdmobAds::ShowInterstitial() {
  if (IsInterstitialLoaded())
    interstitial->Show();
  else
    RequestInterstitial();
}

void AdmobAds::requestBanner(AdmobAdSize size, AdmobAdPosition position) {
  // The old banner goes first, so at most one is held. Its events may still be queued, which is
  // why the failure handler compares the sender with bannerView.
  if (bannerView) bannerView->Destroy();
  bannerView = AdPlatform::get().admob().CreateBannerView(bannerAndroidID, size, position);
  bannerView->OnAdFailedToLoad.add(
      onMainThread(&AdmobAds::HandleBannerFailedToLoad, "HandleBannerFailedToLoad"));
  bannerView->OnAdClosed.add(onMainThread(&AdmobAds::HandleBannerClosed, "HandleBannerClosed"));
  AdmobRequest request =
      AdmobRequestBuilder().AddTestDevice(testDeviceID).TagForChildDirectedTreatment(false).Build();
  bannerView->LoadAd(request);
}

void AdmobAds::ShowBanner() {
  requestBanner(AdmobAdSize::SmartBanner, AdmobAdPosition::Top);
}
void AdmobAds::ShowBanneronTop() {
  requestBanner(AdmobAdSize::Banner, AdmobAdPosition::Top);
}
void AdmobAds::ShowBanneronBottomRight() {
  requestBanner(AdmobAdSize::Banner, AdmobAdPosition::BottomRight);
}
void AdmobAds::ShowBanneronTopRight() {
  requestBanner(AdmobAdSize::Banner, AdmobAdPosition::TopRight);
}

void AdmobAds::RemoveBanner() {
  if (!bannerView) return;
  bannerView->Destroy();
  // Without the reset ShowHiddenBanner would call Show on a destroyed banner; with it, that method
  // asks for a new one.
  bannerView.reset();
}

void AdmobAds::ShowHiddenBanner() {
  if (bannerView)
    bannerView->Show();
  else
    ShowBanner();
}

void AdmobAds::RequestRewardBasedVideo() {
  if (!rewardBasedVideo) {
    // The source is shared for the whole run: the handlers are attached once, so that each
    // reward is paid once.
    rewardBasedVideo = &AdPlatform::get().admob().RewardBasedVideoInstance();
    rewardBasedVideo->OnAdRewarded.add(
        onMainThread(&AdmobAds::HandleRewardBasedVideoRewarded, "HandleRewardBasedVideoRewarded"));
    rewardBasedVideo->OnAdClosed.add(
        onMainThread(&AdmobAds::HandleRewardBasedVideoClosed, "HandleRewardBasedVideoClosed"));
  }
  rewardBasedVideo->LoadAd(AdmobRequestBuilder().Build(), rewardedVideoAndroidID);
}

// False until the first RequestRewardBasedVideo, which sets the pointer.
bool AdmobAds::IsRewardedVideoLoaded() {
  return rewardBasedVideo && rewardBasedVideo->IsLoaded();
}

// Callers must check IsRewardedVideoLoaded first, as rewardBasedVideo is used here without a null
// test.
void AdmobAds::showAwaitingReward(std::function<void()> reward) {
  // Closed entries give up their claim before the new show. If video A closed unpaid and stayed at
  // the front, the reward for the next video B would pop A and run A's callback.
  std::erase_if(unpaidVideos_, [](const UnpaidVideo& v) { return v.closed; });
  rewardBasedVideo->Show();
  // A show the network refuses (another advertisement is on screen) leaves the video loaded and
  // will raise nothing: it waits for no reward, or a later video would pay this callback.
  if (rewardBasedVideo->IsLoaded()) {
    Log::info("Rewarded video not shown: another advertisement is on screen.");
    return;
  }
  // Adding the entry after Show relies on the reward event being queued for the main thread rather
  // than handled inside Show.
  unpaidVideos_.push_back({std::move(reward)});
}

void AdmobAds::ShowRewardBasedVideo() {
  if (IsRewardedVideoLoaded()) {
    onRewarded = nullptr;
    showAwaitingReward(nullptr);
  } else {
    Log::info("Rewarded video not ready yet.");
    RequestRewardBasedVideo();
  }
}

// The callback is kept only when a video is loaded. Otherwise it is dropped and a load is
// requested, so the caller has to ask again with its callback.
void AdmobAds::ShowRewardBasedVideo(std::function<void()> _onRewarded) {
  if (IsRewardedVideoLoaded()) {
    onRewarded = std::move(_onRewarded);
    showAwaitingReward(onRewarded);
  } else {
    Log::info("Rewarded video not ready yet.");
    RequestRewardBasedVideo();
  }
}

void AdmobAds::HandleBannerFailedToLoad(AdmobSender sender,
                                        const AdmobFailedToLoadEventArgs& args) {
  Log::info("Banner Failed to load: " + args.Message);
  // A failure of a banner that has since been replaced or removed asks for nothing: the retry
  // would take the place of the banner now wanted.
  if (!bannerView || sender != bannerView.get()) return;
  ShowBanner();
}

void AdmobAds::HandleBannerClosed(AdmobSender) {
  Log::info("Banner Closed event received.");
}

void AdmobAds::HandleInterstitialFailedToLoad(AdmobSender, const AdmobFailedToLoadEventArgs& args) {
  Log::info("Interstitial Failed to load: " + args.Message);
}

void AdmobAds::HandleInterstitialClosed(AdmobSender) {
  Log::info("Interstitial Closed event received.");
}

void AdmobAds::HandleRewardBasedVideoRewarded(AdmobSender, const AdmobReward&) {
  if (unpaidVideos_.empty()) return;  // this video was paid already
  std::function<void()> reward = std::move(unpaidVideos_.front().reward);
  // The entry leaves the queue before its callback runs, so a callback that shows another video
  // adds to a queue that no longer holds this one.
  unpaidVideos_.pop_front();
  if (reward) reward();
  Log::info("Admob Reward Here!");
  // These coins come on top of whatever the callback does, and are paid even when it is empty: a
  // balance of 1000 becomes 1200.
  Engine::current().prefs().addInt(GameConstants::TotalCoins, 200);
  RequestRewardBasedVideo();
}

// Marks the oldest entry still open. When the reward came first and was the only one waiting, the
// queue is already empty and nothing is marked; the next video is requested either way.
void AdmobAds::HandleRewardBasedVideoClosed(AdmobSender) {
  for (UnpaidVideo& v : unpaidVideos_)
    if (!v.closed) {
      v.closed = true;
      break;
    }
  RequestRewardBasedVideo();
}

ELIMIA_COMPONENT(AdmobAds, Component) {
  ELIMIA_FIELD(r, interstitialAndroidID);
  ELIMIA_FIELD(r, bannerAndroidID);
  ELIMIA_FIELD(r, rewardedVideoAndroidID);
  ELIMIA_FIELD(r, interstitialIosID);
  ELIMIA_FIELD(r, bannerIosID);
  ELIMIA_FIELD(r, rewardedVideoIosID);
  ELIMIA_FIELD(r, testDeviceID);
  ELIMIA_OP(r, RequestInterstitial);
  ELIMIA_OP(r, ShowInterstitial);
  ELIMIA_OP(r, ShowBanner);
  ELIMIA_OP(r, ShowBanneronTop);
  ELIMIA_OP(r, ShowBanneronBottomRight);
  ELIMIA_OP(r, ShowBanneronTopRight);
  ELIMIA_OP(r, RemoveBanner);
  ELIMIA_OP(r, ShowHiddenBanner);
  ELIMIA_OP(r, RequestRewardBasedVideo);
  // The name is overloaded, so the cast selects the version without a callback.
  r.op("ShowRewardBasedVideo", static_cast<void (AdmobAds::*)()>(&AdmobAds::ShowRewardBasedVideo));
}

}  // namespace elimia
