// The camera touch pad (see camera_pad.h).
#include "flow/camera_pad.h"

#include <cmath>

namespace elimia {

void CameraPad::pointerPressed(Vec2 p) {
  last_ = p;
}

void CameraPad::pointerDragged(Vec2 p) {
  const Vec2 moved = p - last_;
  last_ = p;
  ThirdPersonCamera* cam = camera.get();
  if (!cam) return;
  const float screen = static_cast<float>(UiSystem::get().screenHeight());
  const float k = screen > 0 && referenceHeight > 0 ? referenceHeight / screen : 1;
  // A drag to the right turns the view to the right; up tilts it up (orbit's pitch is positive
  // looking down).
  cam->orbit(moved.x * k, moved.y * k);
}

ELIMIA_COMPONENT(CameraPad, UiControl) {
  ELIMIA_FIELD(r, camera);
  ELIMIA_FIELD(r, referenceHeight);
}

}  // namespace elimia
