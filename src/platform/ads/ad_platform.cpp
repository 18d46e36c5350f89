// The advertising service: SDK selection and the main-thread hand-over.
#include "platform/ads/ad_platform.h"

#include <utility>

#include "platform/core/fault.h"
#include "platform/core/game_object.h"
#include "platform/core/main_thread.h"
#include "platform/ui/ui.h"

namespace elimia {

// Carries advertising events from whatever thread raises them to the main thread, and keeps the
// game in step with the ads on screen. Callbacks post jobs under a lock, and input() drains them
// once the simulated networks have advanced. The platform starts on simulated SDKs and can be
// switched to others through useSdks. Banner sizes become safe insets for the UI, and a covering
// simulated ad holds the engine.
void MainThreadQueue::post(std::function<void()> job, std::string where) {
  std::lock_guard lock(mutex_);
  jobs_.push_back({std::move(job), std::move(where)});
}

std::size_t MainThreadQueue::drain() {
  requireMainThread("MainThreadQueue::drain");
  // The batch is swapped out so jobs run without the lock and may post again. If one of three jobs
  // posts a fourth, this call returns 3 and the fourth waits for the next drain.
  std::vector<Job> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(jobs_);
  }
  for (Job& job : batch) {
    // A throwing job is reported under its own label and the rest of the batch still runs.
    try {
      job.run();
    } catch (...) {
      reportFault(job.where);
    }
  }
  return batch.size();
}

AdPlatform& AdPlatform::get() {
  return Engine::findOrAddSystem<AdPlatform>();
}

AdPlatform* AdPlatform::find() {
  return Engine::findSystem<AdPlatform>();
}

AdPlatform::AdPlatform() : queue_(std::make_shared<MainThreadQueue>()) {
  useSimulated(SimulatedAdSettings{});
}

AdPlatform::~AdPlatform() {
  // Let go of the SDKs first; the simulated networks' threads stop last, when simulated_ goes
  // (SimulatedAds's destructor shuts each network down, whoever still holds its SDK objects).
  admob_.reset();
  video_.reset();
  appLovin_.reset();
  simulated_.reset();
}

void AdPlatform::useSimulated(const SimulatedAdSettings& settings, std::uint64_t seed) {
  simulated_.reset();
  simulated_ = std::make_unique<SimulatedAds>(settings, seed);
  useSdks(simulated_->admob(), simulated_->videoAds(), simulated_->appLovin());
}

void AdPlatform::useSdks(std::shared_ptr<AdmobSdk> admob, std::shared_ptr<VideoAdsSdk> video,
                         std::shared_ptr<AppLovinPlugin> appLovin) {
  // useSimulated passes the simulation's own admob object, so the simulation survives that call; a
  // different one discards it.
  if (simulated_ && admob != simulated_->admob()) simulated_.reset();
  admob_ = std::move(admob);
  video_ = std::move(video);
  appLovin_ = std::move(appLovin);
  appLovin_->SetMessenger(appLovinMessenger());
}

AppLovinMessenger AdPlatform::appLovinMessenger() const {
  // The plugin's messenger holds the queue weakly, so events arriving after the queue is gone are
  // dropped.
  std::weak_ptr<MainThreadQueue> weak = queue_;
  return [weak](const std::string& listener, const std::string& ev) {
    auto queue = weak.lock();
    if (!queue) return;
    // The job copies both strings, because the references may be dead by the time it runs.
    queue->post(
        [listener, ev] {
          requireMainThread("the AppLovin listener");
          if (!Engine::exists()) return;
          GameObject* target = nullptr;
          Engine::current().forEachObject(
              [&](GameObject& o) {
                if (!target && o.name == listener) target = &o;
              },
              false);
          if (!target)
            return;  // no listener of that name: the event is dropped, as the plugin does
          for (Component* c : target->components()) {
            const OpInfo* op = c->classInfo().op("onAppLovinEventReceived");
            if (op && op->arg == ArgKind::Text) {
              contained(*c, op->name, [&] { op->call(*c, OpArg{ev}); });
              return;
            }
          }
        },
        "AppLovin messenger");
  };
}

void AdPlatform::input() {
  if (simulated_) simulated_->advance(Engine::current().time().wallTime);
  queue_->drain();
  // Comes after the drain, so banners changed by a job count in this pass.
  keepUiClearOfBanners();
}

void AdPlatform::keepUiClearOfBanners() {
  UiSystem* ui = UiSystem::find();
  if (!ui) return;
  float top = 0, bottom = 0;
  if (simulated_)
    for (const ShownBanner& b : simulated_->banners()) {
      // Banners on one edge overlap rather than add up: heights 50 and 90 give an inset of 90.
      const BannerBox box = bannerBox(b, ui->screenWidth(), ui->screenHeight());
      (box.bottom ? bottom : top) = std::max(box.bottom ? bottom : top, box.height);
    }
  ui->setSafeInsets(top, bottom);
}

void AdPlatform::heldFrame(double) {
  if (simulated_) simulated_->advance(Engine::current().time().wallTime);
  updateHold();
}

void AdPlatform::updateHold() {
  Engine& e = Engine::current();
  // Passing false releases the hold, which is also the result when no simulation exists.
  e.hold(HoldReason::Advertisement, simulated_ && simulated_->covering());
}

}  // namespace elimia
