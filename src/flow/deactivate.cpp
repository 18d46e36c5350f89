// Deactivate and BlackOutController (see deactivate.h).
#include "flow/deactivate.h"

namespace elimia {

void Deactivate::Hide() {
  object().setActive(false);
}

ELIMIA_COMPONENT(Deactivate, Component) {
  r.op("Hide", &Deactivate::Hide);
}

ELIMIA_COMPONENT(BlackOutController, Component) {}

}  // namespace elimia
