// The automation driver's `ad` commands on the simulated networks: which network and kind is
// ready, and how the next shown advertisement ends. Registered once as a driver plugin; it fills
// the hooks when the engine has its advertising service attached (the executable attaches it
// before the driver starts).
#include "platform/ads/ad_platform.h"
#include "platform/automation/automation.h"

namespace elimia {
namespace {

SimNetwork simNetwork(AdNetwork n) {
  switch (n) {
    case AdNetwork::AdMob:
      return SimNetwork::AdMob;
    case AdNetwork::Video:
      return SimNetwork::VideoAds;
    case AdNetwork::AppLovin:
      return SimNetwork::AppLovin;
  }
  return SimNetwork::AdMob;
}

SimOutcome simOutcome(AdOutcome o) {
  switch (o) {
    case AdOutcome::Finished:
      return SimOutcome::Finished;
    case AdOutcome::Skipped:
      return SimOutcome::Skipped;
    case AdOutcome::Failed:
      return SimOutcome::Failed;
  }
  return SimOutcome::Finished;
}

SimulatedAds& simulated() {
  SimulatedAds* s = AdPlatform::get().simulated();
  if (!s) throw AutomationFailure("the advertising networks in use are not the simulated ones");
  return *s;
}

[[maybe_unused]] const bool kRegistered = addAutomationPlugin([](AutomationHooks& h, Engine& e) {
  if (!e.system<AdPlatform>()) return;
  h.setAdReady = [](AdNetwork n, bool rewarded, bool ready) {
    simulated().setReady(simNetwork(n), rewarded ? SimFill::Rewarded : SimFill::Interstitial,
                         ready);
  };
  h.setAdResult = [](AdOutcome o) { simulated().setNextOutcome(simOutcome(o)); };
});

}  // namespace
}  // namespace elimia
