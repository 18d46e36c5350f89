// Shows the debug aids when the developer has switched them on (see debug_tools.h).
#include "cameras/debug_tools.h"

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/preferences.h"

namespace elimia {

void DebugTools::onCreate() {
  if (Engine::current().prefs().getInt(kSetting, 0) != 1) return;
  if (GameObject* t = tools.get()) t->setActive(true);
}

ELIMIA_COMPONENT(DebugTools, Component) {
  ELIMIA_FIELD(r, tools);
}

}  // namespace elimia
