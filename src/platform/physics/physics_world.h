// The physics world's private records: the proxy of one simulated object, the wheel rig and
// collider records, the pair and event records, and PhysicsWorldImpl, which the physics_*.cpp
// files of this folder implement between them. The small conversion and lookup helpers that
// the per-step loops call live here as inline functions. Not included outside this folder:
// it is the one header that names Bullet types.
#pragma once

#include <btBulletDynamicsCommon.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"

namespace elimia {

// ---- conversions and records ----

// Inline so that the physics files name these unqualified; the namespace keeps them apart from
// the rest of the engine at link time.
inline namespace physics_detail {

inline btVector3 toBt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
// The rotation of an orthonormal basis, without branches (Bullet's own conversion branches on
// the trace and costs several times more, which shows with a thousand tumbling bodies).
inline Quat rotationOf(const btMatrix3x3& m) {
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
inline Vec3 absVec(Vec3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
inline bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Broadphase groups. Static colliders never pair with static colliders or triggers with triggers,
// and kinematic bodies do not pair with static solids or other kinematic bodies.
inline constexpr int kGroupDynamic = 1, kGroupStatic = 2, kGroupKinematic = 4, kGroupTrigger = 8,
                     kGroupBodyTrigger = 16;
inline int maskFor(int group) {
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
inline constexpr float kTouchSlop = 0.01f;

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

inline std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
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

}  // namespace physics_detail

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

inline namespace physics_detail {

inline PhysicsProxy* proxyOf(const btCollisionObject* o) {
  return o ? static_cast<PhysicsProxy*>(o->getUserPointer()) : nullptr;
}
// A single collider's identity as setLead stored it on its Bullet object (serial 0: compound).
inline PartInfo leadOf(const btCollisionObject* o) {
  PartInfo i;
  i.serial = static_cast<std::uint32_t>(o->getUserIndex2());
  i.handle.index = static_cast<std::uint32_t>(o->getUserIndex());
  i.handle.generation = static_cast<std::uint32_t>(o->getUserIndex3());
  return i;
}
inline bool isTriggerProxy(const PhysicsProxy* p) {
  return p->kind == ProxyKind::StaticTrigger || p->kind == ProxyKind::BodyTrigger;
}

// The collider of a proxy that a contact or ray hit names by compound child index.
inline Collider* partAt(const PhysicsProxy* p, int index) {
  if (p->parts.empty()) return nullptr;
  if (p->compound && index >= 0 && static_cast<std::size_t>(index) < p->parts.size())
    return p->parts[static_cast<std::size_t>(index)];
  return p->parts[0];
}
inline std::string describe(const Collider& c) {
  return c.classInfo().name + " on \"" + c.object().path() + "\"";
}

// ---- shapes ----

// Builds the Bullet shape for one collider at world scale `scale`; nullptr (with an error logged)
// when the collider's fields cannot make a shape. `convexOnly` asks for a convex hull for meshes.
// The shapes it makes go to `store`. Defined in physics_shapes.cpp.
btCollisionShape* buildShape(const Collider& c, Vec3 scale, bool convexOnly, ShapeStore& store);

// Filters broadphase pairs: groups, the layer matrix, and a body's triggers against itself.
struct PairFilter : btOverlapFilterCallback {
  const std::uint32_t* layerMatrix = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

}  // namespace physics_detail

// ---- the world's state ----

// A registered collider: the body it belongs to and the Bullet object that simulates it.
struct ColliderRec {
  Collider* c = nullptr;
  Rigidbody* owner = nullptr;      // the body it belongs to (nearest live Rigidbody up the tree)
  PhysicsProxy* own = nullptr;     // its own object (static, trigger, body trigger)
  PhysicsProxy* partOf = nullptr;  // the body whose compound holds it
  bool needsBuild = false;
};

// The world behind PhysicsWorld: Bullet's objects, the records of every collider, body and rig,
// and the event state carried from one step to the next.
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
  void setLead(PhysicsProxy& p);  // physics_events.cpp
  void updateFilter();            // physics_shapes.cpp

  // registration (physics_world.cpp, like structure, sync and the step)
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

  // events (physics_events.cpp)
  void collect();
  void dispatch();
  void deliver(EventKind kind, Collider& self, Collider& other, HandleId otherHandle);

  // wheel rigs (physics_rigs.cpp)
  void prepareRigs(double dt);
  void unbindRig(RigRecord& r);
  void destroyRig(RigRecord* r);

  void step(double dt);
};

}  // namespace elimia
