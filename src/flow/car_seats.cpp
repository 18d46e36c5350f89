// The people seen inside the car (see car_seats.h).
#include "flow/car_seats.h"

#include <algorithm>
#include <string_view>

#include "flow/game_manager.h"
#include "platform/animation/animation.h"
#include "platform/core/game_object.h"
#include "platform/render/render_components.h"

namespace elimia {

namespace {

// Searches depth first by bare name, each child before its own subtree. `root` itself is not
// compared, the first match wins, and null means no node has the name.
GameObject* findNamed(GameObject& root, std::string_view name) {
  for (GameObject* c : root.children()) {
    if (c->name == name) return c;
    if (GameObject* f = findNamed(*c, name)) return f;
  }
  return nullptr;
}

}  // namespace

GameObject* CarSeats::currentCar() const {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return nullptr;
  GameObject* car = gm->SelectedVehicle.get();
  return car && car->activeInHierarchy() ? car : nullptr;
}

CarSeats::Fit CarSeats::fitIn(GameObject& car, float headTop) const {
  Fit fit;
  GameObject* seatNode = car.find(seat);
  GameObject* pane = car.find(glass);
  auto* visual = pane ? pane->getComponent<MeshVisual>() : nullptr;
  // Without a seat node, a glass mesh or a positive head height the default fit stands: no sink,
  // full size. This also keeps the division by headTop below defined.
  if (!seatNode || !visual || headTop <= 0) return fit;
  const float headroom =
      visual->worldBounds().max().y - roofMargin - seatNode->transform.position().y;
  if (headroom >= headTop) return fit;
  fit.sink = std::min(headTop - headroom, maxSink);
  // With headTop 0.8 and maxSink 0.3, a headroom of 0.6 gives sink 0.2 at full size; a headroom of
  // 0.4 gives sink 0.3 and scale 0.7 / 0.8 = 0.875. The 0.1 floor keeps the scale positive when
  // the roof is level with the seat or below it.
  if (headroom + maxSink < headTop) fit.scale = std::max(headroom + maxSink, 0.1f) / headTop;
  return fit;
}

void CarSeats::seatIn(GameObject& rider, GameObject& car, Vec3 at, float headTop) {
  GameObject* seatNode = car.find(seat);
  if (!seatNode) return;
  const int which = &rider == driver.get() ? 0 : 1;
  // The parent tells whether the rider already sits in this car, so a change of car fits her
  // again, and sinks_ keeps the result for the frames between.
  if (rider.parent() != seatNode) {
    rider.setParent(seatNode, false);
    rider.transform.localRotation = Quat::identity();
    // Fitted once as she sits down, the car standing level.
    const Fit fit = fitIn(car, headTop);
    rider.transform.localScale = Vec3::one() * fit.scale;
    sinks_[which] = fit.sink;
  }
  if (!rider.activeSelf()) rider.setActive(true);
  at.y -= sinks_[which];
  // The hips where the last pose left them, in the seat's space: the rider moves by what they
  // are off `at`, however far the clip has lowered them.
  if (GameObject* h = findNamed(rider, hips)) {
    const Vec3 off = seatNode->transform.worldToLocal().multiplyPoint(h->transform.position());
    // The rider hangs directly below the seat node, so a difference in seat space adds straight to
    // her local position: a target y of -0.2 with the hips at 0.1 moves her by -0.3.
    rider.transform.localPosition = rider.transform.localPosition + (at - off);
  }
}

void CarSeats::onAfterFrame() {
  GameManager* gm = GameManager::Instance.get();
  GameObject* player = gm ? gm->PlayerCharacter.get() : nullptr;
  GameObject* car = currentCar();
  // In the car exactly while the gameplay controller keeps her walking self hidden.
  const bool inCar = car && player && !player->activeSelf();
  if (car) car_ = car;

  if (GameObject* d = driver.get()) {
    if (inCar) {
      auto* animator = d->getComponent<Animator>();
      if (!driving_ && animator) animator->setController(driverController);
      driving_ = true;
      float slide = 0;
      if (animator && animator->isInState(getInState)) {
        const float t = std::clamp(animator->normalizedTime(), 0.0f, 1.0f);
        // Smoothstep easing from the door to the seat: with doorSlide 0.55 the slide is 0.55 at t
        // = 0, 0.275 at t = 0.5 and 0 at t = 1.
        slide = doorSlide * (1 - t * t * (3 - 2 * t));
      }
      seatIn(*d, *car, {-slide, 0, 0}, driverHeadTop);
    } else {
      driving_ = false;
      if (d->activeSelf()) d->setActive(false);
    }
  }

  if (GameObject* p = passenger.get(); p && boarded_) {
    if (car)
      seatIn(*p, *car, {passengerSide, 0, 0}, passengerHeadTop);
    else if (p->activeSelf())
      p->setActive(false);
  }
}

void CarSeats::Board() {
  boarded_ = true;
  if (GameObject* car = currentCar()) car_ = car;
}

ELIMIA_COMPONENT(CarSeats, Component) {
  ELIMIA_FIELD(r, driver);
  ELIMIA_FIELD(r, passenger);
  ELIMIA_FIELD(r, seat);
  ELIMIA_FIELD(r, hips);
  ELIMIA_FIELD(r, driverController);
  ELIMIA_FIELD(r, getInState);
  ELIMIA_FIELD(r, passengerSide);
  ELIMIA_FIELD(r, doorSlide);
  ELIMIA_FIELD(r, glass);
  ELIMIA_FIELD(r, driverHeadTop);
  ELIMIA_FIELD(r, passengerHeadTop);
  ELIMIA_FIELD(r, maxSink);
  ELIMIA_FIELD(r, roofMargin);
  ELIMIA_OP(r, Board);
}

}  // namespace elimia
