// Baseline for bench/scheduler_bench.cpp: the engine's delayed-call scheduler as it was before
// the per-tick calendar (a four-level hierarchical timing wheel, entries with per-owner intrusive
// lists, a per-tick sorted batch). Kept here only to be measured beside the current one; the
// owners' list heads live in a table of this class instead of in the component.
#pragma once

#include <string_view>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/refs.h"
#include "platform/core/sequence.h"

namespace elimia {
class Component;
struct OpInfo;
}  // namespace elimia

namespace elimia::bench_baseline {

using elimia::Component;
using elimia::HandleId;
using elimia::HandleTable;
using elimia::ObjectRef;
using elimia::OpInfo;
using elimia::SequenceId;

class OldWheelScheduler {
 public:
  // Shortest repeat period; a repeating call never fires more often than this.
  static constexpr double kMinPeriod = 1e-4;

  OldWheelScheduler();
  OldWheelScheduler(const OldWheelScheduler&) = delete;
  OldWheelScheduler& operator=(const OldWheelScheduler&) = delete;

  void scheduleCall(Component& owner, const OpInfo& op, double due, double period = -1);
  void scheduleResume(SequenceId seq, double due);
  void scheduleDestroy(ObjectRef object, double due);
  // Cancels the owner's pending calls of `op` (all of them when op is empty).
  void cancel(Component& owner, std::string_view op = {});
  bool pending(const Component& owner, std::string_view op = {}) const;

  // Runs, in order of (due time, schedule order), every entry due at or before `now` that
  // existed when run() began; entries scheduled while it runs wait for the next run. Repeating
  // calls catch up when a frame spans several periods.
  void run(double now);
  std::size_t size() const { return live_; }
  void clear();

 private:
  enum class Kind : std::uint8_t { Call, Resume, Destroy };
  static constexpr std::uint32_t kNil = UINT32_MAX;
  // Wheel geometry: kLevels levels of 256 slots. Level L slot s holds the entries whose tick
  // first differs from the current tick in base-64 digit L, and has digit L equal to s.
  static constexpr int kDigitBits = 8;
  static constexpr int kSlots = 1 << kDigitBits;
  static constexpr int kLevels = 4;
  static constexpr int kFarList = kLevels * kSlots;  // ticks beyond the wheel's reach
  static constexpr double kTicksPerSecond = 1024;    // a power of two: ticks are exact

  // What a pending call keeps (wake-ups and destructions need none of it: their item holds
  // all they need, so firing them touches no entry).
  struct Entry {
    double due = 0;
    double period = -1;
    HandleId target;
    const OpInfo* op = nullptr;                        // set while the entry is a live call
    std::uint32_t ownerPrev = kNil, ownerNext = kNil;  // the owner's list of calls
  };
  // What the wheel and the ready lists hold. An item whose generation no longer matches its
  // entry's was cancelled; it is dropped when met (and all at once when such items pile up).
  struct Item {
    double due;
    std::uint64_t order;
    std::uint64_t payload;  // wake-up: the sequence id; destruction: the object handle
    std::uint32_t slot;     // entry index, kind in the top bits
    std::uint32_t generation;
    std::uint32_t index() const { return slot & kIndexMask; }
    Kind kind() const { return static_cast<Kind>(slot >> kIndexBits); }
  };
  static constexpr int kIndexBits = 30;
  static constexpr std::uint32_t kIndexMask = (std::uint32_t{1} << kIndexBits) - 1;
  static constexpr int kChunkItems = 42;
  struct Chunk {
    Item items[kChunkItems];
    std::uint32_t count = 0;
    std::uint32_t next = kNil;
  };

  static std::int64_t tickOf(double t);
  static bool before(const Item& a, const Item& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  }
  bool stale(const Item& it) const { return generations_[it.index()] != it.generation; }
  std::uint32_t allocate();
  void release(std::uint32_t i);
  void enqueue(std::uint32_t i, Kind kind, double due, std::uint64_t payload);
  void place(const Item& it, bool batch);
  void append(int list, const Item& it);
  void readyInsert(const Item& it);
  bool readyEmpty() const;
  const Item& readyFront() const;
  void readyPop();
  void markSlot(int list) { occupied_[list / kSlots][(list % kSlots) / 64] |= bit(list); }
  void clearSlot(int list) { occupied_[list / kSlots][(list % kSlots) / 64] &= ~bit(list); }
  static std::uint64_t bit(int list) { return std::uint64_t{1} << (list % 64); }
  int nextSlot(int level, unsigned digit) const;
  bool advance(std::int64_t target);
  void redistribute(int list);
  void compact();
  void ownerLink(Component& owner, std::uint32_t i);
  void ownerUnlink(std::uint32_t i, Component* owner);  // owner: the entry's, if it exists
  void fire(const Item& it);

  HandleTable& handles_;  // the component table, looked up once
  std::vector<Entry> entries_;
  // Per entry, apart from the rest so that the check of an item stays in cache: odd while the
  // entry is live, moved on when it is released.
  std::vector<std::uint32_t> generations_;
  std::vector<std::uint32_t> freeEntries_;
  std::vector<Chunk> chunks_;
  std::vector<std::uint32_t> freeChunks_;
  // Items whose tick has come: a batch sorted on (due, order), the ones before readyHead_
  // done, and a heap of the items that arrived after the batch was sorted.
  std::vector<Item> ready_;
  std::size_t readyHead_ = 0;
  std::vector<Item> late_;
  std::vector<Item> deferred_;         // scheduled during run(); placed when it ends
  std::uint32_t heads_[kFarList + 1];  // first chunk of each wheel list
  static constexpr int kWords = kSlots / 64;
  std::uint64_t occupied_[kLevels][kWords] = {};  // bit s of level L: list L*256+s not empty
  std::int64_t farMin_ = INT64_MAX;               // lower bound of the far list's ticks
  std::int64_t current_ = 0;                      // the last tick reached by run()
  std::uint64_t nextOrder_ = 1;
  std::size_t live_ = 0;
  std::size_t stale_ = 0;  // items of cancelled entries still in the wheel or the lists
  bool running_ = false;
  std::vector<std::uint32_t> ownerHeads_;  // by component handle index
  std::uint32_t& headOf(const Component& owner);
  std::uint32_t headOf(const Component& owner) const;
};

}  // namespace elimia::bench_baseline
