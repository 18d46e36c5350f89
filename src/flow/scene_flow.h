// Moving between scenes: the surviving loading screen that loads the next scene asynchronously
// and shows its progress. Buttons reach it through loadSceneThroughLoader (game_helpers.h).
#pragma once

#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class LoadingManager : public Component {
 public:
  static inline Ref<LoadingManager> Instance;

  ObjectRef loadingScreen;
  Ref<UiImage> progressBar;
  Ref<UiText> progressText;
  std::string SceneToLoad;
  // Shown with the failure's text when a load fails, with a button back to the main menu.
  ObjectRef errorPanel;
  Ref<UiText> errorText;

  void onCreate() override;
  void LoadScene(std::string SceneName);
  void HideLoading();
  // Bound to the failure panel's button: hides it and loads the main menu.
  void BackToMainMenu();

 private:
  Sequence LoadingSequence();
};

}  // namespace elimia
