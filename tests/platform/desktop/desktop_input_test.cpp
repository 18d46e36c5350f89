// The desktop's keys standing in for the on-screen hold-to-act controls: a key held before its
// control comes on screen takes hold of the control once it shows (Left held while the car's
// arrows appear steers left), and letting go of the key lets go of the control.
#include "platform/desktop/desktop_input.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/physics/vehicle.h"
#include "support/scene_yaml.h"

namespace elimia::test {
namespace {

SDL_Event keyEvent(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  return e;
}

TEST(DesktopInput, AHeldKeyTakesHoldOfItsControlWhenItComesOnScreen) {
  Engine engine;
  ASSERT_TRUE(loadSceneFromYaml(engine, R"(
objects:
  - name: Car
    components: [{class: Rigidbody, isKinematic: true}, {class: VehicleController}]
  - name: Canvas
    components: [{class: UiCanvas}, {class: UiRect}]
    children:
      - name: LeftArrow
        active: false
        components:
          - {class: UiRect, size: [100, 100]}
          - {class: UiImage}
          - class: UiButton
            onPointerDown: [{target: Car, call: VehicleController.pressLeft}]
            onPointerUp: [{target: Car, call: VehicleController.releaseLeft}]
)"));
  engine.frame(1.0 / 60);
  auto* car = engine.findObject("Car")->getComponent<VehicleController>();
  DesktopInput input;
  input.handle(keyEvent(SDL_SCANCODE_LEFT, true), false);
  input.refreshHolds();
  EXPECT_EQ(car->steeringTarget(), 0) << "no arrow on screen yet, nothing to hold";

  engine.findObject("Canvas/LeftArrow")->setActive(true);
  input.refreshHolds();
  EXPECT_EQ(car->steeringTarget(), -1) << "the held key did not take the arrow that appeared";
  input.refreshHolds();  // held once, not again

  input.handle(keyEvent(SDL_SCANCODE_LEFT, false), false);
  EXPECT_EQ(car->steeringTarget(), 0) << "letting go of the key left the arrow held";
}

}  // namespace
}  // namespace elimia::test
