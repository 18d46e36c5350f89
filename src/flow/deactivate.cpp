// Deactivate and BlackOutController (see deactivate.h).
#include "flow/deactivate.h"

namespace elimia {

void Deactivate::Hide() {
  object().setActive(false);
}

void Deactivate::HideAfterRealtime(double seconds) {
  // The older sequence would otherwise still hide the object at its own time: 5 s asked 1 s into a
  // 2 s wait would end after 1 s.
  if (pendingHide_) stopSequence(pendingHide_);
  pendingHide_ = startSequence(hideLater(seconds), "HideAfterRealtime");
}

Sequence Deactivate::hideLater(double seconds) {
  co_await WaitRealtime(seconds);
  Hide();
}

ELIMIA_COMPONENT(Deactivate, Component) {
  ELIMIA_OP(r, Hide);
}

ELIMIA_COMPONENT(BlackOutController, Component) {}

}  // namespace elimia
