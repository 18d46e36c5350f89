// The splash scene's components: the splash that asks for the main menu after a second, and the
// frame-rate request.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

class SplashController : public Component {
 public:
  void onFirstFrame() override;
  void LoadMainMenu();
};

class TargetFrameRate : public Component {
 public:
  int FrameRate = 60;
  void onCreate() override;
};

}  // namespace elimia
