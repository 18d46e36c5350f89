// Installs the automated player as the driver's `autoplay` hook, for every driver; the game's
// knowledge of what a level shows stays here, on the game's side (level_view.cpp).
#include "missions/autoplay/autoplayer.h"
#include "platform/automation/automation.h"

namespace elimia {
namespace {

[[maybe_unused]] const bool kAutoplayHook = addAutomationPlugin([](AutomationHooks& h, Engine&) {
  h.autoplay = [](Automation& a, const AutoplayRequest& request) {
    autoplay::Autoplayer player(a);
    player.play(request);
  };
});

}  // namespace
}  // namespace elimia
