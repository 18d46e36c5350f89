// Trigger and collision events: after each step the contact manifolds are scanned for trigger
// overlaps and new solid touches, compared with the last step's, and the resulting exits,
// enters, stays and collisions are delivered to the components of both sides. The step calls
// collect and dispatch; the structure code calls setLead when it builds a Bullet object.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"

namespace elimia {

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
  // Nothing a handler destroys is freed, nor taken out of its object's component list, before
  // the batch is delivered: the receiver loops below walk those lists by index.
  Engine& engine = Engine::current();
  engine.holdFrees();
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
  engine.releaseFrees();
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
    // Every receiver present now hears once, in list order. The list only grows while the
    // dispatch holds frees (a destroyed component stays in its slot, marked), so the index stays
    // true; a component added by a handler lies past `n` and waits for the next event, one
    // destroyed meanwhile is skipped. The list is re-read after every call (it may have grown).
    // The collider itself and its body take no events; they are skipped without being read.
    const Component* skipA = &self;
    const Component* skipB = self.body_;
    const std::size_t n = g->components().size();
    for (std::size_t i = 0; i < n; ++i) {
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

}  // namespace elimia
