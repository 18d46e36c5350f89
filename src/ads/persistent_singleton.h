// The base of the advertising adapters: one instance in charge per adapter class for the whole
// run, the first one a scene creates or one made on demand by Instance(), kept across scene
// changes. A later copy that a scene brings along removes its whole object when created.
#pragma once

#include "platform/core/engine.h"

namespace elimia {

template <class T>
class PersistentSingleton : public Component {
 public:
  // The instance in charge; finds or creates one when there is none. Never null.
  static T* Instance() {
    if (T* t = _instance.get()) return t;
    Engine& e = Engine::current();
    if (T* found = e.findFirst<T>()) {
      _instance = found;
      return found;
    }
    GameObject* o = e.createObject(classOf<T>().name);
    T* made = o->addComponent<T>();  // its creation handler registers it and keeps it alive
    return _instance.get() ? _instance.get() : made;
  }

 protected:
  // The instance in charge; reads empty once its object is destroyed.
  static inline Ref<T> _instance;

  // The creation handler: the first instance takes charge and survives scene loads; a later one
  // takes no further part (no first frame) and its object goes at the end of the frame.
  void onCreate() override {
    T* self = static_cast<T*>(this);
    if (!_instance.get()) {
      _instance = self;
      Engine::current().markSurvive(&object());
    } else if (_instance.get() != self) {
      setEnabled(false);
      Engine::current().destroy(&object());
    }
  }
};

}  // namespace elimia
