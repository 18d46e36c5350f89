// GameObject hierarchy, activation and component lookup; Transform's world-space math.
#include "platform/core/game_object.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace elimia {

// A null object leaves the default HandleId, so the reference is empty.
ObjectRef::ObjectRef(const GameObject* o) : id_(o ? o->handle() : HandleId{}) {}

// ---- Transform ----

namespace {

// Versions come from one counter for the whole process, so a kept parent version never matches
// an object made later at the same address.
std::atomic<std::uint64_t> g_worldVersion{0};

// Bit for bit, so that a value that does not equal itself (NaN) still reads as unchanged.
bool sameLocal(const float kept[10], const Transform& t) {
  // The layout is slots 0 to 2 for position, 3 to 6 for rotation and 7 to 9 for scale. compose()
  // writes the same offsets, so the two must change together.
  return std::memcmp(kept, &t.localPosition, sizeof(Vec3)) == 0 &&
         std::memcmp(kept + 3, &t.localRotation, sizeof(Quat)) == 0 &&
         std::memcmp(kept + 7, &t.localScale, sizeof(Vec3)) == 0;
}

}  // namespace

// The open HeldStill scopes and the number of the outermost one.
int g_stillDepth = 0;
std::uint64_t g_stillScope = 0;

Transform::HeldStill::HeldStill() {
  // Only the outermost scope takes a new number, so nested scopes reuse checks already made. Two
  // scopes opened one after the other get 1 and then 2, and a stamp of 1 no longer counts in the
  // second.
  if (g_stillDepth++ == 0) ++g_stillScope;
}

Transform::HeldStill::~HeldStill() {
  --g_stillDepth;
}

// Recurses to the root first, so the parent's version is up to date before it is compared here. A
// moved grandparent gets a new version, which makes the parent recompose and take one too, and so
// reaches this transform.
const Transform::Kept& Transform::world() const {
  const bool still = g_stillDepth > 0;
#ifdef NDEBUG
  // Returning before the parent is visited is what saves the walk. The number is at least 1 while
  // a scope is open, so a checkedIn of 0 cannot match.
  if (still && kept_.checkedIn == g_stillScope) return kept_;
#endif
  const GameObject* parentObject = owner ? owner->parent() : nullptr;
  const Transform* parent = parentObject ? &parentObject->transform : nullptr;
  const Kept* above = parent ? &parent->world() : nullptr;
  const std::uint64_t aboveVersion = above ? above->version : 0;
  // The version test comes first because a fresh Kept has no parent and parent version 0, just
  // like a root. With ten zero local values it would otherwise pass as composed.
  if (kept_.version != 0 && kept_.parent == parent && kept_.parentVersion == aboveVersion &&
      sameLocal(kept_.local, *this)) {
    kept_.checkedIn = still ? g_stillScope : 0;
    return kept_;
  }
#ifndef NDEBUG
  if (still && kept_.checkedIn == g_stillScope) {
    std::fprintf(stderr, "Transform of \"%s\" changed while its placement was held still\n",
                 owner ? owner->path().c_str() : "");
    std::abort();
  }
#endif
  compose(parent, above, aboveVersion);
  kept_.checkedIn = still ? g_stillScope : 0;
  return kept_;
}

const Transform::Kept& Transform::compose(const Transform* parent, const Kept* above,
                                          std::uint64_t aboveVersion) const {
  const Mat4 local = Mat4::trs(localPosition, localRotation, localScale);
  kept_.matrix = above ? Mat4::affineProduct(above->matrix, local) : local;
  // Rotation is chained apart from the matrix, so scale does not enter into it.
  kept_.rotation = above ? above->rotation * localRotation : localRotation;
  std::memcpy(kept_.local, &localPosition, sizeof(Vec3));
  std::memcpy(kept_.local + 3, &localRotation, sizeof(Quat));
  std::memcpy(kept_.local + 7, &localScale, sizeof(Vec3));
  kept_.parent = parent;
  kept_.parentVersion = aboveVersion;
  // fetch_add returns the old value, so the 1 added makes the first version 1 and leaves 0 to mean
  // nothing kept.
  kept_.version = g_worldVersion.fetch_add(1, std::memory_order_relaxed) + 1;
  return kept_;
}

Vec3 Transform::position() const {
  const Mat4& m = localToWorld();
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void Transform::setPosition(Vec3 world) {
  GameObject* p = owner ? owner->parent() : nullptr;
  // Under an unrotated parent at (10, 0, 0) with scale 2, world (14, 0, 0) becomes local (2, 0,
  // 0).
  localPosition = p ? p->transform.worldToLocal().multiplyPoint(world) : world;
}

Quat Transform::rotation() const {
  return world().rotation;
}

void Transform::setRotation(Quat world) {
  GameObject* p = owner ? owner->parent() : nullptr;
  // World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
  // keeps rounding errors from building up over repeated calls.
  localRotation = p ? (p->transform.rotation().inverse() * world).normalized() : world.normalized();
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale;
  // Multiplies the scales axis by axis and ignores rotations: local (2, 1, 1) under (3, 1, 1)
  // gives (6, 1, 1), even if the object is turned against its parent.
  for (GameObject* p = owner ? owner->parent() : nullptr; p; p = p->parent())
    s = Vec3::scale(s, p->transform.localScale);
  return s;
}

void Transform::lookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - position();
  // A target at the object's own position gives no direction, so the rotation stays as it is.
  if (d.length() > 1e-6f) setRotation(Quat::lookRotation(d, up));
}

// ---- GameObject ----

GameObject::GameObject() {
  handle_ = objectHandles().add(this);
  transform.owner = this;
}

GameObject::~GameObject() {
  objectHandles().remove(handle_);
}

bool GameObject::survivesSceneChange() const {
  const GameObject* r = this;
  while (r->parent_) r = r->parent_;
  // Only the root's flag counts; one set on a child has no effect while it has a parent.
  return r->survive_;
}

GameObject* GameObject::root() {
  GameObject* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on || destroyed_) return;
  activeSelf_ = on;
  if (staged_) return;
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  bool next = on && parentActive;
  // Under an inactive parent only activeSelf_ changes and no hooks run.
  if (next == activeInHierarchy_) return;
  Engine& e = Engine::current();
  if (next)
    e.runCreateAndEnable(*this);
  else
    e.runDisable(*this);
}

// Updates the flags of the whole subtree without running any hooks.
void GameObject::refreshActive(bool parentActive) {
  activeInHierarchy_ = activeSelf_ && parentActive;
  for (GameObject* c : children_) c->refreshActive(activeInHierarchy_);
}

void GameObject::attachChild(GameObject* c, int index) {
  c->parent_ = this;
  // An index that is negative or past the end appends. The caller must have unlinked the child
  // from its old place first.
  if (index < 0 || index >= static_cast<int>(children_.size()))
    children_.push_back(c);
  else
    children_.insert(children_.begin() + index, c);
}

void GameObject::detachChild(GameObject* c) {
  auto it = std::find(children_.begin(), children_.end(), c);
  if (it != children_.end()) children_.erase(it);
  c->parent_ = nullptr;
}

void GameObject::setParent(GameObject* p, bool keepWorld) {
  if (p == parent_ || p == this) return;
  // An object being destroyed goes with its subtree; one moved into or out of it would be
  // freed twice or never.
  if (destroyed_ || (p && p->destroyed_)) {
    Log::error("setParent: \"" + name + "\" or its new parent is being destroyed");
    return;
  }
  // A cycle would make every walk up the parents, such as root() or path(), run forever.
  for (GameObject* a = p; a; a = a->parent_)
    if (a == this) {
      Log::error("setParent: \"" + name + "\" cannot become a child of its own descendant");
      return;
    }
  // Read before relinking, since both depend on the old parent.
  Vec3 wp = transform.position();
  Quat wr = transform.rotation();
  Engine& e = Engine::current();
  bool wasActive = activeInHierarchy_;
  if (parent_) {
    parent_->detachChild(this);
  } else {
    auto& roots = e.roots_;
    auto it = std::find(roots.begin(), roots.end(), this);
    if (it != roots.end()) roots.erase(it);
  }
  if (p) {
    p->attachChild(this);
    scene_ = p->scene_;
  } else {
    e.roots_.push_back(this);
  }
  if (keepWorld) {
    transform.setPosition(wp);
    transform.setRotation(wr);
  }
  if (staged_) return;
  // Hooks run last, once the links and placement are final, and only if the effective state
  // changed.
  bool nowActive = activeSelf_ && (p ? p->activeInHierarchy_ : true);
  if (nowActive != wasActive) {
    if (nowActive)
      e.runCreateAndEnable(*this);
    else
      e.runDisable(*this);
  }
}

// An empty path returns this object. Each step takes the first live child of that name and does
// not go back: if two children are called "a" and only the second has "b", "a/b" finds nothing.
GameObject* GameObject::find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (GameObject* c : cur->children_)
      if (!c->destroyed_ && c->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<GameObject*>(cur);
}

std::string GameObject::path() const {
  std::string p = name;
  for (const GameObject* a = parent_; a; a = a->parent_) p = a->name + "/" + p;
  return p;
}

int GameObject::siblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

Component* GameObject::addComponent(const ClassInfo& cls) {
  if (!cls.create) {
    Log::error("addComponent: class " + cls.name + " cannot be created");
    return nullptr;
  }
  Component* c = cls.create();
  // Owner and class are set before the creation hooks run, as lookups from a hook go through them.
  c->object_ = this;
  c->class_ = &cls;
  components_.push_back(c);
  // Adding to a live object runs the creation hooks at once; they may destroy the component
  // (a duplicate singleton), in which case nullptr is returned.
  if (!staged_ && activeInHierarchy_) {
    Ref<Component> ref = c;
    Engine::current().componentAdded(*c);
    return ref.get();
  }
  return c;
}

Component* GameObject::getComponent(const ClassInfo& cls) const {
  for (Component* c : components_)
    if (!c->destroyed_ && c->class_->isA(cls)) return c;
  return nullptr;
}

Component* GameObject::getComponentInChildren(const ClassInfo& cls, bool includeInactive) const {
  // Staged objects are searched even though they are not active yet. An inactive object ends the
  // search of its whole subtree.
  if (!includeInactive && !activeInHierarchy_ && !staged_) return nullptr;
  if (Component* c = getComponent(cls)) return c;
  for (GameObject* ch : children_)
    if (Component* c = ch->getComponentInChildren(cls, includeInactive)) return c;
  return nullptr;
}

void GameObject::getComponentsInChildren(const ClassInfo& cls, std::vector<Component*>& out,
                                         bool includeInactive) const {
  // Matches are appended, parents before children; the caller clears the vector if needed.
  if (!includeInactive && !activeInHierarchy_ && !staged_) return;
  for (Component* c : components_)
    if (!c->destroyed_ && c->class_->isA(cls)) out.push_back(c);
  for (GameObject* ch : children_) ch->getComponentsInChildren(cls, out, includeInactive);
}

Component* GameObject::getComponentInParent(const ClassInfo& cls) const {
  // Starts at this object itself and ignores whether objects are active.
  for (const GameObject* o = this; o; o = o->parent_)
    if (Component* c = o->getComponent(cls)) return c;
  return nullptr;
}

}  // namespace elimia
