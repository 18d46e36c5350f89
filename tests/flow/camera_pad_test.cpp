// The camera touch pad beside the walking stick: a thumb on the pad turns the camera by its own
// drag while the other thumb walks, neither thumb moves the other's control, and a locked
// camera stays as it is.
#include "flow/camera_pad.h"

#include <gtest/gtest.h>

#include "flow/walk_stick.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/ui_canvas.h"

namespace elimia::test {
namespace {

class CameraPadTest : public ::testing::Test {
 protected:
  CameraPadTest() {
    Log::setEcho(false);
    GameObject* canvas = fullScreenCanvas(engine);
    player = engine.createObject("Player")->addComponent<CharacterInput>();
    cam = engine.createObject("Camera")->addComponent<ThirdPersonCamera>();
    cam->orbitSpeed = 0.5f;
    stick = area(canvas, "Stick", {0, 0}, {0.45f, 0.6f})->addComponent<WalkStick>();
    stick->input = player;
    stick->radius = 0.25f;
    pad = area(canvas, "Pad", {0.5f, 0.3f}, {1, 0.8f})->addComponent<CameraPad>();
    pad->camera = cam;
    pad->referenceHeight = 360;  // half the test's screen: a pixel of drag counts half
    pad->onPointerDown.subscribe([this] { cam->unlock(); });
    pad->onPointerUp.subscribe([this] { cam->lock(); });
    engine.frame(1.0 / 60);
  }
  ~CameraPadTest() override { Log::setEcho(true); }

  GameObject* area(GameObject* canvas, const char* name, Vec2 lo, Vec2 hi) {
    return anchoredArea(engine, canvas, name, lo, hi);
  }
  void frame() { engine.frame(1.0 / 60); }

  Engine engine;
  InputSystem& in = InputSystem::get();
  CharacterInput* player = nullptr;
  ThirdPersonCamera* cam = nullptr;
  WalkStick* stick = nullptr;
  CameraPad* pad = nullptr;
};

TEST_F(CameraPadTest, TheSecondThumbLooksAboutWhileTheFirstWalks) {
  const float pitch = cam->pitch;
  // The first thumb on the stick, walking ahead.
  in.queuePointerPosition({200, 200});
  in.queuePointerButton(true);
  frame();
  in.queuePointerPosition({200, 320});  // past full tilt
  frame();
  EXPECT_NEAR(player->joystick.y, 1, 1e-3);
  EXPECT_EQ(cam->yaw, 0) << "the stick's drag does not turn the camera";
  // The second on the pad: its drag turns the camera, 0.5 degrees per pixel at half weight.
  in.queueTouch(1, TouchPhase::Down, {900, 400});
  frame();
  in.queueTouch(1, TouchPhase::Move, {940, 410});
  in.queuePointerPosition({320, 200});  // the walking thumb swings right meanwhile
  frame();
  EXPECT_NEAR(cam->yaw, 40 * 0.5f * 0.5f, 1e-3);
  EXPECT_NEAR(cam->pitch, pitch - 10 * 0.5f * 0.5f, 1e-3);
  EXPECT_NEAR(player->joystick.x, 1, 1e-3) << "the pad's thumb does not steer her";
  EXPECT_NEAR(player->joystick.y, 0, 1e-3);
  // A drag off the pad's area still belongs to it, until that thumb lifts.
  in.queueTouch(1, TouchPhase::Move, {1000, 100});
  frame();
  EXPECT_NEAR(cam->yaw, 100 * 0.25f, 1e-3);
  in.queueTouch(1, TouchPhase::Up, {1000, 100});
  frame();
  EXPECT_TRUE(cam->isLocked);
  EXPECT_TRUE(stick->held()) << "lifting the looking thumb leaves the walk alone";
  // Locked, a drag elsewhere turns nothing; the walking thumb let go stops her.
  in.queuePointerPosition({500, 100});
  in.queuePointerButton(false);
  frame();
  EXPECT_NEAR(cam->yaw, 25, 1e-3);
  EXPECT_EQ(player->joystick, (Vec2{0, 0}));
}

}  // namespace
}  // namespace elimia::test
