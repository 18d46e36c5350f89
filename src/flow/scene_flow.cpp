// The loading screen (see scene_flow.h).
#include "flow/scene_flow.h"

#include <cmath>

#include "flow/game_constants.h"
#include "flow/game_helpers.h"

namespace elimia {

void LoadingManager::onCreate() {
  // A scene that brings its own copy: the first one stays in charge.
  keepSingleInstance(*this);
}

void LoadingManager::LoadScene(std::string SceneName) {
  if (GameObject* s = loadingScreen.get()) s->setActive(true);
  if (GameObject* e = errorPanel.get()) e->setActive(false);
  SceneToLoad = std::move(SceneName);
  startSequence(LoadingSequence());
}

void LoadingManager::HideLoading() {
  if (GameObject* s = loadingScreen.get()) s->setActive(false);
  stopSequences();
}

void LoadingManager::BackToMainMenu() {
  if (GameObject* e = errorPanel.get()) e->setActive(false);
  LoadScene(GameConstants::MainMenu);
}

Sequence LoadingManager::LoadingSequence() {
  std::shared_ptr<const SceneLoadOp> op = Engine::current().loadSceneAsync(SceneToLoad);
  while (!op->done) {
    float p = op->progress;
    if (UiText* t = progressText.get())
      t->setText(std::to_string(static_cast<int>(std::floor(p * 100.0f))) + "%");
    if (UiImage* bar = progressBar.get()) bar->setFillAmount(p);
    co_await NextFrame();
  }
  if (op->failed) {
    // The old scene is still there; say what went wrong and offer the way back.
    if (UiText* t = errorText.get()) t->setText("Could not load " + op->scene + ".");
    if (GameObject* e = errorPanel.get()) e->setActive(true);
  }
}

ELIMIA_COMPONENT(LoadingManager, Component) {
  ELIMIA_FIELD(r, loadingScreen);
  ELIMIA_FIELD(r, progressBar);
  ELIMIA_FIELD(r, progressText);
  ELIMIA_FIELD(r, SceneToLoad);
  ELIMIA_FIELD(r, errorPanel);
  ELIMIA_FIELD(r, errorText);
  ELIMIA_OP(r, LoadScene);
  ELIMIA_OP(r, HideLoading);
  ELIMIA_OP(r, BackToMainMenu);
}

}  // namespace elimia
