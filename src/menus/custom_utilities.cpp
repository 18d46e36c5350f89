// Hierarchy searches in hierarchy order (the parent first, then depth first in child order) and
// the pool-draw shuffle. Any screen may call them; they keep no state.
#include "menus/custom_utilities.h"

#include <chrono>
#include <functional>
#include <string>

#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace {

// Visits `o` and then its descendants depth first; with includeInactive false, an object that
// is not active in the hierarchy is skipped together with everything below it.
void walk(GameObject* o, bool includeInactive, const std::function<void(GameObject&)>& f) {
  if (!o || (!includeInactive && !o->activeInHierarchy())) return;
  f(*o);
  for (GameObject* c : o->children()) walk(c, includeInactive, f);
}

}  // namespace

std::vector<GameObject*> CustomUtilities::FindGameObjectsInChilderenWithTag(GameObject* _parent,
                                                                            std::string_view _tag,
                                                                            bool includeInactive) {
  std::vector<GameObject*> found;
  walk(_parent, includeInactive, [&](GameObject& o) {
    if (o.tag == _tag) found.push_back(&o);
  });
  return found;
}

std::vector<GameObject*> CustomUtilities::FindGameObjectsInChilderenWithName(GameObject* _parent,
                                                                             std::string_view _name,
                                                                             bool includeInactive) {
  std::vector<GameObject*> found;
  walk(_parent, includeInactive, [&](GameObject& o) {
    if (o.name == _name) found.push_back(&o);
  });
  return found;
}

std::vector<GameObject*> CustomUtilities::FindUIObjectsInChilderenWithName(GameObject* _parent,
                                                                           std::string_view _name,
                                                                           bool includeInactive) {
  std::vector<GameObject*> rects;
  walk(_parent, includeInactive, [&](GameObject& o) {
    if (o.getComponent<UiRect>()) rects.push_back(&o);
  });
  Log::info(std::to_string(rects.size()) + " RECT TRANSFORMS in " +
            (_parent ? _parent->name : std::string()));
  std::vector<GameObject*> found;
  for (GameObject* o : rects)
    if (o->name == _name) found.push_back(o);
  return found;
}

std::vector<GameObject*> CustomUtilities::Randomize(const std::vector<GameObject*>& input,
                                                    std::mt19937_64& generator) {
  std::vector<GameObject*> pool = input;
  std::vector<GameObject*> result;
  result.reserve(input.size());
  while (!pool.empty()) {
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    const std::size_t i = pick(generator);
    result.push_back(pool[i]);
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return result;
}

std::vector<GameObject*> CustomUtilities::Randomize(const std::vector<GameObject*>& input) {
  std::mt19937_64 generator(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return Randomize(input, generator);
}

}  // namespace elimia
