// Component state changes and the delayed-call and sequence helpers.
#include "platform/component.h"

#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/sequence_runner.h"

namespace elimia {

// Gives each component a handle for its lifetime, keeps its live state in step with its enabled
// flag, and passes delayed calls and sequences on to the current Engine. Operations given by name
// are first looked up in the component's class; an unknown or unsuitable one is logged and nothing
// is started. A destroyed component accepts no new calls or sequences.
Component::Component() {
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
  // The flag is already stored, but no callback runs while the object is absent, staged or
  // inactive, or before the component is created.
  if (!object_ || object_->staged() || !object_->activeInHierarchy() || !created_) return;
  Engine& e = Engine::current();
  if (on && !live_) {
    Ref<Component> self = this;
    // Set before onEnable, so that a setEnabled(false) made inside it finds the component live and
    // takes the disable branch.
    live_ = true;
    onEnable();
    // onEnable may have disabled or destroyed the component, so it is reached again through the
    // Ref and announced only if still live.
    if (Component* c = self.get(); c && c->live_ && !c->destroyed_) e.componentLive(*c, true);
  } else if (!on && live_) {
    // Cleared and announced before onDisable; no member is touched after that callback.
    live_ = false;
    e.componentLive(*this, false);
    onDisable();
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
    // The scheduler gets an absolute game time, and a negative delay counts as 0: at time 10, a
    // delay of 3 gives 13 and -2 gives 10.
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
  // An empty name is ignored, because the scheduler takes it to mean all calls, as cancelInvoke()
  // uses it.
  if (!op.empty()) Engine::current().gameScheduler().cancel(*this, op);
}
void Component::cancelInvoke() {
  Engine::current().gameScheduler().cancel(*this, {});
}
bool Component::isInvoking(std::string_view op) const {
  return !op.empty() && Engine::current().gameScheduler().pending(*this, op);
}
bool Component::isInvoking() const {
  return Engine::current().gameScheduler().pending(*this, {});
}

SequenceId Component::startSequence(Sequence seq) {
  if (!seq.valid()) return {};
  if (destroyed_ || !object_ || !object_->activeInHierarchy()) {
    Log::error("startSequence: " + classInfo().name + " on \"" + (object_ ? object_->path() : "") +
               "\" is inactive; the sequence does not start");
    return {};
  }
  return Engine::current().sequences().start(*this, std::move(seq));
}

SequenceId Component::startSequence(std::string_view op, const OpArg& arg) {
  const OpInfo* info = resolveOp(*this, op, "startSequence");
  if (!info) return {};
  if (!info->sequence) {
    Log::error("startSequence: " + classInfo().name + "." + std::string(op) + " is not a sequence");
    return {};
  }
  // Checked before info->call, so the operation is not even invoked on an inactive component; the
  // other overload's check would come too late for that.
  if (destroyed_ || !object_ || !object_->activeInHierarchy()) {
    Log::error("startSequence: " + classInfo().name + " on \"" + (object_ ? object_->path() : "") +
               "\" is inactive; the sequence does not start");
    return {};
  }
  return startSequence(info->call(*this, arg));
}

void Component::stopSequence(SequenceId id) {
  Engine::current().sequences().stop(id);
}
void Component::stopSequences() {
  Engine::current().sequences().stopAll(*this);
}

}  // namespace elimia
