// The advertising service of the engine: the three SDKs the game's adapters use (the simulated
// networks unless a test puts others in their place) and the hand-over of their events to the
// main thread. SDK events arrive on the networks' own threads; whoever attaches a handler posts
// the work here, and it runs on the main thread at the frame's input step, before onFrame.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/ad_sdk.h"
#include "platform/ads/simulated_ads.h"
#include "platform/core/engine.h"

namespace elimia {

// Work handed from any thread to the main thread, run in the order it was posted. Each job is
// contained like any other call into game code: an error escaping it is logged as one line
// ("WHERE: WHAT", or the component's line when the job contains its own call) and the next job
// runs. A job that calls a component runs that call through contained() with the component's
// class and operation, so its line names them.
class MainThreadQueue {
 public:
  MainThreadQueue() : main_(std::this_thread::get_id()) {}
  // Any thread. `where` names the job in the error line of an error that escapes it.
  void post(std::function<void()> job, std::string where = "main-thread job");
  // Main thread: runs what was posted before this call; work posted meanwhile waits.
  std::size_t drain();
  bool onMainThread() const { return std::this_thread::get_id() == main_; }

 private:
  struct Job {
    std::function<void()> run;
    std::string where;
  };
  std::thread::id main_;
  std::mutex mutex_;
  std::vector<Job> jobs_;
};

class AdPlatform : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Scripts; }
  // The current engine's advertising service, attached on first use with the simulated
  // networks in their scripted (headless) form.
  static AdPlatform& get();
  static AdPlatform* find();
  AdPlatform();
  ~AdPlatform() override;

  AdmobSdk& admob() { return *admob_; }
  VideoAdsSdk& videoAds() { return *video_; }
  AppLovinPlugin& appLovin() { return *appLovin_; }
  // The simulated networks, or nullptr once other SDKs are in use.
  SimulatedAds* simulated() { return simulated_.get(); }
  // Rebuilds the simulated networks with other settings (the desktop front end's behaviour),
  // before any adapter has used them.
  void useSimulated(const SimulatedAdSettings& settings, std::uint64_t seed = 1);
  // Puts other SDKs in place of the simulated ones (tests); before any adapter uses them.
  void useSdks(std::shared_ptr<AdmobSdk> admob, std::shared_ptr<VideoAdsSdk> video,
               std::shared_ptr<AppLovinPlugin> appLovin);

  const std::shared_ptr<MainThreadQueue>& mainThread() const { return queue_; }
  // The messenger through which an AppLovin plugin reaches its listener: on the main thread,
  // the first object of that name gets onAppLovinEventReceived(text) called by name.
  AppLovinMessenger appLovinMessenger() const;

  // Frame step 5: moves the simulated networks to the frame's wall time, then runs what the
  // networks handed over.
  void input() override;
  // A shown full-screen advertisement holds the frame loop until it closes: checked at the end
  // of every frame (a show asked for during the frame covers the game from the next one on).
  void endFrame() override { updateHold(); }
  // Under the hold the networks' clock goes on (the advertisement counts down and closes); what
  // they hand over waits for the first frame after the hold.
  void heldFrame(double unscaledDt) override;

  // The user interface's safe area: clear of the shown banners (UiSystem::setSafeInsets), each
  // frame at the input step, so that the canvases that keep to it never sit under a banner.
  void keepUiClearOfBanners();

 private:
  void updateHold();
  std::shared_ptr<MainThreadQueue> queue_;
  std::unique_ptr<SimulatedAds> simulated_;
  std::shared_ptr<AdmobSdk> admob_;
  std::shared_ptr<VideoAdsSdk> video_;
  std::shared_ptr<AppLovinPlugin> appLovin_;
};

}  // namespace elimia
