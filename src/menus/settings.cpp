// Settings panel: the music and sound switches with their faces, volume, quality and steering
// mode. Bound from the main menu's SettingsPanel.
#include "menus/settings.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/progress.h"
#include "flow/sound.h"
#include "menus/menu_common.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/vehicle.h"
#include "platform/render/rendering.h"

namespace elimia {

// Applies the settings panel's choices and shows them in its controls. The music and sound
// switches are read on the first frame and written to Preferences on each press, with paired on
// and off objects showing the state. Music acts on the shared sound controller at once, whereas
// the sound switch stores its value and changes its faces. Steering choices go into static fields
// of VehicleSteering, shared by all its instances, while the component's own flags drive the
// highlight.
void SettingsController::showMusic(bool on, bool restart) {
  show(musicOffBtn.get(), !on);
  show(musicOnBtn.get(), on);
  SoundAndMusicController* sound = SoundAndMusicController::Instance.get();
  if (!sound) return;
  if (!on) {
    sound->MuteMusic();
    return;
  }
  const AudioSource* music = sound->Music.get();
  // Without restart, a track already playing is left alone; a missing or stopped source still
  // leads to PlayMusic.
  if (restart || !music || !music->isPlaying()) sound->PlayMusic();
}

void SettingsController::showSound(bool on) {
  show(soundOffBtn.get(), !on);
  show(soundOnBtn.get(), on);
}

void SettingsController::onFirstFrame() {
  // Opening the panel for the first time leaves a track that already plays where it is.
  showMusic(progress::switchOn(GameConstants::Music), false);
  showSound(progress::switchOn(GameConstants::Sound));
}

void SettingsController::MusicButtonPressed(bool MusicStatus) {
  playClick();
  Engine::current().prefs().setInt(GameConstants::Music, MusicStatus ? 1 : 0);
  // A press restarts the track even if one is playing, unlike the first frame.
  showMusic(MusicStatus, true);
}

void SettingsController::SoundButtonPressed(bool SoundStatus) {
  // The click comes first, so it follows the switch as it was.
  playClick();
  Engine::current().prefs().setInt(GameConstants::Sound, SoundStatus ? 1 : 0);
  showSound(SoundStatus);
}

void SettingsController::QualitySettings(int i) {
  Graphics::get().setQualityLevel(i, false);
}

void SettingsController::VolumeSettings() {
  UiSlider* slider = Volume.get();
  if (!slider) {
    Log::error("SettingsController on \"" + object().path() + "\" has no Volume slider");
    return;
  }
  // Applied and stored together; without a slider neither happens, so the stored volume stays.
  const float v = slider->value();
  AudioSystem::get().setListenerVolume(v);
  Engine::current().prefs().setFloat("Volume", v);
}

void SettingsController::CloseSettings() {
  playClick();
  // The panel is moved aside to x = -1500 instead of being deactivated, so its object stays
  // active.
  if (auto* rect = getComponent<UiRect>()) rect->anchoredPosition = kClosedPosition;
}

// The flags must be set before CheckControls, which reads them. Arrows mean both static switches
// are off; the wheel sets only wheelSteering and tilt only tiltSteering.
void SettingsController::chooseSteering(bool tiltOn, bool wheelOn, bool arrow, bool wheel,
                                        bool tiltFlag) {
  VehicleSteering::tiltSteering = tiltOn;
  VehicleSteering::wheelSteering = wheelOn;
  isArrow = arrow;
  isSteering = wheel;
  isTilt = tiltFlag;
  CheckControls();
  playClick();
}

void SettingsController::ArrowController() {
  chooseSteering(false, false, true, false, false);
}
void SettingsController::SteeringWheel() {
  chooseSteering(false, true, false, true, false);
}
void SettingsController::Tilt() {
  chooseSteering(true, false, false, false, true);
}

void SettingsController::CheckControls() {
  // All three go white first, so the earlier choice loses its green before the new one gets it.
  for (const Ref<UiImage>& img : {Arrow, Steering, tilt})
    if (UiImage* i = img.get()) i->setColor(kOtherTint);
  // Arrow wins over Steering, and tilt is the remaining case: isTilt is not read here.
  const Ref<UiImage>& chosen = isArrow ? Arrow : isSteering ? Steering : tilt;
  if (UiImage* i = chosen.get()) i->setColor(kChosenTint);
}

ELIMIA_COMPONENT(SettingsController, Component) {
  ELIMIA_FIELD(r, musicOnBtn);
  ELIMIA_FIELD(r, musicOffBtn);
  ELIMIA_FIELD(r, soundOnBtn);
  ELIMIA_FIELD(r, soundOffBtn);
  ELIMIA_FIELD(r, Volume);
  ELIMIA_FIELD(r, Quality);
  ELIMIA_FIELD(r, isArrow);
  ELIMIA_FIELD(r, isSteering);
  ELIMIA_FIELD(r, isTilt);
  ELIMIA_FIELD(r, Arrow);
  ELIMIA_FIELD(r, Steering);
  ELIMIA_FIELD(r, tilt);
  ELIMIA_OP(r, MusicButtonPressed);
  ELIMIA_OP(r, SoundButtonPressed);
  // The scene name starts with an underscore and a capital, which C++ reserves.
  r.op("_QualitySettings", &SettingsController::QualitySettings);
  ELIMIA_OP(r, VolumeSettings);
  ELIMIA_OP(r, CloseSettings);
  ELIMIA_OP(r, ArrowController);
  ELIMIA_OP(r, SteeringWheel);
  ELIMIA_OP(r, Tilt);
  ELIMIA_OP(r, CheckControls);
}

}  // namespace elimia
