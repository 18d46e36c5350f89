// Drag-look (MouseLook2) and glide (MoveCamera) steps, run every frame by the engine for the
// cameras (or other objects) that scenes give these components.
#include "cameras/mouse_look.h"

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace elimia {

// Turns one object from pointer drags and glides another towards a marker. MouseLook2 keeps its
// pitch in rotationY between frames and writes it to the transform; MoveCamera covers a share of
// the remaining gap each frame, with nlerp doing the turn.
void MouseLook2::onFirstFrame() {
  if (Rigidbody* body = getComponent<Rigidbody>()) body->freezeRotation = true;
}

void MouseLook2::onFrame() {
  if (!Input::pointerHeld() || UiSystem::get().isPointerOverUi()) return;
  Transform& t = transform();
  switch (axes) {
    case RotationAxes::MouseX:
      t.rotate({0, Input::axis("Mouse X") * sensitivityX, 0});
      break;
    case RotationAxes::MouseXAndY: {
      float yaw = t.localEulerAngles().y + Input::axis("Mouse X") * sensitivityX;
      // The running total is clamped, not the angle read back: from 58, an axis reading of 1 at
      // sensitivity 5 gives 63, held at 60 and applied as -60.
      rotationY = clampf(rotationY + Input::axis("Mouse Y") * sensitivityY, minimumY, maximumY);
      t.setLocalEulerAngles({-rotationY, yaw, 0});
      break;
    }
    case RotationAxes::MouseY:
      rotationY = clampf(rotationY + Input::axis("Mouse Y") * sensitivityY, minimumY, maximumY);
      t.setLocalEulerAngles({-rotationY, t.localEulerAngles().y, 0});
      break;
  }
}

namespace {
// Normalised linear blend along the shorter arc.
Quat nlerp(Quat a, Quat b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // A quaternion and its negative are the same rotation, so flipping b avoids turning the long way
  // round.
  if (dot < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{lerpf(a.x, b.x, t), lerpf(a.y, b.y, t), lerpf(a.z, b.z, t), lerpf(a.w, b.w, t)}
      .normalized();
}
}  // namespace

void MoveCamera::onFrame() {
  GameObject* marker = CamPosition.get();
  if (!marker) return;  // no marker: nothing to glide to
  Transform& t = transform();
  const Vec3 target = marker->transform.position();
  if (Vec3::distance(t.position(), target) <= kStopDistance) return;
  // A 0.02 s frame gives 0.01 of the remaining gap, so the glide slows as it nears; the clamp
  // prevents overshoot after a frame longer than 2 s.
  const float f = clamp01(Engine::current().time().deltaTime * kRate);
  t.setPosition(Vec3::lerp(t.position(), target, f));
  t.setRotation(nlerp(t.rotation(), marker->transform.rotation(), f));
}

ELIMIA_COMPONENT(MouseLook2, Component) {
  ELIMIA_FIELD(r, axes);
  ELIMIA_FIELD(r, sensitivityX);
  ELIMIA_FIELD(r, sensitivityY);
  ELIMIA_FIELD(r, minimumY);
  ELIMIA_FIELD(r, maximumY);
  ELIMIA_FIELD(r, rotationY);
}

ELIMIA_COMPONENT(MoveCamera, Component) {
  ELIMIA_FIELD(r, CamPosition);
}

}  // namespace elimia
