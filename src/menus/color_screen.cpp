// The main menu's colour screen (see color_screen.h).
#include "menus/color_screen.h"

#include "flow/game_helpers.h"

namespace elimia {

// Keeps the colour screen hidden from the first frame until Paint shows it; ClosePaint hides it
// again and, unlike Paint, plays the click itself.
void CustomMainMenuButtons::onFirstFrame() {
  show(colorScreen.get(), false);
}

void CustomMainMenuButtons::Paint() {
  show(colorScreen.get(), true);
}

void CustomMainMenuButtons::ClosePaint() {
  playClick();
  show(colorScreen.get(), false);
}

ELIMIA_COMPONENT(CustomMainMenuButtons, Component) {
  ELIMIA_FIELD(r, colorScreen);
  ELIMIA_OP(r, Paint);
  ELIMIA_OP(r, ClosePaint);
}

}  // namespace elimia
