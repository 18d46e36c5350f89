// Building the Bullet shapes of colliders (boxes, spheres, capsules, triangle meshes and their
// convex hulls) and the broadphase pair filter (groups, the layer matrix, a body's triggers
// against itself). The world's structure code calls buildShape when it builds or rebuilds an
// object; the filter is installed only while some pair needs it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/physics/physics_world.h"

namespace elimia {

inline namespace physics_detail {

// Returns a raw pointer to a shape that store owns, so the store must live as long as the shape is
// in use. Null means there is nothing to simulate: silently for Kind::None, with a logged error
// for bad data. In both cases the store is left unchanged.
btCollisionShape* buildShape(const Collider& c, Vec3 scale, bool convexOnly, ShapeStore& store) {
  const ColliderShape s = c.shape();
  // Sizes need a positive scale. Mesh vertices below use the signed scale instead, so a mirrored
  // object keeps its mirrored geometry.
  const Vec3 k = absVec(scale);
  auto fail = [&](const std::string& why) -> btCollisionShape* {
    Log::error(describe(c) + ": " + why + "; the collider is left out of the simulation");
    return nullptr;
  };
  if (!finite(k)) return fail("its object's scale is not a finite number");
  std::unique_ptr<btCollisionShape> shape;
  switch (s.kind) {
    case ColliderShape::Kind::None:
      return nullptr;
    case ColliderShape::Kind::Box: {
      if (!finite(s.size) || s.size.x < 0 || s.size.y < 0 || s.size.z < 0)
        return fail("size must be finite and not negative");
      Vec3 half = Vec3::scale(s.size, k) * 0.5f;
      // A flat box gets a minimum thickness: a size of 0 on one axis becomes 0.002.
      half = {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)};
      // Half extents of 0.5, 0.01 and 0.5 give a margin of 0.005. Bullet's default margin would be
      // thicker than such a box.
      float margin = std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z}));
      auto box = std::make_unique<btBoxShape>(toBt(half));
      if (margin < box->getMargin()) box->setMargin(margin);  // thin boxes only
      shape = std::move(box);
      break;
    }
    case ColliderShape::Kind::Sphere: {
      if (!std::isfinite(s.radius) || s.radius <= 0) return fail("radius must be positive");
      // A sphere cannot be stretched, so the largest axis wins: radius 0.5 at scale (1, 2, 3)
      // becomes 1.5.
      shape = std::make_unique<btSphereShape>(s.radius * std::max({k.x, k.y, k.z}));
      break;
    }
    case ColliderShape::Kind::Capsule: {
      if (!std::isfinite(s.radius) || s.radius <= 0) return fail("radius must be positive");
      if (!std::isfinite(s.height) || s.height < 0) return fail("height must not be negative");
      const float along[3] = {k.x, k.y, k.z};
      const int a = std::clamp(s.axis, 0, 2);
      // The radius follows the larger of the two axes across the capsule; for axis 1 those are z
      // and x.
      const float r = s.radius * std::max(along[(a + 1) % 3], along[(a + 2) % 3]);
      // height includes the round caps, while Bullet wants the cylinder between them. Height 2
      // with radius 0.5 leaves 1; height 0.8 would leave -0.2, so it becomes 0 and the capsule a
      // sphere.
      const float cyl = std::max(0.0f, s.height * along[a] - 2 * r);
      if (a == 0)
        shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (a == 1)
        shape = std::make_unique<btCapsuleShape>(r, cyl);
      else
        shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      break;
    }
    case ColliderShape::Kind::Mesh: {
      const auto& v = *s.vertices;
      const auto& t = *s.triangles;
      if (v.empty() || t.empty()) return fail("the mesh has no triangles");
      if (t.size() % 3 != 0)
        return fail("triangles holds " + std::to_string(t.size()) +
                    " indices, not a multiple of three");
      // Indices are checked before any is used, since the loops below read the vertices without
      // bounds checks.
      for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] < 0 || static_cast<std::size_t>(t[i]) >= v.size())
          return fail("triangle index " + std::to_string(t[i]) + " at position " +
                      std::to_string(i) + " is outside the " + std::to_string(v.size()) +
                      " vertices");
      for (Vec3 p : v)
        if (!finite(p)) return fail("a vertex is not a finite number");
      // Bullet's BVH triangle mesh is meant for geometry that does not move and has no usable
      // inertia, so parts of a body use the convex hull of the vertices. The hull fills in
      // hollows.
      if (convexOnly) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounding box update, which recalcLocalAabb then does once for
        // the whole hull.
        for (Vec3 p : v) hull->addPoint(toBt(Vec3::scale(p, scale)), false);
        hull->recalcLocalAabb();
        shape = std::move(hull);
      } else {
        auto mesh = std::make_unique<btTriangleMesh>();
        for (std::size_t i = 0; i < t.size(); i += 3)
          mesh->addTriangle(toBt(Vec3::scale(v[static_cast<std::size_t>(t[i])], scale)),
                            toBt(Vec3::scale(v[static_cast<std::size_t>(t[i + 1])], scale)),
                            toBt(Vec3::scale(v[static_cast<std::size_t>(t[i + 2])], scale)));
        shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        // The BVH shape refers to the triangle data without owning it, so the store keeps both.
        store.meshes.push_back(std::move(mesh));
      }
      break;
    }
  }
  btCollisionShape* raw = shape.get();
  store.shapes.push_back(std::move(shape));
  return raw;
}

// An installed callback replaces Bullet's own group and mask test, so that test is repeated first.
// Objects without a proxy get no further filtering.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
      !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
    return false;
  auto* pa = proxyOf(static_cast<btCollisionObject*>(a->m_clientObject));
  auto* pb = proxyOf(static_cast<btCollisionObject*>(b->m_clientObject));
  if (!pa || !pb) return true;
  // Stops a body from overlapping its own triggers. The null check matters because static
  // colliders have no body, and two of them must not count as belonging to the same one.
  if (pa->body && pa->body == pb->body) return false;
  return (layerMatrix[pa->layer] & layerBit(pb->layer)) != 0;
}

}  // namespace physics_detail

void PhysicsWorldImpl::updateFilter() {
  const bool want = bodyTriggers > 0 || customMatrix;
  if (want == filterInstalled) return;
  // With a null callback Bullet falls back to its plain group and mask test, which avoids an extra
  // call for each candidate pair.
  world.getPairCache()->setOverlapFilterCallback(want ? &filter : nullptr);
  filterInstalled = want;
}

}  // namespace elimia
