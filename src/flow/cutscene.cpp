// Opening cut-scene.
#include "flow/cutscene.h"

#include "flow/game_manager.h"
#include "flow/typewriter.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

// Plays the opening story as a chain: a typed line schedules StartNext, which starts the next
// line, if there is one, and moves the camera on. The camera's index, not the text's, decides the
// end: a step past the last station stops the music and starts the level. The numbers of lines and
// stations therefore have to fit each other.
void StartingAnimationController::onFirstFrame() {
  // A first-ever play cannot skip: the button appears once the cut-scene was seen to its end.
  if (!Engine::current().prefs().hasKey("StartAnim"))
    if (GameObject* b = SkipButton.get()) b->setActive(false);
  startSequence("DisplayText");
}

Sequence StartingAnimationController::DisplayText() {
  if (index < 0 || index >= static_cast<int>(Texts.size())) {
    // Scene data without the line: nothing to type, and no line will hand over.
    Log::error("StartingAnimationController: no story line " + std::to_string(index) + " (" +
               std::to_string(Texts.size()) + " lines)");
    co_return;
  }
  Objective = Texts[static_cast<std::size_t>(index)];
  // The views in chars point into this copy, which lives as long as the sequence and so outlasts
  // the waits even if Objective changes.
  const std::string line = Objective;
  const std::vector<std::string_view> chars = textCharacters(line);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (UiText* t = StoryText.get()) t->setText(t->text + std::string(chars[i]));
    // The last character gets no click or wait; it hands over to StartNext one second later.
    if (i + 1 == chars.size()) {
      invoke("StartNext", 1.0);
      co_return;
    }
    if (AudioSource* s = TypingSound.get()) s->play();
    co_await WaitRealtime(0.05);
  }
}

void StartingAnimationController::StartNext() {
  if (index < static_cast<int>(Texts.size()) - 1) {
    if (UiText* t = StoryText.get()) t->setText("");
    // Must advance before the sequence starts, because DisplayText picks its line by index.
    ++index;
    startSequence("DisplayText");
  }
  if (CamMovement* c = Cam.get()) c->InvokeSlowMo();
}

void CamMovement::InvokeSlowMo() {
  Log::info("Invoke Slow Mo");
  // With 3 stations and index 0, two calls cut to stations 1 and 2 and the third starts the game.
  // An empty station still uses up its step.
  if (index < static_cast<int>(CamPosition.size()) - 1) {
    ++index;
    if (GameObject* station = CamPosition[static_cast<std::size_t>(index)].get()) {
      transform().setPosition(station->transform.position());
      transform().setRotation(station->transform.rotation());
    }
    return;
  }
  if (AudioSource* m = Music.get()) m->stop();
  StartGame();
}

void CamMovement::SlowMo() {
  invoke("InvokeSlowMo", 5.0);
}

void CamMovement::StartGame() {
  Engine::current().prefs().setInt("StartAnim", 1);
  if (GameManager* gm = GM.get()) gm->StartGamePlay();
}

ELIMIA_COMPONENT(StartingAnimationController, Component) {
  ELIMIA_FIELD(r, Objective);
  ELIMIA_FIELD(r, Texts);
  ELIMIA_FIELD(r, StoryText);
  ELIMIA_FIELD(r, index);
  ELIMIA_FIELD(r, TypingSound);
  ELIMIA_FIELD(r, SkipButton);
  ELIMIA_FIELD(r, Cam);
  ELIMIA_OP(r, DisplayText);
  ELIMIA_OP(r, StartNext);
}

ELIMIA_COMPONENT(CamMovement, Component) {
  ELIMIA_FIELD(r, CamPosition);
  ELIMIA_FIELD(r, index);
  ELIMIA_FIELD(r, Music);
  ELIMIA_FIELD(r, GM);
  ELIMIA_OP(r, InvokeSlowMo);
  ELIMIA_OP(r, SlowMo);
  ELIMIA_OP(r, StartGame);
}

}  // namespace elimia
