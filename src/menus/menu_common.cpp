// Shared menu helpers: the click, the scene change through the loading screen and coin labels,
// used by every menu screen.
#include "menus/menu_common.h"

#include "flow/progress.h"
#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "platform/core/log.h"

namespace elimia::menus {

void playClick() {
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
    s->PlayButtonPressedSound();
}

void loadScene(const std::string& scene) {
  if (LoadingManager* loader = LoadingManager::Instance.get()) {
    loader->LoadScene(scene);
    return;
  }
  Log::warning("no LoadingManager: loading \"" + scene + "\" without the loading screen");
  Engine::current().loadSceneAsync(scene);
}

std::string coinsText() {
  return std::to_string(progress::coins());
}

void showCoins(UiText* label) {
  if (label) label->setText(coinsText());
}

void setShown(GameObject* o, bool shown) {
  if (o) o->setActive(shown);
}

}  // namespace elimia::menus
