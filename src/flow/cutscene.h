// Level 0's opening cut-scene: story lines typed into a label with a typing click, and a
// camera that cuts through fixed stations; past the last station the level starts and
// "StartAnim" records that the cut-scene was seen to its end (which allows skipping it).
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class GameManager;
class CamMovement;

class StartingAnimationController : public Component {
 public:
  std::string Objective;
  std::vector<std::string> Texts;
  Ref<UiText> StoryText;
  int index = 0;
  Ref<AudioSource> TypingSound;
  ObjectRef SkipButton;
  Ref<CamMovement> Cam;

  void onFirstFrame() override;
  // Hiding the cut-scene (skip, or the level starting) also drops its pending steps.
  void onDisable() override { cancelInvoke(); }
  Sequence DisplayText();
  void StartNext();
};

class CamMovement : public Component {
 public:
  std::vector<ObjectRef> CamPosition;
  int index = 0;
  Ref<AudioSource> Music;
  Ref<GameManager> GM;

  void onDisable() override { cancelInvoke(); }
  void InvokeSlowMo();
  void SlowMo();
  void StartGame();
};

}  // namespace elimia
