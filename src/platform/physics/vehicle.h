// The vehicle controller: a car on ray-cast wheels driven from on-screen arrow buttons, an
// on-screen steering wheel or the device's tilt; the chase camera that follows it; and the
// camera settings each vehicle carries. Input buttons call the operations registered here; the
// settings panel flips the global steering switches (VehicleSteering).
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/physics/physics.h"

namespace elimia {

// The steering input every vehicle reads, each physics step. Both off: the arrow buttons steer.
// Tilt wins when both are on.
struct VehicleSteering {
  static inline bool tiltSteering = false;
  static inline bool wheelSteering = false;
};

enum class DriveWheels { Rear, Front, All };

// The share of full lock the arrow keys reach at a speed (km/h, either way):
// 1 / (1 + (speed / halfLockSpeed)^2). A key held at 100 km/h turns the car about as fast as
// a driver follows a bend, not round on the spot.
float keySteerLock(float speedKmh, float halfLockSpeed);

// Needs a Rigidbody (the chassis) and its colliders on the same object. The wheel layout is read
// when the controller is first enabled; speeds, torques and steering are read every step. While
// the body is kinematic the car does not move; while the controller is disabled it ignores its
// inputs and holds its brakes, and it starts from released controls when enabled again.
class VehicleController : public Component, public PhysicsStepListener {
 public:
  // ---- driving ----
  float maxSpeed = 120;        // km/h; the engine stops pushing at this forward speed
  float maxReverseSpeed = 30;  // km/h
  float engineTorque = 1500;   // N·m at the driven wheels together
  float brakeTorque = 4000;    // N·m at all wheels together
  float maxSteerAngle = 30;    // degrees at the front wheels, full lock
  float steerSpeed = 3;        // steering travel per second (centre to full lock is 1)
  // The arrow keys (digital input) steer toward the pressed side only as far as the speed
  // allows: full lock at a standstill, half of it at keyHalfLockSpeed (km/h), less beyond; the
  // travel toward that lock eases the same way, and the wheels come back to the centre at
  // centreSpeed when no key (or the other one) is held. See keySteerLock.
  float keyHalfLockSpeed = 40;
  float centreSpeed = 6;
  DriveWheels drive = DriveWheels::Rear;

  // ---- wheels (chassis object's local frame) ----
  float wheelRadius = 0.35f;
  float wheelBase = 2.6f;     // front axle to rear axle
  float trackWidth = 1.6f;    // left wheel to right wheel
  float wheelHeight = 0.35f;  // suspension mount above the object's origin
  float suspensionRest = 0.3f;
  float suspensionTravel = 0.25f;
  float suspensionStiffness = 30;
  float dampingCompression = 4.4f;
  float dampingRelaxation = 2.3f;
  float wheelGrip = 2.0f;
  float rollInfluence = 0.1f;
  // Visual wheels (front left, front right, rear left, rear right), placed after every frame.
  std::vector<ObjectRef> wheelVisuals;

  // ---- inputs besides the buttons ----
  float steeringWheel = 0;  // on-screen wheel, -1 full left .. 1 full right
  float tilt = 0;           // device tilt, -1 .. 1

  // Forward speed in km/h (negative when reversing), and setting it at once.
  float currentSpeed() const;
  void setCurrentSpeed(float kmh);
  // Current steering, -1 .. 1 (after easing), and the wanted one from the active input.
  float steering() const { return steer_; }
  float steeringTarget() const;
  const WheelRig* rig() const { return rig_.get(); }

  // Operations for the on-screen buttons.
  void pressAccelerate() { accelerate_ = true; }
  void releaseAccelerate() { accelerate_ = false; }
  void pressBrake() { brake_ = true; }
  void releaseBrake() { brake_ = false; }
  void pressLeft() { left_ = true; }
  void releaseLeft() { left_ = false; }
  void pressRight() { right_ = true; }
  void releaseRight() { right_ = false; }
  void pressHandbrake() { handbrake_ = true; }
  void releaseHandbrake() { handbrake_ = false; }
  void setSteeringWheel(float v);
  void setTilt(float v);
  void releaseAll();

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  void onAfterFrame() override;
  void beforePhysicsStep(double dt) override;

  // Counts every enabling and disabling of any controller in the process (starting at 1), so
  // that a search for the live ones can tell whether its last answer still holds.
  static std::uint64_t liveChanges() { return liveChanges_; }

 private:
  static inline std::uint64_t liveChanges_ = 1;
  void ensureRig();
  void holdBrakes();
  std::unique_ptr<WheelRig> rig_;
  bool accelerate_ = false, brake_ = false, left_ = false, right_ = false, handbrake_ = false;
  bool warned_ = false;
  float steer_ = 0;
};

// The chase camera. Follows `target`, or when that is empty or inactive the first active
// VehicleController of the scene (taking that vehicle's VehicleCameraSettings).
//
// The camera keeps its own heading round the car and swings it toward the car's heading at a
// rate that grows with the car's ground speed: swingSpeed per second from swingFullSpeed km/h
// up, down to swingSpeed x idleSwing at a standstill. A car driving through a bend is seen a
// little from the side and the camera comes in behind it as the road straightens; a car
// turned on the spot is not chased round at once. The distance is kept at any speed (only a
// change of distance or height eases, at followSpeed; the car's own motion is not lagged).
class VehicleCamera : public Component {
 public:
  ObjectRef target;
  float distance = 6;         // behind the target, metres
  float height = 2.2f;        // above the target's origin
  float lookHeight = 1.0f;    // the point looked at, above the target's origin
  float followSpeed = 6;      // how fast the offset from the target catches up, per second; 0 snaps
  float swingSpeed = 3;       // heading catch-up per second at and above swingFullSpeed
  float swingFullSpeed = 40;  // km/h
  float idleSwing = 0.1f;     // share of swingSpeed left at a standstill

  // The heading catch-up rate (per second) at a ground speed in km/h.
  float chaseSwingRate(float speedKmh) const;
  // The camera's heading round its target (degrees about up, 0 looking along +z).
  float chaseYaw() const { return yaw_; }

  void onEnable() override { placed_ = false; }
  void onAfterFrame() override;

 private:
  // The last search for the scene's first live VehicleController: what it found (empty: none)
  // and VehicleController::liveChanges() then (0: never searched). The town is not walked again
  // each frame while no controller has been enabled or disabled since.
  ObjectRef found_;
  std::uint64_t searchedAt_ = 0;
  ObjectRef following_;
  bool placed_ = false;
  float yaw_ = 0;
  Vec3 offset_{};  // from the target, in the camera's heading frame
  Vec3 lastTargetPos_{};
};

// Camera settings a vehicle carries. Changing a field does nothing until applyCameraSettings().
class VehicleCameraSettings : public Component {
 public:
  float distance = 6;
  float height = 2.2f;
  float lookHeight = 1.0f;
  float followSpeed = 6;
  Ref<VehicleCamera> camera;  // empty: the scene's first VehicleCamera

  // Copies these settings to the camera and makes it follow this vehicle.
  void applyCameraSettings();
  void copyTo(VehicleCamera& cam) const;
};

}  // namespace elimia

ELIMIA_ENUM(elimia::DriveWheels, "Rear", "Front", "All");
