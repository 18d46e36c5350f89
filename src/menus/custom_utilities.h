// Stateless helpers for the screens: searches of an object's hierarchy by tag, by name and by
// name among UI objects, and a shuffle of an array of objects.
#pragma once

#include <random>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"

namespace elimia {

// Searches of an object's hierarchy (the object itself first, then its descendants depth first
// in child order) and a shuffle. Every function returns a new array, possibly empty.
struct CustomUtilities {
  CustomUtilities() = delete;

  static std::vector<GameObject*> FindGameObjectsInChilderenWithTag(GameObject* _parent,
                                                                    std::string_view _tag,
                                                                    bool includeInactive);
  static std::vector<GameObject*> FindGameObjectsInChilderenWithName(GameObject* _parent,
                                                                     std::string_view _name,
                                                                     bool includeInactive);
  // Only objects with a UI rectangle are considered; logs how many there are first.
  static std::vector<GameObject*> FindUIObjectsInChilderenWithName(GameObject* _parent,
                                                                   std::string_view _name,
                                                                   bool includeInactive);
  // The same objects in random order (every ordering equally likely); `input` is not changed.
  // A new generator seeded from the system clock serves each call.
  static std::vector<GameObject*> Randomize(const std::vector<GameObject*>& input);
  // The same with a caller's generator (repeatable with a fixed seed).
  static std::vector<GameObject*> Randomize(const std::vector<GameObject*>& input,
                                            std::mt19937_64& generator);
};

}  // namespace elimia
