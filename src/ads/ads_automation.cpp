// The automation driver's `ad` commands on the simulated networks: which network and kind is
// ready, and how the next shown advertisement ends. Registered once as a driver plugin; it fills
// the hooks when the engine has its advertising service attached (the executable attaches it
// before the driver starts).
#include <string>

#include "platform/ads/ad_platform.h"
#include "platform/automation/automation.h"

namespace elimia {
namespace {

// The names the game gives the networks in scripts.
SimNetwork simNetwork(const std::string& name) {
  if (name == "admob") return SimNetwork::AdMob;
  if (name == "video") return SimNetwork::VideoAds;
  if (name == "applovin") return SimNetwork::AppLovin;
  throw AutomationFailure("no simulated advertising network is called \"" + name + "\"");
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
  h.setAdReady = [](const std::string& n, bool rewarded, bool ready) {
    simulated().setReady(simNetwork(n), rewarded ? SimFill::Rewarded : SimFill::Interstitial,
                         ready);
  };
  h.setAdResult = [](AdOutcome o) { simulated().setNextOutcome(simOutcome(o)); };
});

}  // namespace
}  // namespace elimia
