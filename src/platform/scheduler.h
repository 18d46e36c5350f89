// Delayed work on one clock: calls of a component's operation by name (once or repeating),
// resumption of waiting sequences, and delayed destruction of objects. Entries live in a pool
// with a free list and are ordered by a 4-ary heap on (due time, schedule order), so steady-state
// scheduling allocates nothing. Each component threads its pending calls through an intrusive
// list, which makes cancel-by-name and is-pending independent of the total count.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/refs.h"
#include "platform/sequence.h"

namespace elimia {

class Component;
struct OpInfo;

class Scheduler {
 public:
  // Shortest repeat period; a repeating call never fires more often than this.
  static constexpr double kMinPeriod = 1e-4;

  void scheduleCall(Component& owner, const OpInfo& op, double due, double period = -1);
  void scheduleResume(SequenceId seq, double due);
  void scheduleDestroy(ObjectRef object, double due);
  // Cancels the owner's pending calls of `op` (all of them when op is empty).
  void cancel(Component& owner, std::string_view op = {});
  bool pending(const Component& owner, std::string_view op = {}) const;

  // Runs, in due order, every entry due at or before `now` that existed when run() began;
  // repeating calls catch up when a frame spans several periods.
  void run(double now);
  std::size_t size() const { return live_; }
  void clear();

 private:
  enum class Kind : std::uint8_t { Call, Resume, Destroy };
  struct Entry {
    double due = 0;
    double period = -1;
    std::uint64_t order = 0;
    std::uint32_t generation = 0;
    Kind kind = Kind::Call;
    bool live = false;
    std::uint32_t prev = UINT32_MAX, next = UINT32_MAX;  // owner's list
    HandleId target;                                    // component or object
    const OpInfo* op = nullptr;
    SequenceId seq;
  };
  struct HeapItem {
    double due;
    std::uint64_t order;
    std::uint32_t index;
    std::uint32_t generation;
  };
  static bool before(const HeapItem& a, const HeapItem& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  }
  std::uint32_t allocate();
  void release(std::uint32_t i);
  void push(std::uint32_t i);
  void popTop();
  void link(Component& owner, std::uint32_t i);
  void unlink(std::uint32_t i);
  void compactIfStale();

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  std::vector<HeapItem> heap_;
  std::uint64_t nextOrder_ = 1;
  std::size_t live_ = 0;
};

}  // namespace elimia
