// The main menu's colour screen: hidden at the start, shown by Paint, closed by its own button.
// Scene data: assets/scenes/MainMenu.yaml.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

// Shows and hides the colour screen.
class CustomMainMenuButtons : public Component {
 public:
  ObjectRef colorScreen;

  void onFirstFrame() override;
  void Paint();
  // The colour screen's own close button.
  void ClosePaint();
};

}  // namespace elimia
