// The automation driver's connection to the user interface and input: the hooks behind `press`,
// `key` and `hold` and the conditions `pressable`, `text`, `fill` and `interactable`. Both
// systems belong to the engine core and attach on first use, so this plugin fills its hooks for
// every driver. The rules are described in docs/AUTOMATION.md.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/game_object.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace {

Key inputKey(ScriptKey k) {
  switch (k) {
    case ScriptKey::Escape:
      return Key::Escape;
    case ScriptKey::Space:
      return Key::Space;
    case ScriptKey::Return:
      return Key::Return;
    case ScriptKey::E:
      return Key::E;
    case ScriptKey::W:
      return Key::W;
    case ScriptKey::A:
      return Key::A;
    case ScriptKey::S:
      return Key::S;
    case ScriptKey::D:
      return Key::D;
    case ScriptKey::Up:
      return Key::Up;
    case ScriptKey::Down:
      return Key::Down;
    case ScriptKey::Left:
      return Key::Left;
    case ScriptKey::Right:
      return Key::Right;
  }
  return Key::Escape;
}

std::string quoted(const GameObject& o) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive) on "literal" + string.
  std::string q(1, '"');
  q += o.path();
  q += '"';
  return q;
}

// ---- the control a press taps ----

// A disabled canvas hides everything below it; the pressable search does not look at canvases.
const GameObject* disabledCanvasAbove(const GameObject& o) {
  for (const GameObject* g = &o; g; g = g->parent())
    if (const UiCanvas* c = g->getComponent<UiCanvas>(); c && !c->enabled()) return g;
  return nullptr;
}

const OpArg* argOf(const ControlQuery& q) {
  return q.arg ? &*q.arg : nullptr;
}

bool binds(const UiControl& c, const ControlQuery& q, const OpArg* arg) {
  const SceneEvent* ev = c.tapEvent();
  return ev && ev->callsOperation(q.cls->name, q.op->name, arg);
}

// The control `press` taps: the front-most interactable one that binds the call (the UI
// model's search), leaving out those under a disabled canvas. The search ranks those together
// with the controls outside any canvas, behind every shown control, in hierarchy order; when it
// picks a hidden one, the first of that rank that is not hidden is the one in front.
UiControl* shownControl(const ControlQuery& q) {
  UiControl* found = findPressable(q.cls->name, q.op->name, argOf(q));
  if (!found || !disabledCanvasAbove(found->object())) return found;
  std::vector<Component*> all;
  Engine::current().findAll(classOf<UiControl>(), all);
  for (Component* comp : all) {
    auto* c = static_cast<UiControl*>(comp);
    if (c->isInteractable() && binds(*c, q, argOf(q)) && !disabledCanvasAbove(c->object()))
      return c;
  }
  return nullptr;
}

// Why a control that binds the operation (with any argument) cannot be pressed.
std::string whyNotPressable(const UiControl& c, const ControlQuery& q) {
  const GameObject& o = c.object();
  if (!o.activeInHierarchy()) {
    if (!o.activeSelf()) return quoted(o) + " is inactive";
    const GameObject* a = o.parent();
    while (a && a->activeSelf()) a = a->parent();
    return a ? quoted(o) + " is under the inactive " + quoted(*a) : quoted(o) + " is not active";
  }
  if (!c.enabled()) return "the " + c.classInfo().name + " on " + quoted(o) + " is disabled";
  if (!c.interactable) return quoted(o) + " is not interactable";
  for (const GameObject* g = &o; g; g = g->parent()) {
    const UiGroup* grp = g->getComponent<UiGroup>();
    if (!grp || !grp->enabled()) continue;
    if (!grp->interactable) return quoted(o) + " is in the non-interactable group of " + quoted(*g);
    if (grp->ignoreParentGroups) break;
  }
  if (const GameObject* canvas = disabledCanvasAbove(o))
    return quoted(o) + " is under the disabled canvas of " + quoted(*canvas);
  if (q.arg && !binds(c, q, argOf(q))) {
    std::vector<std::string> args;
    for (const SceneEventCall& call : c.tapEvent()->calls) {
      if (!call.op || call.op->name != q.op->name) continue;
      std::string a = call.arg.index() == 0 ? "no argument" : formatOpArg(call.arg);
      if (std::find(args.begin(), args.end(), a) == args.end()) args.push_back(std::move(a));
    }
    std::string listed;
    for (const std::string& a : args) listed += (listed.empty() ? "" : ", ") + a;
    return quoted(o) + " calls it with " + listed;
  }
  return quoted(o) + " is not shown";
}

// What a failed press reports: what was looked for and the controls that came close.
std::string noControlMessage(const ControlQuery& q) {
  std::vector<std::string> reasons;
  Engine::current().forEachObject(
      [&](GameObject& g) {
        for (Component* comp : g.components())
          if (auto* c = dynamic_cast<UiControl*>(comp);
              c && !c->destroyed() && binds(*c, q, nullptr))
            reasons.push_back(whyNotPressable(*c, q));
      },
      true);
  std::string msg = "no shown, interactable control calls " + q.text;
  if (reasons.empty()) return msg + " (no control binds " + q.cls->name + "." + q.op->name + ")";
  constexpr std::size_t kShown = 3;
  msg += " (";
  for (std::size_t i = 0; i < reasons.size() && i < kShown; ++i)
    msg += (i ? "; " : "") + reasons[i];
  if (reasons.size() > kShown) msg += "; and " + std::to_string(reasons.size() - kShown) + " more";
  return msg + ")";
}

// ---- what a REF designates ----

// The component of type T a REF designates: the referenced one when it is a T, otherwise the T
// on the designated object. Throws naming the object when there is none.
template <class T>
T& designated(const RefTarget& t) {
  if (auto* c = dynamic_cast<T*>(t.component)) return *c;
  if (T* c = t.object->getComponent<T>()) return *c;
  std::string msg = "no " + classOf<T>().name + " on " + quoted(*t.object) + " (" + t.ref + ")";
  if (T* below = t.object->getComponentInChildren<T>(true))
    msg += "; " + quoted(below->object()) + " below it has one";
  throw AutomationFailure(msg);
}

void installUiHooks(AutomationHooks& h, Engine&) {
  h.labelText = [](const RefTarget& t) { return designated<UiText>(t).text; };
  h.fillAmount = [](const RefTarget& t) { return designated<UiImage>(t).fillAmount(); };
  h.interactable = [](const RefTarget& t) { return designated<UiControl>(t).isInteractable(); };
  h.controlShown = [](const ControlQuery& q) { return shownControl(q) != nullptr; };
  h.press = [](Automation&, const ControlQuery& q) {
    UiControl* c = shownControl(q);
    if (!c || !handTap(*c)) throw AutomationFailure(noControlMessage(q));
  };
  h.setKey = [](ScriptKey k, bool down) { InputSystem::get().queueKey(inputKey(k), down); };
}

[[maybe_unused]] const bool kUiDriverHooks = addAutomationPlugin(installUiHooks);

}  // namespace

}  // namespace elimia
