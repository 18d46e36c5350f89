// Generational handles. Every object and component owns a slot in a process-wide table; a
// handle is (slot index, generation). When the owner is destroyed the slot's generation moves
// on, so an old handle reads as empty instead of dangling. Generations come from one global
// counter, so a handle never matches an owner created later, even across engine instances.
#pragma once

#include <cstdint>
#include <vector>

namespace elimia {

struct HandleId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 = empty handle
  constexpr bool operator==(const HandleId&) const = default;
  constexpr explicit operator bool() const { return generation != 0; }
};

class HandleTable {
 public:
  HandleId add(void* target);
  void remove(HandleId id);
  void* get(HandleId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.target : nullptr;
  }

 private:
  struct Slot {
    void* target = nullptr;
    std::uint32_t generation = 0;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

HandleTable& objectHandles();
HandleTable& componentHandles();

}  // namespace elimia
