// The gameplay scene's overlay screens (pause, complete, failed, time-up, objective) and their
// buttons, and the star counter.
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

}  // namespace elimia
