// The world's core: registering colliders and bodies, the structure (which collider belongs to
// which body, building and rebuilding Bullet objects, applying a body's settings), the per-step
// sync between transforms and the simulation, and the step itself. PhysicsWorld and the
// components reach it through the public surface in physics.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/fault.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/physics_world.h"

namespace elimia {

// Components and rig handles can outlive the world, so their links to it are cleared. Rigs go
// first because their vehicles point at rigid bodies, and objects leave the Bullet world before
// the proxies that own them are freed.
PhysicsWorldImpl::~PhysicsWorldImpl() {
  for (auto& r : rigs) {
    unbindRig(*r);
    if (r->handle) r->handle->world_ = nullptr, r->handle->rec_ = nullptr;
  }
  rigs.clear();
  for (auto& r : colliders)
    if (r.c) r.c->serial_ = 0, r.c->slot_ = -1;
  for (auto& p : proxies) {
    if (p->kind == ProxyKind::Body && p->body)
      p->body->proxy_ = nullptr, p->body->registered_ = false;
    removeFromWorld(*p);
  }
  proxies.clear();
}

// ---- registration ----

void PhysicsWorldImpl::addCollider(Collider& c) {
  // A slot of zero or more marks a registered collider, so adding it twice has no effect.
  if (c.slot_ >= 0) return;
  std::int32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = static_cast<std::int32_t>(colliders.size());
    colliders.emplace_back();
  }
  c.slot_ = slot;
  // Slots are reused but the serial moves on with each registration, so it tells a new collider
  // from an earlier one in the same slot. It also fixes the order of parts inside a body.
  c.serial_ = nextSerial++;
  ColliderRec& r = colliders[static_cast<std::size_t>(slot)];
  r = ColliderRec{};
  r.c = &c;
  r.needsBuild = true;
  // Nothing is built in Bullet here. The next flush finds the owner and builds, so many additions
  // share one pass.
  assignDirty = buildPending = true;
}

void PhysicsWorldImpl::removeCollider(Collider& c) {
  if (c.slot_ < 0) return;
  ++removals;
  ColliderRec& r = colliders[static_cast<std::size_t>(c.slot_)];
  // A static collider or a trigger has its own Bullet object, which can go at once. A part of a
  // body has to wait for the body's rebuild.
  if (r.own) destroyProxy(r.own);
  if (r.partOf) {
    // The compound still holds its shape until the rebuild, but no event may name it.
    for (Collider*& part : r.partOf->parts)
      if (part == &c) part = nullptr;
    r.partOf->needsRebuild = true;
    buildPending = true;
  }
  // Overlaps end silently: no exit is reported for a collider leaving the world.
  const std::uint32_t serial = c.serial_;
  // Matched by serial because the slot is about to be free for another collider.
  std::erase_if(overlaps, [&](const OverlapPair& o) {
    return o.trigger.serial == serial || o.other.serial == serial;
  });
  freeSlots.push_back(c.slot_);
  r = ColliderRec{};
  c.slot_ = -1;
  c.serial_ = 0;
  c.bodyObject_ = {};
  c.body_ = nullptr;
}

// Creates a proxy without a Bullet object; flush builds that later. Owners are assigned again
// because colliders on this object or below it may now belong to the new body.
void PhysicsWorldImpl::addBody(Rigidbody& b) {
  if (b.registered_) return;
  b.registered_ = true;
  PhysicsProxy* p = newProxy(ProxyKind::Body);
  p->body = &b;
  p->object = &b.object();
  p->needsRebuild = true;
  b.proxy_ = p;
  assignDirty = buildPending = true;
}

void PhysicsWorldImpl::removeBody(Rigidbody& b) {
  if (!b.registered_) return;
  ++removals;
  b.registered_ = false;
  PhysicsProxy* p = b.proxy_;
  if (p && p->rb) {
    // Velocities are kept on the component, the angular one in degrees: 3.14159 rad/s is saved as
    // about 180. If the body is registered again, rebuildBody hands them to its new Bullet object.
    b.pendingVelocity_ = fromBt(p->rb->getLinearVelocity());
    b.pendingAngular_ = fromBt(p->rb->getAngularVelocity()) * kRadToDeg;
  }
  // A vehicle points at the rigid body that destroyProxy frees below, so it has to let go first.
  for (auto& r : rigs)
    if (p && r->boundTo == p->rb) unbindRig(*r);
  // The body's colliders stay registered. Marked for building, they become static or join a body
  // further up at the next flush.
  for (ColliderRec& r : colliders) {
    if (!r.c || r.owner != &b) continue;
    r.owner = nullptr;
    r.c->bodyObject_ = {};
    r.c->body_ = nullptr;
    r.partOf = nullptr;
    r.needsBuild = true;
  }
  if (p) destroyProxy(p);
  b.proxy_ = nullptr;
  assignDirty = buildPending = true;
}

PhysicsProxy* PhysicsWorldImpl::newProxy(ProxyKind kind) {
  auto p = std::make_unique<PhysicsProxy>();
  p->kind = kind;
  // The index is stored so that destroyProxy can find the entry without a search. Proxies are held
  // by pointer, so their addresses survive growth of the vector.
  p->slot = proxies.size();
  PhysicsProxy* raw = p.get();
  proxies.push_back(std::move(p));
  return raw;
}

// Takes the object out of Bullet, clears the collider records that refer to it, then frees it. p
// dangles after the call.
void PhysicsWorldImpl::destroyProxy(PhysicsProxy* p) {
  removeFromWorld(*p);
  if (p->kind == ProxyKind::BodyTrigger) --bodyTriggers, updateFilter();
  for (ColliderRec& r : colliders) {
    if (r.own == p) r.own = nullptr;
    if (r.partOf == p) r.partOf = nullptr;
  }
  std::size_t slot = p->slot;
  // The last proxy fills the gap: removing A from A, B, C leaves C, B, with C's slot set to 0. The
  // order of proxies therefore changes, and a loop over them must not destroy one midway.
  if (slot + 1 != proxies.size()) {
    proxies[slot].swap(proxies.back());
    proxies[slot]->slot = slot;
  }
  proxies.pop_back();
}

void PhysicsWorldImpl::addToWorld(PhysicsProxy& p) {
  if (p.inWorld || !p.obj) return;
  // A body without usable colliders still enters the world, where gravity and forces move it, but
  // a mask of 0 lets it touch nothing.
  const int mask = p.parts.empty() ? 0 : maskFor(p.group);
  if (p.rb)
    world.addRigidBody(p.rb, p.group, mask);
  else
    world.addCollisionObject(p.obj.get(), p.group, mask);
  p.inWorld = true;
}

void PhysicsWorldImpl::removeFromWorld(PhysicsProxy& p) {
  if (!p.inWorld) return;
  if (p.rb)
    world.removeRigidBody(p.rb);
  else
    world.removeCollisionObject(p.obj.get());
  p.inWorld = false;
}

// ---- structure ----

Rigidbody* PhysicsWorldImpl::findOwner(const Collider& c) const {
  const ClassInfo& rbClass = classOf<Rigidbody>();
  // The search starts at the collider's own object, so the nearest registered body wins. Bodies
  // that are destroyed or not registered are passed over.
  for (const GameObject* g = &c.object(); g; g = g->parent())
    for (Component* comp : g->components())
      if (!comp->destroyed() && comp->classInfo().isA(rbClass)) {
        auto* rb = static_cast<Rigidbody*>(comp);
        if (rb->registered_) return rb;
      }
  return nullptr;
}

// Brings the Bullet objects in line with the components in three passes: find the owner of each
// collider, build separate objects or mark bodies for rebuild, then rebuild the marked bodies.
// Callers run it before they use the world; it returns at once when nothing is pending.
void PhysicsWorldImpl::flush() {
  if (!assignDirty && !buildPending) return;
  // Must come before the build pass, because a changed owner sets needsBuild.
  if (assignDirty) {
    assignDirty = false;
    for (ColliderRec& r : colliders) {
      if (!r.c) continue;
      Rigidbody* o = findOwner(*r.c);
      if (o != r.owner) {
        r.owner = o;
        r.needsBuild = true;
      }
      // Events for this collider also go to the body's object; kept on the collider, whose
      // line the dispatch reads anyway.
      r.c->bodyObject_ = o && &o->object() != &r.c->object() ? o->object().handle() : HandleId{};
      r.c->body_ = o;
    }
  }
  buildPending = false;
  for (ColliderRec& r : colliders) {
    if (!r.c || !r.needsBuild) continue;
    r.needsBuild = false;
    // A solid collider under a body becomes a part of that body's shape. A trigger under a body
    // keeps its own object, so that it can overlap without pushing.
    Role role = r.c->isTrigger ? (r.owner ? Role::BodyTrigger : Role::StaticTrigger)
                               : (r.owner ? Role::Part : Role::StaticSolid);
    PhysicsProxy* target = role == Role::Part ? r.owner->proxy_ : nullptr;
    // The collider leaves another body, whose shape must be rebuilt without it. Its entry there is
    // nulled so that hits cannot name it in the meantime.
    if (r.partOf && r.partOf != target) {
      for (Collider*& part : r.partOf->parts)
        if (part == r.c) part = nullptr;
      r.partOf->needsRebuild = true;
      r.partOf = nullptr;
    }
    if (role == Role::Part) {
      if (r.own) destroyProxy(r.own);
      r.partOf = target;
      if (target) target->needsRebuild = true;
    } else {
      buildOwn(r, role);
    }
  }
  bool anyBody = false;
  // Part lists are emptied first and then refilled in one pass over the colliders, which spares a
  // search through them for each body.
  for (auto& p : proxies)
    if (p->kind == ProxyKind::Body && p->needsRebuild) {
      p->parts.clear();
      anyBody = true;
    }
  if (!anyBody) return;
  for (ColliderRec& r : colliders)
    if (r.c && r.partOf && r.partOf->needsRebuild) r.partOf->parts.push_back(r.c);
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    PhysicsProxy& p = *proxies[i];
    if (p.kind != ProxyKind::Body || !p.needsRebuild) continue;
    // Slot order depends on reuse, so parts are sorted by serial. The first part decides friction
    // and bounciness for the whole body, and the order also numbers the compound's children.
    std::sort(p.parts.begin(), p.parts.end(),
              [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
    rebuildBody(p);
  }
}

void PhysicsWorldImpl::buildOwn(ColliderRec& r, Role role) {
  // The old object goes before the new shape is tried, so a collider whose data has turned invalid
  // ends up with none.
  if (r.own) destroyProxy(r.own);
  Collider& c = *r.c;
  GameObject& o = c.object();
  const ProxyKind kind = role == Role::StaticSolid     ? ProxyKind::StaticSolid
                         : role == Role::StaticTrigger ? ProxyKind::StaticTrigger
                                                       : ProxyKind::BodyTrigger;
  ShapeStore store;
  const Vec3 scale = o.transform.lossyScale();
  btCollisionShape* shape = buildShape(c, scale, false, store);
  if (!shape) return;
  PhysicsProxy* p = newProxy(kind);
  p->store = std::move(store);
  p->store.root = shape;
  p->object = &o;
  p->body = r.owner;
  p->parts = {&c};
  // Stored unrotated; setPose turns it with the object. With center (0, 1, 0) and scale 2 the
  // offset is (0, 2, 0).
  p->offset = Vec3::scale(c.center, scale);
  p->obj = std::make_unique<btCollisionObject>();
  p->built = true;
  p->obj->setCollisionShape(shape);
  p->obj->setUserPointer(p);
  setLead(*p);
  // Counted before addToWorld, so the pair filter is in place when Bullet first pairs this trigger
  // with its own body.
  if (kind == ProxyKind::BodyTrigger) ++bodyTriggers, updateFilter();
  p->obj->setFriction(c.friction);
  p->obj->setRestitution(c.bounciness);
  if (kind == ProxyKind::StaticSolid) {
    p->group = kGroupStatic;
  } else {
    p->obj->setCollisionFlags(p->obj->getCollisionFlags() |
                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet skips pairs in which both objects are inactive. Keeping the trigger active means a
    // sleeping body inside it is still tested.
    p->obj->setActivationState(DISABLE_DEACTIVATION);
    p->group = kind == ProxyKind::StaticTrigger ? kGroupTrigger : kGroupBodyTrigger;
  }
  p->layer = std::clamp(o.layer, 0, kLayerCount - 1);
  // The pose is set before the object enters the world, so its first bounding box is already in
  // the right place.
  setPose(*p, o.transform.position(), o.transform.rotation());
  addToWorld(*p);
  r.own = p;
}

// Builds the new shape in a separate store while the body may still use the old one, then swaps.
// An existing Bullet body is kept, and with it its pose and velocity.
void PhysicsWorldImpl::rebuildBody(PhysicsProxy& p) {
  p.needsRebuild = false;
  Rigidbody& b = *p.body;
  GameObject& bo = b.object();
  ShapeStore store;
  std::vector<Collider*> built;
  struct Child {
    btCollisionShape* shape;
    btTransform local;
  };
  std::vector<Child> children;
  const Vec3 bodyPos = bo.transform.position();
  const Quat bodyRot = bo.transform.rotation();
  const Quat invBody = bodyRot.inverse();
  for (Collider* c : p.parts) {
    GameObject& co = c->object();
    const Vec3 scale = co.transform.lossyScale();
    btCollisionShape* s = buildShape(*c, scale, true, store);
    if (!s) continue;
    Quat relRot = Quat::identity();
    Vec3 relPos;
    if (&co != &bo) {
      // Expresses the collider's pose in the body's frame. With no rotation, a body at (10, 0, 0)
      // and a collider object at (12, 1, 0) give (2, 1, 0).
      relRot = (invBody * co.transform.rotation()).normalized();
      relPos = invBody * (co.transform.position() - bodyPos);
    }
    relPos += relRot * Vec3::scale(c->center, scale);
    children.push_back({s, btTransform(toBt(relRot), toBt(relPos))});
    built.push_back(c);
  }
  // Colliders whose shape failed are dropped here, so child i of the compound is still parts[i].
  p.parts = built;
  p.compound = false;
  if (children.empty()) {
    auto empty = std::make_unique<btEmptyShape>();
    store.root = empty.get();
    store.shapes.push_back(std::move(empty));
  } else if (children.size() == 1 && &built[0]->object() == &bo && built[0]->center == Vec3{}) {
    // Bullet centres a plain shape on the body's origin. That fits a lone collider on the body's
    // own object with no centre offset; other cases need the compound to place the shape.
    store.root = children[0].shape;
  } else {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(children.size()));
    for (const Child& ch : children) compound->addChildShape(ch.local, ch.shape);
    store.root = compound.get();
    store.shapes.push_back(std::move(compound));
    p.compound = true;
  }
  // The world must not hold the body while its shape changes. applyBodyState at the end puts it
  // back.
  removeFromWorld(p);
  if (!p.rb) {
    // The mass of 1 is provisional; applyBodyState sets the real mass and inertia.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, store.root);
    auto rb = std::make_unique<btRigidBody>(info);
    p.rb = rb.get();
    p.obj = std::move(rb);
    p.built = true;
    p.obj->setUserPointer(&p);
    // Hands over what was kept on the component while no Bullet body existed, then clears it so
    // that it is not applied twice.
    p.rb->setLinearVelocity(toBt(b.pendingVelocity_));
    p.rb->setAngularVelocity(toBt(b.pendingAngular_ * kDegToRad));
    p.rb->applyCentralForce(toBt(b.pendingForce_));
    p.rb->applyTorque(toBt(b.pendingTorque_));
    b.pendingVelocity_ = b.pendingAngular_ = b.pendingForce_ = b.pendingTorque_ = Vec3{};
    p.pos = bodyPos;
    p.rot = bodyRot;
    btTransform t(toBt(bodyRot.normalized()), toBt(bodyPos));
    p.rb->setWorldTransform(t);
    // Both transforms start equal, so the first step sees no movement from the origin.
    p.rb->setInterpolationWorldTransform(t);
  } else {
    p.rb->setCollisionShape(store.root);
  }
  // The old shapes are freed by this assignment, so the body must already use the new root.
  p.store = std::move(store);
  setLead(p);
  if (!p.parts.empty()) {
    p.rb->setFriction(p.parts[0]->friction);
    p.rb->setRestitution(p.parts[0]->bounciness);
  }
  // Forced, because inertia depends on the shape even when the settings are unchanged.
  applyBodyState(p, true);
}

void PhysicsWorldImpl::applyBodyState(PhysicsProxy& p, bool force) {
  Rigidbody& b = *p.body;
  const BodySig s = bodySigOf(b, b.object().layer);
  // Compares a signature of the settings with the one last applied, so an unchanged body costs no
  // trip out of the world and back.
  if (!force && s == p.state) return;
  const bool kinematic = b.isKinematic;
  // Stays false on a forced call, which keeps the velocities that rebuildBody has just handed over
  // or preserved.
  const bool kinematicChanged = !force && p.kinematic != kinematic;
  p.state = s;
  p.kinematic = kinematic;
  p.layer = std::clamp(b.object().layer, 0, kLayerCount - 1);
  btRigidBody& rb = *p.rb;
  // Bullet takes the group and mask when an object is added, so the body is removed here and added
  // again at the end.
  removeFromWorld(p);
  float mass = b.mass;
  // The test is negated so that NaN is caught too. The error is logged once per proxy, not on each
  // change of settings.
  if (!kinematic && !(std::isfinite(mass) && mass > 0)) {
    if (!p.massWarned)
      Log::error("Rigidbody on \"" + b.object().path() + "\": mass must be positive; using 1");
    p.massWarned = true;
    mass = 1;
  }
  int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (kinematic) {
    rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.forceActivationState(DISABLE_DEACTIVATION);
    p.group = kGroupKinematic;
  } else {
    rb.setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    if (p.parts.empty())
      inertia = btVector3(1, 1, 1) * (0.1f * mass);
    else
      p.store.root->calculateLocalInertia(mass, inertia);
    rb.setMassProps(mass, inertia);
    // A kinematic phase or a wheel rig leaves DISABLE_DEACTIVATION behind. Bullet's ordinary
    // setter does not override that state, so it is forced; prepareRigs sets it again for a driven
    // chassis.
    if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
    p.group = kGroupDynamic;
  }
  // Velocity from before the switch must not carry over into the new mode.
  if (kinematicChanged) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
  }
  rb.updateInertiaTensor();
  if (b.useGravity) {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(world.getGravity());
  } else {
    // Adding a body to the world gives it the world's gravity unless this flag is set, so a zero
    // gravity alone would be lost in addToWorld below.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0, 0, 0));
  }
  // Bullet expects damping from 0 to 1: 1.5 becomes 1, and NaN or infinity becomes 0.
  auto damping = [](float d) { return std::isfinite(d) ? std::clamp(d, 0.0f, 1.0f) : 0.0f; };
  rb.setDamping(damping(b.linearDamping), damping(b.angularDamping));
  // A factor of 0 cancels motion on that axis and 1 leaves it free. freezeRotation overrides the
  // three separate rotation switches.
  auto keep = [](bool frozen) { return frozen ? 0.0f : 1.0f; };
  rb.setAngularFactor(b.freezeRotation ? btVector3(0, 0, 0)
                                       : btVector3(keep(b.freezeRotationX), keep(b.freezeRotationY),
                                                   keep(b.freezeRotationZ)));
  rb.setLinearFactor(
      btVector3(keep(b.freezePositionX), keep(b.freezePositionY), keep(b.freezePositionZ)));
  addToWorld(p);
}

// ---- per-step sync ----

void PhysicsWorldImpl::setPose(PhysicsProxy& p, Vec3 pos, Quat rot) {
  // The rotation is stored as given, not normalized, because syncIn compares it bit for bit with
  // the transform. A stored normalized copy could differ and cause a teleport on each step.
  p.pos = pos;
  p.rot = rot;
  const Quat r = rot.normalized();
  btTransform t(toBt(r), toBt(pos + r * p.offset));
  if (p.rb) {
    p.rb->setWorldTransform(t);
    // A kinematic body keeps its old interpolation transform, from which Bullet derives the
    // velocity it passes on to bodies it touches.
    if (!p.kinematic) {
      // A teleport: no sweep from the old pose, and the body wakes up.
      p.rb->setInterpolationWorldTransform(t);
      p.rb->activate(true);
    }
  } else {
    p.obj->setWorldTransform(t);
  }
  // The broadphase would otherwise keep the old bounds, and ray casts before the next step could
  // miss the object.
  if (p.inWorld) world.updateSingleAabb(p.obj.get());
}

namespace {
// Fetches what a sync loop will read a few iterations ahead: the proxy, then the layer,
// transform and parent of its object and the settings (sync) or pose (write-back) of its body.
[[gnu::always_inline]] inline void prefetchAhead(
    const std::vector<std::unique_ptr<PhysicsProxy>>& proxies, std::size_t i, bool forWriteBack) {
  const std::size_t n = proxies.size();
  // Works in two stages: the proxy is requested 24 entries ahead, so that 12 entries ahead its
  // pointers can be read without waiting for memory.
  if (i + 24 < n) {
    if (forWriteBack)
      prefetchLines<1>(proxies[i + 24].get());
    else
      prefetchLines<2>(proxies[i + 24].get());
  }
  if (i + 12 >= n) return;
  const PhysicsProxy* q = proxies[i + 12].get();
  if (q->object) {
    if (forWriteBack)
      prefetchLines<2>(&q->object->layer);
    else
      prefetchLines<3>(&q->object->layer);
  }
  if (forWriteBack) {
    if (q->rb) prefetchLines<2>(q->rb);
  } else if (q->body) {
    __builtin_prefetch(&q->body->mass);
    __builtin_prefetch(&q->body->freezePositionZ);
  }
}
}  // namespace

void PhysicsWorldImpl::syncIn() {
  // Runs before the loop because it can add, remove and reorder proxies.
  flush();
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    prefetchAhead(proxies, i, false);
    PhysicsProxy& p = *proxies[i];
    if (!p.built) continue;
    GameObject& o = *p.object;
    if (p.kind == ProxyKind::Body) {
      // Settings go first: setPose reads p.kinematic to tell a teleport from a kinematic move.
      if (!(bodySigOf(*p.body, o.layer) == p.state)) applyBodyState(p, false);
    } else if (o.layer != p.layer) {
      p.layer = std::clamp(o.layer, 0, kLayerCount - 1);
      // Makes the broadphase look for this object's pairs again, since the layer matrix may now
      // give another answer.
      if (p.inWorld) world.refreshBroadphaseProxy(p.obj.get());
    }
    const Transform& t = o.transform;
    // No game code runs between this and the write-back, so the hierarchy stays as seen here.
    const bool root = p.root = o.parent() == nullptr;
    // Without a parent the local pose is the world pose, which saves the walk up the hierarchy.
    // writeBack uses the same stored flag.
    const Vec3 pos = root ? t.localPosition : t.position();
    const Quat rot = root ? t.localRotation : t.rotation();
    // Bitwise: cheaper than float compares, and a NaN pose does not teleport on every step.
    if (std::memcmp(&pos, &p.pos, sizeof pos) != 0 || std::memcmp(&rot, &p.rot, sizeof rot) != 0)
      setPose(p, pos, rot);
  }
}

void PhysicsWorldImpl::writeBack() {
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    prefetchAhead(proxies, i, true);
    PhysicsProxy& p = *proxies[i];
    // Sleeping bodies are written too: their pose is unchanged, and skipping them would cost
    // a look at one more line of every body.
    if (!p.rb || p.kinematic) continue;
    const btTransform& t = p.rb->getWorldTransform();
    const Vec3 pos = fromBt(t.getOrigin());
    const Quat rot = rotationOf(t.getBasis());
    Transform& tr = p.object->transform;
    if (p.root) {
      tr.localPosition = pos;
      tr.localRotation = rot;
      // Recording the exact values written lets the next syncIn see an unmoved transform and leave
      // the body alone.
      p.pos = pos;
      p.rot = rot;
    } else {
      tr.setPosition(pos);
      tr.setRotation(rot);
      // Going through a parent can round the pose, so it is read back. Keeping the value before
      // rounding would look like a move and teleport the body on the next step.
      p.pos = tr.position();
      p.rot = tr.rotation();
    }
  }
}

// ---- the step ----

void PhysicsWorldImpl::step(double dt) {
  if (dispatching) {
    Log::error("PhysicsWorld::step: called from inside a physics event; ignored");
    return;
  }
  // Negated so that NaN is refused along with zero and negative times.
  if (!(dt > 0)) return;
  // Uses an index and reads the size again on each pass, because a listener may change the list
  // while it runs.
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    try {
      if (PhysicsStepListener* l = listeners[i]) l->beforePhysicsStep(dt);
    } catch (...) {
      // A listener that removed itself before failing has left a null behind.
      if (auto* c = dynamic_cast<Component*>(listeners[i]))
        reportFault(&c->classInfo(), c->handle(), "beforePhysicsStep");
      else
        reportFault("physics step listener");
    }
  }
  // Removed entries stay as nulls during the loop, so no listener is skipped by a shift; they are
  // cleared out here.
  if (listenersDirty) {
    std::erase(listeners, nullptr);
    listenersDirty = false;
  }
  // Comes after the listeners, so that poses and settings they change count in this step. It must
  // also precede prepareRigs, which needs the chassis built and in the world.
  syncIn();
  prepareRigs(dt);
  // With zero substeps Bullet advances once by exactly dt, without splitting it or holding back a
  // remainder.
  world.stepSimulation(static_cast<btScalar>(dt), 0);
  writeBack();
  collect();
  ++steps;
  // Events come last, after poses are written back and the step is counted, so handlers see the
  // finished state.
  dispatch();
}

}  // namespace elimia
