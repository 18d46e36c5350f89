// Vehicle points, animation points, result zones and the one-shot forwarder (see
// vehicle_points.h).
#include "missions/vehicle_points.h"

#include "flow/game_helpers.h"
#include "flow/game_manager.h"
#include "missions/parking_handler.h"
#include "missions/result_guard.h"
#include "platform/animation/animation.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace elimia {

namespace {
// Moves a level along its chain of points in response to trigger entries, collisions and button
// presses. A vehicle point binds itself to the pick button when enabled; the press opens the next
// point and switches this one off, while an animation point does its handover directly on entry.
// The result zones ask whether a result is already showing before they report to the game manager.
// The forwarder keeps separate armed flags for triggers and collisions and clears the matching
// flag before raising its calls.
GameManager* gameManager(const Ref<GameManager>& gm) {
  return gm.get() ? gm.get() : GameManager::Instance.get();
}
}  // namespace

// ---- vehicle point ----

void CarControls::onCreate() {
  // The singleton may not be set yet when this point is created, so a scene search stands in;
  // gameManager() tries the singleton again at each use if both came up empty.
  GM = GameManager::Instance.get() ? GameManager::Instance
                                   : Ref<GameManager>(Engine::current().findFirst<GameManager>());
}

void CarControls::onEnable() {
  Log::info("On enable called");
  // Each enabling adds a binding; a press then runs ButtonPressed once per binding, and only
  // the run that finds the point still active and enabled moves the chain on.
  if (UiButton* b = PickItemButton.get())
    b->onClick.bind(&object(), "CarControls", "ButtonPressed");
}

void CarControls::onTriggerEnter(Collider& other) {
  Log::info("Trigger Entered");
  if (!missions::isPlayer(other)) return;
  GameManager* gm = gameManager(GM);
  if (!gm) return;
  GameObject* character = gm->PlayerCharacter.get();
  if (character && !character->activeInHierarchy()) {
    // Arrived by car: she steps out here when the drive button is pressed.
    Log::info("Player Entered");
    // Only an inactive character is moved. One who walks in is active and keeps her place, and
    // without a Position the inactive one stays where she was.
    if (GameObject* at = Position.get()) {
      character->transform.setPosition(at->transform.position());
      character->transform.setRotation(at->transform.rotation());
    }
  }
  // A parking bay shows the drive button itself, once the car is parked.
  if (!object().getComponent<ParkingHandler>()) show(gm->CarDriveButton, true);
  // With no pick button no press can finish this point, so arrival does: it switches itself off
  // after the drive button has been dealt with, without opening NextPoint.
  if (!PickItemButton) object().setActive(false);
}

void CarControls::onTriggerExit(Collider& other) {
  if (GameManager* gm = gameManager(GM)) show(gm->CarDriveButton, false);
}

void CarControls::ButtonPressed() {
  GameManager* gm = gameManager(GM);
  if (gm) missions::flashBlackOut(*gm);
  Log::info("Pick item button pressed " + object().name);
  // This test must come before the deactivation below. After two enablings one press runs this
  // method twice: the first run opens NextPoint and switches the point off, the second finds it
  // inactive and only repeats the black-out and the switching off.
  if (isActiveAndEnabled()) {
    show(NextPoint, true);
    if (MinimapMarker* m = MapPoint.get()) m->removeFromMap(true);
  }
  object().setActive(false);
  if (auto* c = object().getComponent<Collider>()) c->setEnabled(false);
}

// ---- animation point ----

void AnimHandler::onFirstFrame() {
  // Holds the animator still from the first frame, so the animation waits for the player's entry.
  if (GameObject* a = Anim.get())
    if (auto* animator = a->getComponent<Animator>()) animator->setEnabled(false);
}

void AnimHandler::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other)) return;
  if (GameObject* a = Anim.get())
    if (auto* animator = a->getComponent<Animator>()) animator->setEnabled(true);
  show(Obj, false);
  if (MinimapMarker* m = MapPoint.get()) m->removeFromMap(true);
  show(NextPoint, true);
}

// ---- result zones ----

void LevelCompleteonTrigger::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other) || missions::levelResultShown()) return;
  if (GameManager* gm = GameManager::Instance.get()) gm->LevelCompleted();
}

void LevelfailOnTrigger::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other) || missions::levelResultShown()) return;
  // Written before the failure is reported, so the text is in place when the fail screen appears.
  // An empty Reason leaves the existing text alone.
  if (UiText* t = ReasonText.get(); t && !Reason.empty()) t->setText(Reason);
  if (GameManager* gm = GameManager::Instance.get()) gm->Levelfailed();
  Log::info("Tag of the object is + " + object().tag);
}

// ---- one-shot forwarder ----

void CollisionAndTriggerHandler::onTriggerEnter(Collider& other) {
  if (!isTriggerToBeCalled || other.object().tag != comparingTag) return;
  Log::info("Trigger Called");
  // Disarmed before the calls run, so an entry caused by one of them cannot raise the event again.
  isTriggerToBeCalled = false;
  triggerCallBack.raise();
  if (isDestroyAfterTrigger) Engine::current().destroy(this);
}

void CollisionAndTriggerHandler::onCollisionEnter(Collider& other) {
  if (!isCollisionToBeCalled || other.object().tag != comparingTag) return;
  Log::info("Collision called");
  isCollisionToBeCalled = false;
  collisionCallBack.raise();
  if (isDestroyAfterCollision) Engine::current().destroy(this);
}

// ---- registration ----

ELIMIA_COMPONENT(CarControls, Component) {
  ELIMIA_FIELD(r, GM);
  ELIMIA_FIELD(r, Position);
  ELIMIA_FIELD(r, NextPoint);
  ELIMIA_FIELD(r, PickItemButton);
  ELIMIA_FIELD(r, MapPoint);
  // onEnable binds this operation by the strings "CarControls" and "ButtonPressed"; a rename must
  // change them too.
  ELIMIA_OP(r, ButtonPressed);
}

ELIMIA_COMPONENT(AnimHandler, Component) {
  ELIMIA_FIELD(r, Anim);
  ELIMIA_FIELD(r, Obj);
  ELIMIA_FIELD(r, NextPoint);
  ELIMIA_FIELD(r, MapPoint);
}

ELIMIA_COMPONENT(LevelCompleteonTrigger, Component) {}

ELIMIA_COMPONENT(LevelfailOnTrigger, Component) {
  ELIMIA_FIELD(r, Reason);
  ELIMIA_FIELD(r, ReasonText);
}

ELIMIA_COMPONENT(CollisionAndTriggerHandler, Component) {
  ELIMIA_FIELD(r, comparingTag);
  ELIMIA_FIELD(r, isCollisionToBeCalled);
  ELIMIA_FIELD(r, isDestroyAfterCollision);
  ELIMIA_FIELD(r, collisionCallBack);
  // Both ToBeCalled flags default to false, so a handler forwards nothing until one is set.
  ELIMIA_FIELD(r, isTriggerToBeCalled);
  ELIMIA_FIELD(r, isDestroyAfterTrigger);
  ELIMIA_FIELD(r, triggerCallBack);
}

}  // namespace elimia
