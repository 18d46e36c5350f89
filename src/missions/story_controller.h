// The story level's dialogue: the fixed conversation between the player character and her
// sister, typed line by line into the dialogue panel with the speaker's portrait; Next moves on
// once a line is complete, and after the last line the camera glides to its closing view and
// the level completes. Placed in scene data on the dialogue panel.
#pragma once

#include <string>
#include <vector>

#include "cameras/mouse_look.h"
#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

// Whose line it is, written in scene data as a list of false / true (true: the sister's).
enum class InstructorFlag { False, True };

class StoryController : public Component {
 public:
  static constexpr double kTypeStep = 0.03;     // between two typed characters
  static constexpr double kClosingDelay = 3.2;  // from the last Next to the level's end

  Ref<UiText> DialogText;
  ObjectRef NextButton;
  std::vector<InstructorFlag> isInstructor;
  Ref<UiImage> avatarImg;
  std::vector<std::string> PlayerSprite;  // picture asset names
  std::string InstructorSprite;
  Ref<MoveCamera> move;

  const std::vector<std::string>& lines() const { return conversation; }
  int lineIndex() const { return index; }

  void onCreate() override;
  void onFirstFrame() override;

  void NextButtonPressed();
  Sequence DisplayText();
  void LevelComplete();

 private:
  void setPortrait();
  void setNextUsable(bool on);

  std::vector<std::string> conversation;
  int index = 0;
  Ref<GameManager> GM;
  bool typing_ = false;   // a line is being typed: Next waits for it
  bool closing_ = false;  // the last line was passed: the level's end is on its way
};

}  // namespace elimia

ELIMIA_ENUM(elimia::InstructorFlag, "false", "true");
