// Test support: a canvas that fills the screen and areas anchored inside it, for the tests that
// press on-screen controls through the one pointer input as a thumb would.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia::test {

// A root object with a canvas whose rectangle is the whole screen.
inline GameObject* fullScreenCanvas(Engine& engine) {
  GameObject* canvas = engine.createObject("Canvas");
  canvas->addComponent<UiCanvas>();
  auto* full = canvas->addComponent<UiRect>();
  full->anchorMin = {0, 0};
  full->anchorMax = {1, 1};
  full->size = {0, 0};
  return canvas;
}

// A child of `canvas` covering the share of it from `lo` to `hi` (anchors), with an image so
// that it catches the pointer.
inline GameObject* anchoredArea(Engine& engine, GameObject* canvas, const char* name, Vec2 lo,
                                Vec2 hi) {
  GameObject* o = engine.createObject(name, canvas);
  auto* r = o->addComponent<UiRect>();
  r->anchorMin = lo;
  r->anchorMax = hi;
  r->size = {0, 0};
  o->addComponent<UiImage>();
  return o;
}

}  // namespace elimia::test
