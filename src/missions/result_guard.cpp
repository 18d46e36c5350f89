// Shared pieces of the mission components (see result_guard.h).
#include "missions/result_guard.h"

#include "flow/deactivate.h"
#include "flow/game_manager.h"
#include "flow/gameplay_screens.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics.h"

namespace elimia::missions {

// Stateless helpers for trigger and button handlers; the last two look up their screens on each
// call and treat a missing one as not shown.
bool isPlayer(const Collider& other) {
  return other.object().tag == "Player";
}

bool levelResultShown() {
  GameplayButtonsHandler* h = GameplayButtonsHandler::Instance.get();
  if (!h) return false;
  for (const ObjectRef* screen : {&h->gameCompleteScreen, &h->gameFailScreen, &h->timeUpScreen})
    if (GameObject* s = screen->get(); s && s->activeSelf()) return true;
  return false;
}

void flashBlackOut(GameManager& gm) {
  GameObject* b = gm.BlackOut.get();
  if (!b) return;
  b->setActive(true);
  if (auto* d = b->getComponent<Deactivate>()) {
    // A Hide still pending from an earlier cut is cancelled first, so it cannot end this black-out
    // early.
    d->cancelInvoke("Hide");
    d->HideAfterRealtime(kBlackOutSeconds);
  }
}

}  // namespace elimia::missions
