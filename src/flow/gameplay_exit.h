// The gameplay scene's exit dialogue: the back key opens or closes it, and its buttons go on
// playing or go back to the main menu.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

class GamePlaySceneBackHandler : public Component {
 public:
  ObjectRef ExitDialogue;
  void onFrame() override;
};

class ExitButtonGameplayHandler : public Component {
 public:
  void ExitGameplayNoPressed();
  void ExitGameplayYesPressed();
  // Hides the dialogue. Opening it left the time scale alone, so closing it does too: the
  // game goes on at the scale it had when the dialogue opened, or at the one a screen that
  // opened meanwhile (time up, a failure) has set.
  void close();
};

}  // namespace elimia
