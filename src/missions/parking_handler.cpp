// The parking bay: the count while the car is inside, the hand-over and the level's end.
#include "missions/parking_handler.h"

#include <algorithm>

#include "flow/game_helpers.h"
#include "missions/result_guard.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace {
// The bay's marking and what marks it from afar (its outline and beacon, children of the bay):
// gone once the car is parked.
void hideMarking(GameObject& o) {
  if (auto* v = o.getComponent<MeshVisual>()) v->setEnabled(false);
  for (GameObject* c : o.children()) hideMarking(*c);
}
}  // namespace

namespace {
constexpr float kFillRate = 0.2f;       // of maxValue per second: full after 5 s
constexpr double kHandOverDelay = 0.2;  // from the full bar to the hand-over
constexpr double kCompleteDelay = 1.0;  // from the hand-over to the level's end

UiImage* indicatorImage(GameManager& gm) {
  GameObject* p = gm.parkingImage.get();
  return p ? p->getComponent<UiImage>() : nullptr;
}
}  // namespace

Component* ParkingHandler::sharedComponent(const char* className) const {
  // Found by name: the vehicle point belongs to another part of the missions and may be absent
  // from a build that has only this one.
  const ClassInfo* cls = Registry::get().find(className);
  return cls ? object().getComponent(*cls) : nullptr;
}

void ParkingHandler::enableShared(bool on) {
  for (const char* name : {"CarControls", "LevelHandler"})
    if (Component* c = sharedComponent(name)) c->setEnabled(on);
}

void ParkingHandler::onFirstFrame() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) gm = Engine::current().findFirst<GameManager>();
  GM = gm;
  enableShared(false);
}

void ParkingHandler::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other) || levelEnding_) return;
  GameManager* gm = GM.get();
  if (!gm) return;
  show(gm->parkingImage, true);
  TimeStarted = true;
  TimeValue = 0;
}

void ParkingHandler::onTriggerExit(Collider& other) {
  GameManager* gm = GM.get();
  if (!gm) return;
  show(gm->parkingImage, false);
  TimeStarted = false;
  TimeValue = 0;
  // The bar empties with the count, so that it never shows an old fill when it comes back.
  value = 0;
  if (UiImage* img = indicatorImage(*gm)) img->setFillAmount(0);
  show(gm->CarDriveButton, false);
  enableShared(false);
}

void ParkingHandler::onFrame() {
  if (!TimeStarted) return;
  GameManager* gm = GM.get();
  if (!gm) return;
  TimeValue += static_cast<float>(Engine::current().time().deltaTime);
  float t = std::clamp(TimeValue * kFillRate, 0.0f, 1.0f);
  value = maxValue * t;
  if (UiImage* img = indicatorImage(*gm)) img->setFillAmount(value);
  if (value >= maxValue) {
    show(gm->parkingImage, false);
    TimeStarted = false;
    TimeValue = 0;
    hideMarking(object());
    invoke("ParkingComplete", kHandOverDelay);
  }
}

void ParkingHandler::ParkingComplete() {
  GameManager* gm = GM.get();
  if (!gm) return;
  Component* vehiclePoint = sharedComponent("CarControls");
  Component* step = sharedComponent("LevelHandler");
  if (vehiclePoint) {
    vehiclePoint->setEnabled(true);
    show(gm->CarDriveButton, true);
  }
  if (step) {
    step->setEnabled(true);
    show(gm->CarDriveButton, true);
  }
  if (vehiclePoint || step) return;
  show(gm->CarDriveButton, false);
  // A second full bar (the car driven out and in again before the end) must not end the level,
  // and pay for it, twice.
  levelEnding_ = true;
  if (GameObject* car = gm->SelectedVehicle.get())
    if (auto* body = car->getComponent<Rigidbody>()) body->setKinematic(true);
  invoke("LevelComplete", kCompleteDelay);
}

void ParkingHandler::LevelComplete() {
  if (GameManager* gm = GM.get(); gm && !missions::levelResultShown()) gm->LevelCompleted();
}

ELIMIA_COMPONENT(ParkingHandler, Component) {
  ELIMIA_FIELD(r, GM);
  ELIMIA_OP(r, ParkingComplete);
  ELIMIA_OP(r, LevelComplete);
}

}  // namespace elimia
