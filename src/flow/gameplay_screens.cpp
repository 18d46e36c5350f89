// Gameplay overlay screens, star counter and exit dialogue.
#include "flow/gameplay_screens.h"

#include "flow/ad_requests.h"
#include "flow/game_constants.h"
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
void show(const ObjectRef& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}
void requestResultAd() {
  if (AdRequests* ads = AdRequests::current()) ads->showGameCompleteAd();
}
}  // namespace

void GameplayButtonsHandler::click() {
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
    s->PlayButtonPressedSound();
}

void GameplayButtonsHandler::setScale(float s) {
  Engine::current().setTimeScale(s);
}

void GameplayButtonsHandler::onCreate() {
  Instance = this;
}

void GameplayButtonsHandler::LevelCompleted() {
  // The level is over: its clock stops, so time-up cannot open over the complete screen.
  if (Timer* t = Timer::Instance.get()) t->StopTimer();
  progress::levelCompleted();
  if (!GameManager::hasLevel(Engine::current().prefs().getInt(GameConstants::SelectedLevel, 0) + 1))
    show(nextButton, false);
  show(gameCompleteScreen, true);
  setScale(1);
  requestResultAd();
}

void GameplayButtonsHandler::LevelFailed() {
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
  setScale(kPausedScale);
  requestResultAd();
  click();
}

void GameplayButtonsHandler::ResumeButtonPressed() {
  setScale(1);
  show(gamePauseScreen, false);
  click();
}

void GameplayButtonsHandler::HomeButtonPressed() {
  setScale(1);
  loadSceneThroughLoader(GameConstants::MainMenu);
  click();
  if (AdRequests* ads = AdRequests::current()) ads->AdmobThenVireo();
}

void GameplayButtonsHandler::RestartButtonPressed() {
  setScale(1);
  loadSceneThroughLoader(GameConstants::Gameplay);
  click();
}

void GameplayButtonsHandler::NextButtonPressed() {
  setScale(1);
  Preferences& p = Engine::current().prefs();
  int next = p.getInt(GameConstants::SelectedLevel) + 1;
  if (!GameManager::hasLevel(next)) {
    // After the last level there is no next one: go to the level selection instead of storing
    // a level number that the gameplay scene does not hold.
    Log::info("No level after the last one; showing the level selection");
    loadSceneThroughLoader(GameConstants::LevelSelection);
    click();
    return;
  }
  p.setInt(GameConstants::SelectedLevel, next);
  loadSceneThroughLoader(GameConstants::Gameplay);
  click();
}

void GameplayButtonsHandler::ShowObjectiveScreen() {
  show(levelObjectiveScreen, true);
}

void GameplayButtonsHandler::LevelObjectiveOKButtonPressed() {
  setScale(1);
  show(levelObjectiveScreen, false);
  click();
}

void StarsCounter::onEnable() {
  show(Counter, true);
  if (UiText* t = CounterText.get())
    t->setText(std::to_string(CollectedStars) + " / " + std::to_string(TotalStars));
}

void GamePlaySceneBackHandler::onFrame() {
  if (!Input::keyDown(Key::Escape)) return;
  Log::info("Escape Button Pressed");
  GameObject* dialogue = ExitDialogue.get();
  if (!dialogue) return;
  if (dialogue->activeSelf()) {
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
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
    s->PlayButtonPressedSound();
  close();
}

void ExitButtonGameplayHandler::ExitGameplayYesPressed() {
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
    s->PlayButtonPressedSound();
  Engine::current().setTimeScale(1);
  loadSceneThroughLoader(GameConstants::MainMenu);
}

ELIMIA_COMPONENT(GameplayButtonsHandler, Component) {
  r.field("gameCompleteScreen", &GameplayButtonsHandler::gameCompleteScreen);
  r.field("gameFailScreen", &GameplayButtonsHandler::gameFailScreen);
  r.field("gamePauseScreen", &GameplayButtonsHandler::gamePauseScreen);
  r.field("timeUpScreen", &GameplayButtonsHandler::timeUpScreen);
  r.field("levelObjectiveScreen", &GameplayButtonsHandler::levelObjectiveScreen);
  r.field("nextButton", &GameplayButtonsHandler::nextButton);
  r.op("LevelCompleted", &GameplayButtonsHandler::LevelCompleted);
  r.op("LevelFailed", &GameplayButtonsHandler::LevelFailed);
  r.op("TimeUp", &GameplayButtonsHandler::TimeUp);
  r.op("PauseButtonPressed", &GameplayButtonsHandler::PauseButtonPressed);
  r.op("ResumeButtonPressed", &GameplayButtonsHandler::ResumeButtonPressed);
  r.op("HomeButtonPressed", &GameplayButtonsHandler::HomeButtonPressed);
  r.op("RestartButtonPressed", &GameplayButtonsHandler::RestartButtonPressed);
  r.op("NextButtonPressed", &GameplayButtonsHandler::NextButtonPressed);
  r.op("ShowObjectiveScreen", &GameplayButtonsHandler::ShowObjectiveScreen);
  r.op("LevelObjectiveOKButtonPressed", &GameplayButtonsHandler::LevelObjectiveOKButtonPressed);
}

ELIMIA_COMPONENT(StarsCounter, Component) {
  r.field("Counter", &StarsCounter::Counter);
  r.field("CounterText", &StarsCounter::CounterText);
  r.field("TotalStars", &StarsCounter::TotalStars);
  r.field("CollectedStars", &StarsCounter::CollectedStars);
  r.field("StarAnim", &StarsCounter::StarAnim);
}

ELIMIA_COMPONENT(GamePlaySceneBackHandler, Component) {
  r.field("ExitDialogue", &GamePlaySceneBackHandler::ExitDialogue);
}

ELIMIA_COMPONENT(ExitButtonGameplayHandler, Component) {
  r.op("ExitGameplayNoPressed", &ExitButtonGameplayHandler::ExitGameplayNoPressed);
  r.op("ExitGameplayYesPressed", &ExitButtonGameplayHandler::ExitGameplayYesPressed);
}

}  // namespace elimia
