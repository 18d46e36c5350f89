// The game's one music source and its three shared sound effects, surviving every scene
// change. The menus, the result screens and the shared click (game_helpers.h) play through it.
#pragma once

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace elimia {

class SoundAndMusicController : public Component {
 public:
  static inline Ref<SoundAndMusicController> Instance;

  std::string mainMenuMusic;  // clip names
  std::string gameplayMusic;
  Ref<AudioSource> Music;
  Ref<AudioSource> buttonClick;
  Ref<AudioSource> missionFailed;
  Ref<AudioSource> missionCompleted;

  void onFirstFrame() override;
  void SetMainMenuMusic();
  void SetGameplayMusic();
  void PlayMusic();
  void MuteMusic();
  void PlayButtonPressedSound();
  void PlayMissionFailSound();
  void PlayMissionCompleteSound();
};

}  // namespace elimia
