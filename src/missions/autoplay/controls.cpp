// The automated player's walking and driving inputs; see controls.h.
#include "missions/autoplay/controls.h"

#include <algorithm>
#include <cmath>

#include "flow/walk_stick.h"
#include "missions/autoplay/guide.h"
#include "missions/autoplay/level_view.h"
#include "platform/physics/character.h"
#include "platform/physics/vehicle.h"
#include "platform/ui/input.h"

namespace elimia::autoplay {

namespace {
Vec3 flat(Vec3 v) {
  v.y = 0;
  const float l = v.length();
  return l > 1e-4f ? v / l : Vec3{};
}
}  // namespace

float headingError(Vec3 forward, Vec3 to) {
  const Vec3 f = flat(forward), t = flat(to);
  const Vec3 right{f.z, 0, -f.x};  // left-handed: right of +Z is +X
  return std::atan2(Vec3::dot(t, right), Vec3::dot(t, f)) * 57.29578f;
}

void HeldControl::hold(const Engine& engine, bool down) {
  if (guide_) {
    // The key is held only while its control is on screen, as a player's thumb would be.
    guide_->want(key_, down && holdControl(engine, cls_, op_));
    return;
  }
  if (!down) return release();
  if (held_) {
    if (held_->isInteractable()) return;
    release();
  }
  if (UiControl* c = holdControl(engine, cls_, op_); c && handDown(*c)) held_ = Ref<UiControl>(c);
}

void HeldControl::release() {
  if (guide_) guide_->want(key_, false);
  if (UiControl* c = held_.get()) handUp(*c);
  held_ = {};
}

void WalkControls::walk(const Engine& engine, GameObject& body, Vec3 direction, bool run) {
  auto* input = body.getComponent<CharacterInput>();
  if (!input) return;
  Vec3 fwd = Vec3::forward();
  if (auto* cc = body.getComponent<CharacterController>(); cc && cc->camera.get()) {
    const Vec3 f = flat(cc->camera.get()->transform.forward());
    if (f.length() > 0.5f) fwd = f;
  }
  const Vec3 right{fwd.z, 0, -fwd.x};
  const Vec3 d = flat(direction);
  const float x = Vec3::dot(d, right), y = Vec3::dot(d, fwd);
  if (guide_)
    guide_->walk(x, y);
  else if (!thumb(engine, x, y))
    input->steerByHand(x, y);
  run_.hold(engine, run);
}

bool WalkControls::thumb(const Engine& engine, float x, float y) {
  WalkStick* stick = nullptr;
  std::vector<Component*> all;
  engine.findAll(classOf<WalkStick>(), all);
  for (Component* c : all)
    if (auto* s = static_cast<WalkStick*>(c); s->isInteractable()) stick = s;
  if (!stick) {
    liftThumb();
    return false;
  }
  InputSystem& in = InputSystem::get();
  const ScreenRect r = screenRectOf(stick->object());
  if (stick_ && (stick_.get() != stick || !stick->held())) {
    // The stick let go under the thumb (its canvas was hidden meanwhile): the thumb comes up
    // first, so that it can go down again.
    liftThumb();
    return true;
  }
  if (!stick_) {
    // Down where a thumb rests on the stick's area; the drag follows from the next frame.
    stick_ = Ref<UiControl>(stick);
    thumbDown_ = {r.x + r.width * stick->restAt.x, r.y + r.height * stick->restAt.y};
    in.queuePointerPosition(thumbDown_);
    in.queuePointerButton(true);
    return true;
  }
  // Nearly the full reach: enough to walk at her full pace, short of the edge.
  const float reach = stick->radius * std::max(1.0f, std::min(r.width, r.height)) * 0.95f;
  in.queuePointerPosition({thumbDown_.x + x * reach, thumbDown_.y + y * reach});
  return true;
}

void WalkControls::liftThumb() {
  if (!stick_) return;
  InputSystem::get().queuePointerButton(false);
  stick_ = {};
}

void WalkControls::setGuide(Guide* guide) {
  guide_ = guide;
  run_.setGuide(guide);
}

void WalkControls::stop(GameObject* body) {
  if (guide_) {
    guide_->walk(0, 0);
    run_.release();
    return;
  }
  liftThumb();
  if (body)
    if (auto* input = body->getComponent<CharacterInput>()) input->releaseByHand();
  run_.release();
}

void DriveControls::drive(const Engine& engine, GameObject& car, Vec3 aim, float speedKmh,
                          bool reverse) {
  auto* vc = car.getComponent<VehicleController>();
  if (!vc) return;
  const float speed = speed_;
  float wanted = 0;
  if (reverse) {
    wanted = -clampf(headingError(car.transform.forward(), aim - car.transform.position()) /
                         std::max(vc->maxSteerAngle, 1.0f),
                     -1, 1);
    accelerate_.hold(engine, false);
    brake_.hold(engine, true);
  } else {
    wanted = clampf(headingError(car.transform.forward(), aim - car.transform.position()) /
                        std::max(vc->maxSteerAngle, 1.0f),
                    -1, 1);
    if (speedKmh <= 0) {
      // The brake pedal reverses once the car stands: a roll backwards is stopped with the
      // accelerator.
      accelerate_.hold(engine, speed < -0.5f);
      brake_.hold(engine, speed > 0.5f);
    } else {
      accelerate_.hold(engine, speed < speedKmh - 1);
      brake_.hold(engine, speed > speedKmh + 6);
    }
  }
  // The arrows ease the wheels towards full lock while held and back while let go: a thumb
  // taps them to hold an angle in between.
  const float now = vc->steering();
  left_.hold(engine, wanted < now - 0.04f);
  right_.hold(engine, wanted > now + 0.04f);
}

void DriveControls::stop(const Engine& engine, GameObject* car) {
  left_.release();
  right_.release();
  const float speed = car ? speed_ : 0;
  accelerate_.hold(engine, speed < -0.5f);
  brake_.hold(engine, speed > 0.5f);
}

void DriveControls::watch(const Engine& engine, GameObject* car) {
  const double now = engine.time().time;
  if (!car || car != watched_.get()) {
    watched_ = car;
    speed_ = 0;
    if (car) lastAt_ = car->transform.position();
    lastTime_ = now;
    return;
  }
  // Judged over a moment (a tenth of a second), as an eye does: the drawn car moves by whole
  // physics steps, so from one frame to the next at a high frame rate it seems to stand, then jump.
  const double dt = now - lastTime_;
  if (dt < 0.1) return;
  const Vec3 at = car->transform.position();
  const Vec3 moved = at - lastAt_;
  speed_ = static_cast<float>(Vec3::dot(moved, flat(car->transform.forward())) / dt * 3.6);
  lastAt_ = at;
  lastTime_ = now;
}

void DriveControls::setGuide(Guide* guide) {
  for (HeldControl* c : {&accelerate_, &brake_, &left_, &right_}) c->setGuide(guide);
}

void DriveControls::release() {
  accelerate_.release();
  brake_.release();
  left_.release();
  right_.release();
}

}  // namespace elimia::autoplay
