// Delayed calls, sequence wake-ups and delayed destruction on one clock: a per-tick calendar for
// the next 64 seconds, lap buckets and a heap beyond it, and the lazy cancellation by epoch.
#include "platform/core/scheduler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/reflect.h"
#include "platform/core/sequence_runner.h"

namespace elimia {

namespace {
constexpr std::int64_t kTickLimit = std::int64_t{1} << 61;  // clamp: no arithmetic overflows
constexpr std::size_t kCompactAt = 4096;  // cancelled items tolerated before a clean-up
constexpr std::uint64_t bit(std::uint64_t i) {
  return std::uint64_t{1} << (i & 63);
}

// Sorts a tick's items on (due time, schedule order). A tick holds a handful of items at usual
// rates, mostly in schedule order already: insertion sort is cheapest there. `before` is a
// function object (not a function pointer), so that the comparison is inlined.
template <class Before>
void sortItems(auto* first, std::size_t n, Before before) {
  if (n > 16) {
    std::sort(first, first + n, before);
    return;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const auto it = first[k];
    std::size_t j = k;
    for (; j > 0 && before(it, first[j - 1]); --j) first[j] = first[j - 1];
    first[j] = it;
  }
}
}  // namespace

// The calendar's order as a function object, for the sorts and heaps to inline.
constexpr auto kBefore = [](const auto& a, const auto& b) {
  return a.due < b.due || (a.due == b.due && a.order < b.order);
};

Scheduler::Scheduler() : handles_(componentHandles()) {
  std::fill(std::begin(laps_), std::end(laps_), kNil);
}

Scheduler::~Scheduler() = default;

std::int64_t Scheduler::tickOf(double t) {
  // Truncation of an exact product keeps ticks monotonic in time: due <= now implies
  // tickOf(due) <= tickOf(now), which is all the calendar relies on for exactness.
  const double x = t * kTicksPerSecond;
  if (!(x < static_cast<double>(kTickLimit))) return kTickLimit;
  if (x < -static_cast<double>(kTickLimit)) return -kTickLimit;
  return static_cast<std::int64_t>(x);
}

// ---- chunk storage ----

std::uint32_t Scheduler::takeChunk() {
  std::uint32_t id;
  if (!freeChunks_.empty()) {
    id = freeChunks_.back();
    freeChunks_.pop_back();
  } else {
    id = chunkCount_++;
    if ((id >> kBlockBits) >= blocks_.size())
      blocks_.push_back(std::make_unique<Chunk[]>(std::size_t{1} << kBlockBits));
  }
  Chunk& c = chunk(id);
  c.count = 0;
  c.next = kNil;
  return id;
}

void Scheduler::releaseChain(std::uint32_t head) {
  while (head != kNil) {
    const std::uint32_t next = chunk(head).next;
    freeChunks_.push_back(head);
    head = next;
  }
}

// Inlined into the placing paths: a call costs a few instructions here, and the call itself
// (saving and restoring registers) was a tenth of a schedule.
[[gnu::always_inline]] inline void Scheduler::append(std::uint32_t& head, const Item& it) {
  std::uint32_t c = head;
  if (c == kNil || chunk(c).count == kChunkItems) {
    const std::uint32_t n = takeChunk();
    chunk(n).next = c;
    head = c = n;
  }
  Chunk& ch = chunk(c);
  ch.items[ch.count++] = it;
}

void Scheduler::ensureCalendar() {
  if (!slots_.empty()) return;
  slots_.assign(static_cast<std::size_t>(kSlots), kNil);
  filled_.assign(static_cast<std::size_t>(kWords), 0);
}

// ---- placing ----

void Scheduler::enqueue(const Item& it) {
  if (running_)
    deferred_.push_back(it);
  else
    place(it);
}

void Scheduler::place(const Item& it) {
  const std::int64_t t = tickOf(it.due);
  if (t <= current_) {
    lateInsert(it);
    return;
  }
  // current_ >= 0 and t <= kTickLimit: no difference below overflows.
  if (t - current_ < kSlots) {
    ensureCalendar();
    const auto s = static_cast<std::size_t>(t & (kSlots - 1));
    append(slots_[s], it);
    filled_[s >> 6] |= bit(s);
    filledWords_[s >> 12] |= bit(s >> 6);
    return;
  }
  const std::int64_t lap = t >> kSlotBits;
  if (lap - (current_ >> kSlotBits) < kLaps) {
    const auto b = static_cast<std::size_t>(lap & (kLaps - 1));
    append(laps_[b], it);
    lapsFilled_ |= bit(b);
    return;
  }
  far_.push_back(it);
  std::push_heap(far_.begin(), far_.end(),
                 [](const Item& a, const Item& b) { return b.due < a.due; });
}

void Scheduler::lateInsert(const Item& it) {
  // Arrivals into a tick already under way (repeats catching up, calls due at once): a heap
  // beside the sorted slot, since they may fall anywhere in it.
  late_.push_back(it);
  std::push_heap(late_.begin(), late_.end(),
                 [](const Item& a, const Item& b) { return before(b, a); });
}

// ---- the tick being fired ----

const Scheduler::Item& Scheduler::readyFront() const {
  if (late_.empty()) return ready_[readyHead_];
  if (readyHead_ == readyCount_ || before(late_.front(), ready_[readyHead_])) return late_.front();
  return ready_[readyHead_];
}

void Scheduler::readyPop() {
  if (!late_.empty() && (readyHead_ == readyCount_ || before(late_.front(), ready_[readyHead_]))) {
    std::pop_heap(late_.begin(), late_.end(),
                  [](const Item& a, const Item& b) { return before(b, a); });
    late_.pop_back();
    return;
  }
  ++readyHead_;
}

void Scheduler::closeTick() {
  if (readyChain_ != kNil) releaseChain(readyChain_);
  readyChain_ = kNil;
  ready_ = nullptr;
  readyCount_ = readyHead_ = 0;
  batch_.clear();
}

bool Scheduler::openTick() {
  if (!slots_.empty()) {
    const auto s = static_cast<std::size_t>(current_ & (kSlots - 1));
    if (filled_[s >> 6] & bit(s)) {
      filled_[s >> 6] &= ~bit(s);
      if (filled_[s >> 6] == 0) filledWords_[s >> 12] &= ~bit(s >> 6);
      const std::uint32_t head = slots_[s];
      slots_[s] = kNil;
      Chunk& first = chunk(head);
      if (first.next == kNil) {
        // The usual case: the items are fired where they were written.
        sortItems(first.items, first.count, kBefore);
        ready_ = first.items;
        readyCount_ = first.count;
        readyChain_ = head;
      } else {
        for (std::uint32_t c = head; c != kNil; c = chunk(c).next)
          batch_.insert(batch_.end(), chunk(c).items, chunk(c).items + chunk(c).count);
        releaseChain(head);
        sortItems(batch_.data(), batch_.size(), kBefore);
        ready_ = batch_.data();
        readyCount_ = static_cast<std::uint32_t>(batch_.size());
      }
      readyHead_ = 0;
    }
  }
  return !readyEmpty();
}

// ---- advancing the clock ----

std::int64_t Scheduler::nextSlotTick() const {
  // The first filled slot after current_'s, going round once: slot s holds tick t with
  // t = s (mod kSlots, 2^14) and current_ < t < current_ + kSlots.
  if (slots_.empty()) return INT64_MAX;
  auto findFrom = [this](std::uint64_t from) -> std::int64_t {
    std::uint64_t w = from >> 6;
    if (const std::uint64_t m = filled_[w] & (~std::uint64_t{0} << (from & 63)))
      return static_cast<std::int64_t>(w * 64 + static_cast<unsigned>(std::countr_zero(m)));
    for (std::uint64_t sw = w + 1; sw < static_cast<std::uint64_t>(kWords);) {
      std::uint64_t sm = filledWords_[sw >> 6] & (~std::uint64_t{0} << (sw & 63));
      if (sm) {
        const std::uint64_t word = (sw >> 6) * 64 + static_cast<unsigned>(std::countr_zero(sm));
        return static_cast<std::int64_t>(word * 64 +
                                         static_cast<unsigned>(std::countr_zero(filled_[word])));
      }
      sw = ((sw >> 6) + 1) * 64;
    }
    return -1;
  };
  const auto start = static_cast<std::uint64_t>(current_ + 1) & (kSlots - 1);
  std::int64_t pos = findFrom(start);
  std::int64_t dist;
  if (pos >= 0) {
    dist = pos - static_cast<std::int64_t>(start);
  } else {
    pos = findFrom(0);
    if (pos < 0) return INT64_MAX;
    dist = pos + kSlots - static_cast<std::int64_t>(start);
  }
  return current_ + 1 + dist;
}

std::int64_t Scheduler::nextLapTick() const {
  // The start of the next lap whose bucket holds items (never current_'s own lap).
  if (!lapsFilled_) return INT64_MAX;
  const std::int64_t lap = current_ >> kSlotBits;
  const std::uint64_t r =
      std::rotr(lapsFilled_, static_cast<int>(static_cast<std::uint64_t>(lap + 1) & (kLaps - 1)));
  return (lap + 1 + std::countr_zero(r)) << kSlotBits;
}

std::int64_t Scheduler::nextFarTick() const {
  // Where the earliest item of the heap comes within the lap buckets' reach.
  if (far_.empty()) return INT64_MAX;
  const std::int64_t lap = tickOf(far_.front().due) >> kSlotBits;
  return std::max((lap - kLaps + 1) << kSlotBits, current_ + 1);
}

bool Scheduler::advance(std::int64_t target) {
  // Jumps from one event to the next (a filled slot, a lap's start, the heap's next arrival)
  // instead of visiting every tick, so a step costs the same whether the clock moved a
  // microsecond or a week. Stops at the first tick that brings items due: ticks are disjoint
  // spans of time, so firing tick by tick, each tick's items in sorted order, is firing in
  // (due time, schedule order) overall.
  while (current_ < target) {
    closeTick();
    const std::int64_t next = std::min({nextSlotTick(), nextLapTick(), nextFarTick()});
    if (next > target) break;
    current_ = next;
    while (!far_.empty() &&
           (tickOf(far_.front().due) >> kSlotBits) - (current_ >> kSlotBits) < kLaps) {
      std::pop_heap(far_.begin(), far_.end(),
                    [](const Item& a, const Item& b) { return b.due < a.due; });
      const Item it = far_.back();
      far_.pop_back();
      place(it);
    }
    if ((current_ & (kSlots - 1)) == 0) {
      // A lap starts: its bucket moves into the calendar, once.
      const auto b = static_cast<std::size_t>((current_ >> kSlotBits) & (kLaps - 1));
      if (lapsFilled_ & bit(b)) {
        const std::uint32_t head = laps_[b];
        laps_[b] = kNil;
        lapsFilled_ &= ~bit(b);
        for (std::uint32_t c = head; c != kNil; c = chunk(c).next)
          for (std::uint32_t k = 0; k < chunk(c).count; ++k) place(chunk(c).items[k]);
        releaseChain(head);
      }
    }
    if (openTick()) return true;
  }
  if (current_ < target) {
    closeTick();
    current_ = target;
  }
  return false;
}

// ---- owners and cancellation ----

Scheduler::Owner& Scheduler::ownerOf(const Component& c) {
  const HandleId h = c.handle();
  if (h.index < owners_.size() && owners_[h.index].generation == h.generation) [[likely]]
    return owners_[h.index];
  return newOwner(h);
}

Scheduler::Owner& Scheduler::newOwner(HandleId h) {
  if (h.index >= owners_.size()) owners_.resize(h.index + 1);
  Owner& o = owners_[h.index];
  if (o.generation != h.generation) {
    // The slot's previous component is gone: its items are stale from now on.
    for (const OpState& s : o.ops) {
      live_ -= s.pending;
      stale_ += s.pending;
    }
    o.ops.clear();
    o.generation = h.generation;
  }
  return o;
}

const Scheduler::Owner* Scheduler::findOwner(const Component& c) const {
  const HandleId h = c.handle();
  if (h.index >= owners_.size() || owners_[h.index].generation != h.generation) return nullptr;
  return &owners_[h.index];
}

bool Scheduler::stale(const Item& it) const {
  if (it.kind != Kind::Call) return false;
  const auto target = std::bit_cast<HandleId>(it.payload);
  if (target.index >= owners_.size()) return true;
  const Owner& o = owners_[target.index];
  return o.generation != target.generation || it.opSlot >= o.ops.size() ||
         o.ops[it.opSlot].epoch != it.epoch;
}

void Scheduler::compact() {
  // Drops the items of cancelled calls everywhere but in the tick being fired.
  auto squeeze = [this](std::uint32_t& head) {
    scratch_.clear();
    for (std::uint32_t c = head; c != kNil; c = chunk(c).next)
      for (std::uint32_t k = 0; k < chunk(c).count; ++k)
        if (!stale(chunk(c).items[k])) scratch_.push_back(chunk(c).items[k]);
    releaseChain(head);
    head = kNil;
    for (const Item& it : scratch_) append(head, it);
    return head != kNil;
  };
  for (std::size_t w = 0; w < filled_.size(); ++w)
    for (std::uint64_t m = filled_[w]; m; m &= m - 1) {
      const std::size_t s = w * 64 + static_cast<unsigned>(std::countr_zero(m));
      if (!squeeze(slots_[s])) filled_[w] &= ~bit(s);
    }
  for (std::size_t w = 0; w < filled_.size(); ++w)
    if (filled_[w] == 0) filledWords_[w >> 6] &= ~bit(w);
  for (std::uint64_t m = lapsFilled_; m; m &= m - 1) {
    const auto b = static_cast<std::size_t>(std::countr_zero(m));
    if (!squeeze(laps_[b])) lapsFilled_ &= ~bit(b);
  }
  auto isStale = [this](const Item& it) { return stale(it); };
  std::erase_if(far_, isStale);
  std::make_heap(far_.begin(), far_.end(),
                 [](const Item& a, const Item& b) { return b.due < a.due; });
  std::erase_if(late_, isStale);
  std::make_heap(late_.begin(), late_.end(),
                 [](const Item& a, const Item& b) { return before(b, a); });
  std::erase_if(deferred_, isStale);
  stale_ = 0;
}

// ---- public operations ----

void Scheduler::scheduleCall(Component& owner, const OpInfo& op, double due, double period) {
  Owner& o = ownerOf(owner);
  std::size_t slot = 0;
  while (slot < o.ops.size() && o.ops[slot].op != &op) ++slot;
  if (slot == o.ops.size()) {
    if (slot > UINT16_MAX) throw std::length_error("too many operations with delayed calls");
    o.ops.push_back({&op, 0, 0});
  }
  OpState& s = o.ops[slot];
  ++s.pending;
  ++live_;
  enqueue({std::isnan(due) ? std::numeric_limits<double>::infinity() : due, nextOrder_++,
           std::bit_cast<std::uint64_t>(owner.handle()),
           period < 0 ? -1 : std::max(period, kMinPeriod), s.epoch,
           static_cast<std::uint16_t>(slot), Kind::Call});
}

void Scheduler::scheduleResume(SequenceId seq, double due) {
  ++live_;
  enqueue({std::isnan(due) ? std::numeric_limits<double>::infinity() : due, nextOrder_++,
           std::bit_cast<std::uint64_t>(seq), -1, 0, 0, Kind::Resume});
}

void Scheduler::scheduleDestroy(ObjectRef object, double due) {
  ++live_;
  enqueue({std::isnan(due) ? std::numeric_limits<double>::infinity() : due, nextOrder_++,
           std::bit_cast<std::uint64_t>(object.id()), -1, 0, 0, Kind::Destroy});
}

void Scheduler::cancel(Component& owner, std::string_view op) {
  const HandleId h = owner.handle();
  if (h.index >= owners_.size() || owners_[h.index].generation != h.generation) return;
  for (OpState& s : owners_[h.index].ops)
    if (s.pending && (op.empty() || s.op->name == op)) {
      live_ -= s.pending;
      stale_ += s.pending;  // its items stay where they are until met or compacted
      s.pending = 0;
      ++s.epoch;
    }
  if (stale_ > kCompactAt && stale_ > live_) compact();
}

bool Scheduler::pending(const Component& owner, std::string_view op) const {
  if (const Owner* o = findOwner(owner))
    for (const OpState& s : o->ops)
      if (s.pending && (op.empty() || s.op->name == op)) return true;
  return false;
}

void Scheduler::fire(const Item& it) {
  switch (it.kind) {
    case Kind::Call: {
      const auto target = std::bit_cast<HandleId>(it.payload);
      Owner* o = target.index < owners_.size() ? &owners_[target.index] : nullptr;
      if (!o || o->generation != target.generation || it.opSlot >= o->ops.size() ||
          o->ops[it.opSlot].epoch != it.epoch) {
        if (stale_) --stale_;  // cancelled: dropped here
        return;
      }
      // Storage may grow while the call runs; no reference into owners_ survives it.
      OpState& s = o->ops[it.opSlot];
      auto* owner = static_cast<Component*>(handles_.get(target));
      const OpInfo* op = s.op;
      if (owner && it.period > 0) {
        // Same schedule order: when a frame spans several periods the repeats catch up, each
        // at its own place among the other entries of this run.
        Item again = it;
        again.due = it.due + it.period;
        if (!(again.due > it.due))
          again.due = std::nextafter(it.due, std::numeric_limits<double>::infinity());
        place(again);
      } else {
        --s.pending;
        --live_;
      }
      if (!owner || owner->destroyed()) break;
      if (op->plain) {
        // The usual delayed call: no argument, no result, no sequence to start.
        contained(*owner, op->name, [owner, op] { (owner->*op->plain)(); });
      } else {
        contained(*owner, op->name, [owner, op] {
          Sequence seq = op->call(*owner, {});
          if (seq.valid()) owner->startSequence(std::move(seq), op->name);
        });
      }
      break;
    }
    case Kind::Resume:
      --live_;
      Engine::current().sequences().resume(std::bit_cast<SequenceId>(it.payload));
      break;
    case Kind::Destroy: {
      --live_;
      ObjectRef obj;
      obj.rawId() = std::bit_cast<HandleId>(it.payload);
      if (GameObject* o = obj.get()) Engine::current().destroy(o);
      break;
    }
  }
}

void Scheduler::run(double now) {
  if (running_ || std::isnan(now)) return;
  // Ends the run even if a call throws: later schedules are placed, later runs work.
  struct RunScope {
    Scheduler& s;
    explicit RunScope(Scheduler& sc) : s(sc) { s.running_ = true; }
    ~RunScope() {
      s.running_ = false;
      for (const Item& it : s.deferred_) s.place(it);
      s.deferred_.clear();
    }
  } scope(*this);
  const std::int64_t target = tickOf(now);
  do {
    while (!readyEmpty() && readyFront().due <= now) {
      const Item it = readyFront();
      readyPop();
      fire(it);
    }
  } while (advance(target));
}

void Scheduler::clear() {
  blocks_.clear();
  chunkCount_ = 0;
  freeChunks_.clear();
  slots_.clear();
  filled_.clear();
  std::fill(std::begin(filledWords_), std::end(filledWords_), 0);
  std::fill(std::begin(laps_), std::end(laps_), kNil);
  lapsFilled_ = 0;
  far_.clear();
  ready_ = nullptr;
  readyCount_ = readyHead_ = 0;
  readyChain_ = kNil;
  batch_.clear();
  late_.clear();
  deferred_.clear();
  owners_.clear();
  live_ = 0;
  stale_ = 0;
}

}  // namespace elimia
