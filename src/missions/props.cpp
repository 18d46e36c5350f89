// Interactive props (see props.h).
#include "missions/props.h"

#include <algorithm>
#include <cmath>

#include "flow/game_helpers.h"
#include "flow/world_sounds.h"
#include "missions/result_guard.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/world_press.h"

namespace elimia {

namespace {
// Linear interpolation of rotations along the shorter way, normalised.
Quat nlerp(Quat a, Quat b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Since b and -b are the same rotation, a negative dot product flips b to a's side; otherwise
  // the blend would turn the long way round.
  float s = dot < 0 ? -1.0f : 1.0f;
  Quat q{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
         a.w + (s * b.w - a.w) * t};
  // Blending by component shortens the quaternion: halfway between rotations 90 degrees apart its
  // length is about 0.92, so it is scaled back to unit length.
  return q.normalized();
}

float frameTime() {
  return Engine::current().time().deltaTime;
}
}  // namespace

// ---- door ----

void Door::onFirstFrame() {
  opened = false;
}

void Door::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other)) return;
  opened = !opened;
  worldsound::play("door_open");
  // One approach only: the door stays open.
  if (auto* c = object().getComponent<Collider>()) c->setEnabled(false);
}

void Door::onFrame() {
  GameObject* leaf = door.get();
  if (!opened || !leaf) return;
  Quat open = Quat::euler({0, angle, 0});
  // Each frame covers a share of the turn that remains, so the leaf starts fast and eases in: at
  // 60 frames per second the share is 0.025. The cap at 1 keeps a frame longer than about 0.67 s
  // from overshooting. The target is an absolute local rotation, not an offset from the leaf's
  // resting one.
  leaf->transform.localRotation =
      Quat::slerp(leaf->transform.localRotation, open, std::min(1.0f, frameTime() * 1.5f));
}

// ---- gate, barrier, openable part ----

void GateController::onTriggerEnter(Collider& other) {
  Animator* a = Gate.get();
  if (!missions::isPlayer(other) || !a) return;
  a->setBool("isInside", !isInside);
  a->setBool("isOpen", isInside);
  worldsound::play("gate_open");
  if (isClose) {
    a->setBool("isInside", false);
    a->setBool("isOpen", false);
  }
}

void BarrierController::onTriggerEnter(Collider&) {
  if (Animator* a = Barrier.get()) {
    a->setTrigger("Open");
    worldsound::play("barrier_open");
  }
}

// Any body holds the barrier, not just the player's. When one of two bodies leaves and fires
// "Close", the stay events of the other raise "Open" again.
void BarrierController::onTriggerStay(Collider&) {
  if (Animator* a = Barrier.get()) a->setTrigger("Open");
}

void BarrierController::onTriggerExit(Collider&) {
  // The stays before the exit left "Open" set, and the raised arm's state does not take it: kept,
  // it would lift the arm again as soon as it had dropped. A body still inside sets it again at
  // its next stay.
  if (Animator* a = Barrier.get()) {
    a->resetTrigger("Open");
    a->setTrigger("Close");
  }
}

void MoveableObject::onTriggerEnter(Collider& other) {
  Animator* a = DoorAnim.get();
  if (!missions::isPlayer(other) || !a) return;
  if (isOpenOutside)
    a->setBool("OpenFromOutside", true);
  else
    a->setBool("isOpen_Obj_1", true);
}

// ---- look-at interaction ----

void MoveObjectController::onFirstFrame() {
  fpsCam = Camera::main();
  if (!fpsCam) Log::error("A camera tagged 'MainCamera' is missing.");
  anim = object().getComponent<Animator>();
  if (Animator* a = anim.get()) a->setEnabled(false);  // the parts stay still until used
  guiStyle.fontSize = 16;
  guiStyle.bold = true;
  guiStyle.textColor = Color::white();
  show(interactButton, false);
}

void MoveObjectController::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other)) return;
  Log::error("DetectedthePlayerInDoorCollision");
  playerEntered = true;
}

void MoveObjectController::onTriggerExit(Collider& other) {
  if (!missions::isPlayer(other)) return;
  playerEntered = false;
  setPrompt(false);
}

void MoveObjectController::InteractButtonPressed() {
  buttonPressed_ = true;
}

void MoveObjectController::setPrompt(bool shown) {
  showInteractMsg = shown;
  show(interactButton, shown);
  // The on-screen button carries the prompt as its caption (a label on the button's object).
  if (GameObject* b = interactButton.get())
    if (auto* caption = b->getComponent<UiText>()) caption->setText(msg);
}

void MoveObjectController::onFrame() {
  // A tap of the on-screen button counts for this frame's look test only.
  const bool tapped = buttonPressed_;
  // Cleared before the early returns, so a tap made outside the volume is dropped instead of
  // working a part on a later entry.
  buttonPressed_ = false;
  if (!playerEntered) return;
  Log::error("Player enter ho gaya ha ");
  // The camera may have been switched since the first frame (walking, driving, cut-scenes).
  Camera* cam = fpsCam.get();
  if (!cam || !cam->isActiveAndEnabled()) fpsCam = cam = Camera::main();
  if (!cam) {
    setPrompt(false);
    return;
  }
  ScreenRay ray = cam->centreRay();
  RaycastHit hit;
  // The default layerMask of -1 converts to a mask with every bit set.
  if (!PhysicsWorld::get().raycast(ray.origin, ray.direction, hit, reachRange,
                                   static_cast<std::uint32_t>(layerMask))) {
    setPrompt(false);
    return;
  }
  Log::error("Ray cast aa gae ha ");
  auto* part = hit.object() ? hit.object()->getComponent<MoveableObject>() : nullptr;
  if (!part) return;  // the prompt keeps its last state
  Log::error("Moveable null nahi ha");
  const std::string parameter = kPartPrefix + std::to_string(part->objectNumber);
  Animator* a = anim.get();
  // Read before the flip, so the press below can write the opposite value and swap the caption.
  // Without an animator the part reads as closed and a press does nothing.
  const bool open = a && a->getBool(parameter);
  msg = open ? "Press E/Fire1 to Close" : "Press E/Fire1 to Open";
  if ((tapped || worldPressDown(Key::E, "Fire1")) && a) {
    // onFirstFrame switched the animator off; the first press turns it on, and nothing here turns
    // it off again.
    a->setEnabled(true);
    a->setBool(parameter, !open);
    msg = open ? "Press E/Fire1 to Open" : "Press E/Fire1 to Close";
  }
  // Comes after msg has its final text, because setPrompt copies msg into the button's caption.
  setPrompt(true);
}

void MoveObjectController::onGui() {
  if (!showInteractMsg) return;
  // Bottom-left corner of the screen (GUI coordinates run from the top-left, y down).
  ImmediateGui& gui = ImmediateGui::get();
  gui.label(GuiRect{50, gui.screenHeight() - 50, 200, 50}, msg, guiStyle);
}

// ---- pram, animator holder ----

void Pram::onFrame() {
  GameObject* follower = p.get();
  if (!follower) return;
  follower->transform.setPosition(transform().position());
  // The factor reaches 1 once a frame lasts 0.01 s, so at 60 frames per second the rotation is
  // simply copied; at 200 it covers half the remaining turn. Position is always copied outright.
  float t = std::min(1.0f, frameTime() * 100);
  follower->transform.setRotation(nlerp(follower->transform.rotation(), transform().rotation(), t));
}

void GirlAnimatorController::onFirstFrame() {
  if (GameObject* g = GirlCharacter.get()) girlAnimator = g->getComponent<Animator>();
}

void GirlAnimatorController::SitAnimation() {}

// ---- registration ----

ELIMIA_COMPONENT(Door, Component) {
  ELIMIA_FIELD(r, door);
  ELIMIA_FIELD(r, angle);
}

ELIMIA_COMPONENT(GateController, Component) {
  ELIMIA_FIELD(r, Gate);
  ELIMIA_FIELD(r, isInside);
  ELIMIA_FIELD(r, isClose);
}

ELIMIA_COMPONENT(BarrierController, Component) {
  ELIMIA_FIELD(r, Barrier);
}

ELIMIA_COMPONENT(MoveableObject, Component) {
  ELIMIA_FIELD(r, DoorAnim);
  ELIMIA_FIELD(r, isOpenOutside);
  ELIMIA_FIELD(r, objectNumber);
}

// The camera and animator are not registered, since onFirstFrame looks them up itself.
ELIMIA_COMPONENT(MoveObjectController, Component) {
  ELIMIA_FIELD(r, reachRange);
  ELIMIA_FIELD(r, layerMask);
  ELIMIA_FIELD(r, interactButton);
  ELIMIA_OP(r, InteractButtonPressed);
}

ELIMIA_COMPONENT(Pram, Component) {
  ELIMIA_FIELD(r, p);
}

ELIMIA_COMPONENT(GirlAnimatorController, Component) {
  ELIMIA_FIELD(r, GirlCharacter);
  ELIMIA_OP(r, SitAnimation);
}

}  // namespace elimia
