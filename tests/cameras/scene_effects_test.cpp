// Route preview (order, timing, hover, rotation and flips, time stopped, one arrow, an empty
// route), wheel spin rates, and the drop test's random spots and per-copy lifetime.
#include "cameras/scene_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/sequence_runner.h"
#include "platform/render/render_components.h"
#include "platform/ui/input.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

// Builds a short route, runs the engine in frames of 0.05 s and reads from the highlight's own
// transform and sprite which arrow it sits on. route() must run first, because it sets glowSprite,
// which highlighted() compares with the arrow's sprite; watch() repeats highlighted() once a
// frame. The wheel test compares a final rotation with speed times time, and the drop tests replay
// the engine's random draws on a second generator with the same seed.
class PathTest : public EngineTest {
 protected:
  // A route of `n` arrows along x, each turned and flipped differently, and the highlight.
  DemoPathShowing* route(int n) {
    GameObject* glow = engine.createObject("Glow");
    glowSprite = glow->addComponent<SpriteVisual>();
    GameObject* o = engine.createObject("Route");
    // Switched off while it is filled and on again at the end, so the component goes live with its
    // highlight and its whole list in place.
    o->setActive(false);
    auto* d = o->addComponent<DemoPathShowing>();
    d->GlowingArrow = glow;
    for (int k = 0; k < n; ++k) {
      GameObject* a = engine.createObject("Arrow" + std::to_string(k), o);
      a->transform.localPosition = {static_cast<float>(k) * 2, 1, 3};
      a->transform.localRotation = Quat::euler({90, static_cast<float>(k) * 45, 0});
      auto* s = a->addComponent<SpriteVisual>();
      // Three arrows get no flip, flipX only and flipY only, so a flip left over from the arrow
      // before shows up as a mismatch.
      s->flipX = k % 2 == 1;
      s->flipY = k == 2;
      d->PathArrows.emplace_back(a);
    }
    o->setActive(true);
    return d;
  }
  // Which arrow the highlight sits on (-1: none), checking hover, rotation and flips.
  int highlighted(DemoPathShowing* d) {
    GameObject* glow = d->GlowingArrow.get();
    // Every slot up to the match must hold an arrow with a sprite, since both are dereferenced
    // here. Tests that remove one measure the highlight themselves.
    for (std::size_t k = 0; k < d->PathArrows.size(); ++k) {
      GameObject* a = d->PathArrows[k].get();
      Vec3 want = a->transform.position() + Vec3{0, 0.002f, 0};
      // Arrows lie 2 apart, so at most one can match within 1e-5. A wrong hover height matches
      // none and ends in -1.
      if (Vec3::distance(glow->transform.position(), want) > 1e-5f) continue;
      EXPECT_LT(Quat::angle(glow->transform.rotation(), a->transform.rotation()), 0.1f);
      const SpriteVisual* s = a->getComponent<SpriteVisual>();
      EXPECT_EQ(glowSprite->flipX, s->flipX) << k;
      EXPECT_EQ(glowSprite->flipY, s->flipY) << k;
      return static_cast<int>(k);
    }
    return -1;
  }
  // The highlighted arrow at each of `n` frames of 0.05 s.
  std::vector<int> watch(DemoPathShowing* d, int n) {
    std::vector<int> seen;
    for (int k = 0; k < n; ++k) {
      frames(1, 0.05);
      seen.push_back(highlighted(d));
    }
    return seen;
  }
  SpriteVisual* glowSprite = nullptr;
};

TEST_F(PathTest, HighlightHopsAlongTheRouteEveryFifthOfASecondAndStartsOver) {
  DemoPathShowing* d = route(3);
  // Frames of 0.05 s: four per step.
  EXPECT_EQ(watch(d, 20),
            (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(engine.sequences().size(), 1u) << "one sequence at a time";
}

TEST_F(PathTest, StandsStillWhileTimeIsStopped) {
  DemoPathShowing* d = route(3);
  // Frame 5 is the first on arrow 1, so one of its four frames is used up when time stops. The 40
  // stopped frames use none of the rest: afterwards three more pass before the hop to arrow 2.
  frames(5, 0.05);
  ASSERT_EQ(highlighted(d), 1);
  engine.setTimeScale(0);
  EXPECT_EQ(watch(d, 40), std::vector<int>(40, 1));
  engine.setTimeScale(1);
  EXPECT_EQ(watch(d, 4), (std::vector<int>{1, 1, 1, 2}));
}

TEST_F(PathTest, OneArrowKeepsTheHighlightAndAnEmptyRouteLeavesItAlone) {
  DemoPathShowing* one = route(1);
  EXPECT_EQ(watch(one, 30), std::vector<int>(30, 0));
  // The index has already moved past the only arrow while the highlight still sits on arrow 0.
  EXPECT_EQ(one->i, 1);

  GameObject* glow = engine.createObject("Lonely");
  glow->transform.localPosition = {7, 7, 7};
  auto* empty = engine.createObject("Empty")->addComponent<DemoPathShowing>();
  empty->GlowingArrow = glow;
  frames(10, 0.05);  // would hang if an empty route restarted without a wait
  EXPECT_EQ(glow->transform.position(), (Vec3{7, 7, 7}));
  EXPECT_EQ(empty->i, 0);
}

TEST_F(PathTest, AMissingArrowKeepsTheStepTiming) {
  DemoPathShowing* d = route(3);
  // The slot stays in the list and reads empty, and its step still takes four frames: arrow 0 for
  // frames 1 to 4, not yet arrow 2 for 5 to 8, arrow 2 from frame 9.
  engine.destroyImmediate(d->PathArrows[1].get());
  std::vector<int> seen;
  for (int k = 0; k < 12; ++k) {
    frames(1, 0.05);
    seen.push_back(
        Vec3::distance(d->GlowingArrow->transform.position(),
                       d->PathArrows[2] ? d->PathArrows[2]->transform.position() : Vec3{}) < 0.01f);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(PathTest, AnArrowWithoutASpriteStillPlacesTheHighlightAndLeavesItsFlips) {
  DemoPathShowing* d = route(1);
  // Arrow 0 has both flips off, so starting the highlight with both on would reveal a reset.
  glowSprite->flipX = true;
  glowSprite->flipY = true;
  GameObject* arrow = d->PathArrows[0].get();
  engine.destroyImmediate(arrow->getComponent<SpriteVisual>());
  frames(1, 0.05);
  GameObject* glow = d->GlowingArrow.get();
  EXPECT_LT(
      Vec3::distance(glow->transform.position(), arrow->transform.position() + Vec3{0, 0.002f, 0}),
      1e-5f);
  EXPECT_LT(Quat::angle(glow->transform.rotation(), arrow->transform.rotation()), 0.1f);
  EXPECT_TRUE(glowSprite->flipX);
  EXPECT_TRUE(glowSprite->flipY);
}

TEST(TyreSpinRates, TurnAboutTheOwnAxesBySpeedTimesFrameTime) {
  struct Case {
    const char* what;
    float speed, x, y, z;
    Vec3 start;
    double seconds;
    Quat expected;
  };
  const Case cases[] = {
      {"x of 1 at the default speed: 50 degrees a second",
       50,
       1,
       0,
       0,
       {},
       1,
       Quat::angleAxis(50, Vec3::right())},
      {"all zero: still", 50, 0, 0, 0, {0, 30, 0}, 1, Quat::euler({0, 30, 0})},
      {"own axis of a turned wheel",
       10,
       0,
       0,
       3,
       {0, 90, 0},
       0.5,
       Quat::euler({0, 90, 0}) * Quat::angleAxis(15, Vec3::forward())},
      {"negative speed spins back", -2, 0, 5, 0, {}, 2, Quat::angleAxis(-20, Vec3::up())},
  };
  for (const Case& c : cases) {
    Engine engine;
    GameObject* o = engine.createObject("Wheel");
    o->transform.localRotation = Quat::euler(c.start);
    auto* t = o->addComponent<TyreSpin>();
    t->speed = c.speed;
    t->x = c.x, t->y = c.y, t->z = c.z;
    // Quarter-second frames: 0.5 s is 2 frames and 2 s is 8, with nothing lost in the cast. For
    // the turned wheel, 10 * 3 * 0.5 gives the 15 degrees.
    for (int k = 0; k < static_cast<int>(c.seconds * 4); ++k) engine.frame(0.25);
    EXPECT_LT(Quat::angle(o->transform.localRotation, c.expected), 0.2f) << c.what;
  }
  EXPECT_EQ(TyreSpin().speed, 50);
}

TEST_F(EngineTest, TestDropsCopiesAtSeededRandomSpotsEachGoneFiveSecondsAfterItsPress) {
  engine.random().seed(99);
  Random expect;
  expect.seed(99);
  GameObject* original = engine.createObject("Crate");
  original->transform.localRotation = Quat::euler({10, 20, 30});
  // Qualified because plain Test inside a test body would name the googletest base class.
  auto* t = engine.createObject("Dropper")->addComponent<elimia::Test>();
  t->testObject = original;
  InputSystem& in = InputSystem::get();

  auto copies = [&] {
    std::vector<GameObject*> found;
    for (GameObject* r : engine.roots())
      if (r->name == "Crate" && r != original && !r->destroyed()) found.push_back(r);
    return found;
  };
  // Five presses in one second (every 0.1875 s: three frames of 1/16 s).
  const double dt = 0.0625;
  std::vector<Vec3> spots;
  for (int press = 0; press < 5; ++press) {
    in.queueKey(Key::Space, true);
    frames(1, dt);
    in.queueKey(Key::Space, false);
    frames(2, dt);
    // Declarators are evaluated left to right, which fixes the order of the draws as x, y, z.
    const int x = expect.range(-20, 20), y = expect.range(-15, 15), z = expect.range(0, 30);
    spots.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
  }
  std::vector<GameObject*> five = copies();
  ASSERT_EQ(five.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(five[k]->transform.position(), spots[k]) << k;
    // The original is turned by 10, 20, 30, so this shows that a copy does not take over its
    // rotation.
    EXPECT_EQ(five[k]->transform.rotation(), Quat::identity()) << k;
    EXPECT_GE(spots[k].x, -20);
    EXPECT_LT(spots[k].x, 20);
    EXPECT_GE(spots[k].y, -15);
    EXPECT_LT(spots[k].y, 15);
    EXPECT_GE(spots[k].z, 0);
    EXPECT_LT(spots[k].z, 30);
  }
  // Presses at 1/16 s and every 3/16 s after: the first copy goes at 5 1/16 s, the next 3/16 s
  // later, and so on.
  frames(65, dt);  // 5.0 s
  EXPECT_EQ(copies().size(), 5u);
  frames(1, dt);
  EXPECT_EQ(copies().size(), 4u);
  frames(2, dt);
  EXPECT_EQ(copies().size(), 4u);
  frames(1, dt);
  EXPECT_EQ(copies().size(), 3u);
  frames(9, dt);
  EXPECT_EQ(copies().size(), 0u);
  EXPECT_FALSE(original->destroyed());
}

TEST_F(EngineTest, TestWithoutAnObjectStillDrawsItsThreeNumbers) {
  // The generator's sequence stays the same whether or not the scene gave an object to copy.
  engine.random().seed(7);
  Random expect;
  expect.seed(7);
  engine.createObject("Dropper")->addComponent<elimia::Test>();
  const std::size_t roots = engine.roots().size();
  InputSystem::get().queueKey(Key::Space, true);
  frames(1);
  EXPECT_EQ(engine.roots().size(), roots) << "nothing is copied";
  expect.range(-20, 20);
  expect.range(-15, 15);
  expect.range(0, 30);
  // The next numbers agree only if both generators have made the same draws so far.
  EXPECT_EQ(engine.random().range(0, 1000000), expect.range(0, 1000000));
}

}  // namespace
}  // namespace elimia::test
