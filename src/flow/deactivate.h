// Two helper components of the gameplay scene's objects: Deactivate hides its object when an
// event or a delayed call asks, and BlackOutController marks the black-out overlay.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/sequence.h"

namespace elimia {

class Deactivate : public Component {
 public:
  void Hide();
  // Hides the object after `seconds` of real time (a newer request replaces an older one). A
  // flash on screen lasts its time whatever the time scale: the pause or a result screen
  // nearly stops game time, and a game-time hide would leave the flash over them.
  void HideAfterRealtime(double seconds);

 private:
  Sequence hideLater(double seconds);
  SequenceId pendingHide_;
};

class BlackOutController : public Component {};

}  // namespace elimia
