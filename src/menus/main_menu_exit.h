// The main menu's exit dialogue: the back-key watcher that opens or closes it, and the dialogue's
// own buttons (Yes quits the application, No closes it). Scene data: assets/scenes/MainMenu.yaml.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

// Watches the device back key (Escape): it opens the exit dialogue, or closes it when shown.
class MainMenuBackHandler : public Component {
 public:
  ObjectRef ExitDialogue;

  void onFrame() override;
  void GameExitButtonPressed();
};

// On the exit dialogue itself: Yes quits the application, No closes the dialogue.
class ExitButtonMainMenuHandler : public Component {
 public:
  void onFirstFrame() override;
  void ExitGameplayNoPressed();
  void ExitGameplayYesPressed();
};

}  // namespace elimia
