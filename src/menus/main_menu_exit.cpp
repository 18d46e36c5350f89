// The main menu's exit dialogue (see main_menu_exit.h).
#include "menus/main_menu_exit.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/input.h"

namespace elimia {

// ---- MainMenuBackHandler ----

void MainMenuBackHandler::onFrame() {
  if (!Input::keyDown(Key::Escape)) return;
  Log::info("Escape Button Pressed");
  GameObject* dialogue = ExitDialogue.get();
  // A dialogue that is missing or hidden counts as closed. The return matters: without it, the
  // press that opens the dialogue would run on and hide it again.
  if (!dialogue || !dialogue->activeSelf()) {
    GameExitButtonPressed();
    return;
  }
  // Closing by key resets the time scale just as the dialogue's No button does.
  Engine::current().setTimeScale(GameConstants::ResumedtimeScale);
  dialogue->setActive(false);
  Log::info("Destroy Exit Dialogue");
}

void MainMenuBackHandler::GameExitButtonPressed() {
  playClick();
  Log::info("Instantiating Exit Dialogue");
  show(ExitDialogue.get(), true);
}

// ---- ExitButtonMainMenuHandler ----

void ExitButtonMainMenuHandler::onFirstFrame() {
  Log::info("Exit Dialogue");
}

void ExitButtonMainMenuHandler::ExitGameplayNoPressed() {
  playClick();
  Engine::current().setTimeScale(GameConstants::ResumedtimeScale);
  // The dialogue is deactivated, not destroyed, so the back key can show the same object again.
  object().setActive(false);
}

void ExitButtonMainMenuHandler::ExitGameplayYesPressed() {
  playClick();
  // The time scale is reset before the quit request, as on the No path.
  Engine::current().setTimeScale(GameConstants::ResumedtimeScale);
  Log::info("Quting Application");
  Application::get().quit();
}

ELIMIA_COMPONENT(MainMenuBackHandler, Component) {
  ELIMIA_FIELD(r, ExitDialogue);
  ELIMIA_OP(r, GameExitButtonPressed);
}

ELIMIA_COMPONENT(ExitButtonMainMenuHandler, Component) {
  ELIMIA_OP(r, ExitGameplayNoPressed);
  ELIMIA_OP(r, ExitGameplayYesPressed);
}

}  // namespace elimia
