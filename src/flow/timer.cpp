// Level countdown.
#include "flow/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/gameplay_screens.h"
#include "flow/sound.h"
#include "platform/core/log.h"

namespace elimia {

void Timer::onCreate() {
  Instance = this;
  StopTimer();
}

void Timer::onFirstFrame() {
  // Start-up hold: no warning during the first 5 seconds.
  if (GameObject* h = HurryText.get()) h->setActive(false);
  isHurry = true;
  invoke("InitHurry", 5.0);
}

void Timer::onFrame() {
  if (UiText* t = TimerText.get()) t->setText(GetTImeValueFormated());
}

void Timer::scheduleTick() {
  invokeRepeating("TimerTickMS", Interval / 60.0, Interval / 60.0);
}

void Timer::StartTimer(float startTime) {
  if (isRunning) cancelInvoke("TimerTickMS");
  scheduleTick();
  isRunning = true;
  CurrentTime = startTime;
  if (UiText* t = TimerText.get()) t->setText(GetTImeValueFormated());
}

void Timer::PauseTimer() {
  if (!isRunning) return;
  isRunning = false;
  cancelInvoke("TimerTickMS");
}

void Timer::StopTimer() {
  PauseTimer();
}

void Timer::ResumeTimer() {
  if (isRunning) return;
  scheduleTick();
  isRunning = true;
}

void Timer::HideHurry() {
  if (GameObject* h = HurryText.get()) h->setActive(false);
  isHurry = false;
}

void Timer::TimeOver() {
  if (!(CurrentTime <= 0)) return;
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
    s->PlayMissionFailSound();
  // The clock stops first, so that a time-up screen that cannot be shown is reported once,
  // not on every later tick.
  cancelInvoke("TimerTickMS");
  GameplayButtonsHandler::Instance->TimeUp();
  Log::info("Time's Up . . . . . . . . . . .");
}

void Timer::ResetTimer() {
  CurrentTime = MaxTime;
}

void Timer::TimerTickMS() {
  CurrentTime -= Interval;
  TimeOver();
}

void Timer::InitHurry() {
  isHurry = false;
}

namespace {
constexpr double kMaxShownSeconds = 1e15;
// At least two digits with leading zeros; a negative value keeps its sign in front ("-01").
std::string twoDigits(long long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%02lld", v < 0 ? "-" : "", v < 0 ? -v : v);
  return buf;
}
}  // namespace

std::string Timer::GetTImeValueFormated() {
  // The units are read as seconds: whole hours show the minutes and whole minutes the seconds.
  double seconds = std::round(static_cast<double>(CurrentTime) * 1000.0) / 1000.0;
  // A time set by hand in the scene data may be no number or far beyond any level's length;
  // it is shown, never converted out of range.
  if (!std::isfinite(seconds)) seconds = 0;
  seconds = std::clamp(seconds, -kMaxShownSeconds, kMaxShownSeconds);
  long long totalSeconds = static_cast<long long>(seconds);  // toward zero
  long long hours = (totalSeconds / 3600) % 24;
  long long minutes = (totalSeconds / 60) % 60;
  const std::string text = twoDigits(hours) + ":" + twoDigits(minutes);
  if (CurrentTime > 650 && CurrentTime <= 700 && !isHurry) {
    isHurry = true;
    if (GameObject* h = HurryText.get()) h->setActive(true);
    invoke("HideHurry", 5.0);
  } else if (CurrentTime > 700 && isHurry) {
    HideHurry();
  }
  return text;
}

ELIMIA_COMPONENT(Timer, Component) {
  ELIMIA_FIELD(r, TimerText);
  ELIMIA_FIELD(r, HurryText);
  ELIMIA_FIELD(r, MaxTime);
  ELIMIA_FIELD(r, CurrentTime);
  ELIMIA_FIELD(r, Interval);
  ELIMIA_FIELD(r, isHurry);
  ELIMIA_FIELD(r, isRunning);
  ELIMIA_OP(r, StartTimer);
  ELIMIA_OP(r, PauseTimer);
  ELIMIA_OP(r, StopTimer);
  ELIMIA_OP(r, ResumeTimer);
  ELIMIA_OP(r, HideHurry);
  ELIMIA_OP(r, TimeOver);
  ELIMIA_OP(r, ResetTimer);
  ELIMIA_OP(r, TimerTickMS);
  ELIMIA_OP(r, InitHurry);
}

}  // namespace elimia
