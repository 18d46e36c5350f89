// What the game's advertising adapters need of the three advertising SDKs: AdMob (interstitials,
// banners, one shared rewarded-video source), the video-ads network (placements shown full
// screen) and AppLovin's plugin (events as short texts sent to a listener object by name).
// Calls come from the main thread; events and results are raised from the network's own thread,
// as real SDKs raise them, so whoever attaches a handler must hand the event to the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace elimia {

// An event that handlers attach to (as many as attach, each runs once per raise). Attaching
// and raising may happen on different threads.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;
  void add(Handler h) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(h));
  }
  std::size_t handlerCount() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }
  // Runs every handler attached so far, outside the lock (a handler may attach another).
  void raise(Args... args) const {
    std::vector<Handler> copy;
    {
      std::lock_guard lock(mutex_);
      copy = handlers_;
    }
    for (const Handler& h : copy) h(args...);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Handler> handlers_;
};

// ---------------------------------------------------------------------------------------------
// AdMob

// A request for an ad: the test devices it names and its child-directed tag (unset: untagged).
struct AdmobRequest {
  std::vector<std::string> testDevices;
  bool childDirectedTagged = false;
  bool childDirected = false;
};

class AdmobRequestBuilder {
 public:
  AdmobRequestBuilder& AddTestDevice(std::string id) {
    r_.testDevices.push_back(std::move(id));
    return *this;
  }
  AdmobRequestBuilder& TagForChildDirectedTreatment(bool on) {
    r_.childDirectedTagged = true;
    r_.childDirected = on;
    return *this;
  }
  AdmobRequest Build() const { return r_; }

 private:
  AdmobRequest r_;
};

// The sender of an AdMob event: identifies the ad object that raised it. Handlers compare it
// with the objects they hold; it is never dereferenced (the object may be gone by then).
using AdmobSender = const void*;

struct AdmobFailedToLoadEventArgs {
  std::string Message;
};
struct AdmobReward {
  std::string Type;
  double Amount = 0;
};

enum class AdmobAdSize { SmartBanner, Banner };  // Banner: 320 by 50
enum class AdmobAdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

class AdmobInterstitialAd {
 public:
  virtual ~AdmobInterstitialAd() = default;
  AdEvent<AdmobSender, AdmobFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdmobSender> OnAdClosed;
  virtual void LoadAd(const AdmobRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
};

class AdmobBannerView {
 public:
  virtual ~AdmobBannerView() = default;
  AdEvent<AdmobSender, AdmobFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdmobSender> OnAdClosed;
  // A loaded banner appears on screen at its position by itself.
  virtual void LoadAd(const AdmobRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Takes the banner off the screen for good; it raises nothing afterwards.
  virtual void Destroy() = 0;
};

// The one rewarded-video source of the application.
class AdmobRewardBasedVideoAd {
 public:
  virtual ~AdmobRewardBasedVideoAd() = default;
  AdEvent<AdmobSender, AdmobFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdmobSender, AdmobReward> OnAdRewarded;
  AdEvent<AdmobSender> OnAdClosed;
  virtual void LoadAd(const AdmobRequest& request, const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
};

class AdmobSdk {
 public:
  virtual ~AdmobSdk() = default;
  virtual std::shared_ptr<AdmobInterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
  virtual std::shared_ptr<AdmobBannerView> CreateBannerView(const std::string& adUnitId,
                                                            AdmobAdSize size,
                                                            AdmobAdPosition position) = 0;
  // The same source every time, for the whole run.
  virtual AdmobRewardBasedVideoAd& RewardBasedVideoInstance() = 0;
};

// ---------------------------------------------------------------------------------------------
// The video-ads network

// Numeric values as the network reports them.
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

// What a placement holds; only show-ad content can be shown full screen.
class PlacementContent {
 public:
  virtual ~PlacementContent() = default;
};

class ShowAdPlacementContent : public PlacementContent {
 public:
  using FinishCallback = std::function<void(ShowResult)>;
  virtual void Show() = 0;
  // The callback runs once, from the network's thread, when the video ends.
  virtual void Show(FinishCallback finished) = 0;
};

class VideoAdsSdk {
 public:
  virtual ~VideoAdsSdk() = default;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool IsReady(const std::string& placementId) const = 0;
  // Empty for a placement the network does not know.
  virtual std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& placementId) = 0;
};

// ---------------------------------------------------------------------------------------------
// AppLovin's plugin

// Position codes of the banner.
struct AppLovinPosition {
  static constexpr float Center = -10000;
  static constexpr float Left = -20000;
  static constexpr float Right = -30000;
  static constexpr float Top = -40000;
  static constexpr float Bottom = -50000;
};

// Where the plugin sends its events: the name of the listener object and the event's text.
// Called from the plugin's thread.
using AppLovinMessenger = std::function<void(const std::string& listener, const std::string& ev)>;

class AppLovinPlugin {
 public:
  virtual ~AppLovinPlugin() = default;
  virtual void SetSdkKey(const std::string& key) = 0;
  virtual void InitializeSdk() = 0;
  virtual void PreloadInterstitial() = 0;
  virtual bool HasPreloadedInterstitial() const = 0;
  virtual void ShowInterstitial() = 0;
  virtual void SetTestAdsEnabled(const std::string& onOff) = 0;  // "true" or "false"
  // The plugin reports each event to the object of this name (its onAppLovinEventReceived).
  virtual void SetAdListener(const std::string& objectName) = 0;
  virtual void LoadRewardedInterstitial() = 0;
  virtual bool IsIncentInterstitialReady() const = 0;
  virtual void ShowRewardedInterstitial() = 0;
  virtual void ShowAd(float horizontal, float vertical) = 0;  // a banner, by position codes
  // How events reach listener objects; set by the platform when it creates the plugin.
  virtual void SetMessenger(AppLovinMessenger messenger) = 0;
};

}  // namespace elimia
