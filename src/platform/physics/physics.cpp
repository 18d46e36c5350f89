// The physics world on Bullet: the component records, the sync between transforms and the
// simulation, the step, trigger and collision events, ray casts and the ray-cast wheel rigs.
//
// Sections: conversions and records; shapes; the world's state; registration; structure (who
// belongs to which body, shape rebuilds); per-step sync; events; ray casts; wheel rigs; the
// public surface (PhysicsWorld, Collider, Rigidbody, WheelRig); registration blocks.
#include "platform/physics/physics.h"

#include <btBulletDynamicsCommon.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/core/fault.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace elimia {

// ---- conversions and records ----

namespace {

btVector3 toBt(Vec3 v) {
  return {v.x, v.y, v.z};
}
Vec3 fromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
Quat fromBt(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
// The rotation of an orthonormal basis, without branches (Bullet's own conversion branches on
// the trace and costs several times more, which shows with a thousand tumbling bodies).
Quat rotationOf(const btMatrix3x3& m) {
  const float m00 = m[0][0], m11 = m[1][1], m22 = m[2][2];
  float r[4] = {1 + m00 - m11 - m22, 1 - m00 + m11 - m22, 1 - m00 - m11 + m22, 1 + m00 + m11 + m22};
#if defined(__SSE__)
  // One vector square root; std::sqrt would branch to set errno for negative inputs.
  _mm_storeu_ps(
      r, _mm_mul_ps(_mm_sqrt_ps(_mm_max_ps(_mm_loadu_ps(r), _mm_setzero_ps())), _mm_set1_ps(0.5f)));
#else
  for (float& v : r) v = std::sqrt(std::max(0.0f, v)) * 0.5f;
#endif
  // Unit length already: the four squares sum to one for an orthonormal basis.
  return {std::copysign(r[0], m[2][1] - m[1][2]), std::copysign(r[1], m[0][2] - m[2][0]),
          std::copysign(r[2], m[1][0] - m[0][1]), r[3]};
}
Vec3 absVec(Vec3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Broadphase groups. Static colliders never pair with static colliders or triggers with triggers,
// and kinematic bodies do not pair with static solids or other kinematic bodies.
constexpr int kGroupDynamic = 1, kGroupStatic = 2, kGroupKinematic = 4, kGroupTrigger = 8,
              kGroupBodyTrigger = 16;
int maskFor(int group) {
  switch (group) {
    case kGroupDynamic:
      return kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger | kGroupBodyTrigger;
    case kGroupKinematic:
      return kGroupDynamic | kGroupTrigger | kGroupBodyTrigger;
    case kGroupStatic:
      return kGroupDynamic | kGroupBodyTrigger;
    case kGroupTrigger:
      return kGroupDynamic | kGroupKinematic;
    case kGroupBodyTrigger:
      return kGroupDynamic | kGroupKinematic | kGroupStatic;
    default:
      return 0;
  }
}

// A contact point closer than this counts as touching for collision events.
constexpr float kTouchSlop = 0.01f;

enum class ProxyKind : std::uint8_t { Body, StaticSolid, StaticTrigger, BodyTrigger };
enum class Role : std::uint8_t { Part, StaticSolid, StaticTrigger, BodyTrigger };

// The owned Bullet shapes of one simulated object.
struct ShapeStore {
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btTriangleMesh>> meshes;
  btCollisionShape* root = nullptr;
};

// A Rigidbody's settings as last applied. Floats are kept as bits so that a NaN field does not
// look changed on every step.
struct BodySig {
  std::uint32_t mass = 0, linearDamping = 0, angularDamping = 0, flags = 0, layer = 0;
  bool operator==(const BodySig&) const = default;
};

inline BodySig bodySigOf(const Rigidbody& b, int layer) {
  auto bit = [](bool on, int at) { return (on ? 1u : 0u) << at; };
  BodySig s;
  s.mass = std::bit_cast<std::uint32_t>(b.mass);
  s.linearDamping = std::bit_cast<std::uint32_t>(b.linearDamping);
  s.angularDamping = std::bit_cast<std::uint32_t>(b.angularDamping);
  s.flags = bit(b.isKinematic, 0) | bit(b.useGravity, 1) | bit(b.freezeRotation, 2) |
            bit(b.freezeRotationX, 3) | bit(b.freezeRotationY, 4) | bit(b.freezeRotationZ, 5) |
            bit(b.freezePositionX, 6) | bit(b.freezePositionY, 7) | bit(b.freezePositionZ, 8);
  s.layer = static_cast<std::uint32_t>(layer);
  return s;
}

// Open-addressing set of 64-bit pair keys (0 is never a key). Cleared every step.
class PairSet {
 public:
  bool insert(std::uint64_t key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = index(key);
    while (slots_[i] != 0) {
      if (slots_[i] == key) return false;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = key;
    ++count_;
    return true;
  }
  bool contains(std::uint64_t key) const {
    if (slots_.empty()) return false;
    std::size_t i = index(key);
    while (slots_[i] != 0) {
      if (slots_[i] == key) return true;
      i = (i + 1) & (slots_.size() - 1);
    }
    return false;
  }
  void clear() {
    if (count_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), 0);
    count_ = 0;
  }
  void swap(PairSet& o) {
    slots_.swap(o.slots_);
    std::swap(count_, o.count_);
  }

 private:
  std::size_t index(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<std::uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, 0);
    count_ = 0;
    for (std::uint64_t k : old)
      if (k) insert(k);
  }
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

// The per-step loops touch a few objects per body that lie all over the heap; fetching them a
// few iterations ahead keeps the loops from waiting on memory. Always inlined: a function that
// only prefetches looks free of effects to the optimiser, which then drops the calls.
template <int Lines>
[[gnu::always_inline]] inline void prefetchLines(const void* p) {
  const char* c = static_cast<const char*>(p);
  __builtin_prefetch(c);
  if constexpr (Lines > 1) __builtin_prefetch(c + 64);
  if constexpr (Lines > 2) __builtin_prefetch(c + 128);
  if constexpr (Lines > 3) __builtin_prefetch(c + 192);
}

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (std::uint64_t(a) << 32) | b;
}

enum class EventKind : std::uint8_t { TriggerExit, TriggerEnter, TriggerStay, CollisionEnter };

// A collider as the event layer needs it: its registration number and its handle.
struct PartInfo {
  std::uint32_t serial = 0;
  HandleId handle;
};

struct OverlapPair {
  PartInfo trigger, other;
  std::uint64_t key() const { return (std::uint64_t(trigger.serial) << 32) | other.serial; }
  bool operator<(const OverlapPair& o) const { return key() < o.key(); }
  bool operator==(const OverlapPair& o) const { return key() == o.key(); }
};

struct TouchPair {
  PartInfo a, b;  // a.serial < b.serial
};

struct PendingEvent {
  EventKind kind;
  PartInfo self, other;
};

}  // namespace

// One Bullet collision object: a Rigidbody's body, or a static collider or trigger of its own.
// Aligned so that the fields read on every step fill two cache lines, not three.
struct alignas(64) PhysicsProxy {
  // First cache line: what the write-back reads and writes on every step.
  GameObject* object = nullptr;  // whose transform places it
  btRigidBody* rb = nullptr;     // Body only
  Vec3 pos;                      // object pose as last synced (read back from the transform)
  Quat rot;
  ProxyKind kind = ProxyKind::StaticSolid;
  bool kinematic = false;
  bool root = true;    // the object had no parent at the last sync
  bool built = false;  // has a Bullet object
  bool inWorld = false;
  bool compound = false;
  Rigidbody* body = nullptr;  // Body, BodyTrigger: the owning Rigidbody
  // Second line: what the sync compares on every step.
  BodySig state;
  int layer = 0;
  PartInfo lead;  // parts[0], kept here so that the hot loops need no lookup
  // Structure.
  std::unique_ptr<btCollisionObject> obj;
  ShapeStore store;
  std::vector<Collider*> parts;  // Body: compound child index -> collider; others: the collider
  Vec3 offset;                   // own proxies: the collider centre, scaled, in the object's frame
  int group = 0;
  bool needsRebuild = false;
  bool massWarned = false;
  std::size_t slot = 0;
};

// A wheel rig's state: the wanted inputs and the Bullet vehicle bound to the chassis body.
struct RigRecord {
  WheelRig* handle = nullptr;
  Ref<Rigidbody> chassis;
  std::vector<WheelSetup> setups;
  std::vector<float> engine, brake, steer;  // newtons, newtons, degrees
  btRigidBody* boundTo = nullptr;
  std::unique_ptr<btVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
};

namespace {

PhysicsProxy* proxyOf(const btCollisionObject* o) {
  return o ? static_cast<PhysicsProxy*>(o->getUserPointer()) : nullptr;
}
// A single collider's identity as setLead stored it on its Bullet object (serial 0: compound).
PartInfo leadOf(const btCollisionObject* o) {
  PartInfo i;
  i.serial = static_cast<std::uint32_t>(o->getUserIndex2());
  i.handle.index = static_cast<std::uint32_t>(o->getUserIndex());
  i.handle.generation = static_cast<std::uint32_t>(o->getUserIndex3());
  return i;
}
bool isTriggerProxy(const PhysicsProxy* p) {
  return p->kind == ProxyKind::StaticTrigger || p->kind == ProxyKind::BodyTrigger;
}

// The collider of a proxy that a contact or ray hit names by compound child index.
Collider* partAt(const PhysicsProxy* p, int index) {
  if (p->parts.empty()) return nullptr;
  if (p->compound && index >= 0 && static_cast<std::size_t>(index) < p->parts.size())
    return p->parts[static_cast<std::size_t>(index)];
  return p->parts[0];
}
std::string describe(const Collider& c) {
  return c.classInfo().name + " on \"" + c.object().path() + "\"";
}

// ---- shapes ----

// Builds the Bullet shape for one collider at world scale `scale`; nullptr (with an error logged)
// when the collider's fields cannot make a shape. `convexOnly` asks for a convex hull for meshes.
btCollisionShape* buildShape(const Collider& c, Vec3 scale, bool convexOnly, ShapeStore& store) {
  const ColliderShape s = c.shape();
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
      half = {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)};
      float margin = std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z}));
      auto box = std::make_unique<btBoxShape>(toBt(half));
      if (margin < box->getMargin()) box->setMargin(margin);  // thin boxes only
      shape = std::move(box);
      break;
    }
    case ColliderShape::Kind::Sphere: {
      if (!std::isfinite(s.radius) || s.radius <= 0) return fail("radius must be positive");
      shape = std::make_unique<btSphereShape>(s.radius * std::max({k.x, k.y, k.z}));
      break;
    }
    case ColliderShape::Kind::Capsule: {
      if (!std::isfinite(s.radius) || s.radius <= 0) return fail("radius must be positive");
      if (!std::isfinite(s.height) || s.height < 0) return fail("height must not be negative");
      const float along[3] = {k.x, k.y, k.z};
      const int a = std::clamp(s.axis, 0, 2);
      const float r = s.radius * std::max(along[(a + 1) % 3], along[(a + 2) % 3]);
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
      for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] < 0 || static_cast<std::size_t>(t[i]) >= v.size())
          return fail("triangle index " + std::to_string(t[i]) + " at position " +
                      std::to_string(i) + " is outside the " + std::to_string(v.size()) +
                      " vertices");
      for (Vec3 p : v)
        if (!finite(p)) return fail("a vertex is not a finite number");
      if (convexOnly) {
        auto hull = std::make_unique<btConvexHullShape>();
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
        store.meshes.push_back(std::move(mesh));
      }
      break;
    }
  }
  btCollisionShape* raw = shape.get();
  store.shapes.push_back(std::move(shape));
  return raw;
}

// Filters broadphase pairs: groups, the layer matrix, and a body's triggers against itself.
struct PairFilter : btOverlapFilterCallback {
  const std::uint32_t* layerMatrix = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    auto* pa = proxyOf(static_cast<btCollisionObject*>(a->m_clientObject));
    auto* pb = proxyOf(static_cast<btCollisionObject*>(b->m_clientObject));
    if (!pa || !pb) return true;
    if (pa->body && pa->body == pb->body) return false;
    return (layerMatrix[pa->layer] & layerBit(pb->layer)) != 0;
  }
};

}  // namespace

// ---- the world's state ----

struct ColliderRec {
  Collider* c = nullptr;
  Rigidbody* owner = nullptr;      // the body it belongs to (nearest live Rigidbody up the tree)
  PhysicsProxy* own = nullptr;     // its own object (static, trigger, body trigger)
  PhysicsProxy* partOf = nullptr;  // the body whose compound holds it
  bool needsBuild = false;
};

struct PhysicsWorldImpl {
  PairFilter filter;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::uint32_t layerMatrix[kLayerCount];

  std::vector<ColliderRec> colliders;  // by Collider::slot_
  std::vector<std::int32_t> freeSlots;
  std::vector<std::unique_ptr<PhysicsProxy>> proxies;  // by PhysicsProxy::slot
  std::uint32_t nextSerial = 1;
  int bodyTriggers = 0;       // body-trigger proxies: the pair filter keeps them off their body
  bool customMatrix = false;  // some layer pair does not collide
  bool filterInstalled = false;
  bool assignDirty = false;
  bool buildPending = false;

  std::vector<PhysicsStepListener*> listeners;
  bool listenersDirty = false;
  std::vector<std::unique_ptr<RigRecord>> rigs;

  std::vector<OverlapPair> overlaps, overlapsNext;
  PairSet touching, touchingNext;
  std::vector<TouchPair> newTouches;
  std::vector<PendingEvent> events, batch;
  std::vector<std::pair<Collider*, Collider*>> resolved;
  std::vector<std::size_t> enters, stays;
  bool dispatching = false;
  std::uint64_t removals = 0;  // colliders and bodies taken out of the world, ever
  std::uint64_t steps = 0;

  PhysicsWorldImpl() {
    for (auto& row : layerMatrix) row = kAllLayers;
    filter.layerMatrix = layerMatrix;
    world.setGravity(btVector3(0, -9.81f, 0));
  }
  ~PhysicsWorldImpl();

  static PartInfo infoOf(const Collider* c) {
    return c ? PartInfo{c->serial_, c->handle()} : PartInfo{};
  }
  static PartInfo partInfoAt(const PhysicsProxy* p, int index) {
    return p->compound ? infoOf(partAt(p, index)) : p->lead;
  }
  void setLead(PhysicsProxy& p);
  void updateFilter();

  // registration
  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  void addBody(Rigidbody& b);
  void removeBody(Rigidbody& b);

  // structure
  Rigidbody* findOwner(const Collider& c) const;
  void flush();
  void buildOwn(ColliderRec& r, Role role);
  void destroyProxy(PhysicsProxy* p);
  PhysicsProxy* newProxy(ProxyKind kind);
  void rebuildBody(PhysicsProxy& p);
  void applyBodyState(PhysicsProxy& p, bool force);
  void addToWorld(PhysicsProxy& p);
  void removeFromWorld(PhysicsProxy& p);

  // per-step sync
  void syncIn();
  void setPose(PhysicsProxy& p, Vec3 pos, Quat rot);
  void writeBack();

  // events
  void collect();
  void dispatch();
  void deliver(EventKind kind, Collider& self, Collider& other, HandleId otherHandle);

  // wheel rigs
  void prepareRigs(double dt);
  void unbindRig(RigRecord& r);
  void destroyRig(RigRecord* r);

  void step(double dt);
};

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
  c.serial_ = nextSerial++;
  ColliderRec& r = colliders[static_cast<std::size_t>(slot)];
  r = ColliderRec{};
  r.c = &c;
  r.needsBuild = true;
  assignDirty = buildPending = true;
}

void PhysicsWorldImpl::removeCollider(Collider& c) {
  if (c.slot_ < 0) return;
  ++removals;
  ColliderRec& r = colliders[static_cast<std::size_t>(c.slot_)];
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
    b.pendingVelocity_ = fromBt(p->rb->getLinearVelocity());
    b.pendingAngular_ = fromBt(p->rb->getAngularVelocity()) * kRadToDeg;
  }
  for (auto& r : rigs)
    if (p && r->boundTo == p->rb) unbindRig(*r);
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
  p->slot = proxies.size();
  PhysicsProxy* raw = p.get();
  proxies.push_back(std::move(p));
  return raw;
}

void PhysicsWorldImpl::destroyProxy(PhysicsProxy* p) {
  removeFromWorld(*p);
  if (p->kind == ProxyKind::BodyTrigger) --bodyTriggers, updateFilter();
  for (ColliderRec& r : colliders) {
    if (r.own == p) r.own = nullptr;
    if (r.partOf == p) r.partOf = nullptr;
  }
  std::size_t slot = p->slot;
  if (slot + 1 != proxies.size()) {
    proxies[slot].swap(proxies.back());
    proxies[slot]->slot = slot;
  }
  proxies.pop_back();
}

void PhysicsWorldImpl::addToWorld(PhysicsProxy& p) {
  if (p.inWorld || !p.obj) return;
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
  for (const GameObject* g = &c.object(); g; g = g->parent())
    for (Component* comp : g->components())
      if (!comp->destroyed() && comp->classInfo().isA(rbClass)) {
        auto* rb = static_cast<Rigidbody*>(comp);
        if (rb->registered_) return rb;
      }
  return nullptr;
}

void PhysicsWorldImpl::flush() {
  if (!assignDirty && !buildPending) return;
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
    Role role = r.c->isTrigger ? (r.owner ? Role::BodyTrigger : Role::StaticTrigger)
                               : (r.owner ? Role::Part : Role::StaticSolid);
    PhysicsProxy* target = role == Role::Part ? r.owner->proxy_ : nullptr;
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
    std::sort(p.parts.begin(), p.parts.end(),
              [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
    rebuildBody(p);
  }
}

void PhysicsWorldImpl::buildOwn(ColliderRec& r, Role role) {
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
  p->offset = Vec3::scale(c.center, scale);
  p->obj = std::make_unique<btCollisionObject>();
  p->built = true;
  p->obj->setCollisionShape(shape);
  p->obj->setUserPointer(p);
  setLead(*p);
  if (kind == ProxyKind::BodyTrigger) ++bodyTriggers, updateFilter();
  p->obj->setFriction(c.friction);
  p->obj->setRestitution(c.bounciness);
  if (kind == ProxyKind::StaticSolid) {
    p->group = kGroupStatic;
  } else {
    p->obj->setCollisionFlags(p->obj->getCollisionFlags() |
                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    p->obj->setActivationState(DISABLE_DEACTIVATION);
    p->group = kind == ProxyKind::StaticTrigger ? kGroupTrigger : kGroupBodyTrigger;
  }
  p->layer = std::clamp(o.layer, 0, kLayerCount - 1);
  setPose(*p, o.transform.position(), o.transform.rotation());
  addToWorld(*p);
  r.own = p;
}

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
      relRot = (invBody * co.transform.rotation()).normalized();
      relPos = invBody * (co.transform.position() - bodyPos);
    }
    relPos += relRot * Vec3::scale(c->center, scale);
    children.push_back({s, btTransform(toBt(relRot), toBt(relPos))});
    built.push_back(c);
  }
  p.parts = built;
  p.compound = false;
  if (children.empty()) {
    auto empty = std::make_unique<btEmptyShape>();
    store.root = empty.get();
    store.shapes.push_back(std::move(empty));
  } else if (children.size() == 1 && &built[0]->object() == &bo && built[0]->center == Vec3{}) {
    store.root = children[0].shape;
  } else {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(children.size()));
    for (const Child& ch : children) compound->addChildShape(ch.local, ch.shape);
    store.root = compound.get();
    store.shapes.push_back(std::move(compound));
    p.compound = true;
  }
  removeFromWorld(p);
  if (!p.rb) {
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, store.root);
    auto rb = std::make_unique<btRigidBody>(info);
    p.rb = rb.get();
    p.obj = std::move(rb);
    p.built = true;
    p.obj->setUserPointer(&p);
    p.rb->setLinearVelocity(toBt(b.pendingVelocity_));
    p.rb->setAngularVelocity(toBt(b.pendingAngular_ * kDegToRad));
    p.rb->applyCentralForce(toBt(b.pendingForce_));
    p.rb->applyTorque(toBt(b.pendingTorque_));
    b.pendingVelocity_ = b.pendingAngular_ = b.pendingForce_ = b.pendingTorque_ = Vec3{};
    p.pos = bodyPos;
    p.rot = bodyRot;
    btTransform t(toBt(bodyRot.normalized()), toBt(bodyPos));
    p.rb->setWorldTransform(t);
    p.rb->setInterpolationWorldTransform(t);
  } else {
    p.rb->setCollisionShape(store.root);
  }
  p.store = std::move(store);
  setLead(p);
  if (!p.parts.empty()) {
    p.rb->setFriction(p.parts[0]->friction);
    p.rb->setRestitution(p.parts[0]->bounciness);
  }
  applyBodyState(p, true);
}

void PhysicsWorldImpl::applyBodyState(PhysicsProxy& p, bool force) {
  Rigidbody& b = *p.body;
  const BodySig s = bodySigOf(b, b.object().layer);
  if (!force && s == p.state) return;
  const bool kinematic = b.isKinematic;
  const bool kinematicChanged = !force && p.kinematic != kinematic;
  p.state = s;
  p.kinematic = kinematic;
  p.layer = std::clamp(b.object().layer, 0, kLayerCount - 1);
  btRigidBody& rb = *p.rb;
  removeFromWorld(p);
  float mass = b.mass;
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
    if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
    p.group = kGroupDynamic;
  }
  if (kinematicChanged) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
  }
  rb.updateInertiaTensor();
  if (b.useGravity) {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(world.getGravity());
  } else {
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0, 0, 0));
  }
  auto damping = [](float d) { return std::isfinite(d) ? std::clamp(d, 0.0f, 1.0f) : 0.0f; };
  rb.setDamping(damping(b.linearDamping), damping(b.angularDamping));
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
  p.pos = pos;
  p.rot = rot;
  const Quat r = rot.normalized();
  btTransform t(toBt(r), toBt(pos + r * p.offset));
  if (p.rb) {
    p.rb->setWorldTransform(t);
    if (!p.kinematic) {
      // A teleport: no sweep from the old pose, and the body wakes up.
      p.rb->setInterpolationWorldTransform(t);
      p.rb->activate(true);
    }
  } else {
    p.obj->setWorldTransform(t);
  }
  if (p.inWorld) world.updateSingleAabb(p.obj.get());
}

namespace {
// Fetches what a sync loop will read a few iterations ahead: the proxy, then the layer,
// transform and parent of its object and the settings (sync) or pose (write-back) of its body.
[[gnu::always_inline]] inline void prefetchAhead(
    const std::vector<std::unique_ptr<PhysicsProxy>>& proxies, std::size_t i, bool forWriteBack) {
  const std::size_t n = proxies.size();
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
  flush();
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    prefetchAhead(proxies, i, false);
    PhysicsProxy& p = *proxies[i];
    if (!p.built) continue;
    GameObject& o = *p.object;
    if (p.kind == ProxyKind::Body) {
      if (!(bodySigOf(*p.body, o.layer) == p.state)) applyBodyState(p, false);
    } else if (o.layer != p.layer) {
      p.layer = std::clamp(o.layer, 0, kLayerCount - 1);
      if (p.inWorld) world.refreshBroadphaseProxy(p.obj.get());
    }
    const Transform& t = o.transform;
    // No game code runs between this and the write-back, so the hierarchy stays as seen here.
    const bool root = p.root = o.parent() == nullptr;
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
      p.pos = pos;
      p.rot = rot;
    } else {
      tr.setPosition(pos);
      tr.setRotation(rot);
      p.pos = tr.position();
      p.rot = tr.rotation();
    }
  }
}

// ---- events ----

void PhysicsWorldImpl::collect() {
  overlapsNext.clear();
  touchingNext.clear();
  newTouches.clear();
  const int n = dispatcher.getNumManifolds();
  btPersistentManifold** all = dispatcher.getInternalManifoldPointer();
  for (int i = 0; i < n; ++i) {
    if (i + 6 < n) {
      // The count and bodies sit after the point cache; the first point's distance before it.
      const btPersistentManifold* ahead = all[i + 6];
      __builtin_prefetch(&ahead->getContactPoint(0));
      __builtin_prefetch(reinterpret_cast<const char*>(&ahead->getContactPoint(0)) + 64);
      __builtin_prefetch(&ahead->getContactPoint(MANIFOLD_CACHE_SIZE - 1) + 1);
    }
    btPersistentManifold* m = all[i];
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const bool t0 = !o0->hasContactResponse(), t1 = !o1->hasContactResponse();
    if (t0 || t1) {
      if (t0 && t1) continue;
      const PartInfo trig = leadOf(t0 ? o0 : o1);
      const btCollisionObject* ob = t0 ? o1 : o0;
      const PartInfo single = leadOf(ob);
      for (int k = 0; k < points; ++k) {
        const btManifoldPoint& pt = m->getContactPoint(k);
        if (pt.getDistance() > 0) continue;
        const PartInfo other =
            single.serial ? single : partInfoAt(proxyOf(ob), t0 ? pt.m_index1 : pt.m_index0);
        if (trig.serial && other.serial) overlapsNext.push_back({trig, other});
        if (single.serial) break;
      }
      continue;
    }
    // Solid pairs: single colliders carry their serial on the Bullet object itself.
    const auto s0 = static_cast<std::uint32_t>(o0->getUserIndex2());
    const auto s1 = static_cast<std::uint32_t>(o1->getUserIndex2());
    for (int k = 0; k < points; ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > kTouchSlop) continue;
      const std::uint32_t a = s0 ? s0 : partInfoAt(proxyOf(o0), pt.m_index0).serial;
      const std::uint32_t b = s1 ? s1 : partInfoAt(proxyOf(o1), pt.m_index1).serial;
      if (!a || !b) continue;
      const std::uint64_t key = pairKey(a, b);
      if (touchingNext.insert(key) && !touching.contains(key)) {
        PartInfo x = partInfoAt(proxyOf(o0), pt.m_index0);
        PartInfo y = partInfoAt(proxyOf(o1), pt.m_index1);
        if (x.serial > y.serial) std::swap(x, y);
        newTouches.push_back({x, y});
      }
      if (s0 && s1) break;
    }
  }
  touching.swap(touchingNext);
  std::sort(overlapsNext.begin(), overlapsNext.end());
  overlapsNext.erase(std::unique(overlapsNext.begin(), overlapsNext.end()), overlapsNext.end());
  std::sort(newTouches.begin(), newTouches.end(), [](const TouchPair& x, const TouchPair& y) {
    return x.a.serial != y.a.serial ? x.a.serial < y.a.serial : x.b.serial < y.b.serial;
  });

  // Merge the sorted overlap lists: exits, then enters, then stays, then collisions.
  events.clear();
  // One event per pair: the first side hears of the second, then the second of the first.
  auto both = [&](EventKind k, const PartInfo& x, const PartInfo& y) {
    events.push_back({k, x, y});
  };
  enters.clear();
  stays.clear();
  std::size_t i = 0, j = 0;
  while (i < overlaps.size() || j < overlapsNext.size()) {
    if (j == overlapsNext.size() || (i < overlaps.size() && overlaps[i] < overlapsNext[j])) {
      both(EventKind::TriggerExit, overlaps[i].trigger, overlaps[i].other);
      ++i;
    } else if (i == overlaps.size() || overlapsNext[j] < overlaps[i]) {
      enters.push_back(j++);
    } else {
      stays.push_back(j++);
      ++i;
    }
  }
  for (std::size_t k : enters)
    both(EventKind::TriggerEnter, overlapsNext[k].trigger, overlapsNext[k].other);
  for (std::size_t k : stays)
    both(EventKind::TriggerStay, overlapsNext[k].trigger, overlapsNext[k].other);
  for (const TouchPair& t : newTouches) both(EventKind::CollisionEnter, t.a, t.b);
  overlaps.swap(overlapsNext);
}

void PhysicsWorldImpl::dispatch() {
  dispatching = true;
  batch.swap(events);
  // Look every collider up first and start fetching it: the handlers then find them in cache.
  resolved.resize(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    Collider* a = Ref<Collider>::fromId(batch[i].self.handle).get();
    Collider* b = Ref<Collider>::fromId(batch[i].other.handle).get();
    resolved[i] = {a, b};
    if (a) prefetchLines<2>(a);
    if (b) prefetchLines<2>(b);
  }
  const std::uint64_t before = removals;
  const std::size_t n = batch.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A short pipeline of fetches: the receiving objects, then their component lists.
    if (removals == before) {
      if (i + 3 < n)
        for (const Collider* c : {resolved[i + 3].first, resolved[i + 3].second})
          if (c) prefetchLines<3>(&c->object().layer);
      if (i + 1 < n)
        for (const Collider* c : {resolved[i + 1].first, resolved[i + 1].second})
          if (c) __builtin_prefetch(c->object().components().data());
    }
    const PendingEvent& e = batch[i];
    bool fresh = removals == before;
    Collider* a = fresh ? resolved[i].first : Ref<Collider>::fromId(e.self.handle).get();
    Collider* b = fresh ? resolved[i].second : Ref<Collider>::fromId(e.other.handle).get();
    // Both colliders must still take part when the event's turn comes, for each side.
    if (!a || !b || a->serial_ != e.self.serial || b->serial_ != e.other.serial) continue;
    const std::uint64_t mark = removals;
    deliver(e.kind, *a, *b, e.other.handle);
    if (removals != mark) {  // the first side's handlers took colliders out: look again
      a = Ref<Collider>::fromId(e.self.handle).get();
      b = Ref<Collider>::fromId(e.other.handle).get();
      if (!a || !b || a->serial_ != e.self.serial || b->serial_ != e.other.serial) continue;
    }
    deliver(e.kind, *b, *a, e.self.handle);
  }
  batch.clear();
  dispatching = false;
}

// Tells every component of `self`'s object, then of its body's object when that is another
// one, about `other`. Handlers may take colliders out of the world (disable, deactivate,
// destroy); each such change counts in `removals`, and only then are the receiver and the other
// looked up again. Destroying or deactivating a receiver always takes `self` out, so it counts.
void PhysicsWorldImpl::deliver(EventKind kind, Collider& self, Collider& otherRef,
                               HandleId otherHandle) {
  Collider* other = &otherRef;
  const HandleId selfHandle = self.handle();
  ObjectRef second;
  second.rawId() = self.bodyObject_;
  std::uint64_t seen = removals;
  for (int k = 0; k < 2; ++k) {
    GameObject* g = k == 0 ? &self.object() : second.get();
    if (!g || g->destroyed() || !g->activeInHierarchy()) continue;
    // By index and re-read after every call: a handler may add or destroy components. The
    // collider itself and its body take no events; they are skipped without being read.
    const Component* skipA = &self;
    const Component* skipB = self.body_;
    for (std::size_t i = 0; i < g->components().size(); ++i) {
      Component* c = g->components()[i];
      if (c == skipA || c == skipB || c->destroyed()) continue;
      // An error escaping a handler is logged against it; the next receiver still hears.
      switch (kind) {
        case EventKind::TriggerEnter:
          contained(*c, "onTriggerEnter", [c, other] { c->onTriggerEnter(*other); });
          break;
        case EventKind::TriggerStay:
          contained(*c, "onTriggerStay", [c, other] { c->onTriggerStay(*other); });
          break;
        case EventKind::TriggerExit:
          contained(*c, "onTriggerExit", [c, other] { c->onTriggerExit(*other); });
          break;
        case EventKind::CollisionEnter:
          contained(*c, "onCollisionEnter", [c, other] { c->onCollisionEnter(*other); });
          break;
      }
      if (removals != seen) {
        seen = removals;
        Collider* me = Ref<Collider>::fromId(selfHandle).get();
        other = Ref<Collider>::fromId(otherHandle).get();
        if (!other) return;
        g = k == 0 ? (me ? &me->object() : nullptr) : second.get();
        if (!g || !g->activeInHierarchy()) break;
      }
    }
    if (k == 0 && !second) return;
  }
}

void PhysicsWorldImpl::setLead(PhysicsProxy& p) {
  p.lead = p.parts.empty() ? PartInfo{} : infoOf(p.parts[0]);
  // The contact scan reads a single collider's serial and handle straight from the Bullet
  // object; 0 means "a compound: ask the proxy".
  if (!p.obj) return;
  const PartInfo none;
  const PartInfo& on = p.compound ? none : p.lead;
  p.obj->setUserIndex(static_cast<int>(on.handle.index));
  p.obj->setUserIndex2(static_cast<int>(on.serial));
  p.obj->setUserIndex3(static_cast<int>(on.handle.generation));
}

void PhysicsWorldImpl::updateFilter() {
  const bool want = bodyTriggers > 0 || customMatrix;
  if (want == filterInstalled) return;
  world.getPairCache()->setOverlapFilterCallback(want ? &filter : nullptr);
  filterInstalled = want;
}

// ---- ray casts ----

namespace {

struct RayCollector : btCollisionWorld::RayResultCallback {
  const RaycastOptions& opt;
  btVector3 from, to;
  bool all = false;
  std::vector<RaycastHit> hits;
  std::vector<btScalar> fractions;

  RayCollector(const RaycastOptions& o, btVector3 f, btVector3 t, bool a)
      : opt(o), from(f), to(t), all(a) {}

  bool needsCollision(btBroadphaseProxy* bp) const override {
    const PhysicsProxy* p = proxyOf(static_cast<btCollisionObject*>(bp->m_clientObject));
    if (!p || p->parts.empty()) return false;
    if (isTriggerProxy(p) && !opt.hitTriggers) return false;
    if (opt.ignore && p->body == opt.ignore) return false;
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    const PhysicsProxy* p = proxyOf(r.m_collisionObject);
    const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = p ? partAt(p, p->compound ? index : 0) : nullptr;
    if (!c || !(opt.layerMask & layerBit(c->object().layer))) return m_closestHitFraction;
    if (!all && r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    btVector3 n = normalInWorld
                      ? r.m_hitNormalLocal
                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    RaycastHit h;
    h.collider = c;
    h.point = fromBt(from.lerp(to, r.m_hitFraction));
    h.normal = fromBt(n);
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

bool rayEnds(Vec3 origin, Vec3 direction, float maxDistance, btVector3& from, btVector3& to) {
  const float len = direction.length();
  if (!(len > 1e-12f) || !finite(origin) || !finite(direction) || std::isnan(maxDistance) ||
      maxDistance < 0)
    return false;
  const float reach = std::min(maxDistance, 1e6f);
  from = toBt(origin);
  to = toBt(origin + direction * (reach / len));
  return true;
}

// Wheel rays: the closest solid surface, never a trigger or the chassis itself.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  WheelRaycaster(btDiscreteDynamicsWorld& w, const btCollisionObject* chassis,
                 const std::uint32_t* matrix)
      : world_(w), chassis_(chassis), matrix_(matrix) {}
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
      const btCollisionObject* self;
      const std::uint32_t* matrix;
      Callback(const btVector3& f, const btVector3& t, const btCollisionObject* s,
               const std::uint32_t* m)
          : ClosestRayResultCallback(f, t), self(s), matrix(m) {}
      bool needsCollision(btBroadphaseProxy* bp) const override {
        auto* o = static_cast<const btCollisionObject*>(bp->m_clientObject);
        if (o == self || !o->hasContactResponse()) return false;
        const PhysicsProxy* p = proxyOf(o);
        const PhysicsProxy* me = proxyOf(self);
        if (!p || p->parts.empty()) return false;
        return !me || (matrix[me->layer] & layerBit(p->layer)) != 0;
      }
    } cb(from, to, chassis_, matrix_);
    world_.rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
  }

 private:
  btDiscreteDynamicsWorld& world_;
  const btCollisionObject* chassis_;
  const std::uint32_t* matrix_;
};

}  // namespace

// ---- wheel rigs ----

void PhysicsWorldImpl::unbindRig(RigRecord& r) {
  r.vehicle.reset();
  r.raycaster.reset();
  r.boundTo = nullptr;
}

void PhysicsWorldImpl::destroyRig(RigRecord* r) {
  for (std::size_t i = 0; i < rigs.size(); ++i)
    if (rigs[i].get() == r) {
      unbindRig(*r);
      rigs.erase(rigs.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void PhysicsWorldImpl::prepareRigs(double dt) {
  for (auto& up : rigs) {
    RigRecord& r = *up;
    Rigidbody* b = r.chassis.get();
    PhysicsProxy* p = b && b->registered_ ? b->proxy_ : nullptr;
    btRigidBody* rb = p && p->inWorld ? p->rb : nullptr;
    if (rb != r.boundTo && r.boundTo) unbindRig(r);
    if (!rb) continue;
    if (!r.vehicle) {
      btRaycastVehicle::btVehicleTuning tuning;
      r.raycaster = std::make_unique<WheelRaycaster>(world, rb, layerMatrix);
      r.vehicle = std::make_unique<btRaycastVehicle>(tuning, rb, r.raycaster.get());
      r.vehicle->setCoordinateSystem(0, 1, 2);
      const float mass = b->mass > 0 ? b->mass : 1;
      for (const WheelSetup& w : r.setups) {
        btWheelInfo& info =
            r.vehicle->addWheel(toBt(w.connection), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                w.suspensionRest, w.radius, tuning, w.front);
        info.m_suspensionStiffness = w.suspensionStiffness;
        info.m_wheelsDampingCompression = w.dampingCompression;
        info.m_wheelsDampingRelaxation = w.dampingRelaxation;
        info.m_frictionSlip = w.grip;
        info.m_rollInfluence = w.rollInfluence;
        info.m_maxSuspensionTravelCm = w.suspensionTravel * 100;
        info.m_maxSuspensionForce = mass * 50;
      }
      r.boundTo = rb;
    }
    if (p->kinematic) continue;
    // The wheels push before the step, so that the step integrates their impulses together
    // with gravity and contacts (a car at rest then reads a velocity of zero).
    rb->forceActivationState(DISABLE_DEACTIVATION);
    for (int i = 0; i < r.vehicle->getNumWheels(); ++i) {
      const auto k = static_cast<std::size_t>(i);
      r.vehicle->applyEngineForce(r.engine[k], i);
      r.vehicle->setBrake(static_cast<btScalar>(r.brake[k] * dt), i);
      r.vehicle->setSteeringValue(r.steer[k] * kDegToRad, i);
    }
    r.vehicle->updateVehicle(static_cast<btScalar>(dt));
  }
}

// ---- the step ----

void PhysicsWorldImpl::step(double dt) {
  if (dispatching) {
    Log::error("PhysicsWorld::step: called from inside a physics event; ignored");
    return;
  }
  if (!(dt > 0)) return;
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
  if (listenersDirty) {
    std::erase(listeners, nullptr);
    listenersDirty = false;
  }
  syncIn();
  prepareRigs(dt);
  world.stepSimulation(static_cast<btScalar>(dt), 0);
  writeBack();
  collect();
  ++steps;
  dispatch();
}

// ---- the public surface ----

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::get() {
  Engine& e = Engine::current();
  if (PhysicsWorld* w = e.system<PhysicsWorld>()) return *w;
  return e.addSystem<PhysicsWorld>();
}

PhysicsWorld* PhysicsWorld::find() {
  return Engine::exists() ? Engine::current().system<PhysicsWorld>() : nullptr;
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
  for (auto& p : impl_->proxies)
    if (p->rb && p->body->useGravity && !p->kinematic) {
      p->rb->setGravity(toBt(g));
      p->rb->activate(true);
    }
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit,
                           const RaycastOptions& opt) {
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

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction,
                                                 const RaycastOptions& opt) {
  btVector3 from, to;
  if (!rayEnds(origin, direction, opt.maxDistance, from, to)) return {};
  impl_->flush();
  RayCollector cb(opt, from, to, true);
  impl_->world.rayTest(from, to, cb);
  std::stable_sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  });
  return std::move(cb.hits);
}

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
  impl_->customMatrix =
      std::any_of(std::begin(m), std::end(m), [](std::uint32_t row) { return row != kAllLayers; });
  impl_->updateFilter();
  for (auto& p : impl_->proxies)
    if (p->inWorld && (p->layer == a || p->layer == b))
      impl_->world.refreshBroadphaseProxy(p->obj.get());
}

bool PhysicsWorld::layersCollide(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (impl_->layerMatrix[a] & layerBit(b)) != 0;
}

void PhysicsWorld::addStepListener(PhysicsStepListener* l) {
  if (l && std::find(impl_->listeners.begin(), impl_->listeners.end(), l) == impl_->listeners.end())
    impl_->listeners.push_back(l);
}

void PhysicsWorld::removeStepListener(PhysicsStepListener* l) {
  for (auto& x : impl_->listeners)
    if (x == l) {
      x = nullptr;
      impl_->listenersDirty = true;
    }
}

std::unique_ptr<WheelRig> PhysicsWorld::createWheelRig(Rigidbody& chassis,
                                                       const std::vector<WheelSetup>& wheels) {
  auto rec = std::make_unique<RigRecord>();
  rec->chassis = &chassis;
  rec->setups = wheels;
  rec->engine.assign(wheels.size(), 0);
  rec->brake.assign(wheels.size(), 0);
  rec->steer.assign(wheels.size(), 0);
  std::unique_ptr<WheelRig> rig(new WheelRig());
  rig->rec_ = rec.get();
  rig->world_ = impl_.get();
  rec->handle = rig.get();
  impl_->rigs.push_back(std::move(rec));
  return rig;
}

std::uint64_t PhysicsWorld::stepCount() const {
  return impl_->steps;
}
int PhysicsWorld::overlapCount() const {
  return static_cast<int>(impl_->overlaps.size());
}

// Collider

Rigidbody* Collider::attachedRigidbody() const {
  PhysicsWorld* w = slot_ >= 0 ? PhysicsWorld::find() : nullptr;
  return w ? w->impl().colliders[static_cast<std::size_t>(slot_)].owner : nullptr;
}

void Collider::onEnable() {
  PhysicsWorld::get().impl().addCollider(*this);
}

void Collider::refresh() {
  if (slot_ < 0) return;
  PhysicsWorldImpl& w = PhysicsWorld::get().impl();
  w.colliders[static_cast<std::size_t>(slot_)].needsBuild = true;
  w.assignDirty = w.buildPending = true;
}

void Collider::onDisable() {
  if (PhysicsWorld* w = PhysicsWorld::find()) w->impl().removeCollider(*this);
}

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
  s.axis = static_cast<int>(direction);
  return s;
}

ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.vertices = &vertices;
  s.triangles = &triangles;
  return s;
}

void MeshCollider::makeBox(Vec3 sz) {
  const Vec3 h = sz * 0.5f;
  vertices = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
              {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
  triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
               3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  markChanged();
}

void MeshCollider::makePlane(float sizeX, float sizeZ) {
  const float x = sizeX * 0.5f, z = sizeZ * 0.5f;
  vertices = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  triangles = {0, 3, 2, 0, 2, 1};
  markChanged();
}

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
    proxy_->rb->activate(true);
  } else {
    pendingVelocity_ = v;
  }
}

Vec3 Rigidbody::angularVelocity() const {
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
  const float m = mass > 0 ? mass : 1;
  btRigidBody* rb = proxy_ ? proxy_->rb : nullptr;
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
  if (!rb || !finite(f) || !finite(worldPoint) || isKinematic) {
    addForce(f, mode);
    return;
  }
  const float m = mass > 0 ? mass : 1;
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f = f * m;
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

// WheelRig

WheelRig::~WheelRig() {
  if (world_ && rec_) world_->destroyRig(rec_);
}

int WheelRig::wheelCount() const {
  return rec_ ? static_cast<int>(rec_->setups.size()) : 0;
}

void WheelRig::setEngineForce(int w, float n) {
  if (rec_ && w >= 0 && w < wheelCount() && std::isfinite(n))
    rec_->engine[static_cast<std::size_t>(w)] = n;
}

void WheelRig::setBrake(int w, float n) {
  if (rec_ && w >= 0 && w < wheelCount() && std::isfinite(n))
    rec_->brake[static_cast<std::size_t>(w)] = std::max(0.0f, n);
}

void WheelRig::setSteering(int w, float deg) {
  if (rec_ && w >= 0 && w < wheelCount() && std::isfinite(deg))
    rec_->steer[static_cast<std::size_t>(w)] = deg;
}

float WheelRig::forwardSpeedKmh() const {
  Rigidbody* b = rec_ ? rec_->chassis.get() : nullptr;
  if (!b) return 0;
  const Vec3 fwd = b->object().transform.forward();
  return Vec3::dot(b->velocity(), fwd) * 3.6f;
}

WheelState WheelRig::wheel(int i) const {
  WheelState s;
  if (!rec_ || i < 0 || i >= wheelCount()) return s;
  const WheelSetup& setup = rec_->setups[static_cast<std::size_t>(i)];
  if (rec_->vehicle) {
    // Recomputing the pose clears the contact flag that the last update found; keep it.
    btWheelInfo& info = rec_->vehicle->getWheelInfo(i);
    const bool contact = info.m_raycastInfo.m_isInContact;
    rec_->vehicle->updateWheelTransform(i, false);
    info.m_raycastInfo.m_isInContact = contact;
    s.position = fromBt(info.m_worldTransform.getOrigin());
    s.rotation = fromBt(info.m_worldTransform.getRotation());
    s.grounded = info.m_raycastInfo.m_isInContact;
    s.suspensionLength = info.m_raycastInfo.m_suspensionLength;
    return s;
  }
  if (Rigidbody* b = rec_->chassis.get()) {
    const Transform& t = b->object().transform;
    s.position =
        t.position() + t.rotation() * (setup.connection - Vec3::up() * setup.suspensionRest);
    s.rotation = t.rotation();
    s.suspensionLength = setup.suspensionRest;
  }
  return s;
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

ELIMIA_COMPONENT(MeshCollider, Collider) {
  ELIMIA_FIELD(r, vertices);
  ELIMIA_FIELD(r, triangles);
  ELIMIA_FIELD(r, generate);
  ELIMIA_FIELD(r, size);
}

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
