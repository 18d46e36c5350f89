// LevelIntro (see level_intro.h).
#include "missions/level_intro.h"

namespace elimia {

void LevelIntro::onFirstFrame() {
  onLevelStart.raise();
}

ELIMIA_COMPONENT(LevelIntro, Component) {
  ELIMIA_FIELD(r, onLevelStart);
}

}  // namespace elimia
