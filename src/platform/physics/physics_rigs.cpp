// Ray-cast wheel rigs: the Bullet vehicle bound to a chassis body, its wheel rays, the push of
// the wheels before each step, and the WheelRig handle the vehicle controller drives.
// PhysicsWorld::createWheelRig makes one; the step calls prepareRigs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"

namespace elimia {

namespace {

// Wheel rays: the closest solid surface, never a trigger or the chassis itself.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  // The layer table is kept by pointer, so a changed entry counts from the next wheel ray without
  // binding the rig again.
  WheelRaycaster(btDiscreteDynamicsWorld& w, const btCollisionObject* chassis,
                 const std::uint32_t* matrix)
      : world_(w), chassis_(chassis), matrix_(matrix) {}
  // Bullet's vehicle reads a non-null return as ground contact and null as a wheel in the air. The
  // result is filled in only on a hit.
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
        // Triggers are built with CF_NO_CONTACT_RESPONSE, which is what hasContactResponse tests
        // here.
        if (o == self || !o->hasContactResponse()) return false;
        const PhysicsProxy* p = proxyOf(o);
        const PhysicsProxy* me = proxyOf(self);
        if (!p || p->parts.empty()) return false;
        // The row of the chassis layer decides: with the chassis on layer 2 and the ground on
        // layer 5, the bit of layer 5 must be set in matrix[2].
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

// The vehicle holds a raw pointer to the raycaster, so it goes first. Setups and wheel inputs stay
// in the record, and prepareRigs can bind the rig again with the same values.
void PhysicsWorldImpl::unbindRig(RigRecord& r) {
  r.vehicle.reset();
  r.raycaster.reset();
  r.boundTo = nullptr;
}

// Erasing the entry frees the record, so r dangles afterwards. A record that is not in the list is
// left alone.
void PhysicsWorldImpl::destroyRig(RigRecord* r) {
  for (std::size_t i = 0; i < rigs.size(); ++i)
    if (rigs[i].get() == r) {
      unbindRig(*r);
      rigs.erase(rigs.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Binds rigs lazily and drives them. It must run after syncIn, which builds the bodies, and before
// stepSimulation, which integrates the wheel impulses.
void PhysicsWorldImpl::prepareRigs(double dt) {
  for (auto& up : rigs) {
    RigRecord& r = *up;
    Rigidbody* b = r.chassis.get();
    PhysicsProxy* p = b && b->registered_ ? b->proxy_ : nullptr;
    btRigidBody* rb = p && p->inWorld ? p->rb : nullptr;
    // A body that was removed and registered again has a new btRigidBody, and the old vehicle
    // would still point at the former one.
    if (rb != r.boundTo && r.boundTo) unbindRig(r);
    if (!rb) continue;
    if (!r.vehicle) {
      btRaycastVehicle::btVehicleTuning tuning;
      r.raycaster = std::make_unique<WheelRaycaster>(world, rb, layerMatrix);
      r.vehicle = std::make_unique<btRaycastVehicle>(tuning, rb, r.raycaster.get());
      // Axis indices for right, up and forward: x, y and z. The wheel direction (down) and axle
      // passed to addWheel below are given in the same chassis frame.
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
        // Bullet takes the travel in centimetres: 0.3 becomes 30.
        info.m_maxSuspensionTravelCm = w.suspensionTravel * 100;
        // The limit scales with the chassis: a mass of 1200 allows 60000 per wheel. It is computed
        // at binding, so a later change of mass does not reach it until the rig is bound again.
        info.m_maxSuspensionForce = mass * 50;
      }
      r.boundTo = rb;
    }
    // A kinematic chassis has no inverse mass for impulses to act on. The vehicle stays bound,
    // ready for when the body turns dynamic.
    if (p->kinematic) continue;
    // The wheels push before the step, so that the step integrates their impulses together
    // with gravity and contacts (a car at rest then reads a velocity of zero).
    rb->forceActivationState(DISABLE_DEACTIVATION);
    for (int i = 0; i < r.vehicle->getNumWheels(); ++i) {
      const auto k = static_cast<std::size_t>(i);
      r.vehicle->applyEngineForce(r.engine[k], i);
      // Bullet treats the brake value as the largest impulse for one step, while it multiplies the
      // engine force by the time step itself. A brake of 3000 at a dt of 0.02 is therefore passed
      // as 60.
      r.vehicle->setBrake(static_cast<btScalar>(r.brake[k] * dt), i);
      r.vehicle->setSteeringValue(r.steer[k] * kDegToRad, i);
    }
    // Casts the wheel rays and applies suspension and friction impulses to the chassis. The
    // vehicle is not registered with the world as an action, so this call is what drives it.
    r.vehicle->updateVehicle(static_cast<btScalar>(dt));
  }
}

// The world owns the record and the caller owns the handle; they point at one another so that
// either can go first. No Bullet vehicle exists until prepareRigs finds the chassis in the world.
// The input arrays are sized like the setups, which keeps wheel indices valid in all of them.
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

// WheelRig

WheelRig::~WheelRig() {
  // The world's destructor nulls both pointers, so a handle that outlives the world does nothing
  // here.
  if (world_ && rec_) world_->destroyRig(rec_);
}

int WheelRig::wheelCount() const {
  return rec_ ? static_cast<int>(rec_->setups.size()) : 0;
}

void WheelRig::setEngineForce(int w, float n) {
  // A bad index or a non-finite value is ignored and the previous force stays. An accepted force
  // is applied on later steps until it is replaced.
  if (rec_ && w >= 0 && w < wheelCount() && std::isfinite(n))
    rec_->engine[static_cast<std::size_t>(w)] = n;
}

void WheelRig::setBrake(int w, float n) {
  // A negative brake becomes zero, not a push.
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
  // Metres per second to km/h: 10 becomes 36. The result is negative when the chassis moves
  // backwards.
  return Vec3::dot(b->velocity(), fwd) * 3.6f;
}

// Reads the wheel from the Bullet vehicle when one is bound, otherwise derives a rest pose from
// the setup. An invalid index returns the default state.
WheelState WheelRig::wheel(int i) const {
  WheelState s;
  if (!rec_ || i < 0 || i >= wheelCount()) return s;
  const WheelSetup& setup = rec_->setups[static_cast<std::size_t>(i)];
  if (rec_->vehicle) {
    // Recomputing the pose clears the contact flag that the last update found; keep it.
    btWheelInfo& info = rec_->vehicle->getWheelInfo(i);
    const bool contact = info.m_raycastInfo.m_isInContact;
    // The wheel is placed again because the chassis has moved in the step since its ray was cast.
    // Passing false uses the body's current transform, not an interpolated one.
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
    // The wheel hangs at full rest length below its connection: a connection at y 0.5 with a rest
    // length of 0.3 puts it at y 0.2 in the chassis frame. grounded keeps its default.
    s.position =
        t.position() + t.rotation() * (setup.connection - Vec3::up() * setup.suspensionRest);
    s.rotation = t.rotation();
    s.suspensionLength = setup.suspensionRest;
  }
  return s;
}

}  // namespace elimia
