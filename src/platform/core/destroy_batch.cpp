// The destroy batch: the one path by which objects and components leave the world (destroy at
// the end of the frame, destroyImmediate, a scene change, the engine's shutdown). Everything a
// batch takes is marked destroyed before any hook runs; the hooks then run over handles, and a
// destroy called from a hook joins the running batch instead of freeing anything under it.
// Memory is freed once, when the outermost batch ends (or, while a dispatch loop holds frees,
// when that loop lets go).
#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/main_thread.h"
#include "platform/core/sequence_runner.h"

namespace elimia {

void Engine::joinBatch(GameObject& top) {
  if (top.destroyed_) return;
  // Depth first, parent before children: the order in which onDisable and onDestroy run.
  std::vector<GameObject*> stack{&top};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->destroyed_ = true;
    for (Component* c : g->components_)
      if (!c->destroyed_) {
        c->destroyed_ = true;
        batch_.components.push_back(c);
      }
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it)
      if (!(*it)->destroyed_) stack.push_back(*it);
  }
  batch_.objects.push_back(&top);
}

void Engine::joinBatch(Component& c) {
  if (c.destroyed_) return;
  c.destroyed_ = true;
  batch_.components.push_back(&c);
  batch_.lone.push_back(&c);
}

void Engine::runBatch() {
  requireMainThread("destroying objects");
  if (batch_.running) return;  // the running batch takes what joined it
  batch_.running = true;
  std::vector<Ref<Component>>& comps = batch_.components;
  std::size_t disabled = 0, ended = 0;
  for (;;) {
    // Every onDisable due before the next onDestroy, so that a subtree is disabled as a whole
    // before any of it is destroyed; what a hook adds joins the end of the same lists.
    if (disabled < comps.size()) {
      Component* c = comps[disabled++].get();
      if (c && c->live_) {
        c->live_ = false;
        componentLive(*c, false);
        contained(*c, "onDisable", [c] { c->onDisable(); });
      }
      continue;
    }
    if (ended < comps.size()) {
      Component* c = comps[ended++].get();
      if (!c) continue;
      sequences_->stopAll(*c);
      gameScheduler_.cancel(*c);
      if (c->created_) contained(*c, "onDestroy", [c] { c->onDestroy(); });
      sequences_->stopAll(*c);  // onDestroy may have started one
      gameScheduler_.cancel(*c);
      continue;
    }
    // A hook may have added a component or a child to an object being destroyed: it goes with
    // its object, through the same hooks.
    const std::size_t before = comps.size();
    for (std::size_t i = 0; i < batch_.objects.size(); ++i)
      sweepNewcomers(*batch_.objects[i].get());
    if (comps.size() == before) break;
  }
  retireBatch();
  batch_.running = false;
}

void Engine::sweepNewcomers(GameObject& g) {
  for (Component* c : g.components_)
    if (!c->destroyed_) {
      c->destroyed_ = true;
      batch_.components.push_back(c);
    }
  for (std::size_t i = 0; i < g.children_.size(); ++i) {
    GameObject* ch = g.children_[i];
    if (ch->destroyed_)
      sweepNewcomers(*ch);
    else
      joinBatch(*ch);
  }
}

void Engine::retireBatch() {
  // Out of the hierarchy and out of reach of every handle now; the memory goes below, or when
  // the dispatch loop that holds frees lets go.
  for (const Ref<Component>& r : batch_.components)
    if (Component* c = r.get()) componentHandles().remove(c->handle_);
  std::vector<GameObject*> tops;
  tops.reserve(batch_.objects.size());
  for (const ObjectRef& r : batch_.objects) tops.push_back(r.get());
  for (GameObject* o : tops) {
    if (o->parent_) {
      o->parent_->detachChild(o);
    } else {
      // From the back: shutdown and scene replacement destroy the newest roots first, so this
      // stays constant time instead of making those loops quadratic.
      auto it = std::find(roots_.rbegin(), roots_.rend(), o);
      if (it != roots_.rend()) roots_.erase(std::next(it).base());
    }
    std::vector<GameObject*> stack{o};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      g->activeInHierarchy_ = false;
      objectHandles().remove(g->handle_);
      for (GameObject* ch : g->children_) stack.push_back(ch);
    }
    held_.objects.push_back(o);
  }
  held_.lone.insert(held_.lone.end(), batch_.lone.begin(), batch_.lone.end());
  batch_.objects.clear();
  batch_.components.clear();
  batch_.lone.clear();
  if (freeHolds_ == 0) freeHeld();
}

void Engine::freeHeld() {
  // Components destroyed without their object first: their objects are all still there.
  std::vector<Component*> lone;
  lone.swap(held_.lone);
  for (Component* c : lone) {
    auto& list = c->object_->components_;
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
    delete c;
  }
  std::vector<GameObject*> objects;
  objects.swap(held_.objects);
  for (GameObject* o : objects) freeObject(o);
}

void Engine::holdFrees() {
  ++freeHolds_;
}

void Engine::releaseFrees() {
  if (--freeHolds_ == 0 && !batch_.running) freeHeld();
}

void Engine::freeObject(GameObject* o) {
  for (GameObject* ch : o->children_) {
    ch->parent_ = nullptr;
    freeObject(ch);
  }
  o->children_.clear();
  for (Component* c : o->components_) delete c;
  o->components_.clear();
  delete o;
}

}  // namespace elimia
