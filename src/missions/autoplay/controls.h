// The automated player's hands: the walking character's joystick and run button, and the car's
// pedals and steering arrows, held and let go the way a thumb does. Nothing here moves a body or
// writes a mission field; the character and the car move from these inputs alone. Used by
// autoplayer.cpp.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"
#include "platform/ui/ui.h"

namespace elimia::autoplay {

class Guide;

// A hold-to-act on-screen control (a pedal, an arrow, the run button), kept down across frames.
// With a guide, the control is not touched: the guide is told to hold the window's key for it.
class HeldControl {
 public:
  HeldControl(const char* className, const char* op, const char* key)
      : cls_(className), op_(op), key_(key) {}
  // Presses the control when `down` and it is shown, lets it go otherwise.
  void hold(const Engine& engine, bool down);
  void release();
  bool held() const { return static_cast<bool>(held_); }
  void setGuide(Guide* guide) { guide_ = guide; }

 private:
  const char* cls_;
  const char* op_;
  const char* key_;
  Ref<UiControl> held_;
  Guide* guide_ = nullptr;
};

// Walks the character: the stick points along `direction` (world axes, flat) relative to the
// camera the character walks by; the run button is held when `run`. With the on-screen stick
// shown, a thumb works it through the pointer input: it goes down in the stick's area and
// drags from there, as a player's does (one frame to go down, then the drag); with no stick on
// screen, the character's joystick is pushed as a game controller would.
class WalkControls {
 public:
  void walk(const Engine& engine, GameObject& body, Vec3 direction, bool run);
  void stop(GameObject* body);
  void setGuide(Guide* guide);

 private:
  // The thumb on the stick towards (x, y) of the stick's reach; false when no stick is shown.
  bool thumb(const Engine& engine, float x, float y);
  void liftThumb();
  HeldControl run_{"GameManager", "RunButtonPressed_PointerDown", "Shift"};
  Guide* guide_ = nullptr;
  Ref<UiControl> stick_;  // the stick the thumb is on
  Vec2 thumbDown_;        // where it went down
};

// Drives the car towards `aim` at about `speedKmh` (0: stop and hold the brake) with the pedals
// and the arrows; `reverse` backs up with the steering turned the other way. How fast the car
// goes is what the driver sees (watch), never the car's own speedometer, which is not on screen.
class DriveControls {
 public:
  // Once a frame: the car's speed as it shows, from how far its drawn position moved along its
  // nose over the last tenth of a second of game time (km/h, negative going backwards).
  void watch(const Engine& engine, GameObject* car);
  float speed() const { return speed_; }
  void drive(const Engine& engine, GameObject& car, Vec3 aim, float speedKmh, bool reverse);
  void stop(const Engine& engine, GameObject* car);
  void release();
  void setGuide(Guide* guide);

 private:
  HeldControl accelerate_{"VehicleController", "pressAccelerate", "Up"};
  HeldControl brake_{"VehicleController", "pressBrake", "Down"};
  HeldControl left_{"VehicleController", "pressLeft", "Left"};
  HeldControl right_{"VehicleController", "pressRight", "Right"};
  ObjectRef watched_;  // the car last looked at
  Vec3 lastAt_;
  double lastTime_ = 0;
  float speed_ = 0;
};

// The signed angle in degrees from `forward` to `to` about the vertical axis, positive to the
// right (both flattened).
float headingError(Vec3 forward, Vec3 to);

}  // namespace elimia::autoplay
