// The vehicle controller's driving logic on top of the physics world's wheel rig, the chase
// camera and the per-vehicle camera settings. Inputs arrive through the registered operations;
// the wheel forces are set once per physics step, before the step.
#include "platform/physics/vehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace elimia {

namespace {
// Metres per second to km/h: setCurrentSpeed divides by it, so 36 km/h becomes 10 m/s.
constexpr float kKmh = 3.6f;
// With no pedal pressed the wheels drag a little so that a car left alone comes to rest.
constexpr float kRollingBrake = 0.03f;
// Below this forward speed (km/h) the brake pedal reverses instead of braking.
constexpr float kReverseBelow = 1.0f;

// Stops at the target instead of passing it: 0.9 towards 1 with a step of 0.3 gives 1. The step
// must not be negative, or the value would move away from the target.
float moveTowards(float v, float target, float step) {
  return v < target ? std::min(v + step, target) : std::max(v - step, target);
}
// NaN and infinity become 0, wheels straight, before the clamp, because comparisons with NaN are
// false and cannot be relied on to bound it.
float clampUnit(float v) {
  return std::isfinite(v) ? clampf(v, -1, 1) : 0;
}
}  // namespace

// ---- VehicleController ----

void VehicleController::ensureRig() {
  // Runs on enable and again before each physics step, so a Rigidbody added later still gets its
  // rig. Once the rig exists, changes to the geometry and suspension fields are not passed on to
  // it.
  if (rig_) return;
  auto* body = getComponent<Rigidbody>();
  if (!body) {
    // The missing body is looked for again on each step; the flag keeps that from logging each
    // time.
    if (!warned_)
      Log::error("VehicleController on \"" + object().path() +
                 "\": needs a Rigidbody on the same object");
    warned_ = true;
    return;
  }
  // Wheels sit half a track and half a base from the origin: trackWidth 1.6 and wheelBase 2.6 give
  // x of ±0.8 and z of ±1.3. The front pair comes first; the i < 2 tests and the order of
  // wheelVisuals depend on this.
  const float x = trackWidth * 0.5f, z = wheelBase * 0.5f;
  const Vec3 mounts[4] = {
      {-x, wheelHeight, z}, {x, wheelHeight, z}, {-x, wheelHeight, -z}, {x, wheelHeight, -z}};
  std::vector<WheelSetup> wheels;
  for (int i = 0; i < 4; ++i) {
    WheelSetup w;
    w.connection = mounts[i];
    w.radius = wheelRadius;
    w.suspensionRest = suspensionRest;
    w.suspensionTravel = suspensionTravel;
    w.suspensionStiffness = suspensionStiffness;
    w.dampingCompression = dampingCompression;
    w.dampingRelaxation = dampingRelaxation;
    w.grip = wheelGrip;
    w.rollInfluence = rollInfluence;
    w.front = i < 2;
    wheels.push_back(w);
  }
  rig_ = PhysicsWorld::get().createWheelRig(*body, wheels);
}

void VehicleController::onEnable() {
  ++liveChanges_;
  releaseAll();  // buttons pressed while disabled do not carry over
  ensureRig();
  PhysicsWorld::get().addStepListener(this);
}

void VehicleController::onDisable() {
  ++liveChanges_;
  if (PhysicsWorld* w = PhysicsWorld::find()) w->removeStepListener(this);
  releaseAll();
  steer_ = 0;
  holdBrakes();
}

void VehicleController::onDestroy() {
  rig_.reset();
}

void VehicleController::holdBrakes() {
  if (!rig_) return;
  // Torque over radius is the force at the tyre, shared by four wheels: 3000 at radius 0.3 gives
  // 10000 N, 2500 N each. The lower bound on the radius avoids dividing by zero.
  const float perWheel = brakeTorque / std::max(wheelRadius, 0.01f) / 4;
  for (int i = 0; i < rig_->wheelCount(); ++i) {
    rig_->setEngineForce(i, 0);
    rig_->setBrake(i, perWheel);
    rig_->setSteering(i, 0);
  }
}

float VehicleController::currentSpeed() const {
  return rig_ ? rig_->forwardSpeedKmh() : 0;
}

void VehicleController::setCurrentSpeed(float kmh) {
  auto* body = getComponent<Rigidbody>();
  if (!body || !std::isfinite(kmh)) return;
  const Vec3 fwd = transform().forward();
  const Vec3 v = body->velocity();
  // Replaces only the part of the velocity along the forward axis, so sliding and falling carry
  // on. Facing (0, 0, 1), (2, -1, 5) set to 36 km/h becomes (2, -1, 10).
  body->setVelocity(v - fwd * Vec3::dot(v, fwd) + fwd * (kmh / kKmh));
}

float keySteerLock(float speedKmh, float halfLockSpeed) {
  if (!(halfLockSpeed > 0) || !std::isfinite(speedKmh)) return 1;
  const float r = std::fabs(speedKmh) / halfLockSpeed;
  return 1 / (1 + r * r);
}

float VehicleController::steeringTarget() const {
  if (VehicleSteering::tiltSteering) return clampUnit(tilt);
  if (VehicleSteering::wheelSteering) return clampUnit(steeringWheel);
  const float side = (right_ ? 1.0f : 0.0f) - (left_ ? 1.0f : 0.0f);
  return side * keySteerLock(currentSpeed(), keyHalfLockSpeed);
}

void VehicleController::setSteeringWheel(float v) {
  steeringWheel = clampUnit(v);
}
void VehicleController::setTilt(float v) {
  tilt = clampUnit(v);
}

void VehicleController::releaseAll() {
  accelerate_ = brake_ = left_ = right_ = handbrake_ = false;
  steeringWheel = tilt = 0;
}

void VehicleController::beforePhysicsStep(double dt) {
  ensureRig();
  if (!rig_) return;
  const float step = static_cast<float>(dt);
  const float speed = currentSpeed();
  const float radius = std::max(wheelRadius, 0.01f);
  const float target = steeringTarget();
  float rate = std::max(steerSpeed, 0.0f);
  if (!VehicleSteering::tiltSteering && !VehicleSteering::wheelSteering) {
    // Keys: out toward the pressed side at a rate eased like the lock (the lock is reached in
    // the same time at any speed), back to the centre briskly.
    const bool outward =
        target != 0 && target * steer_ >= 0 && std::fabs(target) > std::fabs(steer_);
    rate = outward ? rate * keySteerLock(speed, keyHalfLockSpeed) : std::max(centreSpeed, rate);
  }
  steer_ = moveTowards(steer_, target, rate * step);

  float throttle = 0, brake = 0;
  if (brake_ && speed > kReverseBelow) {
    brake = 1;  // the brake pedal wins over the accelerator while rolling forward
  } else if (accelerate_) {
    if (speed < maxSpeed) throttle = 1;
  } else if (brake_) {
    if (speed > -maxReverseSpeed) throttle = -1;
  } else {
    brake = kRollingBrake;
  }

  const int driven = drive == DriveWheels::All ? 4 : 2;
  const float force = engineTorque / radius / static_cast<float>(driven);
  const float brakeForce = brakeTorque / radius / 4;
  for (int i = 0; i < rig_->wheelCount(); ++i) {
    const bool front = i < 2;
    const bool isDriven = drive == DriveWheels::All || (drive == DriveWheels::Front) == front;
    float engine = isDriven ? throttle * force : 0;
    float wheelBrake = brake * brakeForce;
    if (handbrake_ && !front) {
      engine = 0;
      wheelBrake = brakeForce * 2;
    }
    rig_->setEngineForce(i, engine);
    rig_->setBrake(i, engine != 0 ? 0 : wheelBrake);
    rig_->setSteering(i, front ? steer_ * maxSteerAngle : 0);
  }
}

void VehicleController::onAfterFrame() {
  if (!rig_) return;
  const int n = std::min(rig_->wheelCount(), static_cast<int>(wheelVisuals.size()));
  for (int i = 0; i < n; ++i)
    if (GameObject* w = wheelVisuals[static_cast<std::size_t>(i)].get()) {
      const WheelState s = rig_->wheel(i);
      w->transform.setPosition(s.position);
      w->transform.setRotation(s.rotation);
    }
}

// ---- VehicleCamera ----

namespace {
float headingOf(Vec3 v) {
  return std::atan2(v.x, v.z) * 57.29578f;
}
// The signed turn from a to b in degrees, -180 .. 180.
float turnBetween(float a, float b) {
  float d = std::fmod(b - a, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}
}  // namespace

float VehicleCamera::chaseSwingRate(float speedKmh) const {
  const float full = swingFullSpeed > 0 ? swingFullSpeed : 1;
  const float share = std::isfinite(speedKmh) ? std::min(1.0f, std::fabs(speedKmh) / full) : 0;
  return std::max(0.0f, swingSpeed) * std::max(clampf(idleSwing, 0, 1), share);
}

void VehicleCamera::onAfterFrame() {
  GameObject* t = target.get();
  if (!t || !t->activeInHierarchy()) {
    // Follow the scene's active vehicle, taking its camera settings once.
    t = found_.get();
    auto* kept = t ? t->getComponent<VehicleController>() : nullptr;
    // A found controller destroyed or switched off since has counted a change.
    const bool stillHolds = searchedAt_ == VehicleController::liveChanges() &&
                            (!t || (kept && kept->isActiveAndEnabled()));
    if (!stillHolds) {
      t = nullptr;
      std::vector<Component*> found;
      Engine::current().findAll(classOf<VehicleController>(), found);
      for (Component* c : found)
        if (c->isActiveAndEnabled()) {
          t = &c->object();
          break;
        }
      found_ = t ? t->ref() : ObjectRef();
      searchedAt_ = VehicleController::liveChanges();
    }
    if (!t) return;
    if (following_.get() != t)
      if (auto* s = t->getComponent<VehicleCameraSettings>()) s->copyTo(*this);
  }
  const Transform& tt = t->transform;
  const Vec3 pos = tt.position();
  Vec3 fwd = tt.forward();
  fwd.y = 0;
  const float heading = fwd.length() > 1e-4f ? headingOf(fwd) : yaw_;
  const float dt = Engine::current().time().deltaTime;
  if (following_.get() != t || !placed_) {
    // A new target: start behind it, gliding in from where the camera stands.
    yaw_ = heading;
    offset_ = Quat::angleAxis(yaw_, Vec3::up()).inverse() * (transform().position() - pos);
    lastTargetPos_ = pos;
    placed_ = true;
  }
  following_ = t;
  if (dt > 0) {
    Vec3 moved = pos - lastTargetPos_;
    moved.y = 0;
    const float kmh = moved.length() / dt * 3.6f;
    const float swing = 1 - std::exp(-chaseSwingRate(kmh) * dt);
    yaw_ = std::remainder(yaw_ + turnBetween(yaw_, heading) * swing, 360.0f);
  }
  lastTargetPos_ = pos;
  // The offset eases in the camera's own heading frame, so its direction is the heading alone
  // and only a change of distance or height (or the first glide in) is eased here.
  const Vec3 wanted{0, height, -distance};
  const float k = followSpeed > 0 ? 1 - std::exp(-followSpeed * dt) : 1;
  offset_ = Vec3::lerp(offset_, wanted, k);
  transform().setPosition(pos + Quat::angleAxis(yaw_, Vec3::up()) * offset_);
  transform().lookAt(pos + Vec3::up() * lookHeight);
}

// ---- VehicleCameraSettings ----

void VehicleCameraSettings::copyTo(VehicleCamera& cam) const {
  cam.distance = distance;
  cam.height = height;
  cam.lookHeight = lookHeight;
  cam.followSpeed = followSpeed;
}

void VehicleCameraSettings::applyCameraSettings() {
  VehicleCamera* cam = camera.get();
  if (!cam) cam = Engine::current().findFirst<VehicleCamera>();
  if (!cam) {
    Log::error("VehicleCameraSettings on \"" + object().path() +
               "\": no VehicleCamera to apply the settings to");
    return;
  }
  copyTo(*cam);
  // With an explicit target the camera skips its own search, which would otherwise choose the
  // vehicle and copy that one's settings.
  cam->target = &object();
}

// ---- registration ----

ELIMIA_COMPONENT(VehicleController, Component) {
  ELIMIA_FIELD(r, maxSpeed);
  ELIMIA_FIELD(r, maxReverseSpeed);
  ELIMIA_FIELD(r, engineTorque);
  ELIMIA_FIELD(r, brakeTorque);
  ELIMIA_FIELD(r, maxSteerAngle);
  ELIMIA_FIELD(r, steerSpeed);
  ELIMIA_FIELD(r, keyHalfLockSpeed);
  ELIMIA_FIELD(r, centreSpeed);
  ELIMIA_FIELD(r, drive);
  ELIMIA_FIELD(r, wheelRadius);
  ELIMIA_FIELD(r, wheelBase);
  ELIMIA_FIELD(r, trackWidth);
  ELIMIA_FIELD(r, wheelHeight);
  ELIMIA_FIELD(r, suspensionRest);
  ELIMIA_FIELD(r, suspensionTravel);
  ELIMIA_FIELD(r, suspensionStiffness);
  ELIMIA_FIELD(r, dampingCompression);
  ELIMIA_FIELD(r, dampingRelaxation);
  ELIMIA_FIELD(r, wheelGrip);
  ELIMIA_FIELD(r, rollInfluence);
  ELIMIA_FIELD(r, wheelVisuals);
  ELIMIA_FIELD(r, steeringWheel);
  ELIMIA_FIELD(r, tilt);
  ELIMIA_OP(r, pressAccelerate);
  ELIMIA_OP(r, releaseAccelerate);
  ELIMIA_OP(r, pressBrake);
  ELIMIA_OP(r, releaseBrake);
  ELIMIA_OP(r, pressLeft);
  ELIMIA_OP(r, releaseLeft);
  ELIMIA_OP(r, pressRight);
  ELIMIA_OP(r, releaseRight);
  ELIMIA_OP(r, pressHandbrake);
  ELIMIA_OP(r, releaseHandbrake);
  ELIMIA_OP(r, setSteeringWheel);
  ELIMIA_OP(r, setTilt);
  ELIMIA_OP(r, releaseAll);
  ELIMIA_OP(r, setCurrentSpeed);
}

ELIMIA_COMPONENT(VehicleCamera, Component) {
  r.order(kFrameOrderFollow);  // after the movers it follows
  ELIMIA_FIELD(r, target);
  ELIMIA_FIELD(r, distance);
  ELIMIA_FIELD(r, height);
  ELIMIA_FIELD(r, lookHeight);
  ELIMIA_FIELD(r, followSpeed);
  ELIMIA_FIELD(r, swingSpeed);
  ELIMIA_FIELD(r, swingFullSpeed);
  ELIMIA_FIELD(r, idleSwing);
}

ELIMIA_COMPONENT(VehicleCameraSettings, Component) {
  ELIMIA_FIELD(r, distance);
  ELIMIA_FIELD(r, height);
  ELIMIA_FIELD(r, lookHeight);
  ELIMIA_FIELD(r, followSpeed);
  ELIMIA_FIELD(r, camera);
  ELIMIA_OP(r, applyCameraSettings);
}

}  // namespace elimia
