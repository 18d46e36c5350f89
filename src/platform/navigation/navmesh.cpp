// Navigation meshes on Recast (voxelise the static geometry, keep the floor an agent fits on,
// turn it into convex polygons) and Detour (path queries over those polygons). The level is
// built tile by tile, each tile with scratch memory of its own size, into one multi-tile mesh.
#include "platform/navigation/navmesh.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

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
// Search nodes of a path query: enough for a corridor across a town of small tiles.
constexpr int kQueryNodes = 16384;
// Threads of one build at most (the calling thread among them).
constexpr size_t kMaxBuildThreads = 8;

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

namespace {

// The voxel grid and the agent as Recast takes them, shared by every tile of one build.
rcConfig recastConfig(const NavMeshSettings& s) {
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
  // A tile sees this many cells of its neighbours' ground on each side, so that walls just
  // across a tile edge still keep the agent away and the polygons of two tiles meet.
  cfg.borderSize = cfg.walkableRadius + 3;
  return cfg;
}

unsigned int bitsFor(unsigned int n) {
  unsigned int bits = 0;
  while ((1u << bits) < n) ++bits;
  return bits;
}

// Polygon references carry a tile number, a polygon number and a salt in 32 bits, and Detour
// wants at least 10 bits of salt: tile and polygon numbers share the other 22.
constexpr unsigned int kRefBits = 22;
constexpr unsigned int kMinPolyBits = 10;

// The triangles of one build, already in Recast's flat layout, with the walkable ones marked.
struct Soup {
  std::vector<float> verts;
  const std::vector<int>* tris = nullptr;
  std::vector<unsigned char> areas;
  int vertexCount() const { return static_cast<int>(verts.size() / 3); }
  int triangleCount() const { return static_cast<int>(areas.size()); }
};

// Builds the tile at (tx, ty) from the triangles listed in `mine`. Returns the tile's Detour
// data (owned by the caller, nullptr for a tile with no walkable polygon) or sets `failed`.
unsigned char* buildTile(const Soup& soup, const std::vector<int>& mine, rcConfig cfg,
                         const NavMeshSettings& s, int tx, int ty, int tileCells, int* dataSize,
                         int* polygons, int polyLimit, const char** failed) {
  const float tileLength = static_cast<float>(tileCells) * cfg.cs;
  const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
  const float ox = cfg.bmin[0], oz = cfg.bmin[2];
  cfg.bmin[0] = ox + static_cast<float>(tx) * tileLength - pad;
  cfg.bmin[2] = oz + static_cast<float>(ty) * tileLength - pad;
  cfg.bmax[0] = ox + static_cast<float>(tx + 1) * tileLength + pad;
  cfg.bmax[2] = oz + static_cast<float>(ty + 1) * tileLength + pad;
  cfg.width = tileCells + 2 * cfg.borderSize;
  cfg.height = tileCells + 2 * cfg.borderSize;

  std::vector<int> tris;
  std::vector<unsigned char> areas;
  tris.reserve(mine.size() * 3);
  areas.reserve(mine.size());
  for (int t : mine) {
    tris.insert(tris.end(), soup.tris->begin() + 3 * t, soup.tris->begin() + 3 * t + 3);
    areas.push_back(soup.areas[static_cast<size_t>(t)]);
  }
  const int nt = static_cast<int>(areas.size());

  RecastBuild b;
  bool ok = rcCreateHeightfield(&b.ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs,
                                cfg.ch) &&
            rcRasterizeTriangles(&b.ctx, soup.verts.data(), soup.vertexCount(), tris.data(),
                                 areas.data(), nt, *b.solid, cfg.walkableClimb);
  if (ok) {
    rcFilterLowHangingWalkableObstacles(&b.ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&b.ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&b.ctx, cfg.walkableHeight, *b.solid);
    ok = rcBuildCompactHeightfield(&b.ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf);
  }
  // The voxels are the largest part of a tile's scratch: give them back before the next steps.
  rcFreeHeightField(b.solid);
  b.solid = nullptr;
  ok = ok && rcErodeWalkableArea(&b.ctx, cfg.walkableRadius, *b.chf) &&
       rcBuildDistanceField(&b.ctx, *b.chf) &&
       rcBuildRegions(&b.ctx, *b.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea) &&
       rcBuildContours(&b.ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours) &&
       rcBuildPolyMesh(&b.ctx, *b.contours, cfg.maxVertsPerPoly, *b.poly) &&
       rcBuildPolyMeshDetail(&b.ctx, *b.poly, *b.chf, cfg.detailSampleDist,
                             cfg.detailSampleMaxError, *b.detail);
  if (!ok) {
    *failed = "the navigation build failed (out of memory or geometry too large)";
    return nullptr;
  }
  if (b.poly->npolys == 0) return nullptr;
  if (b.poly->npolys > polyLimit) {
    *failed = "the navigation mesh has too many polygons in one tile";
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
  p.tileX = tx;
  p.tileY = ty;
  std::memcpy(p.bmin, b.poly->bmin, sizeof p.bmin);
  std::memcpy(p.bmax, b.poly->bmax, sizeof p.bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  if (!dtCreateNavMeshData(&p, &data, dataSize)) {
    *failed = "the navigation mesh is too large for one tile";
    return nullptr;
  }
  *polygons = b.poly->npolys;
  return data;
}

}  // namespace

std::unique_ptr<NavMesh> NavMesh::buildMesh(const NavGeometry& geometry, const NavMeshSettings& s,
                                            std::string* error) {
  if (geometry.triangles.empty()) {
    fail(error, "no static geometry to walk on");
    return nullptr;
  }
  Soup soup;
  const int nv = static_cast<int>(geometry.vertices.size());
  const int nt = static_cast<int>(geometry.triangles.size() / 3);
  soup.verts.resize(3 * static_cast<size_t>(nv));
  for (int i = 0; i < nv; ++i) {
    soup.verts[3 * i] = geometry.vertices[i].x;
    soup.verts[3 * i + 1] = geometry.vertices[i].y;
    soup.verts[3 * i + 2] = geometry.vertices[i].z;
  }
  soup.tris = &geometry.triangles;
  soup.areas.assign(static_cast<size_t>(nt), 0);

  rcConfig cfg = recastConfig(s);
  rcCalcBounds(soup.verts.data(), nv, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  {
    rcContext ctx(false);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, soup.verts.data(), nv,
                            geometry.triangles.data(), nt, soup.areas.data());
  }

  // The level is cut into square tiles, each built on its own with a scratch grid the size of
  // one tile, so that the memory a build needs does not grow with the size of the level. Tiles
  // grow when a level would need more of them than a polygon reference can number.
  int tileCells = std::clamp(s.tileCells, 8, std::max({8, cfg.width, cfg.height}));
  int tilesX = 0, tilesZ = 0;
  unsigned int tileBits = 0;
  for (;;) {
    tilesX = std::max(1, (cfg.width + tileCells - 1) / tileCells);
    tilesZ = std::max(1, (cfg.height + tileCells - 1) / tileCells);
    tileBits = bitsFor(static_cast<unsigned int>(tilesX * tilesZ));
    if (tileBits + kMinPolyBits <= kRefBits) break;
    tileCells *= 2;
  }
  const unsigned int polyBits = kRefBits - tileBits;
  const float tileLength = static_cast<float>(tileCells) * cfg.cs;
  const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;

  // Each triangle goes to every tile whose grid (with its border) it overlaps.
  std::vector<std::vector<int>> perTile(static_cast<size_t>(tilesX * tilesZ));
  const auto tileOf = [&](float v, float origin, int count) {
    const int t = static_cast<int>(std::floor((v - origin) / tileLength));
    return std::clamp(t, 0, count - 1);
  };
  for (int t = 0; t < nt; ++t) {
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int k = 0; k < 3; ++k) {
      const float* v = &soup.verts[3 * static_cast<size_t>(geometry.triangles[3 * t + k])];
      lo[0] = std::min(lo[0], v[0]);
      hi[0] = std::max(hi[0], v[0]);
      lo[1] = std::min(lo[1], v[2]);
      hi[1] = std::max(hi[1], v[2]);
    }
    const int x0 = tileOf(lo[0] - pad, cfg.bmin[0], tilesX);
    const int x1 = tileOf(hi[0] + pad, cfg.bmin[0], tilesX);
    const int z0 = tileOf(lo[1] - pad, cfg.bmin[2], tilesZ);
    const int z1 = tileOf(hi[1] + pad, cfg.bmin[2], tilesZ);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) perTile[static_cast<size_t>(z * tilesX + x)].push_back(t);
  }

  auto impl = std::make_unique<Impl>();
  impl->mesh = dtAllocNavMesh();
  impl->query = dtAllocNavMeshQuery();
  dtNavMeshParams params{};
  std::memcpy(params.orig, cfg.bmin, sizeof params.orig);
  params.tileWidth = tileLength;
  params.tileHeight = tileLength;
  params.maxTiles = tilesX * tilesZ;
  params.maxPolys = 1 << polyBits;
  if (!impl->mesh || !impl->query || dtStatusFailed(impl->mesh->init(&params))) {
    fail(error, "the navigation mesh could not be created");
    return nullptr;
  }
  // Tiles are independent of one another: they are built on a few threads, then added in
  // their grid order, so the mesh is the same whatever the threads' timing.
  struct Tile {
    unsigned char* data = nullptr;
    int size = 0;
    int polygons = 0;
    const char* failed = nullptr;
  };
  std::vector<Tile> tiles(perTile.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < tiles.size(); i = next++) {
      if (perTile[i].empty()) continue;
      const int x = static_cast<int>(i) % tilesX, z = static_cast<int>(i) / tilesX;
      Tile& t = tiles[i];
      t.data = buildTile(soup, perTile[i], cfg, s, x, z, tileCells, &t.size, &t.polygons,
                         params.maxPolys, &t.failed);
      std::vector<int>().swap(perTile[i]);
    }
  };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)kMaxBuildThreads;
  const size_t helpers = 0;  // a page without threads builds every tile on its one thread
#else
  const size_t helpers = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()),
                                           kMaxBuildThreads, tiles.size()}) -
                         1;
#endif
  std::vector<std::thread> threads;
  for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  const char* failed = nullptr;
  for (Tile& t : tiles) {
    if (!failed && t.failed) failed = t.failed;
    if (!t.data) continue;
    if (!failed &&
        dtStatusFailed(impl->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr)))
      failed = "the navigation mesh could not be created";
    if (failed) {
      dtFree(t.data);
      continue;
    }
    impl->polygons += t.polygons;
  }
  if (failed) {
    fail(error, failed);
    return nullptr;
  }
  if (impl->polygons == 0) {
    fail(error, "no walkable floor where the agent fits");
    return nullptr;
  }
  if (dtStatusFailed(impl->query->init(impl->mesh, kQueryNodes))) {
    fail(error, "the navigation query could not be created");
    return nullptr;
  }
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
