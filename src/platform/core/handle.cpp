// Handle tables for objects and components.
#include "platform/core/handle.h"

namespace elimia {
namespace {
// Gives out slots for live objects and components, reusing freed slots before growing the table.
// Both tables draw generations from one counter, so a reused slot gets a number that its earlier
// handles do not match.
std::uint32_t nextGeneration() {
  static std::uint32_t counter = 0;
  if (++counter == 0) ++counter;  // 0 stays reserved for the empty handle
  return counter;
}
}  // namespace

HandleId HandleTable::add(void* target) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[index];
  s.target = target;
  s.generation = nextGeneration();
  return {index, s.generation};
}

void HandleTable::remove(HandleId id) {
  // A handle whose slot has passed to a new owner must not free it.
  if (id.index >= slots_.size() || slots_[id.index].generation != id.generation) return;
  slots_[id.index] = {};
  free_.push_back(id.index);
}

HandleTable& objectHandles() {
  static HandleTable t;
  return t;
}
HandleTable& componentHandles() {
  static HandleTable t;
  return t;
}

}  // namespace elimia
