// The settings screen's on/off switch (see toggle_controller.h).
#include "flow/toggle_controller.h"

#include "flow/game_constants.h"
#include "flow/progress.h"
#include "flow/sound.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

namespace {
// A handle's local position is its rectangle's anchored position (its transform without one).
void placeHandle(GameObject* h, float x) {
  // Animates an on/off switch and stores its new state. Switching only raises a flag; onFrame then
  // calls Toggle each frame, which writes the preference and moves colour and handle one step
  // along. Both steps advance the shared progress t, and once it passes 1 StopSwitching flips isOn
  // and lowers the flag. Until then isOn holds the old state, which is what gives the slide its
  // direction.
  if (!h) return;
  if (auto* rect = h->getComponent<UiRect>())
    rect->anchoredPosition = {x, 0};
  else
    h->transform.localPosition = {x, 0, 0};
}
}  // namespace

void ToggleController::onCreate() {
  if (GameObject* h = handle.get()) handleTransform = h->getComponent<UiRect>();
  if (UiRect* ht = handleTransform.get()) handleSize = ht->size.x;
  float w = toggle ? toggle->size.x : 0;
  // The positions are measured from the middle of the track: a width of 100, a handle of 30 and an
  // offset of 5 give 50 - 15 - 5 = 30 for on and -30 for off.
  onPosX = w / 2 - handleSize / 2 - handleOffset;
  offPosX = -onPosX;
}

void ToggleController::onFirstFrame() {
  const char* key = IsMusicToggle ? GameConstants::Music : GameConstants::Sound;
  isOn = Engine::current().prefs().getInt(key, 1) == 1;
  if (UiImage* bg = toggleBgImage.get()) bg->color = isOn ? onColorBg : offColorBg;
  // Placed at once, without a slide, to match the stored setting.
  placeHandle(handle.get(), isOn ? onPosX : offPosX);
}

void ToggleController::onFrame() {
  if (switching) Toggle(isOn);
}

void ToggleController::Switching() {
  // Pressing again during a slide changes nothing, as the flag is already up.
  switching = true;
}

// The argument is the state being left, so true stores 0 and false stores 1. It is passed by
// value, so the direction holds for the whole call even when SmoothMove flips isOn.
void ToggleController::Toggle(bool toggleStatus) {
  Preferences& p = Engine::current().prefs();
  if (IsMusicToggle) {
    Log::error(std::string("Toggle Status is ") + (toggleStatus ? "True" : "False"));
    auto* music = SoundAndMusicController::Instance.get();
    if (toggleStatus) {
      p.setInt(GameConstants::Music, 0);
      if (music) music->MuteMusic();
    } else {
      p.setInt(GameConstants::Music, 1);
      if (music) music->PlayMusic();
    }
  } else {
    p.setInt(GameConstants::Sound, toggleStatus ? 0 : 1);
  }
  if (toggleStatus)
    SmoothColor(onColorBg, offColorBg);
  else
    SmoothColor(offColorBg, onColorBg);
  if (toggleStatus)
    SmoothMove(handle.get(), onPosX, offPosX);
  else
    SmoothMove(handle.get(), offPosX, onPosX);
  // The colour was taken one half-step before the end; a finished switching shows the exact
  // colour of its new state instead of stopping a few percent short of it.
  if (!switching)
    if (UiImage* bg = toggleBgImage.get()) bg->color = isOn ? onColorBg : offColorBg;
}

namespace {
Color lerpColor(Color a, Color b, float k) {
  k = clamp01(k);
  return {lerpf(a.r, b.r, k), lerpf(a.g, b.g, k), lerpf(a.b, b.b, k), lerpf(a.a, b.a, k)};
}
}  // namespace

void ToggleController::SmoothColor(Color startCol, Color endCol) {
  // SmoothMove adds the same amount again in the same frame. With speed 5 and frames of 0.02 s, t
  // grows by 0.2 a frame and a slide lasts about a tenth of a second.
  t += speed * Engine::current().time().deltaTime;
  if (UiImage* bg = toggleBgImage.get()) bg->color = lerpColor(startCol, endCol, t);
}

void ToggleController::SmoothMove(GameObject* toggleHandle, float startPosX, float endPosX) {
  t += speed * Engine::current().time().deltaTime;
  // Worked out before StopSwitching, which sets t to 0 at the end; taken afterwards, the last
  // frame would put the handle back at its start.
  float x = lerpf(startPosX, endPosX, clamp01(t));
  StopSwitching();
  placeHandle(toggleHandle, x);
}

void ToggleController::StopSwitching() {
  if (t > 1) {
    switching = false;
    t = 0;
    isOn = !isOn;
    DoYourStaff();
  }
}

void ToggleController::DoYourStaff() {
  Log::info(isOn ? "True" : "False");
}

UiGroup* ToggleController::Transparency(GameObject* alphaObj, float startAlpha, float endAlpha) {
  // Uses the same t as the slide and advances it even when there is no group to fade, in which
  // case null is returned.
  t += speed * Engine::current().time().deltaTime;
  UiGroup* g = alphaObj ? alphaObj->getComponent<UiGroup>() : nullptr;
  if (g) g->setAlpha(lerpf(startAlpha, endAlpha, clamp01(t)));
  return g;
}

ELIMIA_COMPONENT(ToggleController, Component) {
  ELIMIA_FIELD(r, IsMusicToggle);
  ELIMIA_FIELD(r, isOn);
  ELIMIA_FIELD(r, onColorBg);
  ELIMIA_FIELD(r, offColorBg);
  ELIMIA_FIELD(r, toggleBgImage);
  ELIMIA_FIELD(r, toggle);
  ELIMIA_FIELD(r, handle);
  ELIMIA_FIELD(r, handleOffset);
  ELIMIA_FIELD(r, speed);
  ELIMIA_FIELD(r, switching);
  ELIMIA_OP(r, Switching);
  ELIMIA_OP(r, Toggle);
  ELIMIA_OP(r, DoYourStaff);
  ELIMIA_OP(r, StopSwitching);
}

}  // namespace elimia
