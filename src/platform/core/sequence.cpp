// Sequence coroutine plumbing and the runner that owns running sequences.
#include "platform/core/sequence.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/sequence_runner.h"

namespace elimia {

// ---- coroutine plumbing ----

std::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  // Set for an awaited child only. The leaf moves back before the parent continues, so that its
  // next wait wakes the parent and not the finished child.
  if (p.continuation) {
    // A child finished: its parent is the innermost coroutine again.
    if (Engine::exists()) Engine::current().sequences().setLeaf(p.id, p.continuation);
    return p.continuation;
  }
  // A root has no parent: control returns to the resume() that ran this step, which then sees
  // root.done().
  return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::await_suspend(
    std::coroutine_handle<promise_type> parent) noexcept {
  promise_type& child = h_.promise();
  child.continuation = parent;
  // The whole chain shares the root's id, so a wait at any depth is registered under it. The child
  // must be the leaf before it runs, since resume() continues whatever leaf the entry names.
  child.id = parent.promise().id;
  Engine::current().sequences().setLeaf(child.id, h_);
  return h_;
}

void Wait::await_suspend(Sequence::Handle h) const {
  Engine::current().sequences().waitGame(h.promise().id, seconds);
}
void WaitRealtime::await_suspend(Sequence::Handle h) const {
  Engine::current().sequences().waitReal(h.promise().id, seconds);
}
void NextFrame::await_suspend(Sequence::Handle h) const {
  Engine::current().sequences().waitFrame(h.promise().id);
}

// ---- runner ----

SequenceRunner::~SequenceRunner() {
  clear();
}

SequenceRunner::Entry* SequenceRunner::find(SequenceId id) {
  if (!id || id.index >= entries_.size()) return nullptr;
  Entry& e = entries_[id.index];
  // Slots are reused, so the generation must match as well: once slot 3 passes from generation 7
  // to 8, the id {3, 7} finds nothing.
  return e.live && e.generation == id.generation ? &e : nullptr;
}

bool SequenceRunner::running(SequenceId id) const {
  return const_cast<SequenceRunner*>(this)->find(id) != nullptr;
}

SequenceId SequenceRunner::start(Component& owner, Sequence seq, std::string_view name) {
  if (!seq.valid()) return {};
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[index];
  // The entry owns the coroutine frame from here on; finish() destroys it.
  e.root = seq.release();
  e.leaf = e.root;
  e.owner = &owner;
  e.ownerClass = &owner.classInfo();
  e.name = name;
  e.generation = nextGeneration_++;
  if (nextGeneration_ == 0) nextGeneration_ = 1;
  e.live = true;
  e.running = false;
  e.stopRequested = false;
  ++live_;
  SequenceId id{index, e.generation};
  // Must precede the first step, because the waits read the id from the promise.
  e.root.promise().id = id;
  owner.sequences_.push_back(id);
  // Runs up to the first suspension inside start(). A sequence that ends or fails in that step
  // yields an empty id.
  resume(id);
  return running(id) ? id : SequenceId{};
}

void SequenceRunner::setLeaf(SequenceId id, std::coroutine_handle<> h) {
  if (Entry* e = find(id)) e->leaf = h;
}

void SequenceRunner::resume(SequenceId id) {
  Entry* e = find(id);
  // A wake-up for a finished sequence ends here, and so does one for a sequence in the middle of
  // its step, since only a suspended coroutine may be resumed.
  if (!e || e->running) return;
  e->running = true;
  std::coroutine_handle<> leaf = e->leaf;
  leaf.resume();
  Entry& after = entries_[id.index];  // entries_ may have grown during the step
  after.running = false;
  if (after.root.done() && after.root.promise().error) {
    // Taken out before finish(), which destroys the promise that holds it.
    const std::exception_ptr error = after.root.promise().error;
    const ClassInfo* cls = after.ownerClass;
    const HandleId owner = after.owner.id();
    // A copy: finishing the entry below frees its slot for reuse.
    const std::string name = after.name.empty() ? std::string("sequence") : after.name;
    finish(id.index);
    try {
      std::rethrow_exception(error);
    } catch (...) {
      reportFault(cls, owner, name);
    }
    return;
  }
  // A stop() made during the step takes effect now that the coroutine is suspended.
  if (after.stopRequested || after.root.done()) finish(id.index);
}

void SequenceRunner::finish(std::uint32_t index) {
  Entry& e = entries_[index];
  if (!e.live) return;
  SequenceId id{index, e.generation};
  Sequence::Handle root = e.root;
  Ref<Component> owner = e.owner;
  // The entry is emptied and its slot freed before the frame is destroyed: destructors of the
  // frame's locals may call back into the runner, and a stop() of this id then finds nothing.
  e.live = false;
  e.root = {};
  e.leaf = {};
  e.owner = nullptr;
  --live_;
  free_.push_back(index);
  if (Component* c = owner.get()) {
    auto& v = c->sequences_;
    v.erase(std::remove(v.begin(), v.end(), id), v.end());
  }
  root.destroy();  // also destroys awaited children, which live in the root's frame
}

void SequenceRunner::stop(SequenceId id) {
  Entry* e = find(id);
  if (!e) return;
  // A coroutine must not be destroyed while it executes, so a sequence that stops itself is only
  // marked.
  if (e->running)
    e->stopRequested = true;  // finished once it suspends
  else
    finish(id.index);
}

void SequenceRunner::stopAll(Component& owner) {
  // A copy, since finish() removes ids from the owner's list during the loop.
  std::vector<SequenceId> ids = owner.sequences_;
  for (SequenceId id : ids) stop(id);
}

void SequenceRunner::waitFrame(SequenceId id) {
  // Goes to the list for the next run, so a sequence that waits a frame in every step advances
  // once per runFrameWaiters().
  frameWaitersNext_.push_back(id);
}

void SequenceRunner::waitGame(SequenceId id, double seconds) {
  Engine& eng = Engine::current();
  // A negative wait counts as zero: at time 10, a wait of -2 is due at 10.
  eng.gameScheduler().scheduleResume(id, eng.time().time + std::max(0.0, seconds));
}

void SequenceRunner::waitReal(SequenceId id, double seconds) {
  Engine& eng = Engine::current();
  eng.realScheduler().scheduleResume(id, eng.time().realTime + std::max(0.0, seconds));
}

void SequenceRunner::runFrameWaiters() {
  // The last run left frameWaiters_ empty, so the swap gives an empty list for waits made during
  // the loop.
  frameWaiters_.swap(frameWaitersNext_);
  for (SequenceId id : frameWaiters_) resume(id);
  frameWaiters_.clear();
}

void SequenceRunner::clear() {
  for (std::uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].live) finish(i);
  // Wake-ups already in the schedulers stay there; resume() ignores them because their ids match
  // no live entry.
  frameWaiters_.clear();
  frameWaitersNext_.clear();
}

}  // namespace elimia
