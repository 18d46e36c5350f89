// Help pages and instruction lines.
#include "missions/help_controller.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/gameplay_screens.h"
#include "flow/sound.h"
#include "flow/timer.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace {
constexpr double kObjectiveDelay = 1.0;  // from the skip to the objective screen

}  // namespace

void HelpController::onFirstFrame() {
  currentHelpIndex = 0;
  // The pages open only for level 0, which is also the default when no level has been stored.
  if (Engine::current().prefs().getInt(GameConstants::SelectedLevel, 0) != 0) return;
  // Nothing in this class starts the timer again.
  if (Timer* t = Timer::Instance.get()) t->PauseTimer();
  show(helpScreenMainGO, true);
  if (!helpScreens.empty()) show(helpScreens[0], true);
}

// One pass shows the new page and hides the others, a page opened by ShowSpecificIndexHelpScreen
// included.
void HelpController::ShowNextHelpScreen() {
  playClick();
  ++currentHelpIndex;
  for (std::size_t i = 0; i < helpScreens.size(); ++i)
    show(helpScreens[i], static_cast<int>(i) == currentHelpIndex);
}

void HelpController::ShowSpecificIndexHelpScreen(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= helpScreens.size()) {
    // A binding with a page number the help does not have: nothing to show.
    Log::error("HelpController: no help page " + std::to_string(index));
    return;
  }
  // Remembered for HideSpecificHelpIndexScreen. The paging index is left alone, so Next carries on
  // from the page it had reached.
  currentSpecificHelpIndex = index;
  show(helpScreens[static_cast<std::size_t>(index)], true);
}

void HelpController::HideSpecificHelpIndexScreen() {
  // The index starts at 0, which is out of range when there are no pages.
  if (currentSpecificHelpIndex >= 0 &&
      static_cast<std::size_t>(currentSpecificHelpIndex) < helpScreens.size())
    show(helpScreens[static_cast<std::size_t>(currentSpecificHelpIndex)], false);
}

void HelpController::SkipButtonPressed() {
  playClick();
  for (const ObjectRef& page : helpScreens) show(page, false);
  show(helpScreenMainGO, false);
  // A second press within the delay must not queue the objective screen again.
  if (!isInvoking("ShowObjective")) invoke("ShowObjective", kObjectiveDelay);
}

void HelpController::ShowObjective() {
  if (GameplayButtonsHandler* h = GameplayButtonsHandler::Instance.get()) h->ShowObjectiveScreen();
}

void InstructionsController::onCreate() {
  GameManager* gm = GameManager::Instance.get();
  // Instance may not be set yet while objects are being created, so the scene is searched instead.
  if (!gm) gm = Engine::current().findFirst<GameManager>();
  GM = gm;
}

// Runs at each enabling, so the point enabled last owns the line. The box is shown again because a
// LevelHandler cut-scene hides it.
void InstructionsController::onEnable() {
  GameManager* gm = GM.get();
  if (!gm) return;
  show(gm->InstructionBox, true);
  if (UiText* t = gm->InstructionText.get()) t->setText(Objective);
}

// The autoplayer finds the Next and Skip buttons by these operation names as strings, so a rename
// must be made there too.
ELIMIA_COMPONENT(HelpController, Component) {
  ELIMIA_FIELD(r, helpScreens);
  ELIMIA_FIELD(r, helpScreenMainGO);
  ELIMIA_OP(r, ShowNextHelpScreen);
  ELIMIA_OP(r, ShowSpecificIndexHelpScreen);
  ELIMIA_OP(r, HideSpecificHelpIndexScreen);
  ELIMIA_OP(r, SkipButtonPressed);
  ELIMIA_OP(r, ShowObjective);
}

ELIMIA_COMPONENT(InstructionsController, Component) {
  ELIMIA_FIELD(r, Objective);
}

}  // namespace elimia
