// The desktop's keys standing in for the on-screen hold-to-act controls: a key held before its
// control comes on screen takes hold of the control once it shows (Left held while the car's
// arrows appear steers left), and letting go of the key lets go of the control.
#include "platform/desktop/desktop_input.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/physics/character.h"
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

TEST(DesktopInput, AResultScreenStopsTheKeysDrivingHerAndTheCar) {
  // Once a result screen (a UiModal) shows, the held arrow lets go of the car's control, the
  // walking keys read up, and nothing new is taken; when the screen goes, the key still held
  // takes hold again.
  Engine engine;
  ASSERT_TRUE(loadSceneFromYaml(engine, R"(
objects:
  - name: Car
    components: [{class: Rigidbody, isKinematic: true}, {class: VehicleController}]
  - name: Canvas
    components: [{class: UiCanvas}, {class: UiRect}]
    children:
      - name: LeftArrow
        components:
          - {class: UiRect, size: [100, 100]}
          - {class: UiImage}
          - class: UiButton
            onPointerDown: [{target: Car, call: VehicleController.pressLeft}]
            onPointerUp: [{target: Car, call: VehicleController.releaseLeft}]
      - name: RightArrow
        components:
          - {class: UiRect, size: [100, 100], anchoredPosition: [200, 0]}
          - {class: UiImage}
          - class: UiButton
            onPointerDown: [{target: Car, call: VehicleController.pressRight}]
            onPointerUp: [{target: Car, call: VehicleController.releaseRight}]
      - name: CompleteScreen
        active: false
        components: [{class: UiRect}, {class: UiImage}, {class: UiModal}]
)"));
  engine.frame(1.0 / 60);
  auto* car = engine.findObject("Car")->getComponent<VehicleController>();
  DesktopInput input;
  input.handle(keyEvent(SDL_SCANCODE_LEFT, true), false);
  input.handle(keyEvent(SDL_SCANCODE_W, true), false);
  engine.frame(1.0 / 60);
  input.refreshHolds();
  ASSERT_EQ(car->steeringTarget(), -1);
  ASSERT_TRUE(CharacterInput::keyState && CharacterInput::keyState('W'));

  engine.findObject("Canvas/CompleteScreen")->setActive(true);
  input.refreshHolds();
  EXPECT_EQ(car->steeringTarget(), 0) << "the car still steered under the result screen";
  EXPECT_FALSE(CharacterInput::keyState('W')) << "she still walked under the result screen";
  input.handle(keyEvent(SDL_SCANCODE_D, true), false);
  input.refreshHolds();
  EXPECT_EQ(car->steeringTarget(), 0) << "a key pressed under the screen took a control";

  engine.findObject("Canvas/CompleteScreen")->setActive(false);
  input.refreshHolds();
  EXPECT_EQ(car->steeringTarget(), 0) << "left and right both held again: they cancel";
  input.handle(keyEvent(SDL_SCANCODE_D, false), false);
  EXPECT_EQ(car->steeringTarget(), -1);
  EXPECT_TRUE(CharacterInput::keyState('W'));
}

}  // namespace
}  // namespace elimia::test
