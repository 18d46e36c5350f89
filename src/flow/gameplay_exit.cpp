// The gameplay exit dialogue (see gameplay_exit.h).
#include "flow/gameplay_exit.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "platform/core/log.h"
#include "platform/ui/input.h"

namespace elimia {

// Turns each Escape press into a toggle of the exit dialogue, decided by whether the dialogue is
// active at that moment, so no separate open flag has to be kept in step.
void GamePlaySceneBackHandler::onFrame() {
  if (!Input::keyDown(Key::Escape)) return;
  Log::info("Escape Button Pressed");
  GameObject* dialogue = ExitDialogue.get();
  if (!dialogue) return;
  if (dialogue->activeSelf()) {
    // A dialogue object without the handler component is deactivated directly, with the same
    // result on screen.
    if (auto* d = dialogue->getComponent<ExitButtonGameplayHandler>())
      d->close();
    else
      dialogue->setActive(false);
    Log::info("Destroy Exit Dialogue");
  } else {
    Log::info("Instantiating Exit Dialogue");
    dialogue->setActive(true);
  }
}

void ExitButtonGameplayHandler::close() {
  object().setActive(false);
}

void ExitButtonGameplayHandler::ExitGameplayNoPressed() {
  playClick();
  close();
}

void ExitButtonGameplayHandler::ExitGameplayYesPressed() {
  playClick();
  // The scale belongs to the engine and not to the scene, so a slowed one is reset before the menu
  // loads.
  Engine::current().setTimeScale(1);
  loadSceneThroughLoader(GameConstants::MainMenu);
}

ELIMIA_COMPONENT(GamePlaySceneBackHandler, Component) {
  ELIMIA_FIELD(r, ExitDialogue);
}

ELIMIA_COMPONENT(ExitButtonGameplayHandler, Component) {
  ELIMIA_OP(r, ExitGameplayNoPressed);
  ELIMIA_OP(r, ExitGameplayYesPressed);
}

}  // namespace elimia
