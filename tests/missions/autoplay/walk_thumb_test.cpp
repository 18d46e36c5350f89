// The automated player's thumb on the on-screen walking stick: with the stick shown it walks
// her through the pointer input, as a player's thumb does (down in the stick's area, then the
// drag towards where she is to go), and lifts the thumb to stop; with no stick on screen it
// pushes her joystick as a game controller would.
#include <gtest/gtest.h>

#include "flow/walk_stick.h"
#include "missions/autoplay/controls.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/ui_canvas.h"

namespace elimia::test {
namespace {

class WalkThumb : public ::testing::Test {
 protected:
  WalkThumb() {
    Log::setEcho(false);
    GameObject* canvas = fullScreenCanvas(engine);
    area = anchoredArea(engine, canvas, "Stick", {0, 0}, {0.5f, 0.5f});
    body = engine.createObject("Player");
    player = body->addComponent<CharacterInput>();
    stick = area->addComponent<WalkStick>();
    stick->input = player;
    engine.frame(1.0 / 60);
  }
  ~WalkThumb() override { Log::setEcho(true); }

  // One frame of walking towards `dir` (world axes; with no camera, +Z is ahead).
  void walk(Vec3 dir) {
    hands.walk(engine, *body, dir, false);
    engine.frame(1.0 / 60);
  }

  Engine engine;
  GameObject* area = nullptr;
  GameObject* body = nullptr;
  CharacterInput* player = nullptr;
  WalkStick* stick = nullptr;
  autoplay::WalkControls hands;
};

TEST_F(WalkThumb, TheThumbGoesDownOnTheStickAndDragsTowardsTheWay) {
  struct Case {
    Vec3 dir;
    Vec2 joystick;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 0.95f}}, {{1, 0, 0}, {0.95f, 0}}, {{-1, 0, -1}, {-0.672f, -0.672f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dir.x) + ", " + std::to_string(c.dir.z));
    walk(c.dir);
    EXPECT_TRUE(stick->held()) << "the thumb is down on the stick";
    walk(c.dir);
    walk(c.dir);
    EXPECT_NEAR(player->joystick.x, c.joystick.x, 0.02f);
    EXPECT_NEAR(player->joystick.y, c.joystick.y, 0.02f);
    EXPECT_NEAR(stick->tilt().x, c.joystick.x, 0.02f) << "through the stick, not around it";
    hands.stop(body);
    engine.frame(1.0 / 60);
    EXPECT_FALSE(stick->held()) << "the thumb lifted";
    EXPECT_EQ(player->joystick, (Vec2{0, 0})) << "and she stops";
  }
}

TEST_F(WalkThumb, WithNoStickOnScreenHerJoystickIsPushedInstead) {
  area->setActive(false);
  engine.frame(1.0 / 60);
  walk({1, 0, 0});
  EXPECT_FALSE(stick->held());
  EXPECT_NEAR(player->joystick.x, 1, 1e-3);
  hands.stop(body);
  engine.frame(1.0 / 60);
  EXPECT_EQ(player->joystick, (Vec2{0, 0}));
}

TEST_F(WalkThumb, AStickHiddenUnderTheThumbIsTakenAgainWhenItShows) {
  walk({0, 0, 1});
  walk({0, 0, 1});
  area->setActive(false);  // a cut-scene hides the canvas under her thumb
  engine.frame(1.0 / 60);
  area->setActive(true);
  engine.frame(1.0 / 60);
  walk({0, 0, 1});
  walk({0, 0, 1});
  walk({0, 0, 1});
  EXPECT_TRUE(stick->held());
  EXPECT_NEAR(player->joystick.y, 0.95f, 0.02f);
}

}  // namespace
}  // namespace elimia::test
