// The surviving holder of the gameplay time scales (see game_settings.h).
#include "flow/game_settings.h"

#include "flow/game_helpers.h"

namespace elimia {

void GameSettings::onCreate() {
  // Each load of a scene holding one would otherwise pile up surviving copies.
  keepSingleInstance(*this);
}

ELIMIA_COMPONENT(GameSettings, Component) {
  ELIMIA_FIELD(r, pausedTimeScale);
  ELIMIA_FIELD(r, resumedTimeScale);
}

}  // namespace elimia
