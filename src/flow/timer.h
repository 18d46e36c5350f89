// The level countdown: timer units drop by Interval at each repeating tick ("TimerTickMS"),
// the display shows two two-digit fields every frame, the hurry warning shows once shortly
// before the end, and at zero the time-up screen opens.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class Timer : public Component {
 public:
  static inline Ref<Timer> Instance;

  Ref<UiText> TimerText;
  ObjectRef HurryText;
  float MaxTime = 0;
  float CurrentTime = 0;
  float Interval = 7;
  bool isHurry = false;
  bool isRunning = false;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  void StartTimer(float startTime);
  void PauseTimer();
  void StopTimer();
  void ResumeTimer();
  void HideHurry();
  void TimeOver();
  void ResetTimer();
  void TimerTickMS();
  void InitHurry();
  // The display text ("MM:SS" of the remaining units); also applies the hurry rule.
  std::string GetTImeValueFormated();

 private:
  void scheduleTick();
};

}  // namespace elimia
