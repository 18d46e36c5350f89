// The shared game helpers (see game_helpers.h).
#include "flow/game_helpers.h"

#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "platform/core/log.h"

namespace elimia {

// Helpers that tolerate absent targets: showing and clicking then do nothing, while a scene change
// falls back to a direct asynchronous load.
void show(GameObject* o, bool shown) {
  if (o) o->setActive(shown);
}

void show(const ObjectRef& o, bool shown) {
  show(o.get(), shown);
}

void playClick() {
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
    s->PlayButtonPressedSound();
}

void loadSceneThroughLoader(const std::string& SceneName) {
  if (LoadingManager* lm = LoadingManager::Instance.get()) {
    lm->LoadScene(SceneName);
    // Returning here keeps the direct load below from requesting the same scene a second time.
    return;
  }
  Log::warning("no LoadingManager: loading \"" + SceneName + "\" without the loading screen");
  Engine::current().loadSceneAsync(SceneName);
}

}  // namespace elimia
