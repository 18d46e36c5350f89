// The walking stick (see walk_stick.h).
#include "flow/walk_stick.h"

#include <algorithm>
#include <cmath>

namespace elimia {

void WalkStick::onFirstFrame() {
  // The handler holds a Ref looked up by handle instead of `this`, so a release arriving after the
  // stick is gone does nothing.
  onPointerUp.subscribe([self = Ref<WalkStick>::fromId(handle())] {
    if (WalkStick* s = self.get()) s->release();
  });
  place(stickBase, restAt);
  place(knob, restAt);
}

void WalkStick::onDisable() {
  // The canvas hidden under her thumb (a cut-scene, the car): she stops, and the stick rests.
  if (held_) release();
}

Vec2 WalkStick::shareOf(Vec2 p) const {
  const ScreenRect r = screenRectOf(object());
  // An area without size would divide by zero below.
  if (r.width <= 0 || r.height <= 0) return restAt;
  return {(p.x - r.x) / r.width, (p.y - r.y) / r.height};
}

void WalkStick::place(const ObjectRef& what, Vec2 share) {
  GameObject* o = what.get();
  if (!o) return;
  if (auto* rect = o->getComponent<UiRect>()) {
    rect->anchorMin = rect->anchorMax = share;
    rect->anchoredPosition = {};
  }
}

void WalkStick::pointerPressed(Vec2 p) {
  held_ = true;
  centre_ = p;
  tilt_ = {};
  place(stickBase, shareOf(p));
  place(knob, shareOf(p));
  if (CharacterInput* in = input.get()) in->releaseJoystick();
}

void WalkStick::pointerDragged(Vec2 p) {
  // Once onDisable has let go, further drags of the same touch are ignored until a new press.
  if (!held_) return;
  const ScreenRect r = screenRectOf(object());
  // Pixels for a full tilt: an 800 by 500 area at radius 0.22 gives 110, so a 55 pixel drag tilts
  // by half. The floor of 1 keeps a collapsed area from making the divisor zero.
  const float reach = radius * std::max(1.0f, std::min(r.width, r.height));
  Vec2 d{(p.x - centre_.x) / reach, (p.y - centre_.y) / reach};
  const float len = std::hypot(d.x, d.y);
  // Beyond full tilt only the direction counts: (3, 4) becomes (0.6, 0.8), which also holds the
  // knob at the rim.
  if (len > 1) d = {d.x / len, d.y / len};
  tilt_ = d;
  place(knob, shareOf({centre_.x + d.x * reach, centre_.y + d.y * reach}));
  if (CharacterInput* in = input.get()) {
    in->setJoystickX(d.x);
    in->setJoystickY(d.y);
  }
}

void WalkStick::release() {
  held_ = false;
  tilt_ = {};
  place(stickBase, restAt);
  place(knob, restAt);
  if (CharacterInput* in = input.get()) in->releaseJoystick();
}

ELIMIA_COMPONENT(WalkStick, UiControl) {
  ELIMIA_FIELD(r, input);
  ELIMIA_FIELD(r, stickBase);
  ELIMIA_FIELD(r, knob);
  ELIMIA_FIELD(r, radius);
  ELIMIA_FIELD(r, restAt);
}

}  // namespace elimia
