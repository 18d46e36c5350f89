// Procedural mesh builders, the shared mesh cache and the MeshShape component.
// Every builder emits triangles whose winding matches their outward normals (see mesh.h).
#include "platform/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace elimia {

// ---- bounds ----

MeshBounds MeshBounds::fromMinMax(Vec3 lo, Vec3 hi) {
  // The extents are half sizes: corners (0, 0, 0) and (2, 4, 6) give centre (1, 2, 3) and extents
  // (1, 2, 3).
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// The faces count as inside, and tol widens the box by that much on every side. A NaN coordinate
// fails its comparisons, so such a point is outside.
bool MeshBounds::contains(Vec3 p, float tol) const {
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x - tol && p.y >= lo.y - tol && p.z >= lo.z - tol && p.x <= hi.x + tol &&
         p.y <= hi.y + tol && p.z <= hi.z + tol;
}

MeshBounds MeshBounds::transformed(const Mat4& m) const {
  // Centre moves as a point; extents grow by the absolute value of the linear part.
  Vec3 c = m.multiplyPoint(center);
  Vec3 e;
  for (int r = 0; r < 3; ++r) {
    // A box with half extents 0.5 turned 45 degrees about Y gets 0.707 * 0.5 + 0.707 * 0.5 = 0.707
    // along x. The result encloses the turned box, so it can be looser than bounds taken from the
    // transformed vertices.
    float v = std::fabs(m.at(r, 0)) * extents.x + std::fabs(m.at(r, 1)) * extents.y +
              std::fabs(m.at(r, 2)) * extents.z;
    (r == 0 ? e.x : r == 1 ? e.y : e.z) = v;
  }
  return {c, e};
}

// ---- builders ----

namespace {

// One counter serves finish() and Mesh::newId(), so ids from the two never clash. It is atomic, so
// concurrent builders also get distinct ids.
std::atomic<std::uint64_t> g_nextMeshId{1};

// Accumulates vertices and triangles; triangles are wound to face along their vertex normals.
class MeshWriter {
 public:
  explicit MeshWriter(Color color) : color_(color) {}

  // The four arrays grow together, so the returned index is valid in each of them. Normals are
  // normalized here, which lets revolve() pass in scaled ones.
  std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m_.positions.push_back(p);
    m_.normals.push_back(n.normalized());
    m_.uvs.push_back(uv);
    m_.colors.push_back(color_);
    return static_cast<std::uint32_t>(m_.positions.size() - 1);
  }

  // The corners must already be written, since their positions and normals decide the winding: a
  // cross product pointing against the summed normals swaps b and c. Callers can therefore list
  // corners in either direction, as box() does for opposite faces.
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto& P = m_.positions;
    const auto& N = m_.normals;
    Vec3 face = Vec3::cross(P[b] - P[a], P[c] - P[a]);
    if (Vec3::dot(face, N[a] + N[b] + N[c]) < 0) std::swap(b, c);
    m_.indices.insert(m_.indices.end(), {a, b, c});
  }

  // Quad a-b-c-d in order around its edge.
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }

  // Moves the mesh out, so a writer is good for one finish() only.
  Mesh finish() {
    m_.recalculateBounds();
    m_.id = g_nextMeshId++;
    return std::move(m_);
  }

 private:
  Mesh m_;
  Color color_;
};

// Rows of a surface of revolution around Y, given for an unscaled profile and then scaled by
// (sx, sy, sz). Each row is a ring of (segments + 1) vertices (the seam is doubled so that u runs
// 0..1). Consecutive rows are joined into bands; a row of radius 0 (a pole) joins with a fan
// instead of degenerate quads.
struct Ring {
  float y;
  float radius;  // of the unscaled profile; 0 at a pole
  float ny;      // vertical part of the unscaled unit normal; the radial part is sqrt(1 - ny^2)
  float v;       // texture coordinate
};

// Writes all the rows first, then joins neighbours by index. Every component of scale must be
// non-zero because the normals divide by it. With 8 segments each row has 9 vertices and each band
// 8 quads, or 8 triangles next to a pole.
void revolve(MeshWriter& w, const std::vector<Ring>& rows, int segments, Vec3 scale) {
  std::vector<std::uint32_t> start;
  for (const Ring& r : rows) {
    start.push_back(0);
    // Rounding can leave ny slightly beyond 1 in size; the clamp keeps the square root from
    // turning into NaN.
    float radial = std::sqrt(std::max(0.0f, 1.0f - r.ny * r.ny));
    for (int k = 0; k <= segments; ++k) {
      float th = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(segments);
      // The last vertex repeats the first one's angle exactly. The computed sine of a full turn is
      // not quite 0 and would leave a hairline gap at the seam.
      float c = k == segments ? 1 : std::cos(th), s = k == segments ? 0 : std::sin(th);
      Vec3 p{scale.x * r.radius * c, scale.y * r.y, scale.z * r.radius * s};
      // A scaled surface's normal scales by the inverse (the inverse-transpose of a diagonal).
      Vec3 n{radial * c / scale.x, r.ny / scale.y, radial * s / scale.z};
      std::uint32_t i = w.vertex(p, n, {static_cast<float>(k) / static_cast<float>(segments), r.v});
      if (k == 0) start.back() = i;
    }
  }
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    for (int k = 0; k < segments; ++k) {
      std::uint32_t a = start[i] + k, b = start[i] + k + 1;
      std::uint32_t c = start[i + 1] + k + 1, d = start[i + 1] + k;
      // A pole row still holds segments + 1 vertices at one point, each with its own u, so every
      // fan triangle takes the one at its own k. The test is for exactly 0, so builders must set
      // pole radii exactly.
      if (rows[i].radius == 0)
        w.triangle(a, c, d);
      else if (rows[i + 1].radius == 0)
        w.triangle(a, b, d);
      else
        w.quad(a, b, c, d);
    }
  }
}

}  // namespace

std::uint64_t Mesh::newId() {
  return g_nextMeshId++;
}

// Reads the positions only and must run again after they change. Starting from the first vertex
// rather than the origin keeps a mesh that lies off-centre from getting bounds stretched to the
// origin.
void Mesh::recalculateBounds() {
  if (positions.empty()) {
    bounds = {};
    return;
  }
  Vec3 lo = positions[0], hi = positions[0];
  for (const Vec3& p : positions) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  bounds = MeshBounds::fromMinMax(lo, hi);
}

// Each face has four vertices of its own, 24 in all, because a corner shared between faces could
// hold only one normal and the edges would shade as if rounded.
Mesh Mesh::box(Vec3 size, Color color) {
  MeshWriter w(color);
  Vec3 h = size * 0.5f;
  const Vec3 axes[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      Vec3 n = axes[axis] * sign;
      Vec3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
      Vec3 centre = Vec3::scale(n, h), du = Vec3::scale(u, h), dv = Vec3::scale(v, h);
      std::uint32_t a = w.vertex(centre - du - dv, n, {0, 0});
      std::uint32_t b = w.vertex(centre + du - dv, n, {1, 0});
      std::uint32_t c = w.vertex(centre + du + dv, n, {1, 1});
      std::uint32_t d = w.vertex(centre - du + dv, n, {0, 1});
      w.quad(a, b, c, d);
    }
  }
  return w.finish();
}

// size.y is the extent along z. The grid is centred on the origin and faces up only.
Mesh Mesh::plane(Vec2 size, int cells, Color color) {
  cells = std::max(cells, 1);
  MeshWriter w(color);
  const int n = cells + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(cells);
      float v = static_cast<float>(j) / static_cast<float>(cells);
      w.vertex({(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y}, Vec3::up(), {u, v});
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      // Relies on the loop above writing x fastest: with 2 cells, n is 3 and at(1, 1) is vertex 4,
      // the middle one.
      auto at = [n](int x, int z) { return static_cast<std::uint32_t>(z * n + x); };
      w.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
  return w.finish();
}

Mesh Mesh::cylinder(Vec3 size, int segments, Color color) {
  segments = std::max(segments, 3);
  MeshWriter w(color);
  float hy = size.y * 0.5f, sx = size.x * 0.5f, sz = size.z * 0.5f;
  // The side is a unit profile scaled by the half sizes, so differing x and z give an elliptical
  // cylinder with correct normals.
  revolve(w, {{-1, 1, 0, 0}, {1, 1, 0, 1}}, segments, {sx, hy, sz});
  // The caps repeat the rim vertices with vertical normals, which keeps the rim a sharp edge.
  // Their texture coordinates map the rim to the circle inscribed in the unit square.
  for (float sign : {1.0f, -1.0f}) {
    Vec3 n{0, sign, 0};
    std::uint32_t centre = w.vertex({0, sign * hy, 0}, n, {0.5f, 0.5f});
    std::uint32_t first = 0;
    for (int k = 0; k <= segments; ++k) {
      float th = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(segments);
      float c = k == segments ? 1 : std::cos(th), s = k == segments ? 0 : std::sin(th);
      std::uint32_t i =
          w.vertex({sx * c, sign * hy, sz * s}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
      if (k == 0) first = i;
    }
    for (int k = 0; k < segments; ++k)
      w.triangle(centre, first + static_cast<std::uint32_t>(k),
                 first + static_cast<std::uint32_t>(k) + 1);
  }
  return w.finish();
}

// Rows run from the top pole down. On a unit sphere the normal equals the position, so c serves as
// both y and ny; with 4 rings, row 1 has y and radius 0.707 and v 0.75.
Mesh Mesh::sphere(Vec3 size, int segments, int rings, Color color) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  MeshWriter w(color);
  std::vector<Ring> rows;
  for (int i = 0; i <= rings; ++i) {
    float phi = kPi * static_cast<float>(i) / static_cast<float>(rings);
    float c = std::cos(phi), s = std::sin(phi);
    if (i == 0 || i == rings) s = 0, c = i == 0 ? 1.0f : -1.0f;  // exact poles
    rows.push_back({c, s, c, 1.0f - static_cast<float>(i) / static_cast<float>(rings)});
  }
  revolve(w, rows, segments, size * 0.5f);
  return w.finish();
}

// Two half spheres, each with its own equator row; the band between those rows is the straight
// part. Diameter 1, height 2 and 4 rings give rows at y 1, 0.854, 0.5, -0.5, -0.854 and -1.
Mesh Mesh::capsule(float diameter, float height, int segments, int rings, Color color) {
  segments = std::max(segments, 3);
  int half = std::max(rings / 2, 1);
  float r = diameter * 0.5f;
  // A height below the diameter is raised to it, leaving no straight part. The sphere then takes
  // over, since two equator rows at the same height would make a band of zero area.
  float body = std::max(height, diameter) * 0.5f - r;  // half length of the straight part
  if (body < 1e-6f) return sphere({diameter, diameter, diameter}, segments, 2 * half, color);
  MeshWriter w(color);
  std::vector<Ring> rows;
  const int total = 2 * (half + 1);
  for (int part = 0; part < 2; ++part)
    for (int i = 0; i <= half; ++i) {
      float phi = 0.5f * kPi * (static_cast<float>(part) + static_cast<float>(i) / half);
      float c = std::cos(phi), s = std::sin(phi);
      if (part == 0 && i == 0) c = 1, s = 0;
      if (part == 1 && i == half) c = -1, s = 0;
      // Both equator rows get the full radius and a level normal exactly, so the straight side is
      // truly vertical.
      if ((part == 0 && i == half) || (part == 1 && i == 0)) c = 0, s = 1;
      float y = (part == 0 ? body : -body) + r * c;
      float v = 1.0f - static_cast<float>(rows.size()) / static_cast<float>(total - 1);
      rows.push_back({y, r * s, c, v});
    }
  revolve(w, rows, segments, Vec3::one());
  return w.finish();
}

// ---- shared cache ----

namespace {
struct CacheEntry {
  MeshShapeParams params;
  // Weak, so the cache never keeps a mesh alive; it goes with its last user.
  std::weak_ptr<const Mesh> mesh;
};
std::vector<CacheEntry>& meshCache() {
  static std::vector<CacheEntry> cache;
  return cache;
}

Mesh buildMesh(const MeshShapeParams& p) {
  switch (p.shape) {
    case MeshShapeKind::Box:
      return Mesh::box(p.size, p.color);
    case MeshShapeKind::Plane:
      return Mesh::plane({p.size.x, p.size.z}, 1, p.color);
    case MeshShapeKind::Cylinder:
      return Mesh::cylinder(p.size, p.segments, p.color);
    case MeshShapeKind::Sphere:
      return Mesh::sphere(p.size, p.segments, p.rings, p.color);
    case MeshShapeKind::Capsule:
      return Mesh::capsule(p.size.x, p.size.y, p.segments, p.rings, p.color);
  }
  // Reached only by a shape value outside the enumerators, which is drawn as a box.
  return Mesh::box(p.size, p.color);
}
}  // namespace

// Equal parameters share one mesh while somebody holds it. A miss first drops all expired entries,
// including one for these same parameters, so the list does not fill with dead ones. The search is
// linear and unlocked, so calls must not overlap.
std::shared_ptr<const Mesh> sharedMesh(const MeshShapeParams& p) {
  auto& cache = meshCache();
  for (const CacheEntry& e : cache)
    if (e.params == p)
      if (auto m = e.mesh.lock()) return m;
  std::erase_if(cache, [](const CacheEntry& e) { return e.mesh.expired(); });
  auto m = std::make_shared<const Mesh>(buildMesh(p));
  cache.push_back({p, m});
  return m;
}

// ---- component ----

namespace {
std::string formatSize(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%g, %g, %g]", v.x, v.y, v.z);
  return buf;
}
}  // namespace

// Builds lazily, on the first call or after a field change. The reference is to the member itself,
// so a later call may change what it refers to; copy the pointer to hold on to a mesh.
const std::shared_ptr<const Mesh>& MeshShape::mesh() {
  MeshShapeParams p{shape, size, segments, rings, color};
  if (mesh_ && p == built_) return mesh_;
  // Stored before the corrections below, so it matches the raw fields: a size of -1 left in place
  // is reported once, and later calls return early.
  built_ = p;
  // Check the fields once per change; the error names the object so the scene can be fixed.
  const std::string where = "MeshShape on \"" + object().path() + "\": ";
  bool usesY = shape != MeshShapeKind::Plane, usesZ = shape != MeshShapeKind::Capsule;
  // Written as !(v > 0) so that NaN is caught along with zero and negatives.
  auto bad = [](float v) { return !(v > 0) || !std::isfinite(v); };
  if (bad(p.size.x) || (usesY && bad(p.size.y)) || (usesZ && bad(p.size.z))) {
    Log::error(where + "size must be positive, found " + formatSize(p.size) +
               "; using 1 for the bad parts");
    if (bad(p.size.x)) p.size.x = 1;
    if (bad(p.size.y)) p.size.y = 1;
    if (bad(p.size.z)) p.size.z = 1;
  }
  // Must follow the repairs above, which may have put 1 into an unused part. Planes sized (4, 5,
  // 6) and (4, 9, 6) both become (4, 0, 6) and share a mesh.
  if (!usesY) p.size.y = 0;
  if (!usesZ) p.size.z = 0;
  bool usesSegments = shape == MeshShapeKind::Cylinder || shape == MeshShapeKind::Sphere ||
                      shape == MeshShapeKind::Capsule;
  bool usesRings = shape == MeshShapeKind::Sphere || shape == MeshShapeKind::Capsule;
  if (usesSegments && (p.segments < kMinSegments || p.segments > kMaxSegments)) {
    Log::error(where + "segments must be " + std::to_string(kMinSegments) + " to " +
               std::to_string(kMaxSegments) + ", found " + std::to_string(p.segments));
    p.segments = std::clamp(p.segments, kMinSegments, kMaxSegments);
  }
  if (usesRings && (p.rings < kMinRings || p.rings > kMaxRings)) {
    Log::error(where + "rings must be " + std::to_string(kMinRings) + " to " +
               std::to_string(kMaxRings) + ", found " + std::to_string(p.rings));
    p.rings = std::clamp(p.rings, kMinRings, kMaxRings);
  }
  // Parameters a shape ignores do not split the cache.
  if (!usesSegments) p.segments = 0;
  if (!usesRings) p.rings = 0;
  // Colour is part of the key because it is baked into the vertices, so two boxes differing only
  // in colour get separate meshes.
  mesh_ = sharedMesh(p);
  return mesh_;
}

// Writing a registered field rebuilds nothing by itself; the next mesh() call notices the
// difference.
ELIMIA_COMPONENT(MeshShape, Component) {
  ELIMIA_FIELD(r, shape);
  ELIMIA_FIELD(r, size);
  ELIMIA_FIELD(r, segments);
  ELIMIA_FIELD(r, rings);
  ELIMIA_FIELD(r, color);
}

}  // namespace elimia
