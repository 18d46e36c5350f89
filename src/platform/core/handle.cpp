// Handle tables for objects and components.
#include "platform/core/handle.h"

namespace elimia {

HandleTable::HandleTable(std::uint32_t firstGeneration)
    : firstGeneration_(
          firstGeneration == 0 || firstGeneration > kLastGeneration ? 1 : firstGeneration) {}

HandleId HandleTable::add(void* target) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({nullptr, firstGeneration_});
  }
  Slot& s = slots_[index];
  s.target = target;
  return {index, s.generation};
}

void HandleTable::remove(HandleId id) {
  if (!id || id.index >= slots_.size()) return;
  Slot& s = slots_[id.index];
  if (s.generation != id.generation || !s.target) return;
  s.target = nullptr;
  if (s.generation == kLastGeneration) {
    // Moving on would wrap to a generation an old handle may still hold: the slot is retired
    // and its generation stays, matching nothing live.
    ++retired_;
    return;
  }
  ++s.generation;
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
