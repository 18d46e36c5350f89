// The public surface of physics: PhysicsWorld's own members, Collider and its shapes,
// Rigidbody, and their registration blocks. Bullet stays behind PhysicsWorldImpl
// (physics_world.h); ray casts are in physics_queries.cpp and wheel rigs in physics_rigs.cpp.
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/physics_world.h"

namespace elimia {

// ---- the public surface ----

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>()) {}
// Defined here, where PhysicsWorldImpl is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
PhysicsWorld::~PhysicsWorld() = default;

// Creates the world when there is none, so code that registers something calls this. Code that
// leaves or tears down uses find(), which may return nullptr, so that shutdown does not bring a
// new world to life.
PhysicsWorld& PhysicsWorld::get() {
  return Engine::findOrAddSystem<PhysicsWorld>();
}

PhysicsWorld* PhysicsWorld::find() {
  return Engine::findSystem<PhysicsWorld>();
}

void PhysicsWorld::step(double dt) {
  impl_->step(dt);
}

void PhysicsWorld::syncTransforms() {
  impl_->syncIn();
}

Vec3 PhysicsWorld::gravity() const {
  return fromBt(impl_->world.getGravity());
}

void PhysicsWorld::setGravity(Vec3 g) {
  impl_->world.setGravity(toBt(g));
  // Bullet keeps a gravity vector on each rigid body, and its world call passes over sleeping
  // ones. Setting and waking them here makes a body at rest respond to the new direction at once.
  for (auto& p : impl_->proxies)
    if (p->rb && p->body->useGravity && !p->kinematic) {
      p->rb->setGravity(toBt(g));
      p->rb->activate(true);
    }
}

// Both rows are written, so the matrix stays symmetric and layersCollide may read just one of
// them. Switching off 3 and 5 clears bit 5 in row 3 and bit 3 in row 5.
void PhysicsWorld::setLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    Log::error("PhysicsWorld::setLayersCollide: layers must lie in 0..31, got " +
               std::to_string(a) + " and " + std::to_string(b));
    return;
  }
  auto& m = impl_->layerMatrix;
  if (collide) {
    m[a] |= layerBit(b);
    m[b] |= layerBit(a);
  } else {
    m[a] &= ~layerBit(b);
    m[b] &= ~layerBit(a);
  }
  // Recomputed from the whole matrix, so it turns false again once every pair has been switched
  // back on.
  impl_->customMatrix =
      std::any_of(std::begin(m), std::end(m), [](std::uint32_t row) { return row != kAllLayers; });
  impl_->updateFilter();
  // Bullet holds on to the pairs it has already found, so objects on the two layers are refreshed
  // to have their pairs judged by the new matrix.
  for (auto& p : impl_->proxies)
    if (p->inWorld && (p->layer == a || p->layer == b))
      impl_->world.refreshBroadphaseProxy(p->obj.get());
}

bool PhysicsWorld::layersCollide(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (impl_->layerMatrix[a] & layerBit(b)) != 0;
}

// Null and repeated registrations are ignored, so a listener holds at most one entry in the list.
void PhysicsWorld::addStepListener(PhysicsStepListener* l) {
  if (l && std::find(impl_->listeners.begin(), impl_->listeners.end(), l) == impl_->listeners.end())
    impl_->listeners.push_back(l);
}

void PhysicsWorld::removeStepListener(PhysicsStepListener* l) {
  for (auto& x : impl_->listeners)
    if (x == l) {
      // The entry is blanked rather than erased, because erasing would shift later entries under a
      // loop over the list, for instance when a controller disables itself in beforePhysicsStep.
      // Anything that walks the list must therefore expect null entries.
      x = nullptr;
      impl_->listenersDirty = true;
    }
}

std::uint64_t PhysicsWorld::stepCount() const {
  return impl_->steps;
}
int PhysicsWorld::overlapCount() const {
  return static_cast<int>(impl_->overlaps.size());
}

// Collider

Rigidbody* Collider::attachedRigidbody() const {
  // A negative slot means the collider is not in the table, so there is no owner to look up.
  PhysicsWorld* w = slot_ >= 0 ? PhysicsWorld::find() : nullptr;
  return w ? w->impl().colliders[static_cast<std::size_t>(slot_)].owner : nullptr;
}

void Collider::onEnable() {
  PhysicsWorld::get().impl().addCollider(*this);
}

// Only sets flags; the rebuild itself comes later, so several edits in a row cost little. Out of
// the world there is nothing to flag, since the shape is read on entry.
void Collider::refresh() {
  if (slot_ < 0) return;
  PhysicsWorldImpl& w = PhysicsWorld::get().impl();
  w.colliders[static_cast<std::size_t>(slot_)].needsBuild = true;
  w.assignDirty = w.buildPending = true;
}

void Collider::onDisable() {
  if (PhysicsWorld* w = PhysicsWorld::find()) w->impl().removeCollider(*this);
}

// Covers a collider destroyed while still registered. The derived part is already gone by now, so
// removal from here must not call shape(), which is pure virtual at this level.
Collider::~Collider() {
  if (slot_ >= 0)
    if (PhysicsWorld* w = PhysicsWorld::find()) w->impl().removeCollider(*this);
}

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.size = size;
  return s;
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.radius = radius;
  return s;
}

ColliderShape CapsuleCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.radius = radius;
  s.height = height;
  // The cast relies on CapsuleDirection listing X, Y, Z in the order of the axis numbers 0, 1, 2.
  s.axis = static_cast<int>(direction);
  return s;
}

// Hands out pointers to this collider's own arrays, not copies, so the result must not be used
// after the collider is destroyed. Edits to the arrays need markChanged().
ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.vertices = &vertices;
  s.triangles = &triangles;
  return s;
}

void MeshCollider::makeBox(Vec3 sz) {
  const Vec3 h = sz * 0.5f;
  // Corners 0 to 3 form the -Z face and 4 to 7 the +Z face in the same order, so corner i + 4 lies
  // opposite corner i.
  vertices = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
              {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
  // Two triangles per face, wound so that the cross product of their edges points out of the box;
  // keep that order when editing. Triangle 0, 2, 1, for example, has its normal along -Z.
  triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
               3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  markChanged();
}

void MeshCollider::makePlane(float sizeX, float sizeZ) {
  const float x = sizeX * 0.5f, z = sizeZ * 0.5f;
  vertices = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  // This winding gives both triangles a normal along +Y. A 10 by 4 plane spans -5..5 in X and
  // -2..2 in Z.
  triangles = {0, 3, 2, 0, 2, 1};
  markChanged();
}

// The arrays must be filled before the base call registers the collider. With a preset set, every
// enable overwrites whatever they held; a plane ignores size.y.
void MeshCollider::onEnable() {
  if (generate == MeshPreset::Box)
    makeBox(size);
  else if (generate == MeshPreset::Plane)
    makePlane(size.x, size.z);
  Collider::onEnable();
}

// Rigidbody

Vec3 Rigidbody::velocity() const {
  if (proxy_ && proxy_->rb) return fromBt(proxy_->rb->getLinearVelocity());
  return pendingVelocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
  if (!finite(v)) return;
  if (proxy_ && proxy_->rb) {
    if (proxy_->kinematic) return;
    proxy_->rb->setLinearVelocity(toBt(v));
    // Bullet does not move sleeping bodies, so without this a new velocity on a resting body would
    // have no effect.
    proxy_->rb->activate(true);
  } else {
    pendingVelocity_ = v;
  }
}

Vec3 Rigidbody::angularVelocity() const {
  // Bullet works in radians per second. The pending value is already in degrees and needs no
  // conversion.
  if (proxy_ && proxy_->rb) return fromBt(proxy_->rb->getAngularVelocity()) * kRadToDeg;
  return pendingAngular_;
}

void Rigidbody::setAngularVelocity(Vec3 v) {
  if (!finite(v)) return;
  if (proxy_ && proxy_->rb) {
    if (proxy_->kinematic) return;
    proxy_->rb->setAngularVelocity(toBt(v * kDegToRad));
    proxy_->rb->activate(true);
  } else {
    pendingAngular_ = v;
  }
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  if (!finite(f) || isKinematic) return;
  // A mass of zero or less counts as 1, which also keeps the division for pending impulses valid.
  const float m = mass > 0 ? mass : 1;
  btRigidBody* rb = proxy_ ? proxy_->rb : nullptr;
  // The two modes that disregard mass are multiplied by it and fall through to their plain
  // counterparts. A VelocityChange of 3 on a mass of 80 becomes an impulse of 240, which Bullet
  // divides back to 3 m/s; with no body yet, the division by m does the same.
  switch (mode) {
    case ForceMode::Acceleration:
      f = f * m;
      [[fallthrough]];
    case ForceMode::Force:
      if (rb)
        rb->applyCentralForce(toBt(f)), rb->activate(true);
      else
        pendingForce_ += f;
      break;
    case ForceMode::VelocityChange:
      f = f * m;
      [[fallthrough]];
    case ForceMode::Impulse:
      if (rb)
        rb->applyCentralImpulse(toBt(f)), rb->activate(true);
      else
        pendingVelocity_ += f / m;
      break;
  }
}

void Rigidbody::addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode) {
  btRigidBody* rb = proxy_ ? proxy_->rb : nullptr;
  // Without a simulated body or a usable point the push acts through the centre, with no turning
  // effect. addForce makes its own checks, so a bad force or a kinematic body still ends in
  // nothing.
  if (!rb || !finite(f) || !finite(worldPoint) || isKinematic) {
    addForce(f, mode);
    return;
  }
  const float m = mass > 0 ? mass : 1;
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f = f * m;
  // Bullet wants the offset from the centre of mass in world axes. An upward force of 10 N applied
  // 1 m along +X adds a torque of 10 N·m about Z.
  const btVector3 rel = toBt(worldPoint) - rb->getCenterOfMassPosition();
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
    rb->applyForce(toBt(f), rel);
  else
    rb->applyImpulse(toBt(f), rel);
  rb->activate(true);
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  btRigidBody* rb = proxy_ ? proxy_->rb : nullptr;
  if (!finite(t) || isKinematic) return;
  if (!rb) {
    // Before the body is simulated, only the continuous modes are stored.
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) pendingTorque_ += t;
    return;
  }
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
    rb->applyTorque(toBt(t));
  else
    rb->applyTorqueImpulse(toBt(t));
  rb->activate(true);
}

bool Rigidbody::isSleeping() const {
  // A body that is not being simulated counts as awake.
  return proxy_ && proxy_->rb && !proxy_->rb->isActive();
}

void Rigidbody::wakeUp() {
  if (proxy_ && proxy_->rb) proxy_->rb->activate(true);
}

void Rigidbody::onEnable() {
  PhysicsWorld::get().impl().addBody(*this);
}

void Rigidbody::onDisable() {
  if (PhysicsWorld* w = PhysicsWorld::find()) w->impl().removeBody(*this);
}

Rigidbody::~Rigidbody() {
  if (registered_)
    if (PhysicsWorld* w = PhysicsWorld::find()) w->impl().removeBody(*this);
}

// ---- registration blocks ----

ELIMIA_COMPONENT(Collider, Component) {
  ELIMIA_FIELD(r, isTrigger);
  ELIMIA_FIELD(r, center);
  ELIMIA_FIELD(r, friction);
  ELIMIA_FIELD(r, bounciness);
}

ELIMIA_COMPONENT(BoxCollider, Collider) {
  ELIMIA_FIELD(r, size);
}

ELIMIA_COMPONENT(SphereCollider, Collider) {
  ELIMIA_FIELD(r, radius);
}

ELIMIA_COMPONENT(CapsuleCollider, Collider) {
  ELIMIA_FIELD(r, radius);
  ELIMIA_FIELD(r, height);
  ELIMIA_FIELD(r, direction);
}

// Scene data that sets generate can leave vertices and triangles out, as onEnable fills them from
// size.
ELIMIA_COMPONENT(MeshCollider, Collider) {
  ELIMIA_FIELD(r, vertices);
  ELIMIA_FIELD(r, triangles);
  ELIMIA_FIELD(r, generate);
  ELIMIA_FIELD(r, size);
}

// Velocities and forces are not registered here; they are reached through the C++ methods.
ELIMIA_COMPONENT(Rigidbody, Component) {
  ELIMIA_FIELD(r, mass);
  ELIMIA_FIELD(r, isKinematic);
  ELIMIA_FIELD(r, useGravity);
  ELIMIA_FIELD(r, linearDamping);
  ELIMIA_FIELD(r, angularDamping);
  ELIMIA_FIELD(r, freezeRotation);
  ELIMIA_FIELD(r, freezeRotationX);
  ELIMIA_FIELD(r, freezeRotationY);
  ELIMIA_FIELD(r, freezeRotationZ);
  ELIMIA_FIELD(r, freezePositionX);
  ELIMIA_FIELD(r, freezePositionY);
  ELIMIA_FIELD(r, freezePositionZ);
  ELIMIA_OP(r, setKinematic);
  ELIMIA_OP(r, wakeUp);
}

}  // namespace elimia
