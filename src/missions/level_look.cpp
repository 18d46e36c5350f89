// The light of a level's time of day (see level_look.h).
#include "missions/level_look.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/model.h"
#include "platform/render/render_components.h"
#include "platform/render/rendering.h"

namespace elimia {

namespace {
// Returns null when the scene has no directional light. The callback cannot end the walk, so once
// a light is found it returns at once for every later object, which keeps the first match.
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

// Writes into a light and materials that levels share, and nothing here puts the old values back,
// so the look enabled last wins.
void LevelLook::onEnable() {
  Light* light = nullptr;
  if (GameObject* s = sun.get()) {
    light = s->getComponent<Light>();
    // A sun that is set but has no light does not fall back to firstSun(): the light stays as it
    // was, while the sky and lamps are still applied.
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
  applyLamps();
}

void LevelLook::applyLamps() const {
  Graphics* g = Graphics::find();
  if (!g) return;
  std::string error;
  std::shared_ptr<const ModelData> lamp = ModelLibrary::get().load(kLampModel, error);
  if (!lamp) return;  // a town without lamps: nothing to light
  // The index is part of the shared material's name, so it must be the material's position in the
  // model.
  for (std::size_t i = 0; i < lamp->materials.size(); ++i) {
    const ModelMaterial& own = lamp->materials[i];
    const std::string name = modelMaterialName(lamp->file, static_cast<int>(i));
    if (own.name == kBulbMaterial) {
      // The unlit glow comes from the loaded model, since the shared material may still hold an
      // earlier level's `lampGlow`.
      const Color off(own.emissive.x, own.emissive.y, own.emissive.z, 1);
      g->material(name).setColor("_EmissionColor", lampsLit ? lampGlow : off);
    } else if (own.name == kPoolMaterial) {
      // The pool gives light rather than taking it: its colour is its own glow, shown by its
      // alpha, and by day it is clear.
      Material& m = g->material(name);
      m.setColor("_Color", lampsLit ? lampPool : Color(lampPool.r, lampPool.g, lampPool.b, 0));
      // Scaled by alpha: the default pool (1, 0.85, 0.62, 0.22) glows with about (0.22, 0.187,
      // 0.136).
      m.setColor("_EmissionColor", lampsLit
                                       ? Color(lampPool.r * lampPool.a, lampPool.g * lampPool.a,
                                               lampPool.b * lampPool.a, 1)
                                       : Color::black());
    }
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
  ELIMIA_FIELD(r, lampsLit);
  ELIMIA_FIELD(r, lampGlow);
  ELIMIA_FIELD(r, lampPool);
}

}  // namespace elimia
