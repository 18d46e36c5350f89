// The road graph read from a scene's "Roads": waypoints of two roads at one spot are one
// junction, and a route goes onto the nearest road, along the roads and off to its end,
// never straight across what lies between.
#include "missions/autoplay/road_map.h"

#include <gtest/gtest.h>

#include "platform/core/game_object.h"

namespace elimia::test {
namespace {

GameObject& add(Engine& e, GameObject* parent, const char* name, Vec3 at = {}) {
  GameObject& o = *e.createObject(name, parent);
  o.transform.setPosition(at);
  return o;
}

TEST(RoadMap, RoutesAlongTheRoadsThroughTheirJunctions) {
  Engine engine;
  GameObject& roads = add(engine, nullptr, "Roads");
  // An L: north along x = 0, then east along z = 40; the corner's two waypoints are 0.7 m apart.
  GameObject& north = add(engine, &roads, "North");
  add(engine, &north, "A", {0, 0, 0});
  add(engine, &north, "B", {0, 0, 40});
  GameObject& east = add(engine, &roads, "East");
  add(engine, &east, "C", {0.5f, 0, 40.5f});
  add(engine, &east, "D", {40, 0, 40});
  add(engine, &roads, "Crossing", {0, 0, 20});  // a band on a road: no waypoints, no road

  const autoplay::RoadMap map = autoplay::RoadMap::read(engine);
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(map.junctionCount(), 3u);

  const std::vector<Vec3> way = map.route({2, 0, 5}, {44, 0, 41});
  ASSERT_EQ(way.size(), 5u);
  EXPECT_EQ(way[1], (Vec3{0, 0, 5}));    // onto the nearest road
  EXPECT_EQ(way[2], (Vec3{0, 0, 40}));   // the junction
  EXPECT_EQ(way[3], (Vec3{40, 0, 40}));  // the road's point nearest the end
  EXPECT_EQ(way[4], (Vec3{44, 0, 41}));
}

TEST(RoadMap, ASceneWithoutRoadsHasNone) {
  Engine engine;
  add(engine, nullptr, "Town");
  const autoplay::RoadMap map = autoplay::RoadMap::read(engine);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.route({0, 0, 0}, {5, 0, 5}).size(), 2u);
}

}  // namespace
}  // namespace elimia::test
