// Delayed work on one clock: calls of a component's operation by name (once or repeating),
// sequence wake-ups and delayed destruction. Each pending item is written once into a per-tick
// calendar that covers the next 64 seconds, and fired in place from its tick's slot; items
// further ahead wait in one bucket per 64-second lap (or, beyond 68 minutes, a heap) and move
// into the calendar once, when their lap comes. An item carries its target and operation, so
// firing touches the item and the component only. Cancellation is lazy: it moves the epoch of
// the (component, operation) pair on, and items of an older epoch are dropped when met.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/refs.h"
#include "platform/core/sequence.h"

namespace elimia {

class Component;
struct OpInfo;

class Scheduler {
 public:
  // Shortest repeat period; a repeating call never fires more often than this.
  static constexpr double kMinPeriod = 1e-4;

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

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
  // Calendar geometry: ticks of 1/256 s (a power of two: ticks are exact), one slot per tick
  // for 2^14 ticks (64 s); laps of 64 s, 64 lap buckets (68 minutes), then the far heap.
  static constexpr double kTicksPerSecond = 256;
  static constexpr int kSlotBits = 14;
  static constexpr std::int64_t kSlots = std::int64_t{1} << kSlotBits;
  static constexpr int kLapBits = 6;
  static constexpr std::int64_t kLaps = std::int64_t{1} << kLapBits;
  static constexpr int kWords = static_cast<int>(kSlots / 64);  // occupancy words

  // One pending call, wake-up or destruction: all that firing it needs.
  struct Item {
    double due;
    std::uint64_t order;    // schedule order: ties of due time fire in it
    std::uint64_t payload;  // call: target component; wake-up: sequence; destruction: object
    double period;          // call: repeat period, <= 0 for a single call
    std::uint32_t epoch;    // call: epoch of (target, operation) when scheduled
    std::uint16_t opSlot;   // call: the operation's place in the target's operation table
    Kind kind;
  };
  // Slots and lap buckets are chains of fixed-size chunks, recycled through a free list (no
  // allocation in steady state). Chunks live in blocks that never move, so a slot being fired
  // stays valid while the calls it makes place repeats elsewhere.
  static constexpr std::uint32_t kChunkItems = 16;
  struct Chunk {
    Item items[kChunkItems];
    std::uint32_t count = 0;
    std::uint32_t next = kNil;
  };
  // Blocks of 64 chunks (41 KiB): a game with a few calls pending writes one small block at
  // start-up, not a large one page by page.
  static constexpr int kBlockBits = 6;
  // Per (component, operation): the epoch that cancellation moves on and the calls pending.
  struct OpState {
    const OpInfo* op = nullptr;
    std::uint32_t epoch = 0;
    std::uint32_t pending = 0;
  };
  // Per component handle slot; `generation` tells which component the record belongs to.
  struct Owner {
    std::uint32_t generation = 0;
    std::vector<OpState> ops;
  };

  static std::int64_t tickOf(double t);
  static bool before(const Item& a, const Item& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  }
  Chunk& chunk(std::uint32_t id) {
    return blocks_[id >> kBlockBits][id & ((1u << kBlockBits) - 1)];
  }
  std::uint32_t takeChunk();
  void releaseChain(std::uint32_t head);
  void append(std::uint32_t& head, const Item& it);
  void ensureCalendar();
  void enqueue(const Item& it);
  void place(const Item& it);
  void lateInsert(const Item& it);
  bool readyEmpty() const { return readyHead_ == readyCount_ && late_.empty(); }
  const Item& readyFront() const;
  void readyPop();
  void closeTick();
  bool openTick();
  std::int64_t nextSlotTick() const;
  std::int64_t nextLapTick() const;
  std::int64_t nextFarTick() const;
  bool advance(std::int64_t target);
  Owner& ownerOf(const Component& c);
  Owner& newOwner(HandleId h);  // ownerOf's slow path: a slot first used or reused
  const Owner* findOwner(const Component& c) const;
  bool stale(const Item& it) const;
  void compact();
  void fire(const Item& it);

  HandleTable& handles_;  // the component table, looked up once
  std::vector<std::unique_ptr<Chunk[]>> blocks_;
  std::uint32_t chunkCount_ = 0;
  std::vector<std::uint32_t> freeChunks_;
  std::vector<std::uint32_t> slots_;   // per tick slot: chunk chain (empty until first use)
  std::vector<std::uint64_t> filled_;  // bit per slot: the slot holds items
  std::uint64_t filledWords_[kWords / 64] = {};  // bit per word of filled_: not zero
  std::uint32_t laps_[kLaps];                    // per lap bucket: chunk chain
  std::uint64_t lapsFilled_ = 0;                 // bit per lap bucket: not empty
  std::vector<Item> far_;                        // a heap on due time: beyond the lap buckets
  // The tick being fired: its items sorted (in their chunk, or copied to batch_ when the slot
  // held more than one chunk), the ones before readyHead_ done; and the items that arrived in
  // this tick after it opened (repeats catching up, calls due at once), in a heap beside it.
  const Item* ready_ = nullptr;
  std::uint32_t readyCount_ = 0, readyHead_ = 0;
  std::uint32_t readyChain_ = kNil;  // chunk of the open slot, released when the tick closes
  std::vector<Item> batch_;
  std::vector<Item> late_;
  std::vector<Item> deferred_;  // scheduled during run(); placed when it ends
  std::vector<Owner> owners_;   // by component handle index
  std::vector<Item> scratch_;   // compaction's work space
  std::int64_t current_ = 0;    // the last tick reached by run()
  std::uint64_t nextOrder_ = 1;
  std::size_t live_ = 0;
  std::size_t stale_ = 0;  // cancelled items still waiting somewhere
  bool running_ = false;
};

}  // namespace elimia
