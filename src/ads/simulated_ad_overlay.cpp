// The simulated advertisement's overlay.
#include "ads/simulated_ad_overlay.h"

#include <cmath>

#include "platform/ads/ad_platform.h"

namespace elimia {

namespace {
// Redraws the overlay from what the simulated networks report each frame, so it keeps no
// advertisement state of its own. Close and Skip only pass the tap on; the screen changes when a
// later onFrame reads the new report. Without simulated networks the screen stays hidden.
void showObject(const ObjectRef& r, bool on) {
  if (GameObject* o = r.get(); o && o->activeSelf() != on) o->setActive(on);
}
}  // namespace

void SimulatedAdOverlay::onCreate() {
  Engine::current().markSurvive(&object());
  showObject(screen, false);
}

void SimulatedAdOverlay::onFrame() {
  SimulatedAds* sim = AdPlatform::get().simulated();
  auto shown = sim ? sim->shown() : std::nullopt;
  showObject(screen, shown.has_value());
  // The texts and buttons under the hidden screen keep their last values until the next
  // advertisement.
  if (!shown) return;
  if (UiText* t = networkText.get()) t->setText(shown->network);
  if (UiText* t = countdownText.get()) {
    // Rounded up so that the count stays at 1 or more while time remains: 0.2 seconds left reads
    // 1.
    const int left = static_cast<int>(std::ceil(shown->secondsLeft));
    if (shown->canClose)
      t->setText("");
    else if (shown->rewarded)
      t->setText("Reward in " + std::to_string(left) + " s");
    else
      t->setText("Close in " + std::to_string(left) + " s");
  }
  showObject(closeButton, shown->canClose);
  showObject(skipButton, shown->canSkip);
}

void SimulatedAdOverlay::Close() {
  if (SimulatedAds* sim = AdPlatform::get().simulated()) sim->close();
}

void SimulatedAdOverlay::Skip() {
  if (SimulatedAds* sim = AdPlatform::get().simulated()) sim->skip();
}

ELIMIA_COMPONENT(SimulatedAdOverlay, Component) {
  ELIMIA_FIELD(r, screen);
  ELIMIA_FIELD(r, networkText);
  ELIMIA_FIELD(r, countdownText);
  ELIMIA_FIELD(r, closeButton);
  ELIMIA_FIELD(r, skipButton);
  ELIMIA_OP(r, Close);
  ELIMIA_OP(r, Skip);
}

}  // namespace elimia
