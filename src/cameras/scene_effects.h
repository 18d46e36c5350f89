// Small scene effects: DemoPathShowing hops a glowing arrow along a route of arrow sprites every
// 0.2 s (its sequence Followpath); TyreSpin turns a wheel steadily about its own axes; Test, a
// developer aid, drops a copy of an object at a random spot at each press of the space key and
// removes it 5 s later.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/sequence.h"

namespace elimia {

class DemoPathShowing : public Component {
 public:
  static constexpr float kHover = 0.002f;  // the highlight's height above a route arrow
  static constexpr double kStep = 0.2;     // game seconds per arrow

  ObjectRef GlowingArrow;             // the highlight, with a sprite
  std::vector<ObjectRef> PathArrows;  // the route in order, each with a sprite
  int i = 0;                          // the next route arrow to highlight

  void onFirstFrame() override;
  // Highlights the arrows one by one; after the last starts a fresh sequence and ends.
  Sequence Followpath();
};

class TyreSpin : public Component {
 public:
  float speed = 50;
  float x = 0, y = 0, z = 0;  // degrees per second about the own axes, times speed

  void onAfterFrame() override;
};

class Test : public Component {
 public:
  ObjectRef testObject;  // the object copied

  static constexpr double kLifetime = 5;

  void onFrame() override;
};

}  // namespace elimia
