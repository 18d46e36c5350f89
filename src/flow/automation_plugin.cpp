// The game's part of the automation driver: the scene `launch` opens ("Splash"), the player's
// current object for `goto` (the first active object tagged "Player" in hierarchy order: the
// walking character, or the car while the character is hidden), and the names of the
// advertising networks that `ad` may name. The networks themselves are simulated by the
// advertising layer, which fills the ad hooks; until it does, `ad` reports "not available".
#include <string>

#include "flow/game_constants.h"
#include "platform/automation/automation.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace elimia {

namespace {

GameObject& playerObject(Automation& a, GameObject& target) {
  GameObject* tagged = a.engine().findObjectByTag("Player");
  if (!tagged)
    throw AutomationFailure("no active object tagged \"Player\" to move onto \"" + target.path() +
                            "\"");
  return *tagged;
}

[[maybe_unused]] const bool kPlugin = addAutomationPlugin([](AutomationHooks& hooks, Engine&) {
  hooks.firstScene = GameConstants::Splash;
  hooks.player = playerObject;
  hooks.currentPlayer = [](Engine& e) { return e.findObjectByTag("Player"); };
});

[[maybe_unused]] const bool kNetworks =
    addAdNetworkName("admob") && addAdNetworkName("video") && addAdNetworkName("applovin");

}  // namespace
}  // namespace elimia
