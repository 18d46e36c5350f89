// Physics: colliders, rigid bodies, layers, ray casts, trigger and collision events, and the
// ray-cast wheel rig that the vehicle controller drives. PhysicsWorld is the engine system behind
// them (created on first use); it runs one step per engine fixed step and dispatches the events
// after it. Bullet stays inside physics*.cpp and the private physics_world.h, never here.
// docs/PHYSICS.md gives the rules (who receives which event, when overlaps end).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace elimia {

constexpr int kLayerCount = 32;
constexpr std::uint32_t kAllLayers = 0xffffffffu;
// The mask bit of one layer (0 for a layer outside 0..31).
constexpr std::uint32_t layerBit(int layer) {
  return layer >= 0 && layer < kLayerCount ? (1u << layer) : 0u;
}

class Rigidbody;
class PhysicsWorld;
struct PhysicsWorldImpl;  // defined in physics_world.h
struct PhysicsProxy;      // one simulated object's record, defined in physics_world.h

// What a collider asks the world to build, in the collider object's local frame (before scale).
struct ColliderShape {
  enum class Kind { None, Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::None;
  Vec3 size;                                    // box: full edge lengths
  float radius = 0;                             // sphere, capsule
  float height = 0;                             // capsule: end to end, caps included
  int axis = 1;                                 // capsule: 0 = X, 1 = Y, 2 = Z
  const std::vector<Vec3>* vertices = nullptr;  // mesh
  const std::vector<int>* triangles = nullptr;  // mesh: three vertex indices per triangle
};

// The base of every collider. A collider takes part while it is enabled and its object is active.
// It belongs to the Rigidbody on its object or on the nearest ancestor; without one it is static
// (it still follows its transform when moved). A trigger reports overlaps and pushes nothing.
// Its shape fields, its object's scale and its place in the hierarchy are read when it enters
// the world; after changing them at runtime call refresh(). Moves need no call.
class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center;  // shape centre in the object's local frame
  float friction = 0.5f;
  float bounciness = 0;  // 0..1

  // The body this collider is part of, or nullptr for a static collider (valid after a step).
  Rigidbody* attachedRigidbody() const;
  // True while the collider is registered with the world (enabled, object active).
  bool inWorld() const { return serial_ != 0; }
  // Re-reads the shape fields, scale and hierarchy before the next step or query.
  void refresh();

  virtual ColliderShape shape() const = 0;

  void onEnable() override;
  void onDisable() override;
  ~Collider() override;
  // Colliders and bodies take no physics events themselves (the dispatch skips them unread).
  void onTriggerEnter(Collider&) final {}
  void onTriggerStay(Collider&) final {}
  void onTriggerExit(Collider&) final {}
  void onCollisionEnter(Collider&) final {}

 private:
  friend struct PhysicsWorldImpl;
  std::uint32_t serial_ = 0;         // registration number; 0 while out of the world
  std::int32_t slot_ = -1;           // index in the world's collider table
  HandleId bodyObject_;              // the owning body's object when it is another object
  const Rigidbody* body_ = nullptr;  // the owning body (compared, never read, by the dispatch)
};

class BoxCollider : public Collider {
 public:
  Vec3 size = Vec3::one();
  ColliderShape shape() const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  ColliderShape shape() const override;
};

enum class CapsuleDirection { X, Y, Z };

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  CapsuleDirection direction = CapsuleDirection::Y;
  ColliderShape shape() const override;
};

// A triangle mesh for level geometry. A static mesh collides exactly; on a Rigidbody the mesh
// stands in as its convex hull. `generate` fills the arrays from `size` when
// the collider enters the world, so scene data can ask for a box or a ground plane by name.
enum class MeshPreset { None, Box, Plane };

class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // three indices into `vertices` per triangle
  MeshPreset generate = MeshPreset::None;
  Vec3 size = Vec3::one();  // for `generate`: box edge lengths, or plane X and Z extent

  // Replace the arrays with a box (12 triangles) or an upward-facing plane (2 triangles) centred
  // on the origin; the shape is rebuilt before the next step or query.
  void makeBox(Vec3 size);
  void makePlane(float sizeX, float sizeZ);
  // The arrays were edited: rebuild the shape before the next step or query.
  void markChanged() { refresh(); }

  ColliderShape shape() const override;
  void onEnable() override;
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// A simulated body made of the colliders on its object and its children. Physics moves the
// object's transform after each step; a kinematic body is not moved by physics (it follows its
// transform, pushes dynamic bodies and still overlaps triggers). The centre of mass is the
// object's origin. A disabled Rigidbody leaves its colliders static.
class Rigidbody : public Component {
 public:
  float mass = 1;
  bool isKinematic = false;
  bool useGravity = true;
  float linearDamping = 0;  // fraction of velocity lost per second, 0..1
  float angularDamping = 0.05f;
  bool freezeRotation = false;  // all three axes
  bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
  bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;

  // Linear velocity in m/s and angular velocity in degrees per second, world space.
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 degreesPerSecond);
  // Force and Acceleration act during the next step; Impulse and VelocityChange at once.
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  bool isSleeping() const;
  void wakeUp();
  void setKinematic(bool on) { isKinematic = on; }

  void onEnable() override;
  void onDisable() override;
  ~Rigidbody() override;
  void onTriggerEnter(Collider&) final {}
  void onTriggerStay(Collider&) final {}
  void onTriggerExit(Collider&) final {}
  void onCollisionEnter(Collider&) final {}

 private:
  friend struct PhysicsWorldImpl;
  PhysicsProxy* proxy_ = nullptr;
  bool registered_ = false;
  Vec3 pendingVelocity_, pendingAngular_, pendingForce_, pendingTorque_;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  GameObject* object() const { return collider ? &collider->object() : nullptr; }
  Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

struct RaycastOptions {
  float maxDistance = std::numeric_limits<float>::infinity();
  std::uint32_t layerMask = kAllLayers;  // layers of the colliders that may be hit
  bool hitTriggers = false;
  const Rigidbody* ignore = nullptr;  // colliders of this body are not hit
};

// Runs before every physics step while registered (the vehicle and character controllers).
class PhysicsStepListener {
 public:
  virtual void beforePhysicsStep(double dt) = 0;

 protected:
  ~PhysicsStepListener() = default;
};

// One wheel of a WheelRig, in the chassis object's local frame.
struct WheelSetup {
  Vec3 connection;  // where the suspension is attached
  float radius = 0.35f;
  float suspensionRest = 0.3f;     // rest length in metres
  float suspensionTravel = 0.3f;   // maximum compression in metres
  float suspensionStiffness = 30;  // per unit of chassis mass
  float dampingCompression = 4.4f;
  float dampingRelaxation = 2.3f;
  float grip = 2.0f;           // tyre friction: higher slides later
  float rollInfluence = 0.1f;  // 0 keeps the chassis from rolling over
  bool front = false;
};

struct WheelState {
  Vec3 position;  // wheel centre, world space
  Quat rotation;  // includes steering and spin
  bool grounded = false;
  float suspensionLength = 0;
};

// Ray-cast wheels on a Rigidbody: suspension, tyre grip, drive and brakes. Created through
// PhysicsWorld::createWheelRig; inactive while the chassis is kinematic or out of the world.
class WheelRig {
 public:
  ~WheelRig();
  WheelRig(const WheelRig&) = delete;
  WheelRig& operator=(const WheelRig&) = delete;

  int wheelCount() const;
  void setEngineForce(int wheel, float newtons);  // along the wheel's heading; negative reverses
  void setBrake(int wheel, float newtons);
  void setSteering(int wheel, float degrees);  // positive turns right
  float forwardSpeedKmh() const;               // along the chassis forward axis
  WheelState wheel(int i) const;

 private:
  friend struct PhysicsWorldImpl;
  friend class PhysicsWorld;
  WheelRig() = default;
  struct RigRecord* rec_ = nullptr;
  PhysicsWorldImpl* world_ = nullptr;
};

class PhysicsWorld : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Physics; }
  PhysicsWorld();
  ~PhysicsWorld() override;

  // The current engine's world, added to the engine on first use.
  static PhysicsWorld& get();
  // The current engine's world, or nullptr when there is none yet.
  static PhysicsWorld* find();

  void fixedStep(double dt) override { step(dt); }
  // Syncs structure and moved transforms into the simulation, advances it by dt, writes body
  // poses back to their transforms and dispatches this step's events.
  void step(double dt);
  // Brings added, removed and changed colliders and moved transforms into the simulation now, so
  // that queries see them before the next step.
  void syncTransforms();

  Vec3 gravity() const;
  void setGravity(Vec3 g);

  // Ray casts. The closest hit, or every hit ordered by distance. `direction` need not be unit
  // length; a zero direction hits nothing. Colliders added, removed or refreshed since the last
  // step are seen; moved ones are hit where the last step left them (call syncTransforms()).
  bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, const RaycastOptions& opt = {});
  bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
               std::uint32_t layerMask = kAllLayers, bool hitTriggers = false);
  std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, const RaycastOptions& opt = {});
  // A sphere of `radius` swept from `origin` along `direction`: the first collider it touches,
  // with the distance the sphere's centre travelled until then (the same options as a ray). A
  // collider the sphere starts inside is not hit.
  bool sphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit,
                  const RaycastOptions& opt = {});

  // The layer collision matrix: whether colliders on layers a and b collide and overlap at all.
  // Every pair collides by default. Ray casts use their own mask.
  void setLayersCollide(int a, int b, bool collide);
  bool layersCollide(int a, int b) const;

  void addStepListener(PhysicsStepListener* l);
  void removeStepListener(PhysicsStepListener* l);

  // Wheels for a chassis body (see WheelRig). The rig stays valid while the world lives; it
  // follows the body when it leaves and re-enters the world.
  std::unique_ptr<WheelRig> createWheelRig(Rigidbody& chassis,
                                           const std::vector<WheelSetup>& wheels);

  // Counters for tests and diagnostics.
  std::uint64_t stepCount() const;
  int overlapCount() const;  // trigger overlaps after the last step

  // The simulation's internals, for the physics .cpp files only.
  PhysicsWorldImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<PhysicsWorldImpl> impl_;
};

}  // namespace elimia

ELIMIA_ENUM(elimia::CapsuleDirection, "X", "Y", "Z");
ELIMIA_ENUM(elimia::MeshPreset, "None", "Box", "Plane");
