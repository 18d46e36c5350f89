// Procedural meshes: vertex data (positions, normals, uv, colours, triangle indices, bounds)
// for boxes, planes, cylinders, spheres and capsules, and MeshShape, the component that gives
// an object one of those shapes from scene data. The town is built from these; MeshVisual
// (render_components.h) draws them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace elimia {

// An axis-aligned box given by centre and half extents.
struct MeshBounds {
  Vec3 center;
  Vec3 extents;  // half sizes, never negative

  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  static MeshBounds fromMinMax(Vec3 lo, Vec3 hi);
  bool contains(Vec3 p, float tolerance = 1e-5f) const;
  // The world-space box around this box transformed by `m`.
  MeshBounds transformed(const Mat4& m) const;
};

// Triangle-list vertex data. Front faces: for a triangle (a, b, c), cross(b - a, c - a) points
// out of the surface; seen from the front in our left-handed world that is clockwise.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<Color> colors;
  std::vector<std::uint32_t> indices;  // three per triangle
  // Skinned meshes (models): up to four joints per vertex, indices into the skin's joint list,
  // with their weights (summing to 1). Empty for a rigid mesh.
  std::vector<std::array<std::uint16_t, 4>> joints;
  std::vector<Vec4> weights;
  MeshBounds bounds;
  // Unique per built mesh (never reused), so a drawing backend can cache its GPU copy by it.
  std::uint64_t id = 0;

  std::size_t vertexCount() const { return positions.size(); }
  bool skinned() const { return !joints.empty(); }
  // A fresh id for a mesh built outside the shape builders (model loading).
  static std::uint64_t newId();
  std::size_t triangleCount() const { return indices.size() / 3; }
  void recalculateBounds();

  // Box of the given full size centred on the origin; 4 vertices per face (flat normals).
  static Mesh box(Vec3 size, Color color = Color::white());
  // Plane in XZ facing +Y, size.x by size.y, split into `cells` by `cells` squares.
  static Mesh plane(Vec2 size, int cells = 1, Color color = Color::white());
  // Upright cylinder (axis Y) fitting the box `size`: elliptic when size.x != size.z; capped.
  static Mesh cylinder(Vec3 size, int segments = 24, Color color = Color::white());
  // Ellipsoid fitting the box `size`; `rings` latitude bands, `segments` longitude slices.
  static Mesh sphere(Vec3 size, int segments = 24, int rings = 12, Color color = Color::white());
  // Upright capsule: diameter `diameter`, total height `height` (at least the diameter);
  // each half-sphere has rings / 2 latitude bands.
  static Mesh capsule(float diameter, float height, int segments = 24, int rings = 12,
                      Color color = Color::white());
};

enum class MeshShapeKind { Box, Plane, Cylinder, Sphere, Capsule };

// Everything that decides a procedural mesh; equal parameters give the same shared mesh.
struct MeshShapeParams {
  MeshShapeKind shape = MeshShapeKind::Box;
  Vec3 size = Vec3::one();
  int segments = 24;
  int rings = 12;
  Color color = Color::white();
  bool operator==(const MeshShapeParams&) const = default;
};

// The mesh for `p`, shared with every other caller asking for the same parameters while any of
// them holds it. Parameters must already be valid (see MeshShape for the checks).
std::shared_ptr<const Mesh> sharedMesh(const MeshShapeParams& p);

// Gives its object a procedural mesh. Sizes by shape:
//   Box: full size x, y, z.  Plane: x by z (y unused), facing up.
//   Cylinder, Sphere: the bounding box x, y, z.  Capsule: diameter x, total height y (z unused).
// A size component that is not positive, or segment and ring counts out of range, log an error
// naming the object and are replaced (size 1, counts clamped) rather than failing.
class MeshShape : public Component {
 public:
  static constexpr int kMinSegments = 3, kMaxSegments = 256;
  static constexpr int kMinRings = 2, kMaxRings = 128;

  MeshShapeKind shape = MeshShapeKind::Box;
  Vec3 size = Vec3::one();
  int segments = 24;
  int rings = 12;
  Color color = Color::white();

  // The mesh for the current fields; rebuilt (or fetched from the shared cache) after a field
  // changed. Never null.
  const std::shared_ptr<const Mesh>& mesh();

 private:
  MeshShapeParams built_;
  std::shared_ptr<const Mesh> mesh_;
};

}  // namespace elimia

ELIMIA_ENUM(elimia::MeshShapeKind, "Box", "Plane", "Cylinder", "Sphere", "Capsule");
