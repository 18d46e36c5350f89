// The minimap's kept picture: what goes into it, what is drawn over it each frame, and when it
// must be drawn again (a kept mesh moved, changed or went away, the map left its reach, zoomed
// or changed size).
#include "platform/render/top_down_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace elimia {
namespace {

using Draws = std::vector<TopDownCache::Draw>;
using Indices = std::vector<std::size_t>;

const int kLookA = 0, kLookB = 0;

TopDownCache::Draw at(std::uint64_t key, Vec3 p) {
  TopDownCache::Draw d;
  d.key = key;
  d.model = Mat4::trs(p, Quat{}, {1, 1, 1});
  d.look = &kLookA;
  return d;
}

Draws town() {
  return {at(1, {0, 0, 0}), at(2, {10, 0, 5}), at(3, {-20, 0, 30})};
}

class TopDownCacheTest : public ::testing::Test {
 protected:
  const TopDownCache::Plan& step(const Draws& draws, Vec3 centre = {}, float radius = 60,
                                 int size = 200) {
    cache.plan(draws, centre, radius, size, ++frame, plan);
    return plan;
  }
  TopDownCache cache;
  TopDownCache::Plan plan;
  std::uint64_t frame = 0;
};

TEST_F(TopDownCacheTest, AStillTownIsDrawnOnceAndThenOnlyShown) {
  step(town());
  EXPECT_TRUE(plan.redraw);
  EXPECT_EQ(plan.kept, (Indices{0, 1, 2}));
  EXPECT_TRUE(plan.live.empty());
  EXPECT_FLOAT_EQ(plan.radius, 60 * TopDownCache::kReach);
  // The map follows the player a little each frame: the kept picture stands.
  for (int i = 1; i < 300; ++i) {
    step(town(), {0.1f * i, 0, 0.05f * i});
    ASSERT_FALSE(plan.redraw) << "frame " << frame;
    ASSERT_TRUE(plan.kept.empty());
    ASSERT_TRUE(plan.live.empty());
  }
}

TEST_F(TopDownCacheTest, AMovingMeshLeavesThePictureAndIsDrawnOverItUntilItRests) {
  step(town());
  Draws d = town();
  // The car (key 2) drives off: its kept picture is wrong now, so the picture is drawn again
  // without it and the car is drawn live.
  for (int i = 1; i <= 50; ++i) {
    d[1] = at(2, {10.0f + i, 0, 5});
    step(d);
    if (i == 1) {
      EXPECT_TRUE(plan.redraw);
      EXPECT_EQ(plan.kept, (Indices{0, 2}));
    } else {
      ASSERT_FALSE(plan.redraw) << "frame " << frame;
    }
    ASSERT_EQ(plan.live, (Indices{1}));
  }
  // Parked: still drawn live until the picture is drawn again for another reason, and then
  // only once it has rested long enough.
  for (std::uint64_t i = 0; i < TopDownCache::kStillFrames + 5; ++i) {
    step(d);
    ASSERT_FALSE(plan.redraw);
    ASSERT_EQ(plan.live, (Indices{1}));
  }
  step(d, {0, 0, 100});  // the map moves on beyond the picture's reach
  EXPECT_TRUE(plan.redraw);
  EXPECT_EQ(plan.kept, (Indices{0, 1, 2}));
  EXPECT_TRUE(plan.live.empty());
}

TEST_F(TopDownCacheTest, EachChangeThatSpoilsThePictureDrawsItAgain) {
  struct Case {
    std::string what;
    std::function<void(Draws&, Vec3&, float&, int&)> change;
    bool redraw;
    Indices live;
  };
  const float margin = 60 * (TopDownCache::kReach - std::sqrt(2.0f));
  const std::vector<Case> cases = {
      {"nothing", [](Draws&, Vec3&, float&, int&) {}, false, {}},
      {"the map moves within its reach",
       [&](Draws&, Vec3& c, float&, int&) {
         c = {margin * 0.9f, 0, 0};
       },
       false,
       {}},
      {"the map moves diagonally within its reach",
       [&](Draws&, Vec3& c, float&, int&) {
         c = {margin * 0.6f, 0, -margin * 0.6f};
       },
       false,
       {}},
      {"the map moves beyond its reach",
       [&](Draws&, Vec3& c, float&, int&) {
         c = {0, 0, -margin * 1.01f};
       },
       true,
       {}},
      {"the map moves diagonally beyond its reach",
       [&](Draws&, Vec3& c, float&, int&) {
         c = {margin * 0.75f, 0, margin * 0.75f};
       },
       true,
       {}},
      {"zoom", [](Draws&, Vec3&, float& r, int&) { r = 30; }, true, {}},
      {"the map's size", [](Draws&, Vec3&, float&, int& s) { s = 240; }, true, {}},
      {"a kept mesh goes away", [](Draws& d, Vec3&, float&, int&) { d.pop_back(); }, true, {}},
      {"a kept mesh changes colour",
       [](Draws& d, Vec3&, float&, int&) {
         d[0].color = {1, 0, 0, 1};
       },
       true,
       {0}},
      {"a kept mesh changes material",
       [](Draws& d, Vec3&, float&, int&) { d[2].look = &kLookB; },
       true,
       {2}},
      {"a kept mesh turns",
       [](Draws& d, Vec3&, float&, int&) {
         d[1].model = Mat4::trs({10, 0, 5}, Quat::euler({0, 90, 0}), {1, 1, 1});
       },
       true,
       {1}},
      {"a new mesh appears",
       [](Draws& d, Vec3&, float&, int&) {
         d.push_back(at(9, {1, 0, 1}));
       },
       false,
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TopDownCache fresh;
    cache = fresh;
    frame = 0;
    step(town());
    step(town());
    ASSERT_FALSE(plan.redraw);
    Draws d = town();
    Vec3 centre;
    float radius = 60;
    int size = 200;
    c.change(d, centre, radius, size);
    step(d, centre, radius, size);
    EXPECT_EQ(plan.redraw, c.redraw);
    EXPECT_EQ(plan.live, c.live);
    if (plan.redraw) {
      EXPECT_EQ(plan.centre, centre);
      EXPECT_FLOAT_EQ(plan.radius, radius * TopDownCache::kReach);
      // What changed just now is not kept; everything else is.
      EXPECT_EQ(plan.kept.size() + plan.live.size(), d.size());
    }
  }
}

TEST_F(TopDownCacheTest, TheMapTurnedAnyWayStaysInsideThePictureUntilItIsDrawnAgain) {
  const float radius = 60;
  step(town(), {}, radius);
  // Walk the map out in a spiral: whenever the picture stands, the map's farthest corner
  // (radius * sqrt 2 from its centre, whatever its heading) lies inside the kept picture.
  for (int i = 1; i < 400; ++i) {
    const float a = i * 0.37f, r = i * 0.4f;
    const Vec3 c{r * std::cos(a), 0, r * std::sin(a)};
    step(town(), c, radius);
    const float dx = c.x - plan.centre.x, dz = c.z - plan.centre.z;
    ASSERT_LE(std::sqrt(dx * dx + dz * dz) + radius * std::sqrt(2.0f), plan.radius + 1e-3f)
        << "frame " << frame;
    if (plan.redraw) {
      ASSERT_EQ(plan.centre, c);
    }
  }
}

TEST_F(TopDownCacheTest, PosedAndIndistinguishableMeshesAreNeverKept) {
  Draws d = town();
  d[0].skinned = true;            // posed every frame though it stands in place
  d.push_back(at(3, {5, 0, 5}));  // the same key as the third: nothing tells them apart
  for (int i = 0; i < 100; ++i) {
    step(d, {i * 2.0f, 0, 0});  // the picture is drawn again now and then
    for (std::size_t k : plan.kept) ASSERT_EQ(k, 1u) << "frame " << frame;
    ASSERT_EQ(plan.live, (Indices{0, 2, 3})) << "frame " << frame;
  }
}

}  // namespace
}  // namespace elimia
