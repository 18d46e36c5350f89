// Panels that ease in from a screen edge each time they are shown and leave upwards on request.
// Panels carry UISliding in scene data; no other code drives it.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace elimia {

enum class SlideType { FromBottom = 0, FromTop = 1, FromLeft = 2, FromRight = 3 };

// Slides its own UI rectangle in from the `slideType` edge whenever it is enabled, easing the
// anchored position by the fraction `smooth` once per frame (not scaled by the frame time).
class UISliding : public Component {
 public:
  SlideType slideType = SlideType::FromBottom;
  Ref<UiRect> rectObject;
  Vec2 anchoredPosition;  // the resting place (the slide's target)
  Vec2 startingPosition;  // the animated position, written to the rectangle every frame
  float smooth = 0.2f;

  void onCreate() override;
  void onEnable() override;
  void onFrame() override;
  void OpenWindow();
  void closeWindow();

  // The smooth-step blend of a towards b by the fraction t (clamped to 0..1).
  static float SmoothBlend(float a, float b, float t);
};

}  // namespace elimia

ELIMIA_ENUM(elimia::SlideType, "FromBottom", "FromTop", "FromLeft", "FromRight");
