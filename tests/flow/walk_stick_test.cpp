// The walking stick on a small canvas through the one pointer input (as a mouse drag, a touch or
// a script reaches it): the thumb's first place is the centre, the drag tilts the walking
// input analogue and no further than full, the knob follows the thumb, and letting go, or the
// canvas going away under the thumb, stops her and rests the stick. With two thumbs, the stick
// follows the one that went down on it while the other holds Run.
#include "flow/walk_stick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/ui_canvas.h"

namespace elimia::test {
namespace {

class StickTest : public ::testing::Test {
 protected:
  StickTest() {
    Log::setEcho(false);
    canvas = fullScreenCanvas(engine);
    // 640 x 360 pixels at the bottom left
    GameObject* area = anchoredArea(engine, canvas, "Stick", {0, 0}, {0.5f, 0.5f});
    GameObject* base = engine.createObject("Base", area);
    base->addComponent<UiRect>();
    GameObject* knob = engine.createObject("Knob", area);
    knob->addComponent<UiRect>();
    player = engine.createObject("Player")->addComponent<CharacterInput>();
    stick = area->addComponent<WalkStick>();
    stick->input = player;
    stick->stickBase = base;
    stick->knob = knob;
    stick->radius = 0.25f;  // 90 pixels of the 360-pixel side
    engine.frame(1.0 / 60);
  }
  ~StickTest() override { Log::setEcho(true); }

  void pointer(float x, float y) {
    in.queuePointerPosition({x, y});
    engine.frame(1.0 / 60);
  }
  void down(float x, float y) {
    in.queuePointerPosition({x, y});
    in.queuePointerButton(true);
    engine.frame(1.0 / 60);
  }
  void up() {
    in.queuePointerButton(false);
    engine.frame(1.0 / 60);
  }
  Vec2 anchorOf(const char* name) {
    return engine.findObject(std::string("Canvas/Stick/") + name)
        ->getComponent<UiRect>()
        ->anchorMin;
  }

  Engine engine;
  InputSystem& in = InputSystem::get();
  GameObject* canvas = nullptr;
  WalkStick* stick = nullptr;
  CharacterInput* player = nullptr;
};

TEST_F(StickTest, TheDragFromWhereTheThumbWentDownTiltsTheWalkUpToFull) {
  EXPECT_EQ(anchorOf("Knob"), stick->restAt) << "at rest before any thumb";
  struct Case {
    const char* what;
    Vec2 to;  // pixels from where the thumb went down
    Vec2 joystick;
  };
  const Case cases[] = {
      {"still", {0, 0}, {0, 0}},
      {"half to the right", {45, 0}, {0.5f, 0}},
      {"full ahead", {0, 90}, {0, 1}},
      {"beyond full: held at full", {0, -270}, {0, -1}},
      {"diagonal beyond full: the direction kept", {200, 200}, {0.7071f, 0.7071f}},
      {"a little back and left", {-18, -27}, {-0.2f, -0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    down(300, 200);
    EXPECT_TRUE(stick->held());
    EXPECT_NEAR(anchorOf("Base").x, 300.0f / 640, 1e-4);
    EXPECT_NEAR(anchorOf("Base").y, 200.0f / 360, 1e-4);
    pointer(300 + c.to.x, 200 + c.to.y);
    EXPECT_NEAR(player->joystick.x, c.joystick.x, 1e-3);
    EXPECT_NEAR(player->joystick.y, c.joystick.y, 1e-3);
    // The knob sits under the thumb, or at the stick's edge towards it.
    EXPECT_NEAR(anchorOf("Knob").x, (300 + c.joystick.x * 90) / 640, 1e-3);
    EXPECT_NEAR(anchorOf("Knob").y, (200 + c.joystick.y * 90) / 360, 1e-3);
    up();
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(player->joystick, (Vec2{0, 0})) << "let go, she stops";
    EXPECT_EQ(anchorOf("Knob"), stick->restAt);
    EXPECT_EQ(anchorOf("Base"), stick->restAt);
  }
}

TEST_F(StickTest, AThumbOutsideTheAreaOrACanvasHiddenUnderItLeavesHerStill) {
  down(900, 600);  // outside the stick's area
  pointer(990, 600);
  EXPECT_FALSE(stick->held());
  EXPECT_EQ(player->joystick, (Vec2{0, 0}));
  up();

  down(100, 100);
  pointer(100, 190);
  EXPECT_NEAR(player->joystick.y, 1, 1e-3);
  canvas->setActive(false);  // a cut-scene hides the walking controls under her thumb
  EXPECT_EQ(player->joystick, (Vec2{0, 0}));
  EXPECT_FALSE(stick->held());
  up();
  canvas->setActive(true);
  engine.frame(1.0 / 60);
  EXPECT_EQ(player->joystick, (Vec2{0, 0})) << "nothing held over";
}

// Walk and run at once: whichever thumb went down on the stick steers it, the other holds the
// run button, and each lets go of its own control only.
TEST_F(StickTest, TwoThumbsWalkAndRunEachWithItsOwnControl) {
  GameObject* runObject = engine.createObject("Run", canvas);
  auto* rect = runObject->addComponent<UiRect>();
  rect->anchorMin = rect->anchorMax = {0.9f, 0.2f};  // centre (1152, 144), outside the stick
  rect->size = {150, 150};
  runObject->addComponent<UiImage>();
  auto* run = runObject->addComponent<UiButton>();
  bool running = false;
  run->onPointerDown.subscribe([&] { running = true; });
  run->onPointerUp.subscribe([&] { running = false; });
  engine.frame(1.0 / 60);
  struct Case {
    const char* what;
    bool stickOnPointer;  // the first finger (the pointer) is on the stick, the second on Run
  };
  for (const Case c : {Case{"the stick under the first thumb", true},
                       Case{"the stick under the second thumb", false}}) {
    SCOPED_TRACE(c.what);
    auto stickAt = [&](float x, float y, TouchPhase phase) {
      if (c.stickOnPointer) {
        in.queuePointerPosition({x, y});
        if (phase != TouchPhase::Move) in.queuePointerButton(phase == TouchPhase::Down);
      } else {
        in.queueTouch(1, phase, {x, y});
      }
    };
    auto runAt = [&](TouchPhase phase) {
      if (c.stickOnPointer) {
        in.queueTouch(1, phase, {1150, 140});
      } else {
        in.queuePointerPosition({1150, 140});
        if (phase != TouchPhase::Move) in.queuePointerButton(phase == TouchPhase::Down);
      }
    };
    stickAt(300, 200, TouchPhase::Down);
    engine.frame(1.0 / 60);
    runAt(TouchPhase::Down);
    stickAt(300, 290, TouchPhase::Move);  // full ahead while Run goes down
    engine.frame(1.0 / 60);
    EXPECT_TRUE(running);
    EXPECT_TRUE(stick->held());
    EXPECT_NEAR(player->joystick.y, 1, 1e-3);
    EXPECT_NEAR(player->joystick.x, 0, 1e-3) << "the Run thumb does not steer";
    // The Run thumb slides; the stick stays where its own thumb is.
    runAt(TouchPhase::Move);
    stickAt(345, 200, TouchPhase::Move);
    engine.frame(1.0 / 60);
    EXPECT_NEAR(player->joystick.x, 0.5f, 1e-3);
    EXPECT_NEAR(player->joystick.y, 0, 1e-3);
    // Run let go: she still walks.
    runAt(TouchPhase::Up);
    engine.frame(1.0 / 60);
    EXPECT_FALSE(running);
    EXPECT_TRUE(stick->held());
    EXPECT_NEAR(player->joystick.x, 0.5f, 1e-3);
    // Run again, then the stick let go: she stops, Run stays held.
    runAt(TouchPhase::Down);
    engine.frame(1.0 / 60);
    stickAt(345, 200, TouchPhase::Up);
    engine.frame(1.0 / 60);
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(player->joystick, (Vec2{0, 0}));
    EXPECT_TRUE(running);
    runAt(TouchPhase::Up);
    engine.frame(1.0 / 60);
    EXPECT_FALSE(running);
  }
}

}  // namespace
}  // namespace elimia::test
