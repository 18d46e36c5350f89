// The animated on/off switch of the settings screen that stores the music or sound switch and
// slides its handle, colour and fade over a few frames.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class ToggleController : public Component {
 public:
  bool IsMusicToggle = false;
  bool isOn = false;
  Color onColorBg;
  Color offColorBg;
  Ref<UiImage> toggleBgImage;
  Ref<UiRect> toggle;
  ObjectRef handle;
  Ref<UiRect> handleTransform;
  float handleSize = 0;
  float onPosX = 0;
  float offPosX = 0;
  float handleOffset = 0;
  float speed = 1;
  static inline float t = 0;  // one progress shared by every switch
  bool switching = false;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void Switching();
  void Toggle(bool toggleStatus);
  void DoYourStaff();
  void SmoothColor(Color startCol, Color endCol);
  void SmoothMove(GameObject* toggleHandle, float startPosX, float endPosX);
  void StopSwitching();
  UiGroup* Transparency(GameObject* alphaObj, float startAlpha, float endAlpha);
};

}  // namespace elimia
