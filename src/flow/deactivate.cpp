// Deactivate and BlackOutController (see deactivate.h).
#include "flow/deactivate.h"

namespace elimia {

void Deactivate::Hide() {
  object().setActive(false);
}

ELIMIA_COMPONENT(Deactivate, Component) {
  ELIMIA_OP(r, Hide);
}

ELIMIA_COMPONENT(BlackOutController, Component) {}

}  // namespace elimia
