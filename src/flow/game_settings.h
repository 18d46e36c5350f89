// A surviving holder of the two time scales of the gameplay screens (paused and resumed); the
// first instance is kept across scene loads.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

class GameSettings : public Component {
 public:
  static inline Ref<GameSettings> Instance;
  float pausedTimeScale = 0.001f;
  float resumedTimeScale = 1;
  void onCreate() override;
};

}  // namespace elimia
