// SDK stand-ins that let a test raise events itself, from whatever thread it likes: the video-ads
// network keeps every finish callback it was given, AdMob's rewarded source is raised by hand,
// and placements can hold content that cannot be shown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ads/ad_sdk.h"

namespace elimia::test {

class FakeVideoAds : public VideoAdsSdk {
 public:
  struct Content : ShowAdPlacementContent {
    FakeVideoAds* net;
    std::string id;
    void Show() override { net->shows.push_back({id, nullptr}); }
    void Show(FinishCallback f) override { net->shows.push_back({id, std::move(f)}); }
  };
  struct NotShowable : PlacementContent {};
  struct Shown {
    std::string placement;
    ShowAdPlacementContent::FinishCallback finished;
  };

  std::map<std::string, bool> ready;
  std::map<std::string, bool> showable;  // false: content of a kind that cannot be shown
  std::vector<Shown> shows;
  int initialized = 0;

  void Initialize(const std::string&, bool) override { ++initialized; }
  bool IsReady(const std::string& id) const override {
    auto it = ready.find(id);
    return it != ready.end() && it->second;
  }
  std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& id) override {
    if (auto it = showable.find(id); it != showable.end() && !it->second)
      return std::make_shared<NotShowable>();
    auto c = std::make_shared<Content>();
    c->net = this;
    c->id = id;
    return c;
  }
};

class FakeAdmob : public AdmobSdk {
 public:
  struct Rewarded : AdmobRewardBasedVideoAd {
    bool loaded = false;
    int shows = 0;
    void LoadAd(const AdmobRequest&, const std::string&) override { loaded = true; }
    bool IsLoaded() const override { return loaded; }
    void Show() override {
      loaded = false;
      ++shows;
    }
  };
  struct Interstitial : AdmobInterstitialAd {
    void LoadAd(const AdmobRequest&) override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
  };
  Rewarded rewarded;
  std::shared_ptr<AdmobInterstitialAd> CreateInterstitial(const std::string&) override {
    return std::make_shared<Interstitial>();
  }
  std::shared_ptr<AdmobBannerView> CreateBannerView(const std::string&, AdmobAdSize,
                                                    AdmobAdPosition) override {
    return nullptr;
  }
  AdmobRewardBasedVideoAd& RewardBasedVideoInstance() override { return rewarded; }
};

}  // namespace elimia::test
