// The light of a level's time of day: the sun's colour, strength and angle, and the sky's
// zenith, horizon and ground colours (the horizon colour is also the fog's). Placed on a level's
// object, it is applied whenever the level becomes active, so each level shows its own hour
// while the town and the markers stay the same.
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

  // The shared sky material the level's colours go into.
  static constexpr const char* kSkyMaterial = "LevelSky";

  void onEnable() override;
};

}  // namespace elimia
