// Procedural meshes: counts, tight bounds, closed and consistently wound surfaces, unit outward
// normals; the MeshShape component's checks and shared cache; MeshVisual's world bounds.
#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"

namespace elimia {
namespace {

// Builds procedural meshes and checks them against figures worked out independently: counts,
// bounds, enclosed volume and normals. Two helpers judge the surface: one looks for holes and
// inconsistent winding, the other computes a volume whose sign tells outward from inward winding,
// which the first cannot see. A table of shapes runs through both, and separate tests compare the
// normals of round shapes with exact formulas. The remaining tests cover the components, where
// equal shapes share a mesh, bad fields are replaced and reported, and a visual turns its mesh
// into draw items.
double signedVolume(const Mesh& m) {
  double v = 0;
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
         c = m.positions[m.indices[i + 2]];
    // Adds the signed volume of the tetrahedron between the origin and the triangle. Parts outside
    // the solid cancel out if the surface is closed, so a 2 by 3 by 4 box gives 24, or -24 when
    // wound inside out.
    v += Vec3::dot(a, Vec3::cross(b, c)) / 6.0;
  }
  return v;
}

// After welding equal positions, every edge of a closed, consistently wound surface is used by
// exactly two triangles, once in each direction. Returns a description of the first fault.
std::string closedSurfaceFault(const Mesh& m) {
  using Key = std::tuple<long, long, long>;
  std::map<Key, int> weld;
  std::vector<int> id(m.positions.size());
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    Vec3 p = m.positions[i];
    // Rounds to a grid of 0.0001, so 0.5 becomes 5000. Corners stored several times for their
    // normals or texture coordinates then meet in one key: the box has 24 vertices but 8 corners.
    Key k{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
    // A new key gets the next free number; for a known key emplace changes nothing and returns the
    // existing entry, so all copies share one id.
    id[i] = weld.emplace(k, static_cast<int>(weld.size())).first->second;
  }
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      int a = id[m.indices[t + e]], b = id[m.indices[t + (e + 1) % 3]];
      // Two corners on the same welded point make a triangle without area, as a sphere would have
      // at its poles if it used two triangles per segment there.
      if (a == b) return "degenerate triangle " + std::to_string(t / 3);
      ++directed[{a, b}];
    }
  for (const auto& [edge, count] : directed) {
    // Two neighbours running along an edge the same way are wound against each other, or a
    // triangle occurs twice.
    if (count != 1) return "edge used twice in one direction";
    if (!directed.count({edge.second, edge.first})) return "open edge";
  }
  return "";
}

constexpr double kPiD = std::numbers::pi;

struct ShapeCase {
  const char* name;
  MeshShapeParams params;
  std::size_t vertices, indices;
  Vec3 boundsSize;
  std::optional<double> volume;  // closed shapes
  // Allows for facets: flat triangles inside a curved surface enclose less than the smooth
  // formula, hence 5 percent for spheres and capsules, while prisms have an exact polygon formula.
  double volumeTolerance;        // fraction
};

// Area of an n-sided polygon inscribed in an ellipse, as n triangles around the centre. For n = 16
// and both radii 1 it is about 3.06 instead of pi, so the cylinder of height 3 holds about 9.18.
double polygonArea(int n, double rx, double rz) {
  return 0.5 * n * std::sin(2 * kPiD / n) * rx * rz;
}

// A sphere has (rings + 1) * (segments + 1) vertices, here 13 * 25, and two triangles per cell
// except in the two pole rows, which have one: 6 * 24 * 11 indices. The capsule of diameter 1 and
// height 3 is a cylinder of length 2 plus one sphere of radius 0.5. A height below the diameter,
// as in the squat capsule, leaves just the sphere.
const ShapeCase kShapes[] = {
    {"box", {MeshShapeKind::Box, {2, 3, 4}, 0, 0, {1, 0, 0}}, 24, 36, {2, 3, 4}, 24.0, 1e-6},
    {"plane", {MeshShapeKind::Plane, {4, 0, 2}, 0, 0, {0, 1, 0}}, 4, 6, {4, 0, 2}, {}, 0},
    {"cylinder",
     {MeshShapeKind::Cylinder, {2, 3, 2}, 16, 0, {0, 0, 1}},
     4 * 16 + 6,
     12 * 16,
     {2, 3, 2},
     polygonArea(16, 1, 1) * 3,
     1e-4},
    {"elliptic cylinder",
     {MeshShapeKind::Cylinder, {2, 1, 4}, 8, 0, {}},
     4 * 8 + 6,
     12 * 8,
     {2, 1, 4},
     polygonArea(8, 1, 2) * 1,
     1e-4},
    {"sphere",
     {MeshShapeKind::Sphere, {2, 2, 2}, 24, 12, {}},
     13 * 25,
     6 * 24 * 11,
     {2, 2, 2},
     4.0 / 3.0 * kPiD,
     0.05},
    {"ellipsoid",
     {MeshShapeKind::Sphere, {2, 4, 6}, 24, 12, {}},
     13 * 25,
     6 * 24 * 11,
     {2, 4, 6},
     4.0 / 3.0 * kPiD * 1 * 2 * 3,
     0.05},
    // Three segments and two rings: a double pyramid on a triangle.
    {"coarse sphere",
     {MeshShapeKind::Sphere, {1, 1, 1}, 3, 2, {}},
     3 * 4,
     6 * 3 * 1,
     {0.75f, 1, std::sqrt(3.0f) / 2},
     polygonArea(3, 0.5, 0.5) / 3,
     1e-4},
    {"capsule",
     {MeshShapeKind::Capsule, {1, 3, 0}, 24, 12, {}},
     2 * 7 * 25,
     12 * 24 * 6,
     {1, 3, 1},
     kPiD * 0.25 * 2 + 4.0 / 3.0 * kPiD * 0.125,
     0.05},
    {"squat capsule is a sphere",
     {MeshShapeKind::Capsule, {2, 1, 0}, 24, 12, {}},
     13 * 25,
     6 * 24 * 11,
     {2, 2, 2},
     4.0 / 3.0 * kPiD,
     0.05},
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class MeshShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MeshShapes, HaveTheirCountsTightBoundsAndAClosedOutwardSurface) {
  const ShapeCase& k = GetParam();
  std::shared_ptr<const Mesh> shared = sharedMesh(k.params);
  const Mesh& m = *shared;
  EXPECT_EQ(m.vertexCount(), k.vertices);
  EXPECT_EQ(m.indices.size(), k.indices);
  // These sizes are asserted, not just expected, because the loop below indexes all three arrays
  // by vertex number.
  ASSERT_EQ(m.normals.size(), m.vertexCount());
  ASSERT_EQ(m.uvs.size(), m.vertexCount());
  ASSERT_EQ(m.colors.size(), m.vertexCount());
  EXPECT_NE(m.id, 0u);

  Vec3 size = m.bounds.size();
  EXPECT_NEAR(size.x, k.boundsSize.x, 1e-4f);
  EXPECT_NEAR(size.y, k.boundsSize.y, 1e-4f);
  EXPECT_NEAR(size.z, k.boundsSize.z, 1e-4f);
  for (std::size_t i = 0; i < m.vertexCount(); ++i) {
    // Together with the matching size this makes the box tight: it is no larger than it should be
    // and leaves no vertex out.
    ASSERT_TRUE(m.bounds.contains(m.positions[i])) << "vertex " << i;
    ASSERT_NEAR(m.normals[i].length(), 1.0f, 1e-4f) << "vertex " << i;
    ASSERT_EQ(m.colors[i], k.params.color);
    ASSERT_TRUE(m.uvs[i].x >= 0 && m.uvs[i].x <= 1 && m.uvs[i].y >= 0 && m.uvs[i].y <= 1);
  }
  // Stops the test before the helpers below use a bad index to read past the end of the positions.
  for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertexCount());

  if (!k.volume) {
    // Open plane: every normal up and every triangle facing it.
    if (k.params.shape == MeshShapeKind::Plane)
      for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
             c = m.positions[m.indices[t + 2]];
        // The edge cross product points to the side from which the triangle is seen as front, so a
        // positive y means it faces up.
        EXPECT_GT(Vec3::cross(b - a, c - a).y, 0);
      }
    return;
  }
  EXPECT_EQ(closedSurfaceFault(m), "");
  // The tolerance is a fraction of the volume: the sphere of about 4.19 may be off by 0.21. A
  // closed mesh wound inwards passes the check above but gives -4.19 here.
  EXPECT_NEAR(signedVolume(m), *k.volume, *k.volume * k.volumeTolerance);
  // Every shape is convex around the origin, so every normal points away from it.
  for (std::size_t i = 0; i < m.vertexCount(); ++i)
    ASSERT_GT(Vec3::dot(m.normals[i], m.positions[i]), 0) << "vertex " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, MeshShapes, ::testing::ValuesIn(kShapes), [](const auto& info) {
  // Test names may hold only letters, digits and underscores, so "elliptic cylinder" becomes
  // "elliptic_cylinder".
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(MeshNormalsTest, RoundShapesHaveTheirSurfaceNormals) {
  // Ellipsoid x²/a² + y²/b² + z²/c² = 1: the normal is along (x/a², y/b², z/c²).
  for (Vec3 size : {Vec3{2, 2, 2}, Vec3{2, 4, 6}, Vec3{0.5f, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << "ellipsoid " << size.x << " " << size.y << " " << size.z);
    Mesh m = Mesh::sphere(size, 16, 8);
    Vec3 h = size * 0.5f;
    for (std::size_t i = 0; i < m.vertexCount(); ++i) {
      Vec3 p = m.positions[i];
      // The direction of the position is not enough on a stretched shape. With half extents 1, 2,
      // 3 the point (0.6, 1.6, 0) has its normal along (0.6, 0.4, 0).
      Vec3 g = Vec3{p.x / (h.x * h.x), p.y / (h.y * h.y), p.z / (h.z * h.z)}.normalized();
      // A dot product of unit vectors above 0.9999 means they differ by less than about 0.8
      // degrees.
      ASSERT_GT(Vec3::dot(g, m.normals[i]), 0.9999f) << "vertex " << i;
    }
  }
  // Capsule: the normal points away from the nearest point of its axis segment.
  for (float diameter : {0.5f, 1.0f, 3.0f}) {
    SCOPED_TRACE(testing::Message() << "capsule " << diameter);
    float height = diameter * 2.5f, half = height / 2 - diameter / 2;
    Mesh m = Mesh::capsule(diameter, height, 16, 8);
    for (std::size_t i = 0; i < m.vertexCount(); ++i) {
      Vec3 p = m.positions[i];
      // For diameter 1 the height is 2.5 and half is 0.75: a point at y = 1 measures from the cap
      // centre at 0.75, while one at y = 0.3 measures straight across from the axis.
      Vec3 axis{0, clampf(p.y, -half, half), 0};
      ASSERT_NEAR(Vec3::distance(p, axis), diameter / 2, 1e-4f) << "vertex " << i;
      ASSERT_GT(Vec3::dot((p - axis).normalized(), m.normals[i]), 0.9999f) << "vertex " << i;
    }
  }
  // Elliptic cylinder side: horizontal normals along (x/a², 0, z/c²).
  Mesh c = Mesh::cylinder({2, 1, 4}, 12);
  for (std::size_t i = 0; i < c.vertexCount(); ++i) {
    if (std::fabs(c.normals[i].y) > 0.5f) continue;  // caps
    Vec3 p = c.positions[i];
    // The half extents in x and z are 1 and 2, so the divisors are their squares, 1 and 4.
    Vec3 g = Vec3{p.x / 1, 0, p.z / 4}.normalized();
    ASSERT_GT(Vec3::dot(g, c.normals[i]), 0.9999f) << "vertex " << i;
  }
}

TEST(MeshBoundsTest, TransformedBoxGrowsByTheRotatedExtents) {
  MeshBounds b{{1, 0, 0}, {1, 2, 3}};
  // Scaling makes the centre (2, 0, 0) and the extents (2, 4, 6). The yaw turns the centre to (0,
  // 0, -2) and swaps the x and z extents, and the offset then moves the centre to x = 10.
  MeshBounds t = b.transformed(Mat4::trs({10, 0, 0}, Quat::euler({0, 90, 0}), {2, 2, 2}));
  // Yaw 90 maps +X to -Z and +Z to +X; the scale doubles everything.
  EXPECT_NEAR(t.center.x, 10, 1e-4f);
  EXPECT_NEAR(t.center.z, -2, 1e-4f);
  EXPECT_NEAR(t.extents.x, 6, 1e-4f);
  EXPECT_NEAR(t.extents.y, 4, 1e-4f);
  EXPECT_NEAR(t.extents.z, 2, 1e-4f);
}

class MeshShapeTest : public ::testing::Test {
 protected:
  // The log is shared by the whole process, so it is emptied to let each test count its own
  // messages.
  void SetUp() override { Log::clear(); }
  MeshShape* shape(const char* name) {
    return engine.createObject(name)->addComponent<MeshShape>();
  }
  Engine engine;
};

TEST_F(MeshShapeTest, EqualShapesShareOneMeshAndAChangeRebuilds) {
  MeshShape* a = shape("A");
  MeshShape* b = shape("B");
  a->size = b->size = {3, 1, 2};
  EXPECT_EQ(a->mesh().get(), b->mesh().get());
  // A box ignores segment counts, so they do not split the cache.
  b->segments = 7;
  EXPECT_EQ(a->mesh().get(), b->mesh().get());
  // The id is kept rather than the pointer, as a new mesh could be placed at the address of a
  // freed one.
  std::uint64_t before = a->mesh()->id;
  a->size = {3, 1, 5};
  EXPECT_NE(a->mesh()->id, before);
  EXPECT_NEAR(a->mesh()->bounds.size().z, 5, 1e-5f);
  a->shape = MeshShapeKind::Sphere;
  EXPECT_EQ(a->mesh()->vertexCount(), static_cast<std::size_t>((a->rings + 1) * (a->segments + 1)));
}

TEST_F(MeshShapeTest, BadFieldsAreReportedOnceAndReplaced) {
  MeshShape* s = shape("Town/Wall");
  s->size = {2, -1, 0};
  // Also out of range, but a box does not use segments, so this goes unreported until the shape
  // becomes a cylinder.
  s->segments = 1;
  const Mesh& m = *s->mesh();
  EXPECT_EQ(Log::count("MeshShape on \"Town/Wall\": size must be positive, found [2, -1, 0]; "
                       "using 1 for the bad parts"),
            1u);
  EXPECT_NEAR(m.bounds.size().y, 1, 1e-5f);
  EXPECT_NEAR(m.bounds.size().z, 1, 1e-5f);
  s->mesh();  // unchanged fields: no second report
  EXPECT_EQ(Log::lines().size(), 1u);
  s->shape = MeshShapeKind::Cylinder;
  s->size = {1, 1, 1};
  // The single segment is raised to the minimum of 3, and a cylinder has 4 * segments + 6
  // vertices, here 18.
  EXPECT_EQ(s->mesh()->vertexCount(), 4u * 3 + 6);
  EXPECT_EQ(Log::count("MeshShape on \"Town/Wall\": segments must be 3 to 256, found 1"), 1u);
  // A plane has no height, a capsule no depth: zero there is fine.
  s->shape = MeshShapeKind::Plane;
  s->size = {5, 0, 5};
  s->mesh();
  s->shape = MeshShapeKind::Capsule;
  s->size = {1, 2, 0};
  // A capsule does use segments, so a valid count is set first; otherwise the old value of 1 would
  // still be in play.
  s->segments = 12;
  s->mesh();
  // Just the size and the segments message: the zero height and the zero depth added none.
  EXPECT_EQ(Log::lines().size(), 2u);
}

TEST_F(MeshShapeTest, MeshVisualDrawsItsObjectsShapeInWorldSpace) {
  GameObject* o = engine.createObject("House");
  o->transform.localPosition = {10, 0, 0};
  o->transform.localScale = {2, 1, 1};
  MeshShape* s = o->addComponent<MeshShape>();
  s->size = {4, 3, 2};
  auto* v = o->addComponent<MeshVisual>();
  v->materials = {"Walls", "Outline"};
  EXPECT_EQ(v->mesh(), s->mesh().get());
  MeshBounds b = v->worldBounds();
  // The box is 4 wide, so its half extent of 2 doubles to 4 under the x scale; in y it stays at
  // 1.5.
  EXPECT_NEAR(b.center.x, 10, 1e-4f);
  EXPECT_NEAR(b.extents.x, 4, 1e-4f);
  EXPECT_NEAR(b.extents.y, 1.5f, 1e-4f);
  std::vector<DrawItem> draws;
  v->collect(Graphics::get(), draws);
  // One draw item per material, in list order, both drawing the same mesh.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].material->name(), "Walls");
  EXPECT_EQ(draws[1].material->name(), "Outline");
  EXPECT_EQ(draws[0].mesh, s->mesh().get());
  // A code-built mesh takes precedence over the shape.
  auto own = std::make_shared<const Mesh>(Mesh::box({1, 1, 1}));
  v->setMesh(own);
  EXPECT_EQ(v->mesh(), own.get());
  // Without a mesh there is nothing to draw.
  auto* bare = engine.createObject("Bare")->addComponent<MeshVisual>();
  draws.clear();
  bare->collect(Graphics::get(), draws);
  EXPECT_TRUE(draws.empty());
}

}  // namespace
}  // namespace elimia
