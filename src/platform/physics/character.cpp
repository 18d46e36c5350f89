// Character input, the walking/sprinting controller and the orbit camera. The controller sets its
// body's velocity once per physics step, before the step; the camera places itself after every
// frame's movement.
#include "platform/physics/character.h"

#include "platform/animation/animation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace {
// NaN and infinity become 0 here, so a bad joystick reading means no push on that axis and cannot
// spread into the velocity.
float clampUnit(float v) {
  return std::isfinite(v) ? clampf(v, -1, 1) : 0;
}
// Signed smallest difference b - a between two angles in degrees.
float angleDelta(float a, float b) {
  // The fmod leaves a value strictly between -360 and 360, so one correction is enough to reach
  // -180..180. From 350 to 10 the raw difference is -340, which becomes +20: the short way round
  // through 0.
  float d = std::fmod(b - a, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}
}  // namespace

// ---- CharacterInput ----

Vec2 CharacterInput::move() const {
  if (!isActiveAndEnabled()) return {};
  bool w = keyW, a = keyA, s = keyS, d = keyD;
  // The poll only adds to this object's own key flags, so a key counts as held if either source
  // says so.
  if (keyState) {
    w = w || keyState('W');
    a = a || keyState('A');
    s = s || keyState('S');
    d = d || keyState('D');
  }
  Vec2 m{joystick.x + (d ? 1.0f : 0.0f) - (a ? 1.0f : 0.0f),
         joystick.y + (w ? 1.0f : 0.0f) - (s ? 1.0f : 0.0f)};
  // joystick is a public field, so a value written straight to it has not been through clampUnit;
  // one that is not finite yields no movement.
  if (!std::isfinite(m.x) || !std::isfinite(m.y)) return {};
  const float len = std::sqrt(m.x * m.x + m.y * m.y);
  // Only vectors longer than 1 are scaled down. W and D together give (1, 1), length 1.41, which
  // becomes about (0.71, 0.71), so diagonals are no faster; a half-pushed stick keeps its 0.5 and
  // walks slower.
  return len > 1 ? m * (1 / len) : m;
}

bool* CharacterInput::keyFor(const std::string& key) {
  if (key.size() != 1) return nullptr;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  switch (std::toupper(static_cast<unsigned char>(key[0]))) {
    case 'W':
      return &keyW;
    case 'A':
      return &keyA;
    case 'S':
      return &keyS;
    case 'D':
      return &keyD;
    default:
      return nullptr;
  }
}

void CharacterInput::keyDown(std::string key) {
  if (bool* k = keyFor(key)) *k = true;
}

void CharacterInput::keyUp(std::string key) {
  if (bool* k = keyFor(key)) *k = false;
}

void CharacterInput::setJoystickX(float x) {
  joystick.x = clampUnit(x);
}
void CharacterInput::setJoystickY(float y) {
  joystick.y = clampUnit(y);
}

void CharacterInput::steerByHand(float x, float y) {
  // The report carries x and y as given; clamping happens only in the setters below.
  InputSystem::get().reportHand(HandAction::Stick, object(), {x, y});
  setJoystickX(x);
  setJoystickY(y);
}

void CharacterInput::releaseByHand() {
  InputSystem::get().reportHand(HandAction::StickRelease, object());
  releaseJoystick();
}

void CharacterInput::pollKeyboard() {
  // The lambda captures nothing and looks the input system up on every call, so it holds no
  // pointer that could outlive an engine. The modal check silences this poll alone: the key flags
  // and the joystick still count in move().
  keyState = [](char k) {
    const InputSystem* in = InputSystem::find();
    // Under a result screen or the pause the walker takes no keys.
    if (!in || UiModal::anyShown()) return false;
    switch (k) {
      case 'W':
        return in->keyHeld(Key::W) || in->keyHeld(Key::Up);
      case 'A':
        return in->keyHeld(Key::A) || in->keyHeld(Key::Left);
      case 'S':
        return in->keyHeld(Key::S) || in->keyHeld(Key::Down);
      case 'D':
        return in->keyHeld(Key::D) || in->keyHeld(Key::Right);
      default:
        return false;
    }
  };
}

// Clears this object's stick and key flags. The shared poll is untouched, so a key still held on
// the keyboard keeps moving the character.
void CharacterInput::releaseAll() {
  joystick = {};
  keyW = keyA = keyS = keyD = false;
}

// ---- CharacterController ----

void CharacterController::onEnable() {
  if (auto* body = getComponent<Rigidbody>()) body->freezeRotation = true;
  PhysicsWorld::get().addStepListener(this);
}

void CharacterController::onDisable() {
  // find() is used here because get() would create a world merely to leave it.
  if (PhysicsWorld* w = PhysicsWorld::find()) w->removeStepListener(this);
  sprint_ = false;
  // Stop walking; the body keeps falling if it is in the air.
  if (auto* body = getComponent<Rigidbody>(); body && !body->isKinematic) {
    const Vec3 v = body->velocity();
    body->setVelocity({0, v.y, 0});
  }
}

float CharacterController::speed() const {
  auto* body = getComponent<Rigidbody>();
  if (!body) return 0;
  const Vec3 v = body->velocity();
  // Vertical speed is left out, so a character falling straight down reports 0.
  return std::sqrt(v.x * v.x + v.z * v.z);
}

void CharacterController::beforePhysicsStep(double dt) {
  auto* body = getComponent<Rigidbody>();
  if (!body || body->isKinematic) return;
  // The walk and run clips play at the pace she moves (states with speedParameter: Speed).
  if (auto* anim = getComponent<Animator>())
    if (const AnimController* c = anim->controllerData()) {
      // Controllers without a float parameter of this name are passed over. The value fed is the
      // speed before this step's change is applied.
      const int p = c->findParameter("Speed");
      if (p >= 0 && c->parameters()[std::size_t(p)].type == AnimParamType::Float)
        anim->setFloat("Speed", speed());
    }
  auto* input = getComponent<CharacterInput>();
  const Vec2 m = input ? input->move() : Vec2{};

  // Flattening the camera's forward vector and making it unit length again keeps its pitch from
  // slowing the walk. When the camera looks almost straight up or down nothing usable is left, and
  // world +Z stands in.
  Vec3 fwd = Vec3::forward();
  if (GameObject* cam = camera.get()) {
    Vec3 f = cam->transform.forward();
    f.y = 0;
    if (f.length() > 1e-4f) fwd = f.normalized();
  }
  const Vec3 right{fwd.z, 0, -fwd.x};  // left-handed: right of +Z is +X
  const Vec3 dir = right * m.x + fwd * m.y;
  // right and fwd are perpendicular unit vectors, so this length is that of the input. It scales
  // the top speed: half a stick at walkSpeed 2 asks for 1 m/s.
  const float amount = std::min(dir.length(), 1.0f);
  const float topSpeed = sprint_ ? sprintSpeed : walkSpeed;
  const Vec3 wanted = amount > 0 ? dir.normalized() * (topSpeed * amount) : Vec3{};

  const Vec3 v = body->velocity();
  // The y part stays 0, so falling speed and gravity pass through unchanged.
  Vec3 change{wanted.x - v.x, 0, wanted.z - v.z};
  // Limits how far the velocity may move in one step, for speeding up and braking alike. With
  // acceleration 25 and a dt of 0.02 that is 0.5 m/s, so reaching 2 m/s from rest takes four
  // steps.
  const float maxChange = std::max(acceleration, 0.0f) * static_cast<float>(dt);
  if (change.length() > maxChange) change = change.normalized() * maxChange;
  body->setVelocity(v + change);

  // Turning needs input, so a character that stops keeps facing the way it last went.
  if (amount > 0) {
    const float current = transform().eulerAngles().y;
    // x comes before z because yaw 0 faces +Z: a direction of (1, 0, 0) gives 90 degrees. At
    // turnSpeed 540 and a dt of 0.02 the turn is at most 10.8 degrees a step.
    const float goal = std::atan2(dir.x, dir.z) * kRadToDeg;
    const float d = angleDelta(current, goal);
    const float stepMax = std::max(turnSpeed, 0.0f) * static_cast<float>(dt);
    const float yaw = current + clampf(d, -stepMax, stepMax);
    transform().setRotation(Quat::euler({0, yaw, 0}));
  }
}

// ---- ThirdPersonCamera ----

void ThirdPersonCamera::orbit(float dx, float dy) {
  if (isLocked || !std::isfinite(dx) || !std::isfinite(dy)) return;
  // The fmod keeps yaw from growing without bound and losing float precision over many turns. A
  // positive dy lowers pitch: 40 units at 0.25 take it from 15 to 5.
  yaw = std::fmod(yaw + dx * orbitSpeed, 360.0f);
  pitch = clampf(pitch - dy * orbitSpeed, minPitch, maxPitch);
}

void ThirdPersonCamera::onAfterFrame() {
  GameObject* t = target.get();
  if (!t) return;
  const Vec3 pivot = t->transform.position() + Vec3::up() * height;
  // Pitch is clamped again because the fields can be set without going through orbit().
  const Quat look = Quat::euler({clampf(pitch, minPitch, maxPitch), yaw, 0});
  const Vec3 back = -(look * Vec3::forward());
  Vec3 wanted = pivot + back * distance;
  const float dt = Engine::current().time().deltaTime;
  // Exponential easing covers the same share of the gap in the same time at any frame rate. At
  // followSpeed 12 and 1/60 s, k is about 0.18.
  const float k = followSpeed > 0 ? 1 - std::exp(-followSpeed * dt) : 1;
  Vec3 next = Vec3::lerp(transform().position(), wanted, k);
  if (collisionRadius > 0 && distance > 0)
    if (PhysicsWorld* w = PhysicsWorld::find()) {
      RaycastOptions o;
      o.maxDistance = distance;
      o.ignore = t->getComponent<Rigidbody>();
      RaycastHit hit;
      if (w->sphereCast(pivot, collisionRadius, back, hit, o)) {
        // Pulled in at once (never a frame behind a wall); it eases out again as it follows.
        const float reach = std::max(hit.distance, std::min(minDistance, distance));
        const Vec3 d = next - pivot;
        // Squared lengths avoid a square root. An eased position already within reach is kept as
        // it is.
        if (Vec3::dot(d, d) > reach * reach) next = pivot + back * reach;
      }
    }
  // The position must be set first, since lookAt aims from where the camera now stands.
  transform().setPosition(next);
  transform().lookAt(pivot);
}

// ---- registration ----

ELIMIA_COMPONENT(CharacterInput, Component) {
  ELIMIA_FIELD(r, joystick);
  ELIMIA_FIELD(r, keyW);
  ELIMIA_FIELD(r, keyA);
  ELIMIA_FIELD(r, keyS);
  ELIMIA_FIELD(r, keyD);
  ELIMIA_OP(r, keyDown);
  ELIMIA_OP(r, keyUp);
  ELIMIA_OP(r, setJoystickX);
  ELIMIA_OP(r, setJoystickY);
  ELIMIA_OP(r, releaseJoystick);
  ELIMIA_OP(r, releaseAll);
}

// The sprint flag is not a registered field; the operations below are the registered way to change
// it.
ELIMIA_COMPONENT(CharacterController, Component) {
  ELIMIA_FIELD(r, walkSpeed);
  ELIMIA_FIELD(r, sprintSpeed);
  ELIMIA_FIELD(r, acceleration);
  ELIMIA_FIELD(r, turnSpeed);
  ELIMIA_FIELD(r, camera);
  ELIMIA_OP(r, sprintOn);
  ELIMIA_OP(r, sprintOff);
  ELIMIA_OP(r, setSprint);
}

ELIMIA_COMPONENT(ThirdPersonCamera, Component) {
  r.order(kFrameOrderFollow);  // after the movers it follows
  ELIMIA_FIELD(r, target);
  ELIMIA_FIELD(r, distance);
  ELIMIA_FIELD(r, height);
  ELIMIA_FIELD(r, yaw);
  ELIMIA_FIELD(r, pitch);
  ELIMIA_FIELD(r, minPitch);
  ELIMIA_FIELD(r, maxPitch);
  ELIMIA_FIELD(r, orbitSpeed);
  ELIMIA_FIELD(r, followSpeed);
  ELIMIA_FIELD(r, isLocked);
  ELIMIA_FIELD(r, collisionRadius);
  ELIMIA_FIELD(r, minDistance);
  ELIMIA_OP(r, lock);
  ELIMIA_OP(r, unlock);
  ELIMIA_OP(r, setLocked);
  ELIMIA_OP(r, orbitX);
  ELIMIA_OP(r, orbitY);
}

}  // namespace elimia
