// The gameplay scene's overlay screens (pause, complete, failed, time-up, objective) and their
// buttons, the star counter, and the exit dialogue on the back key.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class GameplayButtonsHandler : public Component {
 public:
  static inline Ref<GameplayButtonsHandler> Instance;
  static constexpr float kPausedScale = 0.00001f;
  static constexpr float kStoppedScale = 0.001f;

  ObjectRef gameCompleteScreen;
  ObjectRef gameFailScreen;
  ObjectRef gamePauseScreen;
  ObjectRef timeUpScreen;
  ObjectRef levelObjectiveScreen;
  // Next on the complete screen; hidden after the last level, which has no next one.
  ObjectRef nextButton;

  void onCreate() override;
  void LevelCompleted();
  void LevelFailed();
  void TimeUp();
  void PauseButtonPressed();
  void ResumeButtonPressed();
  void HomeButtonPressed();
  void RestartButtonPressed();
  void NextButtonPressed();
  void ShowObjectiveScreen();
  void LevelObjectiveOKButtonPressed();

 private:
  static void click();
  static void setScale(float s);
};

class StarsCounter : public Component {
 public:
  ObjectRef Counter;
  Ref<UiText> CounterText;
  int TotalStars = 0;
  int CollectedStars = 0;
  ObjectRef StarAnim;
  void onEnable() override;
};

class GamePlaySceneBackHandler : public Component {
 public:
  ObjectRef ExitDialogue;
  void onFrame() override;
};

class ExitButtonGameplayHandler : public Component {
 public:
  void ExitGameplayNoPressed();
  void ExitGameplayYesPressed();
  // Hides the dialogue. Opening it left the time scale alone, so closing it does too: the
  // game goes on at the scale it had when the dialogue opened, or at the one a screen that
  // opened meanwhile (time up, a failure) has set.
  void close();
};

}  // namespace elimia
