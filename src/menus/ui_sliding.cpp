// Sliding panels: the slide-in start by edge, the per-frame smooth-step easing and the upward
// exit.
#include "menus/ui_sliding.h"

#include <algorithm>

#include "platform/core/log.h"

namespace elimia {

// Slides a panel in from a screen edge to its laid-out place. onCreate records that place as the
// target, anchoredPosition; OpenWindow shifts the moving position, startingPosition, by the screen
// size, and onFrame eases it towards the target along the slide's axis and copies it to the
// UiRect. Without a UiRect, onFrame does nothing.
void UISliding::onCreate() {
  rectObject = getComponent<UiRect>();
  if (!rectObject) {
    Log::error("UISliding on \"" + object().path() + "\" has no UiRect; it will not move");
    return;
  }
  startingPosition = rectObject->anchoredPosition;
  anchoredPosition = rectObject->anchoredPosition;
}

void UISliding::onEnable() {
  OpenWindow();
}

void UISliding::OpenWindow() {
  const UiSystem& ui = UiSystem::get();
  const float w = static_cast<float>(ui.screenWidth());
  const float h = static_cast<float>(ui.screenHeight());
  switch (slideType) {
    case SlideType::FromBottom:
      // For y = 40 and a screen height of 1080 this gives -1120.
      startingPosition.y = -h - startingPosition.y;
      break;
    case SlideType::FromTop:
      startingPosition.y = startingPosition.y + h;
      break;
    case SlideType::FromLeft:
      startingPosition.x = -w - startingPosition.x;
      break;
    case SlideType::FromRight:
      startingPosition.x = startingPosition.x + w;
      break;
  }
  if (UiRect* r = rectObject.get()) r->anchoredPosition = startingPosition;
}

float UISliding::SmoothBlend(float a, float b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Smooth-step weight, rising from 0 to 1: t = 0.1 gives 0.03 - 0.002 = 0.028.
  const float k = 3 * t * t - 2 * t * t * t;
  return b * k + a * (1 - k);
}

void UISliding::onFrame() {
  UiRect* r = rectObject.get();
  if (!r) return;
  switch (slideType) {
    case SlideType::FromLeft:
    case SlideType::FromRight:
      // The start moves on every frame while smooth stays fixed, so each frame covers the same
      // share of what remains: with 0.5, a gap of 800 becomes 400, then 200.
      startingPosition.x = SmoothBlend(startingPosition.x, anchoredPosition.x, smooth);
      break;
    case SlideType::FromBottom:
    case SlideType::FromTop:
      startingPosition.y = SmoothBlend(startingPosition.y, anchoredPosition.y, smooth);
      break;
  }
  r->anchoredPosition = startingPosition;
}

void UISliding::closeWindow() {
  // Only the target changes here; the moving is left to onFrame. A height of 1080 gives 1350.
  anchoredPosition.y = 1.25f * static_cast<float>(UiSystem::get().screenHeight());
}

ELIMIA_COMPONENT(UISliding, Component) {
  ELIMIA_FIELD(r, slideType);
  ELIMIA_FIELD(r, rectObject);
  ELIMIA_FIELD(r, anchoredPosition);
  ELIMIA_FIELD(r, startingPosition);
  ELIMIA_FIELD(r, smooth);
  ELIMIA_OP(r, OpenWindow);
  ELIMIA_OP(r, closeWindow);
}

}  // namespace elimia
