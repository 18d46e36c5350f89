// What the menu screens show alike: the coin balance written into a label. The click, the
// scene change and showing objects are the game's shared helpers (flow/game_helpers.h).
#pragma once

#include <string>

#include "platform/ui/ui.h"

namespace elimia::menus {

// The stored "TotalCoins" (default 0) in decimal.
std::string coinsText();
void showCoins(UiText* label);

}  // namespace elimia::menus
