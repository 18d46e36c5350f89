// The video-recording level: a record button unlocks a row of move buttons one at a time;
// pressing the unlocked one makes the character play that move (the animator's "AnimLevel")
// while its bar fills over the length of the state being played; a full bar locks its button and
// unlocks the next; after the last one the record button shows its stop picture and a final
// record press completes the level. The level's UI buttons call it; the frame loop fills bars.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class GameManager;

class VideoRecordingLevelController : public Component {
 public:
  bool isButtonPressed = false;
  float duration = 0;
  std::vector<Ref<UiButton>> AnimBttons;
  std::vector<Ref<UiImage>> FillBars;
  ObjectRef AnimData;
  Ref<UiImage> RecordImage;
  std::string StopRecord;
  int index = 0;

  void onFirstFrame() override;
  void onFrame() override;
  void RecordButtonPressed();
  void AnimationButtonPressed(int i);
  void LevelComplete();

  bool recordingComplete() const { return RecordingComplete; }

 private:
  Ref<GameManager> GM;
  bool RecordingComplete = false;
};

}  // namespace elimia
