// The advertising service: SDK selection and the main-thread hand-over.
#include "platform/ads/ad_platform.h"

#include <utility>

#include "platform/core/game_object.h"
#include "platform/ui/ui.h"

namespace elimia {

void MainThreadQueue::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::size_t MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(jobs_);
  }
  for (auto& job : batch) job();
  return batch.size();
}

AdPlatform& AdPlatform::get() {
  Engine& e = Engine::current();
  if (AdPlatform* s = e.system<AdPlatform>()) return *s;
  return e.addSystem<AdPlatform>();
}

AdPlatform* AdPlatform::find() {
  return Engine::exists() ? Engine::current().system<AdPlatform>() : nullptr;
}

AdPlatform::AdPlatform() : queue_(std::make_shared<MainThreadQueue>()) {
  useSimulated(SimulatedAdSettings{});
}

AdPlatform::~AdPlatform() {
  // Stop the networks' threads before the SDK objects they serve go.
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
  if (simulated_ && admob != simulated_->admob()) simulated_.reset();
  admob_ = std::move(admob);
  video_ = std::move(video);
  appLovin_ = std::move(appLovin);
  appLovin_->SetMessenger(appLovinMessenger());
}

AppLovinMessenger AdPlatform::appLovinMessenger() const {
  std::weak_ptr<MainThreadQueue> weak = queue_;
  return [weak](const std::string& listener, const std::string& ev) {
    auto queue = weak.lock();
    if (!queue) return;
    queue->post([listener, ev] {
      if (!Engine::exists()) return;
      GameObject* target = nullptr;
      Engine::current().forEachObject(
          [&](GameObject& o) {
            if (!target && o.name == listener) target = &o;
          },
          false);
      if (!target) return;  // no listener of that name: the event is dropped, as the plugin does
      for (Component* c : target->components()) {
        const OpInfo* op = c->classInfo().op("onAppLovinEventReceived");
        if (op && op->arg == ArgKind::Text) {
          op->call(*c, OpArg{ev});
          return;
        }
      }
    });
  };
}

void AdPlatform::input() {
  if (simulated_) simulated_->advance(Engine::current().time().wallTime);
  queue_->drain();
  keepUiClearOfBanners();
}

void AdPlatform::keepUiClearOfBanners() {
  UiSystem* ui = UiSystem::find();
  if (!ui) return;
  float top = 0, bottom = 0;
  if (simulated_)
    for (const ShownBanner& b : simulated_->banners()) {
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
  e.hold(HoldReason::Advertisement, simulated_ && simulated_->covering());
}

}  // namespace elimia
