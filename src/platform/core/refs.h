// Safe references between objects and components. A reference holds a generational handle;
// once its target is destroyed it reads as empty (get() returns nullptr), never dangling. Using
// an empty reference's target (-> or *) raises MissingReference, which the engine contains at
// the hook, delayed call or event that made the call (see platform/core/fault.h).
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <type_traits>

#include "platform/core/handle.h"

namespace elimia {

class GameObject;
class Component;
struct ClassInfo;
template <class T>
struct ClassSlot;  // reflect.h: a component class's registration

// A call through an empty reference: the target was never set or has been destroyed. what()
// reads "missing reference to CLASS".
class MissingReference : public std::exception {
 public:
  explicit MissingReference(std::string className);
  const std::string& className() const { return className_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string className_;
  std::string message_;
};

namespace detail {
[[noreturn]] void throwMissingObject();
// Names the registered class, or `fallback` when the class has no registration.
[[noreturn]] void throwMissingComponent(const ClassInfo* cls, const char* fallback);
}  // namespace detail

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(const GameObject* o);  // NOLINT: references convert from pointers freely
  GameObject* get() const { return static_cast<GameObject*>(objectHandles().get(id_)); }
  // The target for use; raises MissingReference when the reference is empty.
  GameObject* operator->() const { return target(); }
  GameObject& operator*() const { return *target(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return get() == o.get(); }
  HandleId id() const { return id_; }
  HandleId& rawId() { return id_; }

 private:
  GameObject* target() const {
    GameObject* p = get();
    if (!p) [[unlikely]]
      detail::throwMissingObject();
    return p;
  }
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
  // The target for use; raises MissingReference (naming T) when the reference is empty.
  T* operator->() const { return target(); }
  T& operator*() const { return *target(); }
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
  T* target() const {
    T* p = get();
    if (!p) [[unlikely]] {
      if constexpr (std::is_same_v<T, Component>)
        detail::throwMissingComponent(nullptr, "Component");
      else
        detail::throwMissingComponent(ClassSlot<T>::info, "component");
    }
    return p;
  }
  HandleId id_;
};

}  // namespace elimia
