// The former delayed-call scheduler, kept as a benchmark baseline (see old_wheel_scheduler.h).
#include "old_wheel_scheduler.h"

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

namespace elimia::bench_baseline {

namespace {
constexpr std::int64_t kTickLimit = std::int64_t{1} << 61;  // clamp: no arithmetic overflows
constexpr int kWheelBits = 32;                              // kLevels * kDigitBits
constexpr std::size_t kCompactAt = 4096;  // cancelled items tolerated before a clean-up
}  // namespace

OldWheelScheduler::OldWheelScheduler() : handles_(componentHandles()) {
  std::fill(std::begin(heads_), std::end(heads_), kNil);
}

std::int64_t OldWheelScheduler::tickOf(double t) {
  // Truncation of an exact product keeps ticks monotonic in time: due <= now implies
  // tickOf(due) <= tickOf(now), which is all the wheel relies on for exactness.
  const double x = t * kTicksPerSecond;
  if (!(x < static_cast<double>(kTickLimit))) return kTickLimit;
  if (x < -static_cast<double>(kTickLimit)) return -kTickLimit;
  return static_cast<std::int64_t>(x);
}

// ---- entry storage ----

std::uint32_t OldWheelScheduler::allocate() {
  std::uint32_t i;
  if (!freeEntries_.empty()) {
    i = freeEntries_.back();
    freeEntries_.pop_back();
  } else {
    i = static_cast<std::uint32_t>(entries_.size());
    if (i > kIndexMask) throw std::length_error("too many pending delayed calls");
    entries_.emplace_back();
    generations_.push_back(0);
  }
  ++generations_[i];  // odd: live
  ++live_;
  return i;
}

void OldWheelScheduler::release(std::uint32_t i) {
  if ((generations_[i] & 1) == 0) return;
  ++generations_[i];  // items naming this entry are now stale
  --live_;
  freeEntries_.push_back(i);
}

void OldWheelScheduler::enqueue(std::uint32_t i, Kind kind, double due, std::uint64_t payload) {
  if (std::isnan(due)) due = std::numeric_limits<double>::infinity();  // never due
  const Item it{due, nextOrder_++, payload, i | (static_cast<std::uint32_t>(kind) << kIndexBits),
                generations_[i]};
  if (running_)
    deferred_.push_back(it);
  else
    place(it, false);
}

// ---- wheel and ready list ----

void OldWheelScheduler::place(const Item& it, bool batch) {
  const std::int64_t tick = tickOf(it.due);
  if (tick <= current_) {
    if (batch)
      ready_.push_back(it);  // redistribute() sorts the batch
    else
      readyInsert(it);
    return;
  }
  // Both ticks are >= 0 here (current_ only grows from 0), so the highest differing bit says
  // how far ahead the entry is.
  const auto diff = static_cast<std::uint64_t>(tick ^ current_);
  const int level = (std::bit_width(diff) - 1) / kDigitBits;
  if (level >= kLevels) {
    append(kFarList, it);
    farMin_ = std::min(farMin_, tick);
    return;
  }
  const int slot = static_cast<int>(tick >> (level * kDigitBits)) & (kSlots - 1);
  append(level * kSlots + slot, it);
  markSlot(level * kSlots + slot);
}

void OldWheelScheduler::append(int list, const Item& it) {
  std::uint32_t c = heads_[list];
  if (c == kNil || chunks_[c].count == kChunkItems) {
    std::uint32_t n;
    if (!freeChunks_.empty()) {
      n = freeChunks_.back();
      freeChunks_.pop_back();
    } else {
      n = static_cast<std::uint32_t>(chunks_.size());
      chunks_.emplace_back();
    }
    chunks_[n].count = 0;
    chunks_[n].next = c;
    heads_[list] = c = n;
  }
  Chunk& ch = chunks_[c];
  ch.items[ch.count++] = it;
}

void OldWheelScheduler::readyInsert(const Item& it) {
  // Arrivals into a tick already under way (repeats catching up, calls due at once): a heap
  // beside the sorted batch, since they may fall anywhere in it.
  late_.push_back(it);
  std::push_heap(late_.begin(), late_.end(),
                 [](const Item& a, const Item& b) { return before(b, a); });
}

bool OldWheelScheduler::readyEmpty() const {
  return readyHead_ == ready_.size() && late_.empty();
}

const OldWheelScheduler::Item& OldWheelScheduler::readyFront() const {
  if (late_.empty()) return ready_[readyHead_];
  if (readyHead_ == ready_.size() || before(late_.front(), ready_[readyHead_]))
    return late_.front();
  return ready_[readyHead_];
}

void OldWheelScheduler::readyPop() {
  if (!late_.empty() &&
      (readyHead_ == ready_.size() || before(late_.front(), ready_[readyHead_]))) {
    std::pop_heap(late_.begin(), late_.end(),
                  [](const Item& a, const Item& b) { return before(b, a); });
    late_.pop_back();
    return;
  }
  if (++readyHead_ == ready_.size()) {
    ready_.clear();
    readyHead_ = 0;
  }
}

void OldWheelScheduler::redistribute(int list) {
  std::uint32_t c = heads_[list];
  heads_[list] = kNil;
  if (list < kFarList)
    clearSlot(list);
  else
    farMin_ = INT64_MAX;
  while (c != kNil) {
    // place() may grow chunks_, so items are copied out by index.
    for (std::uint32_t k = 0; k < chunks_[c].count; ++k) {
      const Item it = chunks_[c].items[k];
      place(it, true);
    }
    const std::uint32_t next = chunks_[c].next;
    freeChunks_.push_back(c);
    c = next;
  }
  // A tick's batch is a handful of items at usual rates: insertion sort is cheapest there.
  const std::size_t n = ready_.size() - readyHead_;
  Item* first = ready_.data() + readyHead_;
  if (n > 16) {
    std::sort(first, first + n, before);
  } else {
    for (std::size_t k = 1; k < n; ++k) {
      const Item it = first[k];
      std::size_t j = k;
      for (; j > 0 && before(it, first[j - 1]); --j) first[j] = first[j - 1];
      first[j] = it;
    }
  }
}

int OldWheelScheduler::nextSlot(int level, unsigned digit) const {
  // The first occupied slot of the level after `digit`, or -1.
  const unsigned from = digit + 1;
  for (unsigned w = from / 64; w < kWords; ++w) {
    std::uint64_t m = occupied_[level][w];
    if (w == from / 64) m &= from % 64 == 0 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (from % 64);
    if (m) return static_cast<int>(w * 64 + static_cast<unsigned>(std::countr_zero(m)));
  }
  return -1;
}

bool OldWheelScheduler::advance(std::int64_t target) {
  // Jumps from one occupied slot to the next instead of visiting every tick, so a step costs
  // the same whether the clock moved a microsecond or a week. Stops at the first tick that
  // brings entries due: ticks are disjoint spans of time, so firing tick by tick, each tick's
  // entries in sorted order, is firing in (due time, schedule order) overall.
  while (current_ < target) {
    int level = 0, slot = -1;
    for (; level < kLevels; ++level) {
      const auto digit = static_cast<unsigned>(current_ >> (level * kDigitBits)) & (kSlots - 1);
      if ((slot = nextSlot(level, digit)) >= 0) break;
    }
    std::int64_t start;
    if (slot >= 0) {
      const int up = (level + 1) * kDigitBits;
      start = ((current_ >> up) << up) | (static_cast<std::int64_t>(slot) << (level * kDigitBits));
    } else if (heads_[kFarList] != kNil) {
      start = (farMin_ >> kWheelBits) << kWheelBits;
      if (start <= current_) start = ((current_ >> kWheelBits) + 1) << kWheelBits;
    } else {
      break;
    }
    if (start > target) break;
    current_ = start;
    redistribute(slot >= 0 ? level * kSlots + slot : kFarList);
    if (!readyEmpty()) return true;
  }
  current_ = std::max(current_, target);
  return false;
}

void OldWheelScheduler::compact() {
  // Drops the items of cancelled entries; chains are squeezed in place, emptied chunks freed.
  for (int list = 0; list <= kFarList; ++list) {
    std::uint32_t w = heads_[list];
    std::uint32_t wn = 0;
    for (std::uint32_t r = heads_[list]; r != kNil; r = chunks_[r].next)
      for (std::uint32_t k = 0; k < chunks_[r].count; ++k) {
        const Item it = chunks_[r].items[k];
        if (stale(it)) continue;
        if (wn == kChunkItems) {
          chunks_[w].count = wn;
          w = chunks_[w].next;
          wn = 0;
        }
        chunks_[w].items[wn++] = it;
      }
    if (w == kNil) continue;
    std::uint32_t rest = chunks_[w].next;
    if (wn == 0 && w == heads_[list]) {
      rest = w;  // nothing kept
      heads_[list] = kNil;
      if (list < kFarList) clearSlot(list);
    } else {
      chunks_[w].count = wn;
      chunks_[w].next = kNil;
    }
    while (rest != kNil) {
      const std::uint32_t next = chunks_[rest].next;
      freeChunks_.push_back(rest);
      rest = next;
    }
  }
  ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(readyHead_));
  readyHead_ = 0;
  std::erase_if(ready_, [this](const Item& it) { return stale(it); });
  std::erase_if(late_, [this](const Item& it) { return stale(it); });
  std::make_heap(late_.begin(), late_.end(),
                 [](const Item& a, const Item& b) { return before(b, a); });
  std::erase_if(deferred_, [this](const Item& it) { return stale(it); });
  stale_ = 0;
}

// ---- owners' lists ----

std::uint32_t& OldWheelScheduler::headOf(const Component& owner) {
  const std::uint32_t i = owner.handle().index;
  if (i >= ownerHeads_.size()) ownerHeads_.resize(i + 1, kNil);
  return ownerHeads_[i];
}

std::uint32_t OldWheelScheduler::headOf(const Component& owner) const {
  const std::uint32_t i = owner.handle().index;
  return i < ownerHeads_.size() ? ownerHeads_[i] : kNil;
}

void OldWheelScheduler::ownerLink(Component& owner, std::uint32_t i) {
  Entry& e = entries_[i];
  e.ownerPrev = kNil;
  e.ownerNext = headOf(owner);
  if (headOf(owner) != kNil) entries_[headOf(owner)].ownerPrev = i;
  headOf(owner) = i;
}

void OldWheelScheduler::ownerUnlink(std::uint32_t i, Component* owner) {
  Entry& e = entries_[i];
  if (e.ownerPrev != kNil) {
    entries_[e.ownerPrev].ownerNext = e.ownerNext;
  } else if (owner) {
    headOf(*owner) = e.ownerNext;
  }
  if (e.ownerNext != kNil) entries_[e.ownerNext].ownerPrev = e.ownerPrev;
  e.ownerPrev = e.ownerNext = kNil;
}

// ---- public operations ----

void OldWheelScheduler::scheduleCall(Component& owner, const OpInfo& op, double due,
                                     double period) {
  const std::uint32_t i = allocate();
  Entry& e = entries_[i];
  e.due = std::isnan(due) ? std::numeric_limits<double>::infinity() : due;
  e.period = period < 0 ? -1 : std::max(period, kMinPeriod);
  e.target = owner.handle();
  e.op = &op;
  ownerLink(owner, i);
  enqueue(i, Kind::Call, e.due, 0);
}

void OldWheelScheduler::scheduleResume(SequenceId seq, double due) {
  enqueue(allocate(), Kind::Resume, due, std::bit_cast<std::uint64_t>(seq));
}

void OldWheelScheduler::scheduleDestroy(ObjectRef object, double due) {
  enqueue(allocate(), Kind::Destroy, due, std::bit_cast<std::uint64_t>(object.id()));
}

void OldWheelScheduler::cancel(Component& owner, std::string_view op) {
  std::uint32_t i = headOf(owner);
  while (i != kNil) {
    const std::uint32_t next = entries_[i].ownerNext;
    if (op.empty() || entries_[i].op->name == op) {
      ownerUnlink(i, &owner);
      entries_[i].op = nullptr;
      release(i);
      ++stale_;  // its item stays where it is until met or compacted
    }
    i = next;
  }
  if (stale_ > kCompactAt && stale_ > live_) compact();
}

bool OldWheelScheduler::pending(const Component& owner, std::string_view op) const {
  for (std::uint32_t i = headOf(owner); i != kNil; i = entries_[i].ownerNext)
    if (op.empty() || entries_[i].op->name == op) return true;
  return false;
}

void OldWheelScheduler::fire(const Item& it) {
  const std::uint32_t i = it.index();
  switch (it.kind()) {
    case Kind::Call: {
      // Storage may grow while the call runs; no reference into entries_ survives it.
      Entry& e = entries_[i];
      auto* owner = static_cast<Component*>(handles_.get(e.target));
      const OpInfo* op = e.op;
      if (owner && e.period > 0) {
        // Same schedule order: when a frame spans several periods the repeats catch up, each
        // at its own place among the other entries of this run.
        double next = e.due + e.period;
        if (!(next > e.due)) next = std::nextafter(e.due, std::numeric_limits<double>::infinity());
        e.due = next;
        place({next, it.order, 0, it.slot, it.generation}, false);
      } else {
        ownerUnlink(i, owner);
        e.op = nullptr;
        release(i);
      }
      if (owner && !owner->destroyed())
        contained(*owner, op->name, [owner, op] {
          Sequence s = op->call(*owner, {});
          if (s.valid()) owner->startSequence(std::move(s), op->name);
        });
      break;
    }
    case Kind::Resume: {
      release(i);
      elimia::Engine::current().sequences().resume(std::bit_cast<SequenceId>(it.payload));
      break;
    }
    case Kind::Destroy: {
      release(i);
      ObjectRef obj;
      obj.rawId() = std::bit_cast<HandleId>(it.payload);
      if (GameObject* o = obj.get()) elimia::Engine::current().destroy(o);
      break;
    }
  }
}

void OldWheelScheduler::run(double now) {
  if (running_ || std::isnan(now)) return;
  // Ends the run even if a call throws: later schedules are placed, later runs work.
  struct RunScope {
    OldWheelScheduler& s;
    explicit RunScope(OldWheelScheduler& sc) : s(sc) { s.running_ = true; }
    ~RunScope() {
      s.running_ = false;
      for (const Item& it : s.deferred_) s.place(it, false);
      s.deferred_.clear();
    }
  } scope(*this);
  const std::int64_t target = tickOf(now);
  do {
    while (!readyEmpty() && readyFront().due <= now) {
      const Item it = readyFront();
      readyPop();
      if (stale(it))
        --stale_;
      else
        fire(it);
    }
  } while (advance(target));
}

void OldWheelScheduler::clear() {
  ownerHeads_.clear();
  entries_.clear();
  generations_.clear();
  freeEntries_.clear();
  chunks_.clear();
  freeChunks_.clear();
  ready_.clear();
  readyHead_ = 0;
  late_.clear();
  deferred_.clear();
  std::fill(std::begin(heads_), std::end(heads_), kNil);
  for (auto& level : occupied_) std::fill(std::begin(level), std::end(level), 0);
  farMin_ = INT64_MAX;
  live_ = 0;
  stale_ = 0;
}

}  // namespace elimia::bench_baseline
