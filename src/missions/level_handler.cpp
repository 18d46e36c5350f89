// The scripted step: entry, cut-scene, typed objective line and hand-over.
#include "missions/level_handler.h"

#include "flow/game_helpers.h"
#include "flow/typewriter.h"
#include "missions/result_guard.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/physics/scripted_behaviours.h"

namespace elimia {

namespace {
constexpr double kStartDelay = 0.5;     // from the entry to the cut-scene
constexpr double kTypeStep = 0.03;      // between two typed characters
constexpr double kCompleteDelay = 1.0;  // from the last character to the hand-over
constexpr double kSkipDelay = 0.4;      // from the skip press to the hand-over

void placeAt(GameObject* what, GameObject* where) {
  if (!what || !where) return;
  what->transform.setPosition(where->transform.position());
  what->transform.setRotation(where->transform.rotation());
}
}  // namespace

void LevelHandler::onCreate() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) gm = Engine::current().findFirst<GameManager>();
  GM = gm;
}

void LevelHandler::onFirstFrame() {
  show(skipButton, false);
  show(Cam, false);
  if (UiButton* b = PickItemButton.get())
    b->onClick.bind(&object(), "LevelHandler", "AnimationStart");
  if (GameObject* s = skipButton.get())
    if (auto* b = s->getComponent<UiButton>())
      b->onClick.bind(&object(), "LevelHandler", "SkipButtonPressed");
  if (GameManager* gm = GM.get()) placeAt(gm->SelectedVehicle.get(), CarPosition.get());
}

void LevelHandler::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other)) return;
  // Held off (a parking bay keeps its step disabled until the car is parked): the car rolling
  // in must not start a cut-scene, or offer the pick, while the player is still driving.
  if (!enabled()) return;
  if (IsItemPicked) {
    playerInside_ = true;
    if (phase_ == Phase::Waiting) PickItem();
    return;
  }
  if (phase_ != Phase::Waiting) return;
  if (auto* c = getComponent<Collider>()) c->setEnabled(false);
  phase_ = Phase::Starting;
  invoke("AnimationStart", kStartDelay);
}

void LevelHandler::onTriggerExit(Collider& other) {
  if (!missions::isPlayer(other)) return;
  playerInside_ = false;
  if (GameManager* gm = GM.get()) show(gm->PickItemButton, false);
}

void LevelHandler::PickItem() {
  if (GameManager* gm = GM.get()) show(gm->PickItemButton, true);
}

void LevelHandler::AnimationStart() {
  // A shared pick button reaches every step that ever subscribed to it: only a step that has
  // not started, and (with IsItemPicked) whose volume the player is in, takes the press.
  if (phase_ != Phase::Waiting && phase_ != Phase::Starting) return;
  if (IsItemPicked && !playerInside_) return;
  if (!enabled() && phase_ == Phase::Waiting) return;  // a press while held off
  GameManager* gm = GM.get();
  if (!gm) return;
  cancelInvoke("AnimationStart");
  phase_ = Phase::CutScene;

  show(gm->InstructionBox, false);
  if (UiButton* b = PickItemButton.get()) b->object().setActive(false);
  if (GameObject* l = gm->Loading.get(); l && l->activeInHierarchy()) l->setActive(false);
  show(gm->MiniMap, false);
  if (auto* c = getComponent<Collider>()) c->setEnabled(false);
  show(Obj, false);
  missions::flashBlackOut(*gm);
  show(gm->CharacterCanvas, false);
  show(gm->VeloxCanvas, false);

  GameObject* player = gm->PlayerCharacter.get();
  if (player) {
    if (auto* a = player->getComponent<Animator>()) a->setEnabled(false);
    disabledBehaviours_.clear();
    for (Component* c : scriptedBehaviours(*player)) {
      if (!c->enabled()) continue;
      c->setEnabled(false);
      disabledBehaviours_.push_back(Ref<Component>::fromId(c->handle()));
    }
    if (auto* input = player->getComponent<CharacterInput>()) input->setEnabled(false);
  }
  show(gm->CharacterCamera, false);
  show(Cam, true);
  if (player)
    if (auto* body = player->getComponent<Rigidbody>()) body->setKinematic(true);
  if (player && CharacterPos) {
    player->transform.setPosition(CharacterPos->transform.position());
    player->transform.setRotation(CharacterPos->transform.rotation());
  }
  if (Animator* a = gm->CharacterAnimator.get()) a->setController(CharacterAnimator);

  if (!Objective.empty()) {
    show(gm->StoryObj, true);
    // The level's objective line, shown since the level started, gives way to the step's own.
    if (UiText* t = gm->ObjectiveText.get()) t->setText("");
    startSequence("DisplayText");
  } else {
    // Nothing to type: the step ends as a typed line ends, so that it never hangs.
    endOfLine();
  }
}

Sequence LevelHandler::DisplayText() {
  const std::string line = Objective;  // the sequence types the line it started with
  const std::vector<std::string_view> chars = textCharacters(line);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    GameManager* gm = GM.get();
    if (!gm) co_return;
    if (UiText* t = gm->ObjectiveText.get()) t->setText(t->text + std::string(chars[i]));
    if (i + 1 == chars.size()) break;
    if (AudioSource* s = gm->typingSound.get()) s->play();
    co_await Wait(kTypeStep);
  }
  endOfLine();
}

void LevelHandler::endOfLine() {
  if (skipButton)
    show(skipButton, true);
  else
    invoke("AnimationComplete", kCompleteDelay);
}

void LevelHandler::SkipButtonPressed() {
  if (phase_ != Phase::CutScene || isInvoking("AnimationComplete")) return;
  show(skipButton, false);
  invoke("AnimationComplete", kSkipDelay);
}

void LevelHandler::AnimationComplete() {
  // Once only: a second completion would hand over twice and pay the level twice.
  if (phase_ != Phase::CutScene) return;
  GameManager* gm = GM.get();
  if (!gm) return;
  phase_ = Phase::Done;
  cancelInvoke("AnimationComplete");
  stopSequences();

  show(gm->MiniMap, true);
  show(gm->StoryObj, false);
  show(gm->PickItemButton, false);
  missions::flashBlackOut(*gm);
  show(gm->CharacterCanvas, true);
  if (UiText* t = gm->ObjectiveText.get()) t->setText("");
  GameObject* player = gm->PlayerCharacter.get();
  placeAt(player, &object());
  if (player)
    if (auto* a = player->getComponent<Animator>()) a->setEnabled(true);
  show(gm->CharacterCamera, true);
  show(Cam, false);
  // The behaviours this step switched off come back; one that was off before stays off.
  for (const Ref<Component>& c : disabledBehaviours_)
    if (Component* b = c.get()) b->setEnabled(true);
  disabledBehaviours_.clear();
  if (player)
    if (auto* body = player->getComponent<Rigidbody>()) body->setKinematic(false);
  if (Animator* a = gm->CharacterAnimator.get()) a->setController("");
  if (player)
    if (auto* input = player->getComponent<CharacterInput>()) input->setEnabled(true);
  if (MinimapMarker* m = MapPoint.get()) m->removeFromMap(true);

  if (NextPoint) {
    show(NextPoint, true);
    object().setActive(false);
  } else {
    show(gm->CharacterCanvas, false);
    show(gm->MiniMap, false);
    // A level whose result is already on screen (the time ran out meanwhile) is not paid again.
    if (!missions::levelResultShown()) gm->LevelCompleted();
  }
  if (EnableCarControls) gm->ActivateCarControls();
}

ELIMIA_COMPONENT(LevelHandler, Component) {
  ELIMIA_FIELD(r, GM);
  ELIMIA_FIELD(r, CharacterPos);
  ELIMIA_FIELD(r, CharacterAnimator);
  ELIMIA_FIELD(r, Cam);
  ELIMIA_FIELD(r, Objective);
  ELIMIA_FIELD(r, Obj);
  ELIMIA_FIELD(r, NextPoint);
  ELIMIA_FIELD(r, PickItemButton);
  ELIMIA_FIELD(r, IsItemPicked);
  ELIMIA_FIELD(r, MapPoint);
  ELIMIA_FIELD(r, EnableCarControls);
  ELIMIA_FIELD(r, skipButton);
  ELIMIA_FIELD(r, CarPosition);
  ELIMIA_OP(r, AnimationStart);
  ELIMIA_OP(r, AnimationComplete);
  ELIMIA_OP(r, SkipButtonPressed);
  ELIMIA_OP(r, PickItem);
  ELIMIA_OP(r, DisplayText);
}

}  // namespace elimia
