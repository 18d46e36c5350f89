// The third-person character controller: the input component that holds the move vector (keys
// W/A/S/D or the on-screen joystick), the controller that walks and sprints a capsule body, and
// the orbit camera with its lock flag. The input layer feeds CharacterInput and
// ThirdPersonCamera through the fields and operations declared here.
#pragma once

#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/physics/physics.h"

namespace elimia {

// The character's wish to move. x is right, y is forward, relative to the camera when the
// controller has one. The keyboard and the joystick add up; the result is at most 1 long.
// Disabled (or on an inactive object), it asks for nothing, so the character stands still.
class CharacterInput : public Component {
 public:
  Vec2 joystick;  // on-screen joystick, each axis -1..1
  bool keyW = false, keyA = false, keyS = false, keyD = false;
  // Optional keyboard poll shared by every CharacterInput: given 'W', 'A', 'S' or 'D', whether
  // the key is held. The desktop input layer installs it; headless runs leave it empty.
  static inline std::function<bool(char key)> keyState;

  Vec2 move() const;

  // Operations for the input layer and the driver.
  void keyDown(std::string key);  // "W", "A", "S" or "D" (either case)
  void keyUp(std::string key);
  void setJoystickX(float x);
  void setJoystickY(float y);
  void releaseJoystick() { joystick = {}; }
  void releaseAll();
  // The stick worked by a player's hand from outside (the automated player): the same as
  // setJoystickX/Y and releaseJoystick, reported to the input's observer so that a recording
  // holds it.
  void steerByHand(float x, float y);
  void releaseByHand();
  // Installs the keyboard poll of the desktop window: W A S D or the arrows held on the input
  // system walk the character.
  static void pollKeyboard();

 private:
  bool* keyFor(const std::string& key);
};

// Walks the Rigidbody on its object (a capsule, kept upright: the controller sets its
// freezeRotation) at walkSpeed, or sprintSpeed while sprinting, turning it to face the way it
// moves. Gravity keeps acting; a kinematic body is left alone.
class CharacterController : public Component, public PhysicsStepListener {
 public:
  float walkSpeed = 2.0f;    // m/s
  float sprintSpeed = 5.0f;  // m/s
  float acceleration = 25;   // m/s² towards the wanted velocity
  float turnSpeed = 540;     // degrees per second
  ObjectRef camera;          // moves relative to this object's heading; empty: world axes

  bool sprinting() const { return sprint_; }
  // Horizontal speed of the body, m/s.
  float speed() const;

  void sprintOn() { sprint_ = true; }
  void sprintOff() { sprint_ = false; }
  void setSprint(bool on) { sprint_ = on; }

  void onEnable() override;
  void onDisable() override;
  void beforePhysicsStep(double dt) override;

 private:
  bool sprint_ = false;
};

// Orbits `target` at `distance`, looking at a point `height` above its origin. While unlocked the
// player turns it by dragging (orbit, fed by the input layer); locked, it ignores the drag and
// keeps its angles while following.
class ThirdPersonCamera : public Component {
 public:
  ObjectRef target;
  float distance = 4;
  float height = 1.6f;
  float yaw = 0;     // degrees about the vertical axis; 0 looks along +Z
  float pitch = 15;  // degrees, positive looks down
  float minPitch = -20, maxPitch = 70;
  float orbitSpeed = 0.25f;  // degrees per unit of drag
  float followSpeed = 12;    // per second; 0 snaps
  bool isLocked = true;
  // Collision: a sphere of this radius cast from the target's head toward the camera pulls the
  // camera in front of the first solid collider in the way (triggers, such as the mission
  // markers' volumes, and the target's own body are passed through); 0 turns it off.
  float collisionRadius = 0.25f;
  float minDistance = 0.6f;  // the closest it is pulled to her head

  // Turns the camera by a drag of (dx, dy); ignored while locked.
  void orbit(float dx, float dy);
  void orbitX(float dx) { orbit(dx, 0); }
  void orbitY(float dy) { orbit(0, dy); }
  void lock() { isLocked = true; }
  void unlock() { isLocked = false; }
  void setLocked(bool on) { isLocked = on; }

  void onAfterFrame() override;
};

}  // namespace elimia
