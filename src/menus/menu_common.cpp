// The coin labels of the menu screens (see menu_common.h).
#include "menus/menu_common.h"

#include "flow/progress.h"

namespace elimia::menus {

std::string coinsText() {
  return std::to_string(progress::coins());
}

void showCoins(UiText* label) {
  if (label) label->setText(coinsText());
}

}  // namespace elimia::menus
