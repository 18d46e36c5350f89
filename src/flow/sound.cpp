// Music and the shared sound effects (see sound.h).
#include "flow/sound.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/progress.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

// Holds the music source and the effect sources, and gives the other screens one place to play
// them from. Choosing a track and starting it are separate steps: the Set methods only change the
// clip name, and PlayMusic has to be called to start it. Effects go through one helper that checks
// the Sound switch, while the music methods check no switch, so their callers must decide.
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
  // Read from the preferences at every effect, so a changed setting counts from the next one on. A
  // missing value reads as on.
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
  ELIMIA_FIELD(r, mainMenuMusic);
  ELIMIA_FIELD(r, gameplayMusic);
  ELIMIA_FIELD(r, Music);
  ELIMIA_FIELD(r, buttonClick);
  ELIMIA_FIELD(r, missionFailed);
  ELIMIA_FIELD(r, missionCompleted);
  ELIMIA_OP(r, SetMainMenuMusic);
  ELIMIA_OP(r, SetGameplayMusic);
  ELIMIA_OP(r, PlayMusic);
  ELIMIA_OP(r, MuteMusic);
  ELIMIA_OP(r, PlayButtonPressedSound);
  ELIMIA_OP(r, PlayMissionFailSound);
  ELIMIA_OP(r, PlayMissionCompleteSound);
}

}  // namespace elimia
