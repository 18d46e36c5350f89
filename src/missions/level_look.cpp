// The light of a level's time of day (see level_look.h).
#include "missions/level_look.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"
#include "platform/render/rendering.h"

namespace elimia {

namespace {
Light* firstSun() {
  Light* found = nullptr;
  Engine::current().forEachObject(
      [&](GameObject& o) {
        if (found) return;
        if (auto* l = o.getComponent<Light>(); l && l->kind == LightKind::Directional) found = l;
      },
      false);
  return found;
}
}  // namespace

void LevelLook::onEnable() {
  Light* light = nullptr;
  if (GameObject* s = sun.get()) {
    light = s->getComponent<Light>();
    if (!light) Log::warning("LevelLook on \"" + object().path() + "\": its sun has no light");
  } else {
    light = firstSun();
  }
  if (light) {
    light->color = sunColor;
    light->intensity = sunIntensity;
    light->object().transform.setRotation(Quat::euler(sunAngles));
  }
  if (Graphics* g = Graphics::find()) {
    Material& m = g->material(kSkyMaterial);
    m.setColor("_SkyColor", skyColor);
    m.setColor("_HorizonColor", horizonColor);
    m.setColor("_GroundColor", groundColor);
    g->skyMaterial = kSkyMaterial;
  }
}

ELIMIA_COMPONENT(LevelLook, Component) {
  ELIMIA_FIELD(r, sun);
  ELIMIA_FIELD(r, sunColor);
  ELIMIA_FIELD(r, sunIntensity);
  ELIMIA_FIELD(r, sunAngles);
  ELIMIA_FIELD(r, skyColor);
  ELIMIA_FIELD(r, horizonColor);
  ELIMIA_FIELD(r, groundColor);
}

}  // namespace elimia
