// Small helpers every game screen shares: showing an object through a reference, the shared
// button click, changing scene through the loading screen, and keeping one surviving instance
// of a component across scene loads. Used by src/flow, src/menus and the game layers above.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/refs.h"

namespace elimia {

// Shows or hides an object when the reference is set (an empty one is skipped).
void show(GameObject* o, bool shown);
void show(const ObjectRef& o, bool shown);

// The shared button click (it plays only while the "Sound" switch is on, and only when the
// sound controller is there).
void playClick();

// Changes scene through LoadingManager::Instance. A scene opened directly, without the splash,
// has no loading manager: then the scene is loaded without the loading screen, with a warning,
// instead of the button failing.
void loadSceneThroughLoader(const std::string& SceneName);

// Keeps one instance of T across scene loads: the first one becomes T::Instance and survives
// later loads; a later copy (each load of a scene that holds one brings its own) destroys its
// object at once. Returns whether `self` is the instance kept.
template <class T>
bool keepSingleInstance(T& self) {
  if (T::Instance) {
    if (T::Instance.get() == &self) return true;
    Engine::current().destroyImmediate(&self.object());
    return false;
  }
  T::Instance = &self;
  Engine::current().markSurvive(&self.object());
  return true;
}

}  // namespace elimia
