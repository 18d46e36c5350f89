// The level-selection screen: the controller that builds the grid of 15 level buttons from the
// chosen layout and applies the locks, remembers the chosen level and leaves the scene; the
// per-button lock face; and the back key. Scene data: assets/scenes/LevelSelection.yaml.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class SelectionSceneButtons : public Component {
 public:
  static constexpr int kTotalLevels = 15;

  int sLevelNo = 0;
  int TotalLevels = kTotalLevels;
  ObjectRef LevelButtonsParent;
  std::vector<ObjectRef> LevelButtons;
  int UnlockedLevelsCount = 1;
  std::vector<ObjectRef> LevelButtonStyleParents;
  int SelectedLevelButtonStyle = 0;
  ObjectRef Nextbutton;
  Ref<UiText> CoinsText;

  void onCreate() override;
  void onFirstFrame() override;
  void LevelDidSelected(int no);
  void NextButtonPressed();
  void BackButtonPress();
  // Opens every level: "UnlockedLevels" becomes the stored "TotalLevels" (never lowered), and
  // the buttons show it at once.
  void UnlockAllLevels();

 private:
  void applyLocks();
};

// One level button: locks or unlocks its push button and toggle (whichever it has) and shows
// the padlock while locked.
//
// Two parts of its face besides: `Highlight` (a frame shown while this is the chosen level) and
// `UnlockText` (a line on the padlock saying what opens the level), both optional.
class LevelSelectionButton : public Component {
 public:
  ObjectRef Lock;
  ObjectRef Highlight;
  Ref<UiText> UnlockText;

  void LockButton();
  void UnlockButton();
  // Shows or hides the chosen-level frame.
  void SetChosen(bool chosen);
};

// The back key on this screen does what the Back button does: back to the main menu.
class SelectionScreenBackHandler : public Component {
 public:
  std::string MainMenuSceneName = "MainMenu";

  void onFrame() override;
};

}  // namespace elimia
