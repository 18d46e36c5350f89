// The walking stick on the character canvas: a thumb put down anywhere in the stick's area
// becomes the stick's centre, and dragging from there walks her, analogue, through the walking
// character's CharacterInput (the same joystick values a game controller gives). The stick's
// base and knob are drawn under the thumb; let go, the stick rests at its corner and she
// stops. It is a control of the user interface, so a finger on a phone, a touch or a mouse drag
// in the window, and a script's pointer all reach it through the one pointer input.
#pragma once

#include "platform/core/engine.h"
#include "platform/physics/character.h"
#include "platform/ui/ui.h"

namespace elimia {

class WalkStick : public UiControl {
 public:
  Ref<CharacterInput> input;  // the walking character's input
  ObjectRef stickBase;        // drawn where the thumb went down
  ObjectRef knob;             // drawn under the thumb, at most `radius` from the base
  // How far the thumb moves for a full tilt, as a share of the area's smaller side.
  float radius = 0.22f;
  // Where base and knob rest while no thumb is down, as shares of the area.
  Vec2 restAt{0.3f, 0.35f};

  void onFirstFrame() override;
  void onDisable() override;
  void pointerPressed(Vec2 p) override;
  void pointerDragged(Vec2 p) override;
  // The pointer's release (bound from code to the control's own onPointerUp).
  void release();

  bool held() const { return held_; }
  Vec2 tilt() const { return tilt_; }

 private:
  void place(const ObjectRef& what, Vec2 share);
  Vec2 shareOf(Vec2 p) const;
  bool held_ = false;
  Vec2 centre_;  // screen pixels
  Vec2 tilt_;
};

}  // namespace elimia
