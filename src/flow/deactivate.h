// Two helper components of the gameplay scene's objects: Deactivate hides its object when an
// event or a delayed call asks, and BlackOutController marks the black-out overlay.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

class Deactivate : public Component {
 public:
  void Hide();
};

class BlackOutController : public Component {};

}  // namespace elimia
