// Route preview (the Followpath sequence), wheel spin after movement and the drop test on the
// space key; the engine runs them for the scene objects that hold them.
#include "cameras/scene_effects.h"

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/render_components.h"
#include "platform/ui/input.h"

namespace elimia {

void DemoPathShowing::onFirstFrame() {
  startSequence("Followpath");
}

Sequence DemoPathShowing::Followpath() {
  for (;;) {
    if (i >= static_cast<int>(PathArrows.size())) {
      i = 0;
      // An empty route has nothing to show: the highlight stays where it is and nothing restarts
      // (a restart would loop without ever waiting).
      if (PathArrows.empty()) co_return;
      startSequence("Followpath");
      co_return;
    }
    GameObject* a = PathArrows[static_cast<std::size_t>(i)].get();
    GameObject* glow = GlowingArrow.get();
    // A missing arrow (or highlight) still takes its step, so the timing of the rest holds.
    if (a && glow) {
      glow->transform.setPosition(a->transform.position() + Vec3{0, kHover, 0});
      glow->transform.setRotation(a->transform.rotation());
      const SpriteVisual* from = a->getComponent<SpriteVisual>();
      if (SpriteVisual* to = glow->getComponent<SpriteVisual>(); from && to) {
        to->flipX = from->flipX;
        to->flipY = from->flipY;
      }
    }
    ++i;
    co_await Wait(kStep);
  }
}

void TyreSpin::onAfterFrame() {
  const float k = speed * Engine::current().time().deltaTime;
  transform().rotate({x * k, y * k, z * k});
}

void Test::onFrame() {
  if (!Input::keyDown(Key::Space)) return;
  Engine& e = Engine::current();
  Random& rnd = e.random();
  const int px = rnd.range(-20, 20);
  const int py = rnd.range(-15, 15);
  const int pz = rnd.range(0, 30);
  GameObject* original = testObject.get();
  if (!original) return;
  GameObject* copy = e.instantiate(*original);
  copy->transform.setPosition(
      {static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)});
  copy->transform.setRotation(Quat::identity());
  e.destroy(copy, kLifetime);
}

ELIMIA_COMPONENT(DemoPathShowing, Component) {
  ELIMIA_FIELD(r, GlowingArrow);
  ELIMIA_FIELD(r, PathArrows);
  ELIMIA_FIELD(r, i);
  ELIMIA_OP(r, Followpath);
}

ELIMIA_COMPONENT(TyreSpin, Component) {
  ELIMIA_FIELD(r, speed);
  ELIMIA_FIELD(r, x);
  ELIMIA_FIELD(r, y);
  ELIMIA_FIELD(r, z);
}

ELIMIA_COMPONENT(Test, Component) {
  ELIMIA_FIELD(r, testObject);
}

}  // namespace elimia
