// Raising scene events: bound calls in list order, then code listeners.
#include "platform/core/scene_event.h"

#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/log.h"

namespace elimia {

std::string SceneEventCall::describe() const {
  // A missing class or operation prints as "?", so a call filled in by hand can be described too.
  std::string s = (cls ? cls->name : "?") + "." + (op ? op->name : "?");
  std::string a = formatOpArg(arg);
  return a.empty() ? s : s + " " + a;
}

bool SceneEvent::bind(GameObject* target, std::string_view className, std::string_view opName,
                      OpArg arg) {
  SceneEventCall c;
  c.cls = Registry::get().find(className);
  // The operation is looked up only in a class that was found, so the one null check on op covers
  // both unknown names, and a failed bind leaves the list as it was.
  c.op = c.cls ? c.cls->op(opName) : nullptr;
  if (!c.op) {
    Log::error("SceneEvent: no operation " + std::string(className) + "." + std::string(opName));
    return false;
  }
  c.target = target;
  c.arg = std::move(arg);
  calls.push_back(std::move(c));
  return true;
}

void SceneEvent::raise() const {
  // Copy first: a call may change this event (or destroy its owner).
  std::vector<SceneEventCall> snapshot = calls;
  // Copied for the same reason: a listener that subscribes or clears listeners affects the next
  // raise, not this one.
  std::vector<std::function<void()>> listeners = listeners_;
  for (const auto& c : snapshot) {
    if (!c.cls || !c.op) {  // a call put together by code rather than bound by name
      Log::error("SceneEvent: a call names no class or operation; skipped");
      continue;
    }
    GameObject* target = c.target.get();
    // Resolved at the call's own turn, so a target destroyed by an earlier call in the list is
    // passed over silently.
    if (!target || target->destroyed()) continue;
    Component* comp = target->getComponent(*c.cls);
    if (!comp) {
      Log::error("SceneEvent: object \"" + target->path() + "\" has no " + c.cls->name);
      continue;
    }
    contained(*comp, c.op->name, [&c, comp] {
      Sequence s = c.op->call(*comp, c.arg);
      if (s.valid()) comp->startSequence(std::move(s), c.op->name);
    });
  }
  for (const auto& l : listeners) {
    // One try per listener: a listener that throws is reported and the ones after it still run.
    try {
      l();
    } catch (...) {
      reportFault("SceneEvent listener");
    }
  }
}

bool SceneEvent::callsOperation(std::string_view className, std::string_view opName,
                                const OpArg* arg) const {
  for (const auto& c : calls) {
    if (!c.cls || !c.op || c.op->name != opName) continue;
    bool classMatches = false;
    // Walks from the bound class up to its bases: with B derived from A, a call bound on B matches
    // "A", but one bound on A does not match "B".
    for (const ClassInfo* k = c.cls; k; k = k->base())
      if (k->name == className) classMatches = true;
    if (!classMatches) continue;
    // A null arg accepts whatever argument the call carries.
    if (arg && !(c.arg == *arg)) continue;
    return true;
  }
  return false;
}

}  // namespace elimia
