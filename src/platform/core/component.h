// Component: the base of every behaviour. The engine calls its hooks at fixed moments of the
// frame loop (see docs/ARCHITECTURE.md for the loop's order); a component reaches the engine
// through the helpers declared here. Hooks must be public overrides so that the registry can see
// which classes have per-frame work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/refs.h"
#include "platform/core/sequence.h"

namespace elimia {

class GameObject;
class Collider;
struct Transform;

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // ---- lifecycle hooks, in the order the engine calls them ----
  // Once, when the object is first active in the hierarchy (also for a disabled component).
  // Adding a component to an active object runs it at once, inside addComponent().
  virtual void onCreate() {}
  // Each time the component becomes enabled while its object is active (right after onCreate
  // the first time).
  virtual void onEnable() {}
  // Once, in the frame step "first-frame calls" after the component was first enabled; only
  // while enabled, and always before its first onFrame.
  virtual void onFirstFrame() {}
  // Every frame, in the step "every-frame calls", while enabled and active.
  virtual void onFrame() {}
  // Every frame after movement (after delayed calls and sequences), while enabled and active.
  virtual void onAfterFrame() {}
  // When the component stops being enabled-and-active (disabled, object deactivated, destroyed).
  virtual void onDisable() {}
  // Once, when destroyed, if onCreate ran.
  virtual void onDestroy() {}
  // Physics events for the object's colliders, after each fixed step. Delivered whether or not
  // the component is enabled, never to an inactive object.
  virtual void onTriggerEnter(Collider& other) {}
  virtual void onTriggerStay(Collider& other) {}
  virtual void onTriggerExit(Collider& other) {}
  virtual void onCollisionEnter(Collider& other) {}
  // Immediate-mode GUI, in the rendering step, while enabled and active.
  virtual void onGui() {}
  // The animator's inverse-kinematics pass for a layer, while enabled and active.
  virtual void onIkPass(int layer) {}

  // ---- storage ----
  // Components live in slabs, one set per class when made through the registry (and one per
  // size otherwise), so that a class's every-frame loop walks dense memory. `delete` works on
  // any component as usual.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, InPool in);
  static void* operator new(std::size_t size, std::align_val_t align);
  static void operator delete(void* p, std::size_t size) noexcept;
  static void operator delete(void* p, InPool in) noexcept;  // a constructor threw
  static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;

  // ---- identity ----
  GameObject& object() const { return *object_; }
  Transform& transform() const;
  const ClassInfo& classInfo() const { return *class_; }
  HandleId handle() const { return handle_; }
  // The component's identifier number: positive, unique among every object and component of the
  // process, never reused (made from its handle, see instanceNumber).
  std::int64_t instanceId() const { return instanceNumber(handle_, HandleKind::Component); }
  template <class T>
  Ref<T> ref() const {
    return Ref<T>::fromId(handle_);
  }
  bool destroyed() const { return destroyed_; }

  // ---- enabled state ----
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;

  // ---- finding components ----
  template <class T>
  T* getComponent() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;

  // ---- delayed calls by operation name, on game time ----
  // Unknown names log an error naming class and operation and schedule nothing.
  void invoke(std::string_view op, double delay);
  void invokeRepeating(std::string_view op, double firstDelay, double period);
  void cancelInvoke(std::string_view op);
  void cancelInvoke();
  bool isInvoking(std::string_view op) const;
  bool isInvoking() const;

  // ---- timed sequences ----
  // `name` names the sequence in the error line of a step that fails (the operation's name when
  // started by name; "sequence" when left empty).
  SequenceId startSequence(Sequence seq, std::string_view name = {});
  SequenceId startSequence(std::string_view op, const OpArg& arg = {});
  void stopSequence(SequenceId id);
  void stopSequences();

 private:
  friend class Engine;
  friend class GameObject;
  friend class Scheduler;
  friend class SequenceRunner;
  GameObject* object_ = nullptr;
  const ClassInfo* class_ = nullptr;
  HandleId handle_;
  bool enabled_ = true;
  bool created_ = false;  // onCreate ran
  bool live_ = false;     // onEnable ran without a matching onDisable
  bool firstFrameDone_ = false;
  bool firstFramePending_ = false;
  bool destroyed_ = false;
  std::int32_t frameSlot_ = -1;  // position in its class's every-frame bucket
  std::int32_t afterFrameSlot_ = -1;
  std::int32_t guiSlot_ = -1;
  std::vector<SequenceId> sequences_;
};

template <class T>
Ref<T>::Ref(const T* c) : id_(c ? static_cast<const Component*>(c)->handle() : HandleId{}) {}

}  // namespace elimia
