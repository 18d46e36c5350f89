// Music and the shared sound effects (see sound.h).
#include "flow/sound.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/progress.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

void SoundAndMusicController::onFirstFrame() {
  keepSingleInstance(*this);
}

void SoundAndMusicController::SetMainMenuMusic() {
  if (AudioSource* m = Music.get()) m->clip = mainMenuMusic;
}
void SoundAndMusicController::SetGameplayMusic() {
  if (AudioSource* m = Music.get()) m->clip = gameplayMusic;
}
void SoundAndMusicController::PlayMusic() {
  if (AudioSource* m = Music.get()) m->play();
}
void SoundAndMusicController::MuteMusic() {
  if (AudioSource* m = Music.get()) m->stop();
}

namespace {
void effect(const Ref<AudioSource>& src) {
  if (!progress::switchOn(GameConstants::Sound)) return;
  if (AudioSource* s = src.get()) s->playOneShot(s->clip);
}
}  // namespace

void SoundAndMusicController::PlayButtonPressedSound() {
  effect(buttonClick);
}
void SoundAndMusicController::PlayMissionFailSound() {
  effect(missionFailed);
}
void SoundAndMusicController::PlayMissionCompleteSound() {
  effect(missionCompleted);
}

ELIMIA_COMPONENT(SoundAndMusicController, Component) {
  r.field("mainMenuMusic", &SoundAndMusicController::mainMenuMusic);
  r.field("gameplayMusic", &SoundAndMusicController::gameplayMusic);
  r.field("Music", &SoundAndMusicController::Music);
  r.field("buttonClick", &SoundAndMusicController::buttonClick);
  r.field("missionFailed", &SoundAndMusicController::missionFailed);
  r.field("missionCompleted", &SoundAndMusicController::missionCompleted);
  r.op("SetMainMenuMusic", &SoundAndMusicController::SetMainMenuMusic);
  r.op("SetGameplayMusic", &SoundAndMusicController::SetGameplayMusic);
  r.op("PlayMusic", &SoundAndMusicController::PlayMusic);
  r.op("MuteMusic", &SoundAndMusicController::MuteMusic);
  r.op("PlayButtonPressedSound", &SoundAndMusicController::PlayButtonPressedSound);
  r.op("PlayMissionFailSound", &SoundAndMusicController::PlayMissionFailSound);
  r.op("PlayMissionCompleteSound", &SoundAndMusicController::PlayMissionCompleteSound);
}

}  // namespace elimia
