// Generational handles. Every object and component owns a slot in a process-wide table; a
// handle is (slot index, generation). When the owner is destroyed the slot's generation moves
// on, so an old handle reads as empty instead of dangling. A slot's generation only ever grows,
// and a slot whose generation has reached the last one is retired (never handed out again), so
// a handle never matches an owner created later, even across engine instances and however long
// the process runs.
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
  // The last generation a slot may hold; past it the slot is retired. Bounded so that an
  // identifier number (below) stays a positive 64-bit number.
  static constexpr std::uint32_t kLastGeneration = (1u << 30) - 1;

  // New slots start at `firstGeneration` (1; a test starts them near the last one to see a
  // slot retire without a billion reuses).
  explicit HandleTable(std::uint32_t firstGeneration = 1);

  HandleId add(void* target);
  void remove(HandleId id);
  void* get(HandleId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.target : nullptr;
  }
  // Slots retired for good (their generation reached the last one).
  std::size_t retiredSlots() const { return retired_; }

 private:
  struct Slot {
    void* target = nullptr;
    std::uint32_t generation = 0;  // the live owner's, or the next owner's while the slot is free
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::uint32_t firstGeneration_;
  std::size_t retired_ = 0;
};

HandleTable& objectHandles();
HandleTable& componentHandles();

// Which table a handle belongs to, for its identifier number.
enum class HandleKind : std::uint32_t { Object = 0, Component = 1 };

// The identifier number of the owner of `id`: positive, distinct for every (kind, slot,
// generation), so unique among every object and component of the process and never handed out
// again. Small for the first owner of each slot.
constexpr std::int64_t instanceNumber(HandleId id, HandleKind kind) {
  return ((static_cast<std::int64_t>(id.generation) - 1) << 33) +
         (static_cast<std::int64_t>(id.index) << 1) + static_cast<std::int64_t>(kind) + 1;
}

}  // namespace elimia
