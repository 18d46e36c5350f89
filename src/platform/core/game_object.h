// GameObject: a named node of a scene with a transform, an ordered list of children and the
// components attached to it. Structural changes (activation, re-parenting, destruction) keep the
// components' lifecycle consistent; see Engine for when queued destruction happens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace elimia {

class GameObject;

// Position, rotation and scale relative to the parent, with world-space accessors.
//
// The local values are plain fields that anything may write at any time (scene loading, physics,
// the animator's pose, IK, game code). The world matrix and rotation are kept from the last time
// they were asked for, together with the local values and the parent (and the parent's own
// kept version) they were made from; a read compares those with what holds now, from the root
// down, and composes again only below the first that changed. A write therefore needs no call
// to invalidate anything, and no read can see a stale matrix: a moved, turned or scaled
// ancestor, a new parent, a destroyed parent whose memory went to another object, all show as
// a difference. Reading an unchanged object under unchanged parents costs one comparison of its
// ten local numbers per ancestor instead of a matrix product per ancestor.
struct Transform {
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale = Vec3::one();

  GameObject& object() const { return *owner; }
  Vec3 position() const;
  void setPosition(Vec3 world);
  Quat rotation() const;
  void setRotation(Quat world);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 degrees) { setRotation(Quat::euler(degrees)); }
  Vec3 localEulerAngles() const { return localRotation.eulerAngles(); }
  void setLocalEulerAngles(Vec3 degrees) { localRotation = Quat::euler(degrees); }
  Vec3 lossyScale() const;
  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  // Object to world; affine (its last row is 0, 0, 0, 1).
  const Mat4& localToWorld() const { return world().matrix; }
  Mat4 worldToLocal() const { return localToWorld().inverse(); }
  void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
  void rotate(Vec3 eulerDegrees) { localRotation = localRotation * Quat::euler(eulerDegrees); }
  void lookAt(Vec3 worldTarget, Vec3 up = Vec3::up());

  GameObject* owner = nullptr;

  // Opened around work that reads many placements and writes none (the rendering model
  // collecting a pass's draws): while one is open each transform checks its kept placement
  // against its local values and parent once, and later reads in the same scope take it as it
  // is, so ancestors shared by many meshes are checked once instead of once per mesh. Writing a
  // transform while one is open is a fault; builds with assertions check every read and abort
  // naming the object. Scopes nest; main thread only.
  class HeldStill {
   public:
    HeldStill();
    ~HeldStill();
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;
  };

 private:
  // What the world placement was composed from, and the result. A copied transform keeps
  // nothing: it composes its own on its first read.
  struct Kept {
    Kept() = default;
    Kept(const Kept&) {}
    Kept& operator=(const Kept&) {
      version = 0;
      checkedIn = 0;
      return *this;
    }
    float local[10] = {};  // localPosition, localRotation, localScale as they were
    const Transform* parent = nullptr;
    std::uint64_t parentVersion = 0;
    std::uint64_t version = 0;    // 0: nothing kept; else unique in the process
    std::uint64_t checkedIn = 0;  // the HeldStill scope it was last checked in; 0: none
    Mat4 matrix;
    Quat rotation;
  };
  const Kept& world() const;
  const Kept& compose(const Transform* parent, const Kept* above, std::uint64_t aboveVersion) const;
  mutable Kept kept_;
};

class GameObject {
 public:
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  Transform transform;

  HandleId handle() const { return handle_; }
  ObjectRef ref() const { return ObjectRef(this); }
  // The object's identifier number: positive, unique among every object and component of the
  // process, never reused (made from its handle, see instanceNumber).
  std::int64_t instanceId() const { return instanceNumber(handle_, HandleKind::Object); }

  // ---- activation ----
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activating runs onCreate/onEnable of the subtree's components at once; deactivating runs
  // onDisable and stops their sequences.
  void setActive(bool on);

  // ---- hierarchy ----
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Re-parents (nullptr: make it a root). keepWorld keeps the world position and rotation.
  void setParent(GameObject* parent, bool keepWorld = true);
  GameObject* root();
  // Child by name, or by a path "a/b/c" of names below this object.
  GameObject* find(std::string_view path) const;
  // The object's path from its root, "Root/Child/Leaf".
  std::string path() const;
  int siblingIndex() const;

  // ---- components ----
  const std::vector<Component*>& components() const { return components_; }
  template <class T>
  T* addComponent() {
    return static_cast<T*>(addComponent(classOf<T>()));
  }
  Component* addComponent(const ClassInfo& cls);
  Component* getComponent(const ClassInfo& cls) const;
  Component* getComponentInChildren(const ClassInfo& cls, bool includeInactive = false) const;
  Component* getComponentInParent(const ClassInfo& cls) const;
  void getComponentsInChildren(const ClassInfo& cls, std::vector<Component*>& out,
                               bool includeInactive = false) const;
  template <class T>
  T* getComponent() const {
    return static_cast<T*>(getComponent(classOf<T>()));
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(getComponentInChildren(classOf<T>(), includeInactive));
  }
  template <class T>
  T* getComponentInParent() const {
    return static_cast<T*>(getComponentInParent(classOf<T>()));
  }

  // True once the object has been destroyed or is queued for destruction this frame.
  bool destroyed() const { return destroyed_ || destroyQueued_; }
  bool survivesSceneChange() const;
  // The name of the scene the object belongs to ("" for objects marked to survive).
  const std::string& sceneName() const { return scene_; }
  bool staged() const { return staged_; }

 private:
  friend class Engine;
  friend class Component;
  GameObject();
  void refreshActive(bool parentActive);
  void attachChild(GameObject* c, int index = -1);
  void detachChild(GameObject* c);

  HandleId handle_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool destroyQueued_ = false;
  bool survive_ = false;
  bool staged_ = false;  // built by a scene load that has not finished yet
  std::string scene_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<Component*> components_;
};

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
  return object_->getComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
  return object_->getComponentInParent<T>();
}
inline Transform& Component::transform() const {
  return object_->transform;
}

}  // namespace elimia
