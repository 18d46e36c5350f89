// Ray casts: PhysicsWorld::raycast and raycastAll, with the callback that filters hits by
// trigger, ignored body and layer mask and names the collider hit inside a compound body; and
// the sphere cast (PhysicsWorld::sphereCast) with the same filter.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"

namespace elimia {

namespace {

// Whether a ray or sphere cast looks at what a broadphase proxy holds: a body with colliders,
// a trigger only when the query asks for them, never the ignored body.
bool queryMayHit(const RaycastOptions& opt, const btBroadphaseProxy* bp) {
  const PhysicsProxy* p = proxyOf(static_cast<const btCollisionObject*>(bp->m_clientObject));
  if (!p || p->parts.empty()) return false;
  if (isTriggerProxy(p) && !opt.hitTriggers) return false;
  // The body is set for a Rigidbody's own proxy and for its triggers, so ignoring a body skips
  // both. A static collider has a null body and is never skipped here.
  if (opt.ignore && p->body == opt.ignore) return false;
  return true;
}

// Serves both ray queries: Bullet asks needsCollision per object, then reports each shape hit to
// addSingleResult. With `all` false, `hits` holds at most the nearest accepted hit; with `all`
// true it gathers every accepted one, unsorted. The options are held by reference and must outlive
// the cast.
struct RayCollector : btCollisionWorld::RayResultCallback {
  const RaycastOptions& opt;
  btVector3 from, to;
  bool all = false;
  std::vector<RaycastHit> hits;
  std::vector<btScalar> fractions;

  RayCollector(const RaycastOptions& o, btVector3 f, btVector3 t, bool a)
      : opt(o), from(f), to(t), all(a) {}

  bool needsCollision(btBroadphaseProxy* bp) const override { return queryMayHit(opt, bp); }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    const PhysicsProxy* p = proxyOf(r.m_collisionObject);
    const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    // Only a compound's index names a child collider. On a single shape it may be a mesh triangle
    // number, so 0 is passed instead.
    Collider* c = p ? partAt(p, p->compound ? index : 0) : nullptr;
    // Layers are tested per hit because the parts of one compound can sit on objects with
    // different layers. Returning the fraction unchanged drops the hit without shortening the ray,
    // so colliders behind it can still be found.
    if (!c || !(opt.layerMask & layerBit(c->object().layer))) return m_closestHitFraction;
    // Hits can arrive in any order: after one at 0.25, another at 0.6 or at exactly 0.25 is
    // dropped.
    if (!all && r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    // A normal given in the object's own frame is turned by its rotation alone; a direction takes
    // no translation.
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    RaycastHit h;
    h.collider = c;
    h.point = fromBt(from.lerp(to, r.m_hitFraction));
    h.normal = fromBt(n);
    // The fraction runs over the whole ray: 0.25 of a ray 20 long gives a distance of 5.
    h.distance = static_cast<float>(r.m_hitFraction * (to - from).length());
    if (all) {
      hits.push_back(h);
      return m_closestHitFraction;  // stays 1: every hit is wanted
    }
    hits.assign(1, h);
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    return r.m_hitFraction;
  }
};

// Keeps the nearest accepted hit of a sweep. The base class records fraction, point and normal;
// this adds the shared filter and the collider.
struct SweepCollector : btCollisionWorld::ClosestConvexResultCallback {
  const RaycastOptions& opt;
  Collider* collider = nullptr;

  SweepCollector(const RaycastOptions& o, btVector3 f, btVector3 t)
      : ClosestConvexResultCallback(f, t), opt(o) {}

  bool needsCollision(btBroadphaseProxy* bp) const override { return queryMayHit(opt, bp); }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    const PhysicsProxy* p = proxyOf(r.m_hitCollisionObject);
    const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = p ? partAt(p, p->compound ? std::max(index, 0) : 0) : nullptr;
    if (!c || !(opt.layerMask & layerBit(c->object().layer))) return m_closestHitFraction;
    if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    // Set only once the hit has passed each test, so the collider always matches the point and
    // normal the base stores next.
    collider = c;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
  }
};

// Turns origin, direction and reach into end points, or returns false for input that cannot make a
// ray. The direction need not be unit length.
bool rayEnds(Vec3 origin, Vec3 direction, float maxDistance, btVector3& from, btVector3& to) {
  const float len = direction.length();
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(len > 1e-12f) || !finite(origin) || !finite(direction) || std::isnan(maxDistance) ||
      maxDistance < 0)
    return false;
  // An infinite maxDistance is accepted and cut here, which keeps the end point finite.
  const float reach = std::min(maxDistance, 1e6f);
  from = toBt(origin);
  // Direction (0, 0, 4) with reach 10 is scaled by 2.5, ending 10 units away.
  to = toBt(origin + direction * (reach / len));
  return true;
}
}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit,
                           const RaycastOptions& opt) {
  // Cleared first, so a miss or refused input never leaves an earlier result in `hit`.
  hit = RaycastHit{};
  btVector3 from, to;
  if (!rayEnds(origin, direction, opt.maxDistance, from, to)) return false;
  impl_->flush();
  RayCollector cb(opt, from, to, false);
  impl_->world.rayTest(from, to, cb);
  if (cb.hits.empty()) return false;
  hit = cb.hits[0];
  return true;
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
                           std::uint32_t layerMask, bool hitTriggers) {
  RaycastOptions opt;
  opt.maxDistance = maxDistance;
  opt.layerMask = layerMask;
  opt.hitTriggers = hitTriggers;
  return raycast(origin, direction, hit, opt);
}

bool PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit,
                              const RaycastOptions& opt) {
  hit = RaycastHit{};
  btVector3 from, to;
  if (!(radius > 0) || !std::isfinite(radius)) return false;
  if (!rayEnds(origin, direction, opt.maxDistance, from, to)) return false;
  impl_->flush();
  btSphereShape sphere(static_cast<btScalar>(radius));
  // Both transforms keep the identity rotation, so the sphere only slides from start to end.
  btTransform a, b;
  a.setIdentity();
  b.setIdentity();
  a.setOrigin(from);
  b.setOrigin(to);
  SweepCollector cb(opt, from, to);
  impl_->world.convexSweepTest(&sphere, a, b, cb);
  if (!cb.hasHit() || !cb.collider) return false;
  btVector3 n = cb.m_hitNormalWorld;
  if (n.length2() > 0) n.normalize();
  hit.collider = cb.collider;
  hit.point = fromBt(cb.m_hitPointWorld);
  hit.normal = fromBt(n);
  // This is how far the sphere's centre travels, not how far away the contact point is: radius 0.5
  // cast straight at a wall 10 away gives 9.5.
  hit.distance = static_cast<float>(cb.m_closestHitFraction * (to - from).length());
  return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction,
                                                 const RaycastOptions& opt) {
  btVector3 from, to;
  if (!rayEnds(origin, direction, opt.maxDistance, from, to)) return {};
  impl_->flush();
  RayCollector cb(opt, from, to, true);
  impl_->world.rayTest(from, to, cb);
  // Bullet does not report hits by distance, so they are sorted nearest first; equal distances
  // keep their reported order.
  std::stable_sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  });
  // `hits` is a member of a local, which a plain return would copy; the move avoids that.
  return std::move(cb.hits);
}

}  // namespace elimia
