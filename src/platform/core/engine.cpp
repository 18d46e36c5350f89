// The frame loop, object lifetime and scene replacement.
//
// Sections: engine instance and clocks; frame loop; lifecycle dispatch; every-frame buckets;
// creating, copying and destroying objects; finding; scenes.
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/fault.h"
#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/core/preferences.h"
#include "platform/core/sequence_runner.h"

namespace elimia {

namespace {
Engine* g_current = nullptr;
}

// ---- engine instance and clocks ----

Engine::Engine() : sequences_(std::make_unique<SequenceRunner>()) {
  if (g_current) throw std::logic_error("only one engine may exist at a time");
  g_current = this;
  setMainThread();
}

Engine::~Engine() {
  // Runs while g_current is still set, so the disable and destroy hooks fired during shutdown can
  // reach the engine through Engine::current().
  shutdown();
  g_current = nullptr;
}

Engine& Engine::current() {
  if (!g_current) throw std::logic_error("no engine exists");
  return *g_current;
}

bool Engine::exists() {
  return g_current != nullptr;
}

void Engine::shutdown() {
  loads_.clear();
  pendingActivation_.clear();  // committed roots: destroyed with the other roots below
  // Destroy every object (hooks run) in one batch, newest roots first so survivors go last.
  // Hooks may create roots; they go in the next round.
  while (!roots_.empty()) {
    std::vector<GameObject*> all(roots_.rbegin(), roots_.rend());
    for (GameObject* r : all) joinBatch(*r);
    runBatch();
  }
  sequences_->clear();
  gameScheduler_.clear();
  realScheduler_.clear();
  systemOrder_.clear();
  systems_.clear();
  systemIndex_.clear();
  prefs_.reset();
}

float Random::value() {
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen_);
}
float Random::range(float lo, float hi) {
  // Written as a negated comparison so that a NaN bound also returns lo; the distribution needs lo
  // <= hi.
  if (!(hi > lo)) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(gen_);
}
int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  // The distribution includes both ends, hence hi - 1: range(0, 3) gives 0, 1 or 2. The check
  // above also keeps hi - 1 from overflowing, since the lowest int can't be greater than lo.
  return std::uniform_int_distribution<int>(lo, hi - 1)(gen_);
}

Preferences& Engine::prefs() {
  // Without a store set, the first use makes one in memory. setPrefs() with null leads back here
  // on the next call, and replacing the store invalidates references handed out earlier.
  if (!prefs_) prefs_ = Preferences::inMemory();
  return *prefs_;
}

void Engine::setPrefs(std::unique_ptr<Preferences> p) {
  prefs_ = std::move(p);
}

void Engine::sortSystems() {
  // A total order: one system per type, so (phase, type name) ties never.
  std::sort(systemOrder_.begin(), systemOrder_.end(),
            [](const OrderedSystem& a, const OrderedSystem& b) {
              const int pa = static_cast<int>(a.system->phase());
              const int pb = static_cast<int>(b.system->phase());
              if (pa != pb) return pa < pb;
              return std::string_view(a.typeName) < std::string_view(b.typeName);
            });
  systemsDirty_ = false;
}

std::vector<const EngineSystem*> Engine::systemsInRunOrder() {
  if (systemsDirty_ && systemLoops_ == 0) sortSystems();
  std::vector<const EngineSystem*> out;
  for (const OrderedSystem& s : systemOrder_) out.push_back(s.system);
  return out;
}

// In phase order, sorted between steps only. Index loop: a system created from inside another
// system's hook (a trigger handler during a physics step) is appended, runs in this step if it
// takes part, and takes its place in the order from the next step on.
template <class F>
void Engine::forEachSystem(F&& f) {
  if (systemsDirty_ && systemLoops_ == 0) sortSystems();
  ++systemLoops_;
  for (std::size_t i = 0; i < systemOrder_.size(); ++i) f(*systemOrder_[i].system);
  --systemLoops_;
}

// ---- frame loop ----

void Engine::hold(HoldReason why, bool on) {
  const unsigned before = holds_;
  const unsigned bit = static_cast<unsigned>(why);
  holds_ = on ? (holds_ | bit) : (holds_ & ~bit);
  if ((before == 0) != (holds_ == 0))
    forEachSystem([&](EngineSystem& s) { s.holdChanged(holds_ != 0); });
}

void Engine::frame(double unscaledDt) {
  requireMainThread("Engine::frame");
  Time& t = time_;
  t.wallTime += unscaledDt;
  if (holds_ != 0) {
    // Held: only the systems' own held-frame work; the game sees no time pass.
    t.unscaledDeltaTime = 0;
    t.deltaTime = 0;
    forEachSystem([&](EngineSystem& s) { s.heldFrame(unscaledDt); });
    return;
  }
  inFrame_ = true;
  t.unscaledDeltaTime = static_cast<float>(unscaledDt);
  t.deltaTime = std::min(static_cast<float>(unscaledDt) * t.timeScale, Time::kMaxDelta);
  t.time += t.deltaTime;
  t.realTime += unscaledDt;
  ++t.frameCount;

  stepLoads();                       // 1 and 2
  runFirstFrames();                  // 3
  fixedAccumulator_ += t.deltaTime;  // 4
  int steps = 0;
  const int maxSteps = static_cast<int>(std::ceil(Time::kMaxDelta / t.fixedDeltaTime)) + 1;
  while (fixedAccumulator_ >= t.fixedDeltaTime - 1e-9 && steps < maxSteps) {
    fixedAccumulator_ -= t.fixedDeltaTime;
    ++steps;
    forEachSystem([&](EngineSystem& s) { s.fixedStep(t.fixedDeltaTime); });
  }
  if (steps == maxSteps) fixedAccumulator_ = 0;
  forEachSystem([&](EngineSystem& s) { s.input(); });              // 5
  runFrameBuckets(frameBuckets_, &Component::onFrame, "onFrame");  // 6
  gameScheduler_.run(t.time);                                      // 7
  realScheduler_.run(t.realTime);
  sequences_->runFrameWaiters();
  runFrameBuckets(afterFrameBuckets_, &Component::onAfterFrame, "onAfterFrame");  // 8
  forEachSystem([&](EngineSystem& s) { s.animate(t.deltaTime); });                // 9
  forEachSystem([&](EngineSystem& s) { s.render(); });                            // 10
  runFrameBuckets(guiBuckets_, &Component::onGui, "onGui");
  forEachSystem([&](EngineSystem& s) { s.afterGui(); });
  endOfFrameDestroy();  // 11
  inFrame_ = false;
  if (!deferredLoads_.empty()) {
    std::vector<std::string> loads;
    loads.swap(deferredLoads_);
    for (const auto& name : loads) loadScene(name);
  }
  forEachSystem([&](EngineSystem& s) { s.endFrame(); });
}

// ---- lifecycle dispatch ----

// Hooks may destroy anything, their own object included, so every step re-checks through
// handles before touching an object again.
void Engine::runCreateAndEnable(GameObject& obj) {
  // Safe to call again on an active object, since created_ and live_ make each component skip the
  // hooks it has had. Under an inactive parent nothing happens; the recursion below reaches the
  // object once that parent is activated.
  if (obj.destroyed_ || obj.staged_ || !obj.activeSelf_) return;
  if (obj.parent_ && !obj.parent_->activeInHierarchy_) return;
  ObjectRef self = &obj;
  // Set before any hook runs, so that a component added by a hook is picked up by
  // componentAdded(); the snapshot taken next does not contain it.
  obj.activeInHierarchy_ = true;
  std::vector<Ref<Component>> comps(obj.components_.begin(), obj.components_.end());
  for (const auto& ref : comps) {
    Component* c = ref.get();
    if (!self || !self->activeInHierarchy_) return;
    if (!c || c->destroyed_) continue;
    if (!c->created_) {
      // Marked before the call, so re-entering this method from onCreate can't run the hook a
      // second time.
      c->created_ = true;
      contained(*c, "onCreate", [c] { c->onCreate(); });
      c = ref.get();
      if (!c || !self) continue;
    }
    // Creation and enabling alternate per component: with A and B on one object the order is
    // A.onCreate, A.onEnable, B.onCreate, B.onEnable, and then the children.
    if (c->enabled_ && !c->live_ && !c->destroyed_ && self->activeInHierarchy_) {
      c->live_ = true;
      contained(*c, "onEnable", [c] { c->onEnable(); });
      c = ref.get();
      // Registration waits until onEnable returns. If the hook disabled or destroyed its
      // component, registering it would leave something switched off in the frame loop.
      if (c && c->live_ && !c->destroyed_) componentLive(*c, true);
    }
  }
  if (!self) return;
  std::vector<ObjectRef> kids(obj.children_.begin(), obj.children_.end());
  for (const auto& k : kids) {
    if (!self || !self->activeInHierarchy_) return;
    // A child that a hook moved to another parent is skipped here, as its activity now depends on
    // that parent.
    if (GameObject* child = k.get(); child && child->parent_ == self.get())
      runCreateAndEnable(*child);
  }
}

void Engine::runDisable(GameObject& obj) {
  if (!obj.activeInHierarchy_) return;
  ObjectRef self = &obj;
  // activeSelf_ is left alone here and in the children, so enabling the object again brings back
  // just those that were switched on themselves.
  obj.activeInHierarchy_ = false;
  std::vector<Ref<Component>> comps(obj.components_.begin(), obj.components_.end());
  for (const auto& ref : comps) {
    Component* c = ref.get();
    if (!c) continue;
    // Sequences stop even for a component that is not live, because a disabled component may still
    // have some running.
    sequences_->stopAll(*c);
    if (c->live_) {
      c->live_ = false;
      // Unregistered before the hook, because onDisable may destroy the component and nothing
      // touches it afterwards.
      componentLive(*c, false);
      contained(*c, "onDisable", [c] { c->onDisable(); });
    }
  }
  if (!self) return;
  std::vector<ObjectRef> kids(obj.children_.begin(), obj.children_.end());
  for (const auto& k : kids)
    if (GameObject* child = k.get(); child && self && child->parent_ == self.get())
      runDisable(*child);
}

void Engine::componentAdded(Component& comp) {
  GameObject& o = *comp.object_;
  // On an inactive object the component waits: runCreateAndEnable() will create it when the object
  // becomes active.
  if (!o.activeInHierarchy_ || comp.created_) return;
  Ref<Component> ref = &comp;
  comp.created_ = true;
  contained(comp, "onCreate", [&comp] { comp.onCreate(); });
  Component* c = ref.get();
  if (c && c->enabled_ && !c->live_ && !c->destroyed_ && c->object_->activeInHierarchy_) {
    c->live_ = true;
    contained(*c, "onEnable", [c] { c->onEnable(); });
    c = ref.get();
    if (c && c->live_ && !c->destroyed_) componentLive(*c, true);
  }
}

// Called when a component starts or stops being enabled-and-active.
void Engine::componentLive(Component& c, bool live) {
  const ClassInfo& cls = *c.class_;
  if (live) {
    // A component goes live in two stages. The first time it is only queued; runFirstFrames()
    // calls back here once firstFrameDone_ is set, and then it enters the buckets. Later enables
    // go straight to the buckets. firstFramePending_ prevents a second queue entry when it is
    // toggled before its first frame.
    if (!c.firstFrameDone_) {
      if (!c.firstFramePending_) {
        c.firstFramePending_ = true;
        firstFrameQueue_.push_back(&c);
      }
      return;
    }
    if (cls.hasFrame) addToBucket(frameBuckets_, c, c.frameSlot_);
    if (cls.hasAfterFrame) addToBucket(afterFrameBuckets_, c, c.afterFrameSlot_);
    if (cls.hasGui) addToBucket(guiBuckets_, c, c.guiSlot_);
  } else {
    // Each call does nothing when the slot is -1, so no check is needed for which hooks the class
    // has.
    removeFromBucket(frameBuckets_, c, c.frameSlot_);
    removeFromBucket(afterFrameBuckets_, c, c.afterFrameSlot_);
    removeFromBucket(guiBuckets_, c, c.guiSlot_);
  }
}

void Engine::runFirstFrames() {
  // Components enabled by a first-frame call get theirs in the same step.
  while (!firstFrameQueue_.empty()) {
    std::vector<Ref<Component>> batch;
    batch.swap(firstFrameQueue_);
    for (const auto& ref : batch) {
      Component* c = ref.get();
      if (!c) continue;
      // Cleared even when the component is skipped below. One disabled before its first frame can
      // then be queued again by its next enable.
      c->firstFramePending_ = false;
      if (c->destroyed_ || !c->live_ || c->firstFrameDone_) continue;
      // Set before the hook, so a component that toggles itself inside onFirstFrame enters the
      // buckets directly instead of being queued for a second first frame.
      c->firstFrameDone_ = true;
      contained(*c, "onFirstFrame", [c] { c->onFirstFrame(); });
      c = ref.get();  // the hook may have destroyed it
      if (c && c->live_ && !c->destroyed_) componentLive(*c, true);
    }
  }
}

// ---- every-frame buckets ----

void Engine::addToBucket(std::vector<std::vector<Component*>>& b, Component& c,
                         std::int32_t& slot) {
  if (slot >= 0) return;
  // The rank is the bucket index, so classes run in rank order. It must be non-negative and must
  // not change while a component is registered, because removeFromBucket() uses it to find the
  // slot again.
  std::size_t k = static_cast<std::size_t>(c.class_->frameRank);
  if (b.size() <= k) b.resize(k + 1);
  if (bucketClass_.size() <= k) bucketClass_.resize(k + 1);
  bucketClass_[k] = c.class_;
  slot = static_cast<std::int32_t>(b[k].size());
  b[k].push_back(&c);
}

void Engine::removeFromBucket(std::vector<std::vector<Component*>>& b, Component& c,
                              std::int32_t& slot) {
  if (slot < 0) return;
  // The slot is nulled, not erased: erasing would shift the later components, making their stored
  // slots wrong and upsetting a loop that is running over this bucket.
  b[static_cast<std::size_t>(c.class_->frameRank)][static_cast<std::size_t>(slot)] = nullptr;
  slot = -1;
  bucketsDirty_ = true;
}

void Engine::compactBuckets(std::vector<std::vector<Component*>>& b,
                            std::int32_t Component::*slot) {
  for (auto& bucket : b) {
    // Closes the gaps while keeping the order: [A, null, C] becomes [A, C] and C's slot goes from
    // 2 to 1. This must not happen during a bucket loop, whose index would then point at the wrong
    // component.
    std::size_t w = 0;
    for (std::size_t r = 0; r < bucket.size(); ++r)
      if (Component* c = bucket[r]) {
        c->*slot = static_cast<std::int32_t>(w);
        bucket[w++] = c;
      }
    bucket.resize(w);
  }
}

// Out of line, so that the loop keeps nothing extra at hand for the error path.
[[gnu::noinline, gnu::cold]] void Engine::reportBucketFault(
    const std::vector<std::vector<Component*>>& buckets, std::size_t k, std::size_t i,
    const char* hookName) {
  // The slot is null when the failing hook destroyed its own component at once.
  const Component* c = buckets[k][i];
  // A hook that disabled its own component before throwing also leaves a null slot. The report
  // then still names the class, from bucketClass_, but carries an empty handle.
  reportFault(c ? c->class_ : bucketClass_[k], c ? c->handle() : HandleId{}, hookName);
}

void Engine::runFrameBuckets(std::vector<std::vector<Component*>>& buckets,
                             void (Component::*hook)(), const char* hookName) {
  // Index loops over the buckets as they stood when the step began: a hook may add components
  // to any class, ranked before or after its own (they run from the next frame), or remove
  // some (their slots become null; buckets shrink only at the end of the frame). The try block
  // wraps the whole class's loop, so the calls that do not throw pay nothing; after a throw the
  // loop resumes at the next component.
  stepBounds_.resize(buckets.size());
  for (std::size_t k = 0; k < buckets.size(); ++k) stepBounds_[k] = buckets[k].size();
  for (std::size_t k = 0; k < stepBounds_.size(); ++k) {
    const std::size_t n = stepBounds_[k];
    std::size_t i = 0;
    while (i < n) {
      try {
        for (; i < n; ++i)
          if (Component* c = buckets[k][i]) (c->*hook)();
      } catch (...) {
        reportBucketFault(buckets, k, i, hookName);
        ++i;
      }
    }
  }
}

// ---- creating, copying and destroying objects ----

GameObject* Engine::createObject(std::string name, GameObject* parent) {
  auto* o = new GameObject();
  o->name = std::move(name);
  if (parent) {
    parent->attachChild(o);
    // Scene and staging come from the parent, so a child made under a surviving object has no
    // scene name either, and one made under a staged object stays out of the world.
    o->scene_ = parent->scene_;
    o->staged_ = parent->staged_;
    o->activeInHierarchy_ = !o->staged_ && parent->activeInHierarchy_;
  } else {
    o->scene_ = activeScene_;
    roots_.push_back(o);
    o->activeInHierarchy_ = true;
  }
  return o;
}

GameObject* Engine::createStaged(std::string name, GameObject* parent) {
  auto* o = new GameObject();
  o->name = std::move(name);
  // A staged object without a parent is not in roots_, so searches and the frame loop don't see
  // it. Whoever builds it must hand it over through takeRoots() or drop it with discardStaged().
  o->staged_ = true;
  if (parent) parent->attachChild(o);
  return o;
}

void Engine::discardStaged(GameObject* root) {
  if (!root || !root->staged_) return;
  if (root->parent_) root->parent_->detachChild(root);
  // No hooks run, since staged components were not created or enabled. The staged_ check above
  // keeps a committed object from being freed this way.
  freeObject(root);
}

GameObject* Engine::cloneTree(const GameObject& src, GameObject* parent, HandleMap& objMap,
                              HandleMap& compMap, std::vector<Component*>& copies) {
  GameObject* o = new GameObject();
  // Packs a handle into one map key, index in the upper half and generation in the lower: index 3
  // with generation 1 gives 3 * 2^32 + 1.
  auto key = [](HandleId h) { return (std::uint64_t(h.index) << 32) | h.generation; };
  objMap[key(src.handle())] = o->handle();
  o->name = src.name;
  o->tag = src.tag;
  o->layer = src.layer;
  o->transform.localPosition = src.transform.localPosition;
  o->transform.localRotation = src.transform.localRotation;
  o->transform.localScale = src.transform.localScale;
  if (parent) parent->children_.push_back(o), o->parent_ = parent;
  o->activeSelf_ = src.activeSelf_;
  for (Component* sc : src.components_) {
    // A skipped component gets no entry in compMap, so references to it in the copy keep pointing
    // at the original.
    if (sc->destroyed_ || !sc->class_->create) continue;
    Component* c = sc->class_->create();
    c->object_ = o;
    c->class_ = sc->class_;
    c->enabled_ = sc->enabled_;
    // Walks up the base classes because each ClassInfo lists its own fields. State such as
    // created_ and live_ is not copied, so the copy gets its own onCreate and onEnable.
    for (const ClassInfo* k = sc->class_; k; k = k->base())
      for (const FieldInfo& f : k->fields) f.type->copy(f.address(c), f.address(sc));
    o->components_.push_back(c);
    compMap[key(sc->handle())] = c->handle();
    copies.push_back(c);
  }
  for (GameObject* ch : src.children_)
    if (!ch->destroyed_) cloneTree(*ch, o, objMap, compMap, copies);
  return o;
}

GameObject* Engine::instantiate(const GameObject& original, GameObject* parent) {
  std::unordered_map<std::uint64_t, HandleId> objMap, compMap;
  std::vector<Component*> copies;
  GameObject* o = cloneTree(original, nullptr, objMap, compMap, copies);
  auto key = [](HandleId h) { return (std::uint64_t(h.index) << 32) | h.generation; };
  // References are remapped after the whole tree is cloned, as a component may point at a child
  // that is cloned after it. Targets outside the original are in neither map and stay as they are.
  for (Component* c : copies)
    for (const ClassInfo* k = c->class_; k; k = k->base())
      for (const FieldInfo& f : k->fields)
        visitRefs(*f.type, f.address(c), [&](HandleId& id, bool component) {
          auto& m = component ? compMap : objMap;
          auto it = m.find(key(id));
          if (it != m.end()) id = it->second;
        });
  // Keep the original's world placement when it has a parent.
  o->transform.localPosition = original.transform.position();
  o->transform.localRotation = original.transform.rotation();
  std::function<void(GameObject*, const std::string&)> setScene = [&](GameObject* g,
                                                                      const std::string& s) {
    g->scene_ = s;
    for (GameObject* ch : g->children_) setScene(ch, s);
  };
  if (parent) {
    parent->attachChild(o);
    // Set again in world terms, because the local values above would now be read relative to the
    // new parent.
    o->transform.setPosition(original.transform.position());
    o->transform.setRotation(original.transform.rotation());
    setScene(o, parent->scene_);
  } else {
    roots_.push_back(o);
    setScene(o, activeScene_);
  }
  if (parent && parent->staged_) {
    std::function<void(GameObject*)> stage = [&](GameObject* g) {
      g->staged_ = true;
      for (GameObject* ch : g->children_) stage(ch);
    };
    stage(o);
  } else {
    // Hooks run last, when references, placement and scene name are final, so onCreate already
    // sees the finished copy.
    runCreateAndEnable(*o);
  }
  return o;
}

void Engine::destroy(GameObject* o, double delay) {
  if (!o || o->destroyed_) return;
  if (delay > 0) {
    gameScheduler_.scheduleDestroy(o, time_.time + delay);
    return;
  }
  if (batch_.running) return joinBatch(*o);  // a hook of a running batch: it joins at once
  if (o->destroyQueued_) return;
  o->destroyQueued_ = true;
  destroyQueue_.push_back(o);
}

void Engine::destroy(Component* c) {
  if (!c || c->destroyed_) return;
  if (batch_.running) return joinBatch(*c);
  componentDestroyQueue_.push_back(c);
}

void Engine::destroyImmediate(GameObject* o) {
  if (!o || o->destroyed_) return;
  joinBatch(*o);
  runBatch();
}

void Engine::destroyImmediate(Component* c) {
  if (!c || c->destroyed_) return;
  joinBatch(*c);
  runBatch();
}

void Engine::endOfFrameDestroy() {
  // One batch for everything queued this frame; what its hooks destroy joins it.
  if (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    std::vector<Ref<Component>> comps;
    comps.swap(componentDestroyQueue_);
    for (const auto& r : comps)
      if (Component* c = r.get()) joinBatch(*c);
    std::vector<ObjectRef> objs;
    objs.swap(destroyQueue_);
    for (const auto& r : objs)
      if (GameObject* g = r.get()) joinBatch(*g);
    runBatch();
  }
  if (bucketsDirty_) {
    compactBuckets(frameBuckets_, &Component::frameSlot_);
    compactBuckets(afterFrameBuckets_, &Component::afterFrameSlot_);
    compactBuckets(guiBuckets_, &Component::guiSlot_);
    bucketsDirty_ = false;
  }
}

void Engine::markSurvive(GameObject* o) {
  if (!o) return;
  GameObject* r = o->root();
  // The mark sits on the root because commitLoad() looks at roots alone; the whole tree therefore
  // survives together.
  r->survive_ = true;
  std::function<void(GameObject*)> clearScene = [&](GameObject* g) {
    g->scene_.clear();
    for (GameObject* ch : g->children_) clearScene(ch);
  };
  clearScene(r);
}

// ---- finding ----

// The walks below recurse through a generic lambda rather than a std::function, and the
// searches for one object stop at the first: the frame's lookups by class or tag (a chase
// camera looking for its car, a sound looking for the player) walk the whole town.
void Engine::forEachObject(const std::function<void(GameObject&)>& f, bool includeInactive) const {
  auto walk = [&](auto& self, GameObject& g) -> void {
    if (g.destroyed_ || (!includeInactive && !g.activeInHierarchy_)) return;
    f(g);
    for (GameObject* ch : g.children_) self(self, *ch);
  };
  for (GameObject* r : roots_) walk(walk, *r);
}

Component* Engine::findFirst(const ClassInfo& cls) const {
  Component* found = nullptr;
  auto walk = [&](auto& self, GameObject& g) -> bool {
    if (g.destroyed_ || !g.activeInHierarchy_) return false;
    if (Component* c = g.getComponent(cls)) return found = c, true;
    for (GameObject* ch : g.children_)
      if (self(self, *ch)) return true;
    return false;
  };
  for (GameObject* r : roots_)
    if (walk(walk, *r)) break;
  return found;
}

void Engine::findAll(const ClassInfo& cls, std::vector<Component*>& out) const {
  auto walk = [&](auto& self, GameObject& g) -> void {
    if (g.destroyed_ || !g.activeInHierarchy_) return;
    for (Component* c : g.components_)
      if (!c->destroyed_ && c->class_->isA(cls)) out.push_back(c);
    for (GameObject* ch : g.children_) self(self, *ch);
  };
  for (GameObject* r : roots_) walk(walk, *r);
}

GameObject* Engine::findObject(std::string_view path) const {
  // "/Root/Arm/Hand" loses its leading slash, "Root" is matched against the roots and "Arm/Hand"
  // is looked up below. With several roots of that name, the search moves on when one lacks the
  // rest of the path.
  if (!path.empty() && path[0] == '/') path.remove_prefix(1);
  auto slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* r : roots_) {
    if (r->destroyed_ || r->name != first) continue;
    if (slash == std::string_view::npos) return r;
    if (GameObject* g = r->find(path.substr(slash + 1))) return g;
  }
  return nullptr;
}

GameObject* Engine::findObjectByTag(std::string_view tag) const {
  auto walk = [&](auto& self, GameObject& g) -> GameObject* {
    if (g.destroyed_ || !g.activeInHierarchy_) return nullptr;
    if (g.tag == tag) return &g;
    for (GameObject* ch : g.children_)
      if (GameObject* found = self(self, *ch)) return found;
    return nullptr;
  };
  for (GameObject* r : roots_)
    if (GameObject* found = walk(walk, *r)) return found;
  return nullptr;
}

// ---- scenes ----

bool Engine::loadScene(const std::string& name) {
  if (inFrame_) {
    deferredLoads_.push_back(name);
    // True here means the request was queued; if the load fails later, that shows only in the log.
    return true;
  }
  if (!sceneSource_) {
    Log::error("loadScene: no scene source is set; cannot load \"" + name + "\"");
    return false;
  }
  std::unique_ptr<SceneBuild> build = sceneSource_(name, false);
  while (!build->step()) {
  }
  if (build->failed()) {
    Log::error(build->error());
    return false;
  }
  commitLoad(*build, name);
  // Runs the new objects' hooks before returning, instead of leaving them for the next frame's
  // stepLoads().
  activatePending();
  return true;
}

std::shared_ptr<const SceneLoadOp> Engine::loadSceneAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoadOp>();
  op->scene = name;
  if (!sceneSource_) {
    // The caller gets an operation that is already finished and failed, not null, so it can poll
    // it like any other.
    op->done = op->failed = true;
    op->error = "loadSceneAsync: no scene source is set; cannot load \"" + name + "\"";
    Log::error(op->error);
    return op;
  }
  loads_.push_back({sceneSource_(name, true), op});
  return op;
}

void Engine::cancelSceneLoads() {
  for (PendingLoad& l : loads_) {
    l.op->done = l.op->failed = true;
    l.op->error = "load of \"" + l.op->scene + "\" cancelled";
  }
  loads_.clear();  // a build discards the objects it staged
  deferredLoads_.clear();
}

void Engine::stepLoads() {
  // Step 1: each pending load does one slice; a finished one replaces the scene.
  for (std::size_t i = 0; i < loads_.size();) {
    PendingLoad& l = loads_[i];
    bool finished = l.build->step();
    // Held below 1 until the scene is committed, so a progress of 1 means the replacement has
    // happened.
    l.op->progress = std::min(l.build->progress(), 0.999f);
    if (!finished) {
      ++i;
      continue;
    }
    // Moved out before the commit, whose destruction hooks may start or cancel loads and so change
    // loads_. The index is not advanced, because the erase shifts the next load into this
    // position.
    PendingLoad done = std::move(l);
    loads_.erase(loads_.begin() + static_cast<std::ptrdiff_t>(i));
    if (done.build->failed()) {
      done.op->failed = true;
      done.op->error = done.build->error();
      Log::error(done.op->error);
    } else {
      commitLoad(*done.build, done.op->scene);
      done.op->progress = 1;
    }
    done.op->done = true;
  }
  activatePending();  // step 2
}

void Engine::activatePending() {
  std::vector<ObjectRef> pending;
  // Handles cover a root that was destroyed before its activation, for instance when two loads
  // finish in the same step and the second replaces the first.
  pending.swap(pendingActivation_);
  for (const ObjectRef& r : pending)
    if (GameObject* o = r.get()) runCreateAndEnable(*o);
}

void Engine::commitLoad(SceneBuild& build, const std::string& name) {
  std::vector<GameObject*> newRoots = build.takeRoots();
  // Replace every object that does not survive.
  // One batch, newest roots first; a hook destroying another old root only joins it.
  std::vector<GameObject*> old;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
    if (!(*it)->survive_) old.push_back(*it);
  for (GameObject* r : old) joinBatch(*r);
  runBatch();
  destroyQueue_.erase(std::remove_if(destroyQueue_.begin(), destroyQueue_.end(),
                                     [](const ObjectRef& r) { return !r; }),
                      destroyQueue_.end());
  activeScene_ = name;
  Log::info("Scene " + name + " loaded");
  std::function<void(GameObject*)> unstage = [&](GameObject* g) {
    g->staged_ = false;
    g->scene_ = name;
    g->activeInHierarchy_ = false;
    for (GameObject* ch : g->children_) unstage(ch);
  };
  for (GameObject* r : newRoots) {
    unstage(r);
    r->parent_ = nullptr;
    roots_.push_back(r);
    pendingActivation_.push_back(r);
  }
  forEachSystem([&](EngineSystem& s) { s.sceneReplaced(); });
}

}  // namespace elimia
