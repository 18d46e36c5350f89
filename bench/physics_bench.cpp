// One physics step of a busy scene, through the engine's physics world and through a bare Bullet
// world holding the same bodies: the difference is what the transform sync, the trigger and
// collision bookkeeping and the event dispatch cost on top of the simulation itself.
//
// Scene: a closed 40 x 20 x 40 m room without gravity; 1,000 elastic bodies (spheres and boxes)
// flying about; 100 trigger cubes of 3 m scattered in it, each with a listener, as is every body.
// BM_SideBySide is the comparison to read: it steps both worlds in turn and checks that they
// stayed identical; the two single benchmarks show each world alone; BM_SyncOnly the sync.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace elimia {
namespace {

constexpr int kBodies = 1000;
constexpr int kTriggers = 100;
constexpr Vec3 kRoom{40, 20, 40};
constexpr float kWall = 1;
constexpr int kWarmUp = 200;
constexpr int kIterations = 2000;

struct BodyStart {
  bool sphere;
  Vec3 pos, vel;
};
struct Layout {
  std::vector<BodyStart> bodies;
  std::vector<Vec3> triggers;
  std::vector<std::pair<Vec3, Vec3>> walls;  // centre, full size
};

Layout makeLayout() {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(0, 1);
  Layout l;
  const Vec3 h = kRoom * 0.5f;
  auto inside = [&](float margin) {
    return Vec3{(u(rng) * 2 - 1) * (h.x - margin), (u(rng) * 2 - 1) * (h.y - margin),
                (u(rng) * 2 - 1) * (h.z - margin)};
  };
  for (int i = 0; i < kBodies; ++i) {
    Vec3 dir = Vec3{u(rng) * 2 - 1, u(rng) * 2 - 1, u(rng) * 2 - 1}.normalized();
    l.bodies.push_back({i % 2 == 0, inside(1), dir * (2 + 4 * u(rng))});
  }
  for (int i = 0; i < kTriggers; ++i) l.triggers.push_back(inside(2));
  l.walls = {{{0, -h.y - kWall / 2, 0}, {kRoom.x, kWall, kRoom.z}},
             {{0, h.y + kWall / 2, 0}, {kRoom.x, kWall, kRoom.z}},
             {{-h.x - kWall / 2, 0, 0}, {kWall, kRoom.y, kRoom.z}},
             {{h.x + kWall / 2, 0, 0}, {kWall, kRoom.y, kRoom.z}},
             {{0, 0, -h.z - kWall / 2}, {kRoom.x, kRoom.y, kWall}},
             {{0, 0, h.z + kWall / 2}, {kRoom.x, kRoom.y, kWall}}};
  return l;
}

constexpr float kRadius = 0.4f;
constexpr float kBoxSize = 0.7f;
constexpr float kTriggerSize = 3;

// Counts the events its object receives.
class BenchListener : public Component {
 public:
  static inline long long events = 0;
  void onTriggerEnter(Collider&) override { ++events; }
  void onTriggerStay(Collider&) override { ++events; }
  void onTriggerExit(Collider&) override { ++events; }
  void onCollisionEnter(Collider&) override { ++events; }
};

// ---- the bare Bullet world ----

struct BareWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  explicit BareWorld(const Layout& l) {
    world.setGravity(btVector3(0, 0, 0));
    auto fixed = [&](Vec3 c, Vec3 size, bool trigger) {
      auto shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(shape.get());
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
      o->setFriction(0);
      o->setRestitution(1);
      if (trigger)
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      shapes.push_back(std::move(shape));
      objects.push_back(std::move(o));
    };
    for (const auto& w : l.walls) fixed(w.first, w.second, false);
    for (Vec3 t : l.triggers) fixed(t, {kTriggerSize, kTriggerSize, kTriggerSize}, true);
    for (const BodyStart& b : l.bodies) {
      std::unique_ptr<btCollisionShape> shape;
      if (b.sphere)
        shape = std::make_unique<btSphereShape>(kRadius);
      else
        shape = std::make_unique<btBoxShape>(btVector3(1, 1, 1) * (kBoxSize * 0.5f));
      btVector3 inertia;
      shape->calculateLocalInertia(1, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape.get(), inertia);
      auto rb = std::make_unique<btRigidBody>(info);
      rb->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(b.pos.x, b.pos.y, b.pos.z)));
      rb->setLinearVelocity(btVector3(b.vel.x, b.vel.y, b.vel.z));
      rb->setFriction(0);
      rb->setRestitution(1);
      rb->setDamping(0, 0);
      world.addRigidBody(rb.get());
      shapes.push_back(std::move(shape));
      objects.push_back(std::move(rb));
    }
  }
  // Trigger/body pairs that touch, counted as the engine counts them.
  int triggerOverlaps() {
    int n = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if (m->getBody0()->hasContactResponse() && m->getBody1()->hasContactResponse()) continue;
      for (int k = 0; k < m->getNumContacts(); ++k)
        if (m->getContactPoint(k).getDistance() <= 0) {
          ++n;
          break;
        }
    }
    return n;
  }
  ~BareWorld() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

void BM_BareBulletStep(benchmark::State& state) {
  const Layout l = makeLayout();
  BareWorld w(l);
  for (int i = 0; i < kWarmUp; ++i) w.world.stepSimulation(0.02f, 0);
  for (auto _ : state) w.world.stepSimulation(0.02f, 0);
  state.counters["overlaps"] = w.triggerOverlaps();
}

// ---- the engine's world ----

// The same scene as engine objects with colliders, bodies and listeners.
struct EngineScene {
  Engine engine;
  PhysicsWorld& physics;

  explicit EngineScene(const Layout& l) : physics(PhysicsWorld::get()) {
    physics.setGravity({0, 0, 0});
    auto fixed = [&](const char* name, Vec3 c, Vec3 size, bool trigger) {
      GameObject* o = engine.createObject(name);
      o->transform.localPosition = c;
      auto* b = o->addComponent<BoxCollider>();
      b->size = size;
      b->isTrigger = trigger;
      b->friction = 0;
      b->bounciness = 1;
      if (trigger) o->addComponent<BenchListener>();
    };
    for (const auto& w : l.walls) fixed("Wall", w.first, w.second, false);
    for (Vec3 t : l.triggers) fixed("Zone", t, {kTriggerSize, kTriggerSize, kTriggerSize}, true);
    for (const BodyStart& b : l.bodies) {
      GameObject* o = engine.createObject("Body");
      o->tag = "Player";
      o->transform.localPosition = b.pos;
      Collider* c;
      if (b.sphere) {
        auto* sc = o->addComponent<SphereCollider>();
        sc->radius = kRadius;
        c = sc;
      } else {
        auto* x = o->addComponent<BoxCollider>();
        x->size = Vec3::one() * kBoxSize;
        c = x;
      }
      c->friction = 0;
      c->bounciness = 1;
      auto* rb = o->addComponent<Rigidbody>();
      rb->angularDamping = 0;
      rb->setVelocity(b.vel);
      o->addComponent<BenchListener>();
    }
  }
};

void BM_EngineStep(benchmark::State& state) {
  Log::setEcho(false);
  EngineScene scene(makeLayout());
  for (int i = 0; i < kWarmUp; ++i) scene.physics.step(0.02);
  BenchListener::events = 0;
  long long steps = 0;
  for (auto _ : state) {
    scene.physics.step(0.02);
    ++steps;
  }
  state.counters["overlaps"] = scene.physics.overlapCount();
  state.counters["events_per_step"] = static_cast<double>(BenchListener::events) / steps;
}

// Both worlds stepped in turn, in blocks of kBlock steps, so that machine load and clock changes
// hit them alike. Counters: each world's median and fastest block (per step) and the engine's
// extra cost in percent from both. One iteration is one block of each.
constexpr int kBlock = 50;

void BM_SideBySide(benchmark::State& state) {
  Log::setEcho(false);
  const Layout l = makeLayout();
  BareWorld bare(l);
  EngineScene scene(l);
  for (int i = 0; i < kWarmUp; ++i) bare.world.stepSimulation(0.02f, 0), scene.physics.step(0.02);
  using Clock = std::chrono::steady_clock;
  std::vector<double> bareBlocks, engineBlocks;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (int i = 0; i < kBlock; ++i) bare.world.stepSimulation(0.02f, 0);
    const auto b = Clock::now();
    for (int i = 0; i < kBlock; ++i) scene.physics.step(0.02);
    const auto c = Clock::now();
    bareBlocks.push_back(std::chrono::duration<double, std::micro>(b - a).count() / kBlock);
    engineBlocks.push_back(std::chrono::duration<double, std::micro>(c - b).count() / kBlock);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  const double bm = median(bareBlocks), em = median(engineBlocks);
  const double bf = fastest(bareBlocks), ef = fastest(engineBlocks);
  state.counters["bare_median_us"] = bm;
  state.counters["engine_median_us"] = em;
  state.counters["overhead_median_pct"] = 100 * (em - bm) / bm;
  state.counters["bare_min_us"] = bf;
  state.counters["engine_min_us"] = ef;
  state.counters["overhead_min_pct"] = 100 * (ef - bf) / bf;
  // Both worlds hold the same bodies in the same order and must stay bit for bit identical:
  // then they did the same simulation work, and the sync disturbed nothing.
  std::vector<Component*> bodies;
  scene.engine.findAll(classOf<Rigidbody>(), bodies);
  int identical = 0;
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    const Vec3 a = bodies[k]->object().transform.position();
    const btVector3& b =
        bare.objects[l.walls.size() + l.triggers.size() + k]->getWorldTransform().getOrigin();
    identical += a.x == b.x() && a.y == b.y() && a.z == b.z();
  }
  state.counters["identical_bodies"] = identical;
}

// The sync alone (no body moved): what checking a thousand bodies for teleports and changed
// settings costs per step.
void BM_SyncOnly(benchmark::State& state) {
  Log::setEcho(false);
  EngineScene scene(makeLayout());
  for (int i = 0; i < 20; ++i) scene.physics.step(0.02);
  for (auto _ : state) scene.physics.syncTransforms();
}

BENCHMARK(BM_BareBulletStep)
    ->Iterations(kIterations)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineStep)->Iterations(kIterations)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SideBySide)->Iterations(kIterations / kBlock * 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

ELIMIA_COMPONENT(BenchListener, Component) {}

}  // namespace elimia

BENCHMARK_MAIN();
