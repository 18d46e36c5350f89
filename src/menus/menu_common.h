// What every menu screen does alike: the button click, a scene change through the loading
// screen, and the coin balance written into a label.
#pragma once

#include <string>

#include "platform/ui/ui.h"

namespace elimia::menus {

// The shared button click (it plays only while the "Sound" switch is on).
void playClick();
// Loads `scene` through the surviving loading screen; without one (a scene opened on its own),
// loads it directly and says so.
void loadScene(const std::string& scene);
// The stored "TotalCoins" (default 0) in decimal.
std::string coinsText();
void showCoins(UiText* label);
// Shows or hides an object when the reference is set.
void setShown(GameObject* o, bool shown);

}  // namespace elimia::menus
