// The help pages of the first level (paged or skipped with the level timer paused, then the
// objective screen) and the instruction line that each mission point writes into the gameplay
// screen's instruction box when it becomes active. Both placed in scene data.
#pragma once

#include <string>
#include <vector>

#include "flow/game_manager.h"
#include "platform/core/engine.h"

namespace elimia {

class HelpController : public Component {
 public:
  std::vector<ObjectRef> helpScreens;
  ObjectRef helpScreenMainGO;

  int helpIndex() const { return currentHelpIndex; }

  void onFirstFrame() override;
  void ShowNextHelpScreen();
  void ShowSpecificIndexHelpScreen(int index);
  void HideSpecificHelpIndexScreen();
  void SkipButtonPressed();
  void ShowObjective();

 private:
  int currentHelpIndex = 0;
  int currentSpecificHelpIndex = 0;
};

class InstructionsController : public Component {
 public:
  std::string Objective;

  void onCreate() override;
  void onEnable() override;

 private:
  Ref<GameManager> GM;
};

}  // namespace elimia
