// The light of a level's time of day: the sun's colour, strength and angle, and the sky's
// zenith, horizon and ground colours (the horizon colour is also the fog's). Placed on a level's
// object, it is applied whenever the level becomes active, so each level shows its own hour
// while the town and the markers stay the same. At dusk it also lights the street lamps: their
// bulbs glow and a pool of light lies under each.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace elimia {

class LevelLook : public Component {
 public:
  // The sun: a directional light; unset, the first directional light of the scene.
  ObjectRef sun;
  Color sunColor{1.0f, 0.949f, 0.871f};
  float sunIntensity = 1.1f;
  Vec3 sunAngles{50, -30, 0};  // Euler degrees: the sun's height (x) and bearing (y)
  Color skyColor{0.32f, 0.55f, 0.86f};
  Color horizonColor{0.78f, 0.86f, 0.95f};
  Color groundColor{0.42f, 0.40f, 0.38f};
  // The street lamps: lit, their bulbs glow with `lampGlow` and their pools of light on the
  // ground take `lampPool` (its alpha how strongly they show); unlit (by day), the bulbs are
  // plain and the pools clear.
  bool lampsLit = false;
  Color lampGlow{1.0f, 0.82f, 0.48f};
  Color lampPool{1.0f, 0.85f, 0.62f, 0.22f};

  // The shared sky material the level's colours go into.
  static constexpr const char* kSkyMaterial = "LevelSky";
  // The lamps' model and its bulb's and pool's materials.
  static constexpr const char* kLampModel = "street/Lamp.glb";
  static constexpr const char* kBulbMaterial = "Glow";
  static constexpr const char* kPoolMaterial = "LightPool";

  void onEnable() override;
  // Lights or darkens every lamp of the town (they share their materials).
  void applyLamps() const;
};

}  // namespace elimia
