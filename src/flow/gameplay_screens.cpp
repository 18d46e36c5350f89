// Gameplay overlay screens and the star counter (see gameplay_screens.h).
#include "flow/gameplay_screens.h"

#include <climits>

#include "flow/ad_requests.h"
#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/game_manager.h"
#include "flow/progress.h"
#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "flow/timer.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/ui/input.h"

namespace elimia {

namespace {
// Puts the pause and result screens over the level and sets the engine's time scale to match: 1
// for complete, kStoppedScale for failed and time-up, kPausedScale for pause. The buttons that
// resume, leave or restart set the scale back to 1 first, since the next scene would otherwise
// start slowed. The selected level in the preferences ties the steps together: completion reads it
// for the reward and for the Next button, and Next stores the raised number before it reloads the
// gameplay scene.
void requestResultAd() {
  if (AdRequests* ads = AdRequests::current()) ads->showGameCompleteAd();
}
}  // namespace

void GameplayButtonsHandler::setScale(float s) {
  Engine::current().setTimeScale(s);
}

void GameplayButtonsHandler::onCreate() {
  Instance = this;
}

void GameplayButtonsHandler::LevelCompleted() {
  // The level is over: its clock stops, so time-up cannot open over the complete screen.
  if (Timer* t = Timer::Instance.get()) t->StopTimer();
  // Works from the stored selected level, so it has to run before NextButtonPressed moves that
  // number on.
  progress::levelCompleted();
  // In a widened sum: a stored level at the integer maximum must not overflow.
  const long long next =
      static_cast<long long>(Engine::current().prefs().getInt(GameConstants::SelectedLevel, 0)) + 1;
  // A stored 4 asks for level 5. A stored 2147483647 gives 2147483648, which the first test
  // catches, so the narrowing cast is reached only with a value that fits. Next is only ever
  // hidden here, not shown again.
  if (next > INT_MAX || !GameManager::hasLevel(static_cast<int>(next))) show(nextButton, false);
  show(gameCompleteScreen, true);
  setScale(1);
  requestResultAd();
}

void GameplayButtonsHandler::LevelFailed() {
  // Nearly zero: at 0.001 one second of game time takes 1000 real seconds.
  setScale(kStoppedScale);
  show(gameFailScreen, true);
  requestResultAd();
}

void GameplayButtonsHandler::TimeUp() {
  setScale(kStoppedScale);
  show(timeUpScreen, true);
  requestResultAd();
}

void GameplayButtonsHandler::PauseButtonPressed() {
  show(gamePauseScreen, true);
  // A hundred times slower than the failed and time-up screens: one game second takes 100,000 real
  // seconds.
  setScale(kPausedScale);
  requestResultAd();
  playClick();
}

void GameplayButtonsHandler::ResumeButtonPressed() {
  setScale(1);
  show(gamePauseScreen, false);
  playClick();
}

void GameplayButtonsHandler::HomeButtonPressed() {
  setScale(1);
  loadSceneThroughLoader(GameConstants::MainMenu);
  playClick();
  if (AdRequests* ads = AdRequests::current()) ads->AdmobThenVireo();
}

void GameplayButtonsHandler::RestartButtonPressed() {
  setScale(1);
  loadSceneThroughLoader(GameConstants::Gameplay);
  playClick();
}

void GameplayButtonsHandler::NextButtonPressed() {
  setScale(1);
  Preferences& p = Engine::current().prefs();
  // Held at the integer maximum (a damaged store's level), which names no level.
  const int next = saturatingAdd(p.getInt(GameConstants::SelectedLevel), 1);
  if (!GameManager::hasLevel(next)) {
    // After the last level there is no next one: go to the level selection instead of storing
    // a level number that the gameplay scene does not hold.
    Log::info("No level after the last one; showing the level selection");
    loadSceneThroughLoader(GameConstants::LevelSelection);
    playClick();
    return;
  }
  p.setInt(GameConstants::SelectedLevel, next);
  loadSceneThroughLoader(GameConstants::Gameplay);
  playClick();
}

void GameplayButtonsHandler::ShowObjectiveScreen() {
  show(levelObjectiveScreen, true);
}

void GameplayButtonsHandler::LevelObjectiveOKButtonPressed() {
  // ShowObjectiveScreen leaves the scale as it is, but closing the screen sets it to 1 whatever it
  // was.
  setScale(1);
  show(levelObjectiveScreen, false);
  playClick();
}

// The text is built from the counts at the moment of enabling, for example "2 / 5"; a count
// changed later shows here only after the next enabling.
void StarsCounter::onEnable() {
  show(Counter, true);
  if (UiText* t = CounterText.get())
    t->setText(std::to_string(CollectedStars) + " / " + std::to_string(TotalStars));
}

ELIMIA_COMPONENT(GameplayButtonsHandler, Component) {
  ELIMIA_FIELD(r, gameCompleteScreen);
  ELIMIA_FIELD(r, gameFailScreen);
  ELIMIA_FIELD(r, gamePauseScreen);
  ELIMIA_FIELD(r, timeUpScreen);
  ELIMIA_FIELD(r, levelObjectiveScreen);
  ELIMIA_FIELD(r, nextButton);
  ELIMIA_OP(r, LevelCompleted);
  ELIMIA_OP(r, LevelFailed);
  ELIMIA_OP(r, TimeUp);
  ELIMIA_OP(r, PauseButtonPressed);
  ELIMIA_OP(r, ResumeButtonPressed);
  ELIMIA_OP(r, HomeButtonPressed);
  ELIMIA_OP(r, RestartButtonPressed);
  ELIMIA_OP(r, NextButtonPressed);
  ELIMIA_OP(r, ShowObjectiveScreen);
  ELIMIA_OP(r, LevelObjectiveOKButtonPressed);
}

ELIMIA_COMPONENT(StarsCounter, Component) {
  ELIMIA_FIELD(r, Counter);
  ELIMIA_FIELD(r, CounterText);
  ELIMIA_FIELD(r, TotalStars);
  ELIMIA_FIELD(r, CollectedStars);
  ELIMIA_FIELD(r, StarAnim);
}

}  // namespace elimia
