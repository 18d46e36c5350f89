// Safe references between objects and components. A reference holds a generational handle;
// once its target is destroyed it reads as empty (get() returns nullptr), never dangling.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/core/handle.h"

namespace elimia {

class GameObject;
class Component;

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(const GameObject* o);  // NOLINT: references convert from pointers freely
  GameObject* get() const { return static_cast<GameObject*>(objectHandles().get(id_)); }
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return get() == o.get(); }
  HandleId id() const { return id_; }
  HandleId& rawId() { return id_; }

 private:
  HandleId id_;
};

// Reference to a component of class T (or of a class derived from it).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* c);  // NOLINT
  template <class U>
  requires std::is_base_of_v<T, U> Ref(const Ref<U>& o) : id_(o.id()) {}  // NOLINT
  T* get() const { return static_cast<T*>(static_cast<Component*>(componentHandles().get(id_))); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  HandleId id() const { return id_; }
  HandleId& rawId() { return id_; }
  static Ref fromId(HandleId id) {
    Ref r;
    r.id_ = id;
    return r;
  }

 private:
  HandleId id_;
};

}  // namespace elimia
