// Delayed calls, sequence wake-ups and delayed destruction on one clock.
#include "platform/scheduler.h"

#include <algorithm>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflect.h"
#include "platform/sequence_runner.h"

namespace elimia {

// Generation is bumped here and again in release(), so a live entry has an odd generation (1 on
// first use, 3 after one reuse). The caller fills in kind, due and order before push().
std::uint32_t Scheduler::allocate() {
  std::uint32_t i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else {
    i = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[i];
  ++e.generation;
  e.live = true;
  e.prev = e.next = UINT32_MAX;
  e.op = nullptr;
  e.seq = {};
  e.target = {};
  e.period = -1;
  ++live_;
  return i;
}

void Scheduler::release(std::uint32_t i) {
  Entry& e = entries_[i];
  if (!e.live) return;
  e.live = false;
  ++e.generation;  // heap items pointing here become stale
  --live_;
  free_.push_back(i);
}

// Sift-up in a 4-ary heap: later-due parents move down into the hole and the item is written once.
// Slot 6 has parent (6 - 1) / 4 = 1, whose children are slots 5 to 8.
void Scheduler::push(std::uint32_t i) {
  const Entry& e = entries_[i];
  heap_.push_back({e.due, e.order, i, e.generation});
  std::size_t k = heap_.size() - 1;
  HeapItem item = heap_[k];
  while (k > 0) {
    std::size_t parent = (k - 1) / 4;
    if (!before(item, heap_[parent])) break;
    heap_[k] = heap_[parent];
    k = parent;
  }
  heap_[k] = item;
}

// Needs a non-empty heap. The last item refills the root and sinks below each earlier child; slot
// 2's children are 9 to 12, cut off at the heap's end.
void Scheduler::popTop() {
  HeapItem last = heap_.back();
  heap_.pop_back();
  if (heap_.empty()) return;
  std::size_t n = heap_.size(), k = 0;
  for (;;) {
    std::size_t first = 4 * k + 1;
    if (first >= n) break;
    std::size_t best = first, end = std::min(first + 4, n);
    for (std::size_t c = first + 1; c < end; ++c)
      if (before(heap_[c], heap_[best])) best = c;
    if (!before(heap_[best], last)) break;
    heap_[k] = heap_[best];
    k = best;
  }
  heap_[k] = last;
}

void Scheduler::link(Component& owner, std::uint32_t i) {
  Entry& e = entries_[i];
  e.prev = UINT32_MAX;
  e.next = owner.timerHead_;
  if (owner.timerHead_ != UINT32_MAX) entries_[owner.timerHead_].prev = i;
  owner.timerHead_ = i;
}

// Only calls are in an owner's list, so other kinds return untouched. An entry without a
// predecessor is the list head, which lives in the owner and can be updated only while the owner's
// handle still resolves.
void Scheduler::unlink(std::uint32_t i) {
  Entry& e = entries_[i];
  if (e.kind != Kind::Call) return;
  if (e.prev != UINT32_MAX) {
    entries_[e.prev].next = e.next;
  } else if (auto* owner = static_cast<Component*>(componentHandles().get(e.target))) {
    owner->timerHead_ = e.next;
  }
  if (e.next != UINT32_MAX) entries_[e.next].prev = e.prev;
  e.prev = e.next = UINT32_MAX;
}

void Scheduler::scheduleCall(Component& owner, const OpInfo& op, double due, double period) {
  std::uint32_t i = allocate();
  Entry& e = entries_[i];
  e.kind = Kind::Call;
  e.due = due;
  // A negative period means one call; 0 still repeats, raised to kMinPeriod, so run()'s catch-up
  // moves forward each time.
  e.period = period < 0 ? -1 : std::max(period, kMinPeriod);
  e.order = nextOrder_++;
  e.target = owner.handle();
  e.op = &op;
  link(owner, i);
  push(i);
}

// Not linked to a component, so cancel() and pending() don't see it.
void Scheduler::scheduleResume(SequenceId seq, double due) {
  std::uint32_t i = allocate();
  Entry& e = entries_[i];
  e.kind = Kind::Resume;
  e.due = due;
  e.order = nextOrder_++;
  e.seq = seq;
  push(i);
}

void Scheduler::scheduleDestroy(ObjectRef object, double due) {
  std::uint32_t i = allocate();
  Entry& e = entries_[i];
  e.kind = Kind::Destroy;
  e.due = due;
  e.order = nextOrder_++;
  e.target = object.id();
  push(i);
}

void Scheduler::cancel(Component& owner, std::string_view op) {
  std::uint32_t i = owner.timerHead_;
  while (i != UINT32_MAX) {
    // Read before unlink(), which resets the entry's next.
    std::uint32_t next = entries_[i].next;
    if (op.empty() || entries_[i].op->name == op) {
      unlink(i);
      release(i);
    }
    i = next;
  }
  compactIfStale();
}

bool Scheduler::pending(const Component& owner, std::string_view op) const {
  for (std::uint32_t i = owner.timerHead_; i != UINT32_MAX; i = entries_[i].next)
    if (op.empty() || entries_[i].op->name == op) return true;
  return false;
}

// With 500 live entries the rebuild starts at 2 * 500 + 64 = 1064 heap items. Reinsertion can't
// change the run order, because before() compares only due time and schedule order.
void Scheduler::compactIfStale() {
  // Cancelled entries leave stale heap items; rebuild once they outnumber the live ones.
  if (heap_.size() < 1024 || heap_.size() < 2 * live_ + 64) return;
  std::vector<HeapItem> keep;
  keep.reserve(live_);
  for (const HeapItem& h : heap_)
    if (entries_[h.index].generation == h.generation) keep.push_back(h);
  heap_.clear();
  for (const HeapItem& h : keep) {
    heap_.push_back(h);
    std::size_t k = heap_.size() - 1;
    while (k > 0 && before(heap_[k], heap_[(k - 1) / 4])) {
      std::swap(heap_[k], heap_[(k - 1) / 4]);
      k = (k - 1) / 4;
    }
  }
}

void Scheduler::run(double now) {
  const std::uint64_t limit = nextOrder_;  // entries scheduled during this run wait a frame
  while (!heap_.empty()) {
    HeapItem top = heap_.front();
    Entry& e = entries_[top.index];
    // The entry was cancelled, and its slot perhaps reused, after this item was queued.
    if (e.generation != top.generation) {
      popTop();
      continue;
    }
    if (top.due > now || top.order >= limit) break;
    popTop();
    std::uint32_t index = top.index;
    switch (e.kind) {
      case Kind::Call: {
        auto* owner = static_cast<Component*>(componentHandles().get(e.target));
        // Copied out because the call below may schedule more work and reallocate entries_,
        // leaving e dangling.
        const OpInfo* op = e.op;
        if (e.period > 0) {
          // With period 0.5, due 1.0 and now 2.2, the call runs for 1.0, 1.5 and 2.0, then waits
          // at 2.5. Requeueing before the call lets the operation cancel its own repeat.
          e.due += e.period;  // same order value: a late frame catches up on the repeats
          push(index);
        } else {
          unlink(index);
          release(index);
        }
        if (owner && !owner->destroyed()) {
          Sequence s = op->call(*owner, {});
          if (s.valid()) owner->startSequence(std::move(s));
        }
        break;
      }
      case Kind::Resume: {
        SequenceId seq = e.seq;
        // Freed before resuming, so the sequence can take this slot for its next wait.
        release(index);
        Engine::current().sequences().resume(seq);
        break;
      }
      case Kind::Destroy: {
        ObjectRef obj = ObjectRef();
        obj.rawId() = e.target;
        release(index);
        // An object that is already gone no longer resolves, and the entry just lapses.
        if (GameObject* o = obj.get()) Engine::current().destroy(o);
        break;
      }
    }
  }
}

// Pool and heap must be emptied together: new entries count generations from the start again, and
// a leftover heap item could match one.
void Scheduler::clear() {
  entries_.clear();
  free_.clear();
  heap_.clear();
  live_ = 0;
}

}  // namespace elimia
