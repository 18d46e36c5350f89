// Navigation meshes built from a scene's static colliders: paths go around walls, stay off the
// tops of obstacles, report an end they cannot reach, and leave moving bodies out of the mesh.
#include "platform/navigation/navmesh.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace elimia {
namespace {

class NavMeshTest : public ::testing::Test {
 public:
  NavMeshTest() {
    Log::setEcho(false);
    Log::clear();
  }
  Engine engine;

  GameObject* box(const std::string& name, Vec3 pos, Vec3 size, float yaw = 0) {
    GameObject* o = engine.createObject(name, nullptr);
    o->transform.setPosition(pos);
    o->transform.setEulerAngles({0, yaw, 0});
    o->addComponent<BoxCollider>()->size = size;
    return o;
  }
  // A 40 x 40 m floor whose top is at y = 0.
  void floor() { box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }

  std::unique_ptr<NavMesh> build() {
    std::string error;
    auto mesh = NavMesh::build(collectStaticGeometry(engine), NavMeshSettings{}, &error);
    EXPECT_TRUE(mesh) << error;
    return mesh;
  }
};

float pathLength(const NavPath& p) {
  float len = 0;
  for (size_t i = 1; i < p.corners.size(); ++i)
    len += Vec3::distance(p.corners[i - 1], p.corners[i]);
  return len;
}

TEST_F(NavMeshTest, OpenFloorGivesAStraightPath) {
  floor();
  auto mesh = build();
  ASSERT_TRUE(mesh);
  const NavPath p = mesh->findPath({-10, 0, 0}, {10, 0, 0});
  ASSERT_TRUE(p.reachesEnd);
  ASSERT_EQ(p.corners.size(), 2u);
  EXPECT_NEAR(pathLength(p), 20.0f, 0.3f);
  EXPECT_NEAR(p.corners.back().x, 10.0f, 0.2f);
  EXPECT_NEAR(p.corners.back().y, 0.0f, 0.2f);
}

TEST_F(NavMeshTest, PathGoesAroundAWallAndKeepsTheAgentRadiusFromIt) {
  floor();
  // A wall across the straight line, 16 m wide, leaving gaps at both ends of the floor.
  box("Wall", {0, 1.5f, 0}, {1, 3, 16});
  auto mesh = build();
  ASSERT_TRUE(mesh);
  const NavPath p = mesh->findPath({-6, 0, 0}, {6, 0, 0});
  ASSERT_TRUE(p.reachesEnd);
  EXPECT_GT(p.corners.size(), 2u);
  EXPECT_GT(pathLength(p), 2 * std::hypot(6.0f, 8.0f) - 0.5f);  // around an end of the wall
  for (const Vec3& c : p.corners) {
    const bool beside = std::abs(c.x) > 0.5f + 0.3f || std::abs(c.z) > 8.0f + 0.3f;
    EXPECT_TRUE(beside) << c.x << "," << c.z;
  }
}

TEST_F(NavMeshTest, AnEnclosedGoalIsReportedAsUnreachable) {
  floor();
  // A closed pen of four walls around (10, 0, 10).
  box("North", {10, 1.5f, 13}, {7, 3, 1});
  box("South", {10, 1.5f, 7}, {7, 3, 1});
  box("East", {13, 1.5f, 10}, {1, 3, 7});
  box("West", {7, 1.5f, 10}, {1, 3, 7});
  auto mesh = build();
  ASSERT_TRUE(mesh);
  const NavPath p = mesh->findPath({-10, 0, -10}, {10, 0, 10});
  EXPECT_FALSE(p.reachesEnd);
  ASSERT_FALSE(p.corners.empty());
  // It leads to the outside of the pen, as near as the mesh allows.
  const Vec3 last = p.corners.back();
  EXPECT_FALSE(std::abs(last.x - 10) < 2.5f && std::abs(last.z - 10) < 2.5f);
}

TEST_F(NavMeshTest, MovingBodiesTriggersAndRotatedObstaclesAreHandled) {
  floor();
  // A car on a rigid body and a trigger volume do not block the way; a rotated wall does.
  GameObject* car = box("Car", {0, 1, 0}, {4, 2, 30});
  car->addComponent<Rigidbody>();
  GameObject* zone = box("Zone", {0, 1, 5}, {10, 2, 2});
  zone->getComponent<BoxCollider>()->isTrigger = true;
  auto mesh = build();
  ASSERT_TRUE(mesh);
  EXPECT_NEAR(pathLength(mesh->findPath({-6, 0, 0}, {6, 0, 0})), 12.0f, 0.3f);

  box("Diagonal", {0, 1.5f, 0}, {1, 3, 20}, 45);
  auto walled = build();
  ASSERT_TRUE(walled);
  EXPECT_GT(pathLength(walled->findPath({-4, 0, 4}, {4, 0, -4})), 11.4f);
}

TEST_F(NavMeshTest, NoFloorIsAnErrorAndFarPointsFindNothing) {
  std::string error;
  EXPECT_FALSE(NavMesh::build(collectStaticGeometry(engine), NavMeshSettings{}, &error));
  EXPECT_FALSE(error.empty());

  floor();
  auto mesh = build();
  ASSERT_TRUE(mesh);
  EXPECT_GT(mesh->polygonCount(), 0);
  EXPECT_FALSE(mesh->nearestPoint({0, 50, 0}));
  EXPECT_TRUE(mesh->findPath({0, 50, 0}, {1, 0, 1}).corners.empty());
  const auto on = mesh->nearestPoint({3, 1, 3});
  ASSERT_TRUE(on);
  EXPECT_NEAR(on->y, 0.0f, 0.2f);
}

// The mesh is built tile by tile. Whatever the tile size, a path over the seams between tiles
// is as straight as on one tile, a wall lying across seams still keeps the agent's radius, and
// an enclosed goal stays unreachable. (Seams of 2 m tiles lie at every even x, under the wall.)
TEST_F(NavMeshTest, TileSeamsChangeNoPath) {
  floor();
  box("Wall", {0, 1.5f, 0}, {1, 3, 16});
  box("North", {10, 1.5f, 13}, {7, 3, 1});
  box("South", {10, 1.5f, 7}, {7, 3, 1});
  box("East", {13, 1.5f, 10}, {1, 3, 7});
  box("West", {7, 1.5f, 10}, {1, 3, 7});
  for (int tileCells : {8, 24, 1000}) {
    SCOPED_TRACE(tileCells);
    NavMeshSettings s;
    s.tileCells = tileCells;
    std::string error;
    auto mesh = NavMesh::build(collectStaticGeometry(engine), s, &error);
    ASSERT_TRUE(mesh) << error;

    const NavPath open = mesh->findPath({-18, 0, -15}, {18, 0, -15});
    ASSERT_TRUE(open.reachesEnd);
    EXPECT_EQ(open.corners.size(), 2u);
    EXPECT_NEAR(pathLength(open), 36.0f, 0.3f);

    const NavPath around = mesh->findPath({-6, 0, 0}, {6, 0, 0});
    ASSERT_TRUE(around.reachesEnd);
    EXPECT_GT(pathLength(around), 2 * std::hypot(6.0f, 8.0f) - 0.5f);
    for (const Vec3& c : around.corners) {
      const bool beside = std::abs(c.x) > 0.5f + 0.3f || std::abs(c.z) > 8.0f + 0.3f;
      EXPECT_TRUE(beside) << c.x << "," << c.z;
    }
    EXPECT_FALSE(mesh->findPath({-10, 0, -10}, {10, 0, 10}).reachesEnd);
  }
}

// A level wider than small tiles can number (polygon references hold about 4,000 tiles) is
// built with fewer, larger tiles instead of failing.
TEST_F(NavMeshTest, AWideLevelGetsLargerTiles) {
  box("Field", {0, -0.5f, 0}, {300, 1, 300});
  NavMeshSettings s;
  s.cellSize = 0.5f;
  s.tileCells = 8;  // 75 x 75 tiles of 4 m
  std::string error;
  auto mesh = NavMesh::build(collectStaticGeometry(engine), s, &error);
  ASSERT_TRUE(mesh) << error;
  const NavPath p = mesh->findPath({-140, 0, -140}, {140, 0, 140});
  ASSERT_TRUE(p.reachesEnd);
  EXPECT_NEAR(pathLength(p), 280 * std::sqrt(2.0f), 1.0f);
}

}  // namespace
}  // namespace elimia
