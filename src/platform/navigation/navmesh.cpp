// Navigation meshes on Recast (voxelise the static geometry, keep the floor an agent fits on,
// turn it into convex polygons) and Detour (path queries over those polygons). One tile covers
// the whole level: levels are small, and a single tile keeps the build and the queries simple.
#include "platform/navigation/navmesh.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"

namespace elimia {

void NavGeometry::addTriangle(Vec3 a, Vec3 b, Vec3 c) {
  const int base = static_cast<int>(vertices.size());
  vertices.push_back(a);
  vertices.push_back(b);
  vertices.push_back(c);
  triangles.insert(triangles.end(), {base, base + 1, base + 2});
}

void NavGeometry::addBox(const Mat4& toWorld, Vec3 center, Vec3 size) {
  const Vec3 h = size * 0.5f;
  const int base = static_cast<int>(vertices.size());
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    vertices.push_back(toWorld.multiplyPoint(center + corner));
  }
  // Faces wound counter-clockwise seen from outside with Y up (Recast's walkable side is the
  // side whose normal points up).
  static const int kFaces[12][3] = {{2, 6, 7}, {2, 7, 3},   // top (+Y)
                                    {0, 1, 5}, {0, 5, 4},   // bottom (-Y)
                                    {0, 2, 3}, {0, 3, 1},   // -Z
                                    {4, 5, 7}, {4, 7, 6},   // +Z
                                    {0, 4, 6}, {0, 6, 2},   // -X
                                    {1, 3, 7}, {1, 7, 5}};  // +X
  for (const auto& f : kFaces)
    triangles.insert(triangles.end(), {base + f[0], base + f[1], base + f[2]});
}

namespace {

bool onRigidbody(const GameObject& o) {
  return o.getComponentInParent<Rigidbody>() != nullptr;
}

void addCollider(NavGeometry& g, const Collider& c) {
  const Mat4 toWorld = c.object().transform.localToWorld();
  const ColliderShape s = c.shape();
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      g.addBox(toWorld, c.center, s.size);
      break;
    case ColliderShape::Kind::Sphere:
      g.addBox(toWorld, c.center, Vec3::one() * (2 * s.radius));
      break;
    case ColliderShape::Kind::Capsule: {
      Vec3 size = Vec3::one() * (2 * s.radius);
      const float length = std::max(s.height, 2 * s.radius);
      (s.axis == 0 ? size.x : s.axis == 1 ? size.y : size.z) = length;
      g.addBox(toWorld, c.center, size);
      break;
    }
    case ColliderShape::Kind::Mesh: {
      if (!s.vertices || !s.triangles) break;
      const auto& v = *s.vertices;
      const auto& t = *s.triangles;
      if (v.empty()) {
        // A generated preset that has not entered the world yet: build it from its size.
        const auto* mesh = dynamic_cast<const MeshCollider*>(&c);
        if (mesh && mesh->generate == MeshPreset::Box) g.addBox(toWorld, c.center, mesh->size);
        if (mesh && mesh->generate == MeshPreset::Plane) {
          const Vec3 h{mesh->size.x * 0.5f, 0, mesh->size.z * 0.5f};
          const Vec3 a = toWorld.multiplyPoint(c.center + Vec3{-h.x, 0, -h.z});
          const Vec3 b = toWorld.multiplyPoint(c.center + Vec3{h.x, 0, -h.z});
          const Vec3 cc = toWorld.multiplyPoint(c.center + Vec3{h.x, 0, h.z});
          const Vec3 d = toWorld.multiplyPoint(c.center + Vec3{-h.x, 0, h.z});
          g.addTriangle(a, d, cc);
          g.addTriangle(a, cc, b);
        }
        break;
      }
      for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const int ia = t[i], ib = t[i + 1], ic = t[i + 2];
        const int n = static_cast<int>(v.size());
        if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
        const Vec3 a = toWorld.multiplyPoint(v[ia] + c.center);
        const Vec3 b = toWorld.multiplyPoint(v[ib] + c.center);
        const Vec3 cc = toWorld.multiplyPoint(v[ic] + c.center);
        // Scene meshes may wind either way; a face is walkable from above, so wind it upwards.
        if (Vec3::cross(b - a, cc - a).y < 0) {
          g.addTriangle(a, cc, b);
        } else {
          g.addTriangle(a, b, cc);
        }
      }
      break;
    }
    case ColliderShape::Kind::None:
      break;
  }
}

}  // namespace

NavGeometry collectStaticGeometry(const Engine& engine, std::uint32_t layerMask) {
  NavGeometry g;
  engine.forEachObject(
      [&](GameObject& o) {
        if (!(layerBit(o.layer) & layerMask) || onRigidbody(o)) return;
        for (Component* comp : o.components()) {
          auto* c = dynamic_cast<Collider*>(comp);
          if (c && c->enabled() && !c->isTrigger) addCollider(g, *c);
        }
      },
      false);
  return g;
}

// ---- the mesh ----

struct NavMesh::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  int polygons = 0;
  ~Impl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

NavMesh::NavMesh(std::unique_ptr<Impl> impl, const NavMeshSettings& s)
    : impl_(std::move(impl)), settings_(s) {}
NavMesh::~NavMesh() = default;
int NavMesh::polygonCount() const {
  return impl_->polygons;
}

namespace {

// Owns Recast's intermediate results for one build.
struct RecastBuild {
  rcContext ctx{false};
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* contours = rcAllocContourSet();
  rcPolyMesh* poly = rcAllocPolyMesh();
  rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
  ~RecastBuild() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(contours);
    rcFreePolyMesh(poly);
    rcFreePolyMeshDetail(detail);
  }
};

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 2048;

bool fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

}  // namespace

namespace {

// Gives the pages of a build's freed scratch buffers back to the system. A town-sized build
// allocates tens of MiB of voxels for a moment; glibc keeps such freed memory in the heap, and
// one build after another would otherwise make the resident size creep up level after level.
void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry, const NavMeshSettings& s,
                                        std::string* error) {
  std::unique_ptr<NavMesh> mesh = buildMesh(geometry, s, error);
  releaseFreedMemory();
  return mesh;
}

std::unique_ptr<NavMesh> NavMesh::buildMesh(const NavGeometry& geometry, const NavMeshSettings& s,
                                            std::string* error) {
  if (geometry.triangles.empty()) {
    fail(error, "no static geometry to walk on");
    return nullptr;
  }
  const int nv = static_cast<int>(geometry.vertices.size());
  const int nt = static_cast<int>(geometry.triangles.size() / 3);
  std::vector<float> verts(3 * static_cast<size_t>(nv));
  for (int i = 0; i < nv; ++i) {
    verts[3 * i] = geometry.vertices[i].x;
    verts[3 * i + 1] = geometry.vertices[i].y;
    verts[3 * i + 2] = geometry.vertices[i].z;
  }

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = static_cast<int>(20.0f / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = 1.0f * cfg.ch;
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  RecastBuild b;
  std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
  bool ok = rcCreateHeightfield(&b.ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs,
                                cfg.ch);
  if (ok) {
    rcMarkWalkableTriangles(&b.ctx, cfg.walkableSlopeAngle, verts.data(), nv,
                            geometry.triangles.data(), nt, areas.data());
    ok = rcRasterizeTriangles(&b.ctx, verts.data(), nv, geometry.triangles.data(), areas.data(), nt,
                              *b.solid, cfg.walkableClimb);
  }
  if (ok) {
    rcFilterLowHangingWalkableObstacles(&b.ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&b.ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&b.ctx, cfg.walkableHeight, *b.solid);
    ok = rcBuildCompactHeightfield(&b.ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid,
                                   *b.chf) &&
         rcErodeWalkableArea(&b.ctx, cfg.walkableRadius, *b.chf) &&
         rcBuildDistanceField(&b.ctx, *b.chf) &&
         rcBuildRegions(&b.ctx, *b.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
         rcBuildContours(&b.ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours) &&
         rcBuildPolyMesh(&b.ctx, *b.contours, cfg.maxVertsPerPoly, *b.poly) &&
         rcBuildPolyMeshDetail(&b.ctx, *b.poly, *b.chf, cfg.detailSampleDist,
                               cfg.detailSampleMaxError, *b.detail);
  }
  if (!ok) {
    fail(error, "the navigation build failed (out of memory or geometry too large)");
    return nullptr;
  }
  if (b.poly->npolys == 0) {
    fail(error, "no walkable floor where the agent fits");
    return nullptr;
  }
  std::vector<unsigned short> flags(static_cast<size_t>(b.poly->npolys), 0);
  for (int i = 0; i < b.poly->npolys; ++i) {
    if (b.poly->areas[i] == RC_WALKABLE_AREA) flags[i] = kWalkFlag;
  }

  dtNavMeshCreateParams p{};
  p.verts = b.poly->verts;
  p.vertCount = b.poly->nverts;
  p.polys = b.poly->polys;
  p.polyAreas = b.poly->areas;
  p.polyFlags = flags.data();
  p.polyCount = b.poly->npolys;
  p.nvp = b.poly->nvp;
  p.detailMeshes = b.detail->meshes;
  p.detailVerts = b.detail->verts;
  p.detailVertsCount = b.detail->nverts;
  p.detailTris = b.detail->tris;
  p.detailTriCount = b.detail->ntris;
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  std::memcpy(p.bmin, b.poly->bmin, sizeof p.bmin);
  std::memcpy(p.bmax, b.poly->bmax, sizeof p.bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&p, &data, &dataSize)) {
    fail(error, "the navigation mesh is too large for one tile");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->mesh = dtAllocNavMesh();
  impl->query = dtAllocNavMeshQuery();
  if (!impl->mesh || !impl->query ||
      dtStatusFailed(impl->mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
    dtFree(data);
    fail(error, "the navigation mesh could not be created");
    return nullptr;
  }
  if (dtStatusFailed(impl->query->init(impl->mesh, 4096))) {
    fail(error, "the navigation query could not be created");
    return nullptr;
  }
  impl->polygons = b.poly->npolys;
  return std::unique_ptr<NavMesh>(new NavMesh(std::move(impl), s));
}

namespace {

struct NearestPoly {
  dtPolyRef ref = 0;
  float point[3] = {0, 0, 0};
};

NearestPoly nearest(const dtNavMeshQuery& q, Vec3 p, Vec3 extents) {
  dtQueryFilter filter;
  filter.setIncludeFlags(kWalkFlag);
  const float centre[3] = {p.x, p.y, p.z};
  const float half[3] = {extents.x, extents.y, extents.z};
  NearestPoly r;
  if (dtStatusFailed(q.findNearestPoly(centre, half, &filter, &r.ref, r.point))) r.ref = 0;
  return r;
}

}  // namespace

std::optional<Vec3> NavMesh::nearestPoint(Vec3 p, Vec3 extents) const {
  const NearestPoly n = nearest(*impl_->query, p, extents);
  if (!n.ref) return std::nullopt;
  return Vec3{n.point[0], n.point[1], n.point[2]};
}

NavPath NavMesh::findPath(Vec3 from, Vec3 to, Vec3 extents) const {
  NavPath out;
  const NearestPoly a = nearest(*impl_->query, from, extents);
  const NearestPoly b = nearest(*impl_->query, to, extents);
  if (!a.ref) return out;
  dtQueryFilter filter;
  filter.setIncludeFlags(kWalkFlag);
  // With no polygon near the end, aim at the end itself so the corridor leads towards it.
  const float endPos[3] = {b.ref ? b.point[0] : to.x, b.ref ? b.point[1] : to.y,
                           b.ref ? b.point[2] : to.z};
  std::vector<dtPolyRef> polys(kMaxPathPolys);
  int count = 0;
  const dtPolyRef endRef = b.ref ? b.ref : a.ref;
  if (dtStatusFailed(impl_->query->findPath(a.ref, endRef, a.point, endPos, &filter, polys.data(),
                                            &count, kMaxPathPolys)) ||
      count == 0) {
    return out;
  }
  float target[3] = {endPos[0], endPos[1], endPos[2]};
  // A partial corridor ends on the polygon closest to the end: clamp the target onto it.
  if (polys[count - 1] != b.ref) {
    impl_->query->closestPointOnPoly(polys[count - 1], endPos, target, nullptr);
  }
  std::vector<float> corners(3 * kMaxPathPolys);
  int ncorners = 0;
  if (dtStatusFailed(impl_->query->findStraightPath(a.point, target, polys.data(), count,
                                                    corners.data(), nullptr, nullptr, &ncorners,
                                                    kMaxPathPolys))) {
    return out;
  }
  for (int i = 0; i < ncorners; ++i) {
    out.corners.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
  }
  out.reachesEnd = b.ref != 0 && polys[count - 1] == b.ref;
  return out;
}

}  // namespace elimia
