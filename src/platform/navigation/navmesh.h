// Navigation meshes: where a walking character can go in a level, built from the scene's static
// colliders, and the walkable path between two points on it. The automated player walks these
// paths; the build and the queries are Recast and Detour, kept inside navmesh.cpp so that no
// navigation-library type appears here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace elimia {

// World-space triangles: three vertex indices per triangle.
struct NavGeometry {
  std::vector<Vec3> vertices;
  std::vector<int> triangles;

  bool operator==(const NavGeometry&) const = default;

  void addTriangle(Vec3 a, Vec3 b, Vec3 c);
  // A box of the given full size in the frame `toWorld` (local centre `center`).
  void addBox(const Mat4& toWorld, Vec3 center, Vec3 size);
};

// The static, solid geometry of the scene: every enabled, non-trigger collider on an active
// object that has no rigid body on itself or an ancestor (kinematic bodies included, since they
// move), and whose layer is in `layerMask`. Spheres and capsules stand in as their bounding boxes.
NavGeometry collectStaticGeometry(const Engine& engine, std::uint32_t layerMask = 0xffffffffu);

// The walking agent and the voxel grid. Lengths in metres, slope in degrees.
struct NavMeshSettings {
  float cellSize = 0.25f;     // horizontal voxel size
  float cellHeight = 0.1f;    // vertical voxel size
  float agentHeight = 1.8f;   // clearance needed above the floor
  float agentRadius = 0.35f;  // distance kept from walls
  float agentMaxClimb = 0.35f;
  float agentMaxSlope = 45.0f;
  float minRegionArea = 2.0f;  // square metres: smaller islands are dropped
  // Cells along a side of a build tile. A build holds the voxels of one tile at a time, so this
  // bounds its scratch memory; a level too large for the tile count becomes fewer, larger tiles.
  int tileCells = 128;
};

// What a path query found. `corners` runs from the point on the mesh nearest the start to the
// end; `reachesEnd` is false when the end cannot be reached (the corners then lead as close as
// the mesh allows).
struct NavPath {
  std::vector<Vec3> corners;
  bool reachesEnd = false;
};

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Builds the mesh; returns nullptr and sets `error` when the geometry holds no walkable floor
  // or the build fails.
  static std::unique_ptr<NavMesh> build(const NavGeometry& geometry,
                                        const NavMeshSettings& settings,
                                        std::string* error = nullptr);

  // The path between two points. Each point is first moved to the nearest point on the mesh
  // within `searchExtents` (half sizes); a point with no mesh near it gives an empty path.
  NavPath findPath(Vec3 from, Vec3 to, Vec3 searchExtents = {2, 4, 2}) const;
  // The point on the mesh nearest to `p` within `searchExtents`, if any.
  std::optional<Vec3> nearestPoint(Vec3 p, Vec3 searchExtents = {2, 4, 2}) const;
  // The number of walkable polygons (0 never comes out of build()).
  int polygonCount() const;
  const NavMeshSettings& settings() const { return settings_; }

 private:
  struct Impl;
  explicit NavMesh(std::unique_ptr<Impl> impl, const NavMeshSettings& s);
  static std::unique_ptr<NavMesh> buildMesh(const NavGeometry& geometry, const NavMeshSettings& s,
                                            std::string* error);
  std::unique_ptr<Impl> impl_;
  NavMeshSettings settings_;
};

}  // namespace elimia
