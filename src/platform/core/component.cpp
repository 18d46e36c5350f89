// Component storage (slab pools per class), state changes and the delayed-call and sequence
// helpers.
#include "platform/core/component.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/sequence_runner.h"

namespace elimia {

// ---- storage ----

// A pool hands out fixed-size slots from 64 KiB chunks aligned to their size; each chunk
// starts with a pointer to its pool, so a slot finds its way home from its address alone.
// Freed slots are reused lowest address first, so components made after others were destroyed
// fill the holes in address order and a class's loop keeps sweeping memory forwards. Pools and
// chunks are never returned: they outlive every component, static ones included.
struct ComponentPool {
  // Bytes per slot, a multiple of kGrain.
  std::size_t slot;
  std::vector<char*> freed;  // a min-heap on address
  // The next unused byte of the newest chunk; `end` is one past that chunk's last byte.
  char* bump = nullptr;
  char* end = nullptr;
};

namespace {
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
constexpr std::size_t kChunkHeader = 64;  // keeps slots on 16-byte (and often line) bounds
constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxPooled = 4096;  // larger components come from the general heap
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;  // AddressSanitizer checks each component's own block
#else
constexpr bool kPooling = true;
#endif

// Allocated once and not destroyed, so components with static lifetime can still return their
// slots while the program exits. The mutex is not recursive: no function here may call another
// that locks it while holding it.
std::mutex& poolMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::size_t roundUp(std::size_t n) {
  // For example, 40 gives 55 / 16 = 3 grains, so 48 bytes.
  return (n + kGrain - 1) / kGrain * kGrain;
}

void* take(ComponentPool& p) {
  std::lock_guard lock(poolMutex());
  if (!p.freed.empty()) {
    // With std::greater the heap's top is the lowest address; pop_heap moves it to the back, where
    // it can be removed cheaply.
    std::pop_heap(p.freed.begin(), p.freed.end(), std::greater<>());
    char* s = p.freed.back();
    p.freed.pop_back();
    return s;
  }
  // A chunk's tail too short for a slot is left unused: 4096-byte slots fit 15 times into the
  // 65472 bytes after the header.
  if (p.bump == nullptr || p.end - p.bump < static_cast<std::ptrdiff_t>(p.slot)) {
    // Alignment must equal the chunk size, because give() finds the header by clearing the low 16
    // bits of a slot's address.
    auto* chunk = static_cast<char*>(std::aligned_alloc(kChunkBytes, kChunkBytes));
    if (!chunk) throw std::bad_alloc();
    *reinterpret_cast<ComponentPool**>(chunk) = &p;
    p.bump = chunk + kChunkHeader;
    p.end = chunk + kChunkBytes;
  }
  void* s = p.bump;
  p.bump += p.slot;
  return s;
}

void give(void* s) noexcept {
  // A slot at 0x12340 belongs to the chunk at 0x10000, whose first word points to the pool. This
  // holds only for pointers that came from take().
  auto* chunk = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(s) & ~(kChunkBytes - 1));
  ComponentPool& p = **reinterpret_cast<ComponentPool**>(chunk);
  std::lock_guard lock(poolMutex());
  p.freed.push_back(static_cast<char*>(s));
  std::push_heap(p.freed.begin(), p.freed.end(), std::greater<>());
}

ComponentPool& sizePool(std::size_t size) {
  // One entry per multiple of kGrain, null until first used. The extra entry is needed because
  // 4096 bytes gives index 256.
  static auto* pools = new ComponentPool*[kMaxPooled / kGrain + 1]();
  const std::size_t k = roundUp(size) / kGrain;
  std::lock_guard lock(poolMutex());
  if (!pools[k]) pools[k] = new ComponentPool{k * kGrain, {}};
  return *pools[k];
}
}  // namespace

// Each call makes a separate pool, even for equal sizes. Null means no pool, and the InPool form
// of operator new then falls back to allocation by size.
ComponentPool* componentPool(std::size_t size) {
  if (!kPooling || size > kMaxPooled) return nullptr;
  std::lock_guard lock(poolMutex());
  return new ComponentPool{roundUp(size), {}};
}

void* Component::operator new(std::size_t size) {
  if (!kPooling || size > kMaxPooled) return ::operator new(size);
  // sizePool() has released the mutex by the time take() locks it.
  return take(sizePool(size));
}

void* Component::operator new(std::size_t size, InPool in) {
  // An object larger than the pool's slot would run into its neighbour, so it is allocated by size
  // instead.
  if (!in.pool || size > in.pool->slot) return Component::operator new(size);
  return take(*in.pool);
}

void* Component::operator new(std::size_t size, std::align_val_t align) {
  return ::operator new(size, align);
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  // Must make the same choice as operator new did for this size, or a heap block would be handed
  // to give(). The virtual destructor makes `size` that of the complete object, also when deleting
  // through a base pointer.
  if (!kPooling || size > kMaxPooled)
    ::operator delete(p);
  else
    give(p);
}

void Component::operator delete(void* p, InPool in) noexcept {
  if (!p) return;
  if (!kPooling || !in.pool)
    ::operator delete(p);
  else
    give(p);
}

void Component::operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
  ::operator delete(p, align);
}

// ---- lifetime and state ----

Component::Component() {
  // Issued before any derived constructor body runs, so ref() already has a handle there.
  handle_ = componentHandles().add(this);
}

Component::~Component() {
  componentHandles().remove(handle_);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
  if (enabled_ == on || destroyed_) return;
  enabled_ = on;
  // In these states only the flag changes, and no hook runs from here.
  if (!object_ || object_->staged() || !object_->activeInHierarchy() || !created_) return;
  Engine& e = Engine::current();
  if (on && !live_) {
    Ref<Component> self = this;
    // Set before the hook, so that a setEnabled(false) made inside onEnable finds the component
    // live and takes the disabling branch.
    live_ = true;
    contained(*this, "onEnable", [this] { onEnable(); });
    // onEnable may have disabled or destroyed this component, so it is looked up again through its
    // handle and reported live only if it still is.
    if (Component* c = self.get(); c && c->live_ && !c->destroyed_) e.componentLive(*c, true);
  } else if (!on && live_) {
    live_ = false;
    // The engine is told before onDisable runs, the reverse of the order used for enabling.
    e.componentLive(*this, false);
    contained(*this, "onDisable", [this] { onDisable(); });
  }
}

static const OpInfo* resolveOp(const Component& c, std::string_view op, const char* what) {
  const OpInfo* info = c.classInfo().op(op);
  if (!info)
    Log::error(std::string(what) + ": class " + c.classInfo().name + " has no operation \"" +
               std::string(op) + "\"");
  return info;
}

// Delayed calls carry no argument, so they can only name operations that take none.
static const OpInfo* resolveDelayedOp(const Component& c, std::string_view op, const char* what) {
  const OpInfo* info = resolveOp(c, op, what);
  if (info && info->arg != ArgKind::None) {
    Log::error(std::string(what) + ": " + c.classInfo().name + "." + std::string(op) + " takes " +
               argKindName(info->arg) + "; delayed calls take no argument");
    return nullptr;
  }
  return info;
}

void Component::invoke(std::string_view op, double delay) {
  if (destroyed_) return;
  if (const OpInfo* info = resolveDelayedOp(*this, op, "invoke")) {
    Engine& e = Engine::current();
    // A delay that is negative or not a number counts as 0: at game time 10, a delay of 0.5 is due
    // at 10.5 and one of -2 at 10.
    e.gameScheduler().scheduleCall(*this, *info, e.time().time + (delay > 0 ? delay : 0));
  }
}

void Component::invokeRepeating(std::string_view op, double firstDelay, double period) {
  if (destroyed_) return;
  if (const OpInfo* info = resolveDelayedOp(*this, op, "invokeRepeating")) {
    Engine& e = Engine::current();
    e.gameScheduler().scheduleCall(*this, *info, e.time().time + (firstDelay > 0 ? firstDelay : 0),
                                   period);
  }
}

void Component::cancelInvoke(std::string_view op) {
  // The overload without a name passes an empty one to mean every call, so an empty name given
  // here is ignored rather than cancelling them all.
  if (!op.empty()) Engine::current().gameScheduler().cancel(*this, op);
}
void Component::cancelInvoke() {
  Engine::current().gameScheduler().cancel(*this, {});
}
bool Component::isInvoking(std::string_view op) const {
  // An empty name gives false here, instead of asking about every pending call.
  return !op.empty() && Engine::current().gameScheduler().pending(*this, op);
}
bool Component::isInvoking() const {
  return Engine::current().gameScheduler().pending(*this, {});
}

SequenceId Component::startSequence(Sequence seq, std::string_view name) {
  if (!seq.valid()) return {};
  // Only the object has to be active; a disabled component may still start sequences.
  if (destroyed_ || !object_ || !object_->activeInHierarchy()) {
    Log::error("startSequence: " + classInfo().name + " on \"" + (object_ ? object_->path() : "") +
               "\" is inactive; the sequence does not start");
    return {};
  }
  return Engine::current().sequences().start(*this, std::move(seq), name);
}

SequenceId Component::startSequence(std::string_view op, const OpArg& arg) {
  const OpInfo* info = resolveOp(*this, op, "startSequence");
  if (!info) return {};
  if (!info->sequence) {
    Log::error("startSequence: " + classInfo().name + "." + std::string(op) + " is not a sequence");
    return {};
  }
  // Tested before the operation is called, so that its code does not run for an inactive object.
  // The overload called at the end tests again, which covers a change made by the operation
  // itself.
  if (destroyed_ || !object_ || !object_->activeInHierarchy()) {
    Log::error("startSequence: " + classInfo().name + " on \"" + (object_ ? object_->path() : "") +
               "\" is inactive; the sequence does not start");
    return {};
  }
  Sequence seq;
  try {
    seq = info->call(*this, arg);
  } catch (...) {
    // An exception thrown while the sequence is being made is reported under the operation's name
    // and goes no further; the caller gets an empty id.
    reportFault(class_, handle_, info->name);
    return {};
  }
  return startSequence(std::move(seq), info->name);
}

void Component::stopSequence(SequenceId id) {
  Engine::current().sequences().stop(id);
}
void Component::stopSequences() {
  Engine::current().sequences().stopAll(*this);
}

}  // namespace elimia
