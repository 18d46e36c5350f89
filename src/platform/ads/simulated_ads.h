// Simulated advertising networks behind the SDK interfaces of ad_sdk.h: AdMob, the video-ads
// network and AppLovin, each with its own thread. Loads take time and can fail, readiness is
// reported, a shown advertisement covers the game until it closes, and every event and result
// is raised from the network's thread. AdPlatform (ad_platform.h) owns them; the automation
// driver sets readiness and outcomes, the desktop front end draws the overlay they describe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/ad_sdk.h"

namespace elimia {

enum class SimNetwork { AdMob, VideoAds, AppLovin };
// What a load asks the network to fill: full-screen ads and banners, or rewarded videos.
enum class SimFill { Interstitial, Rewarded };
enum class SimOutcome { Finished, Skipped, Failed };

const char* simNetworkName(SimNetwork n);  // "AdMob", "Video Ads", "AppLovin"

struct SimulatedAdSettings {
  // Scripted (headless): every placement starts unready and loads wait until the driver makes
  // it ready; a shown advertisement closes by itself after autoCloseSeconds of real time, with
  // the outcome the driver chose. Otherwise (desktop) loads answer by themselves and the player
  // closes or skips.
  bool scripted = true;
  double loadSeconds = 0.5;       // a load the network can fill answers after this (real time)
  double autoCloseSeconds = 2;    // scripted: how long a shown advertisement stays
  double loadFailChance = 0;      // desktop: share of loads answered "No fill"
  double closeButtonSeconds = 3;  // desktop: when an interstitial's close button appears
  double rewardedSeconds = 10;    // desktop: length of a rewarded video
  // The networks' threads run their due work beside the frame loop instead of the main thread
  // waiting for it at each advance: what they raise then reaches the game a frame or more later,
  // at a moment no one chose. The thread-sanitizer tests use it to prove the hand-over under
  // real overlap; a run is then no longer the same every time.
  bool freeRunning = false;
  // How the desktop front end runs them: loads answer on their own within a few seconds, one in
  // five with "No fill", and the player closes the advertisement.
  static SimulatedAdSettings desktop();
};

// What the overlay shows now: the full-screen advertisement, if any, and the banners.
struct ShownAdvertisement {
  std::string network;  // "AdMob", "Video Ads", "AppLovin"
  bool rewarded = false;
  double secondsLeft = 0;  // rewarded: until the video has been watched; else until it can close
  bool canClose = false;
  bool canSkip = false;  // rewarded videos, until they have been watched
};
struct ShownBanner {
  std::string network;
  std::string size;      // "smart banner" or "320x50"
  std::string position;  // "top", "bottom right"...
};

// Where a shown banner covers the screen, in pixels from the top left, on a screen of that size:
// a strip 50 units high (a unit is 1/1280 of the width, at most 16:9 of the height), 320 units
// wide, or as wide as the screen up to 728 for a smart banner, at the place the game asked for.
struct BannerBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool bottom = false;
};
BannerBox bannerBox(const ShownBanner& b, int screenWidth, int screenHeight);

class SimNetworkBase;
class SimScreen;

class SimulatedAds {
 public:
  // `seed` feeds the networks' own random generators (desktop load failures).
  explicit SimulatedAds(SimulatedAdSettings settings = {}, std::uint64_t seed = 1);
  ~SimulatedAds();
  SimulatedAds(const SimulatedAds&) = delete;
  SimulatedAds& operator=(const SimulatedAds&) = delete;

  std::shared_ptr<AdmobSdk> admob() const { return admob_; }
  std::shared_ptr<VideoAdsSdk> videoAds() const { return video_; }
  std::shared_ptr<AppLovinPlugin> appLovin() const { return appLovin_; }

  // ---- the driver (main thread) ----
  // Scripted runs: whether the network can fill loads of that kind. Making a kind ready answers
  // every waiting load at once (at the next advance); making it unready lets loaded, unshown
  // advertisements of that kind expire.
  void setReady(SimNetwork n, SimFill fill, bool ready);
  // How the next shown advertisement (of any network) ends; afterwards Finished again.
  void setNextOutcome(SimOutcome o);

  // ---- the clock (main thread, once a frame) ----
  // Moves every network to `realNow` (seconds of real time) and waits until each has raised
  // everything due by then, so that a run is the same every time. Then logs the networks' notes
  // (what they showed and how it ended), in network order.
  void advance(double realNow);

  // ---- the overlay (main thread) ----
  std::optional<ShownAdvertisement> shown() const;
  std::vector<ShownBanner> banners() const;
  bool covering() const { return shown().has_value(); }
  // The close button (once it is offered) and, for a rewarded video being watched, skip.
  void close();
  void skip();

  // ---- for tests: the SDK calls each network received, in order (the newest 4096) ----
  std::vector<std::string> calls(SimNetwork n) const;

 private:
  SimNetworkBase& net(SimNetwork n) const;
  SimulatedAdSettings settings_;
  std::shared_ptr<SimScreen> screen_;
  std::shared_ptr<AdmobSdk> admob_;
  std::shared_ptr<VideoAdsSdk> video_;
  std::shared_ptr<AppLovinPlugin> appLovin_;
  std::vector<std::shared_ptr<SimNetworkBase>> nets_;  // in SimNetwork order
};

// ---- internals shared by the three simulated networks (simulated_ads.cpp) ----

// A network's own thread: runs jobs at times on a clock that the main thread advances.
class SimWorker {
 public:
  explicit SimWorker(bool freeRunning = false);
  ~SimWorker();
  SimWorker(const SimWorker&) = delete;
  SimWorker& operator=(const SimWorker&) = delete;
  // Ends the thread; jobs not yet run are dropped and later ones are refused.
  void stop();
  // Any thread: runs `job` on the worker once the clock reaches `due`.
  void at(double due, std::function<void()> job);
  double now() const;
  // Main thread: moves the clock and waits until every job due by then has run (jobs that those
  // jobs schedule for no later than then included). Free running: moves the clock, wakes the
  // thread and returns at once.
  void advance(double now);
  // Main thread: what escaped the worker's jobs since the last call (an error in a job is caught
  // on the worker, kept here and logged by the main thread; the next job runs).
  std::vector<std::string> takeErrors();

 private:
  struct Job {
    double due;
    std::uint64_t seq;
    std::function<void()> run;
  };
  void loop();
  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  double clock_ = 0;
  std::uint64_t requested_ = 0, finished_ = 0, seq_ = 0;
  bool stop_ = false;
  const bool freeRunning_;
  std::vector<std::string> errors_;
  std::vector<Job> jobs_;  // a heap, earliest (due, seq) first
  std::thread thread_;
};

}  // namespace elimia
