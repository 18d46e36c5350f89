// The splash and the frame-rate request (see splash.h).
#include "flow/splash.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"

namespace elimia {

// Asks for the main menu one second after the splash's first frame, and separately hands a chosen
// frame rate to the engine.
void SplashController::onFirstFrame() {
  // The method is named by a string, so renaming it means changing this too.
  invoke("LoadMainMenu", 1.0);
}

void SplashController::LoadMainMenu() {
  loadSceneThroughLoader(GameConstants::MainMenu);
}

void TargetFrameRate::onCreate() {
  Engine::current().time().targetFrameRate = FrameRate;
}

ELIMIA_COMPONENT(SplashController, Component) {
  ELIMIA_OP(r, LoadMainMenu);
}

ELIMIA_COMPONENT(TargetFrameRate, Component) {
  ELIMIA_FIELD(r, FrameRate);
}

}  // namespace elimia
