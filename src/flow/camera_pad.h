// The camera touch pad on the character canvas: a finger held on it unlocks the walking camera
// (its onPointerDown and onPointerUp bindings) and its drag orbits the camera by the distance
// that finger moved, so a second thumb looks around while the first walks with the stick. It
// follows only the finger that went down on it, as every control does.
#pragma once

#include "platform/core/engine.h"
#include "platform/physics/character.h"
#include "platform/ui/ui.h"

namespace elimia {

class CameraPad : public UiControl {
 public:
  Ref<ThirdPersonCamera> camera;  // the camera the drag turns
  // Degrees of turn per pixel of drag, over the camera's own orbit speed, for a screen
  // `referenceHeight` pixels high: a taller screen (more pixels per thumb's move) turns as far
  // for the same move of the thumb.
  float referenceHeight = 720;

  void pointerPressed(Vec2 p) override;
  void pointerDragged(Vec2 p) override;
  // A tap is a touch and a release: taken (the camera unlocked and locked again), nothing more.
  bool tap() override { return isInteractable(); }

 private:
  Vec2 last_;
};

}  // namespace elimia
