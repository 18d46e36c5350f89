// The user-interface model: layout from anchors, groups, drawing order and hit tests, pointer
// taps, the controls' state changes and events, and the registration of the UI components.
//
// Sections: change events; layout; groups and graphics; controls; the system; the driver's
// search; registration.
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/fault.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/input.h"

namespace elimia {

// ---- change events ----

namespace {

// Relies on the order of OpArg's alternatives: 1 int, 2 float, 3 bool, 4 text. Index 0, the empty
// argument, falls to the default and gives None.
ArgKind argKindOf(const OpArg& a) {
  switch (a.index()) {
    case 1:
      return ArgKind::Int;
    case 2:
      return ArgKind::Float;
    case 3:
      return ArgKind::Bool;
    case 4:
      return ArgKind::Text;
    default:
      return ArgKind::None;
  }
}

// The calls of a change event: the same form as a scene event's, except that a call to an
// operation taking the event's value type may leave out its argument to receive the value.
void parseChangeCalls(SceneEvent& ev, ArgKind valueKind, const DataNode& n, LoadContext& ctx) {
  parseEventCalls(ev, n, ctx, valueKind, "change event");
}

}  // namespace

// Looks the component up on the target at raise time. A call whose target is gone or whose class
// or operation was not resolved is skipped silently; a target without the component is logged, and
// the remaining calls still run.
void raiseWithValue(const SceneEvent& event, const OpArg& value) {
  const ArgKind kind = argKindOf(value);
  std::vector<SceneEventCall> snapshot = event.calls;  // a call may change the event
  for (const auto& c : snapshot) {
    GameObject* target = c.target.get();
    if (!target || target->destroyed() || !c.cls || !c.op) continue;
    Component* comp = target->getComponent(*c.cls);
    if (!comp) {
      Log::error("SceneEvent: object \"" + target->path() + "\" has no " + c.cls->name);
      continue;
    }
    // The event's value stands in only for a call without a stored argument whose operation takes
    // exactly this kind. A slider raising 0.5 hands 0.5 to a Float operation bound without an
    // argument, but one bound with 2 still gets 2.
    const bool passValue = c.arg.index() == 0 && kind != ArgKind::None && c.op->arg == kind;
    contained(*comp, c.op->name, [&] {
      Sequence s = c.op->call(*comp, passValue ? value : c.arg);
      // An operation may return a sequence instead of finishing at once. It has to be moved to the
      // component here, since the local would end with this block.
      if (s.valid()) comp->startSequence(std::move(s), c.op->name);
    });
  }
}

// Code's counterpart to a binding in scene data. The operation must take exactly `kind`, and on
// failure the event is left unchanged. Whether the target carries the component is not checked
// here, only when the event is raised.
bool bindValueCall(SceneEvent& event, ArgKind kind, GameObject* target, std::string_view className,
                   std::string_view opName) {
  SceneEventCall c;
  c.cls = Registry::get().find(className);
  c.op = c.cls ? c.cls->op(opName) : nullptr;
  std::string name = std::string(className) + "." + std::string(opName);
  if (!c.op) {
    Log::error("SceneEvent: no operation " + name);
    return false;
  }
  if (c.op->arg != kind) {
    Log::error("SceneEvent: " + name + " takes " + argKindName(c.op->arg) +
               ", not the event's value (" + argKindName(kind) + ")");
    return false;
  }
  // No argument is filled in, which is what makes raiseWithValue pass the event's own value.
  c.target = target;
  event.calls.push_back(std::move(c));
  return true;
}

// Gives the type descriptions below a way to the stored bindings, so that the parser and the
// "calls" field work on the same SceneEvent.
struct UiChangeEventAccess {
  template <class T>
  static SceneEvent& bound(UiChangeEvent<T>& e) {
    return e.bound_;
  }
};

namespace {

// A change event is stored as a record with one field, "calls" (a scene event), so that copies
// of objects and reference resolution find the call targets like any scene event's.
template <class T>
std::unique_ptr<TypeInfo> makeChangeEventType(const char* name) {
  auto t = std::make_unique<TypeInfo>();
  t->kind = TypeKind::Record;
  t->name = name;
  t->parse = [](const TypeInfo&, void* d, const DataNode& n, LoadContext& ctx) {
    parseChangeCalls(UiChangeEventAccess::bound(*static_cast<UiChangeEvent<T>*>(d)),
                     UiChangeEvent<T>::kValueKind, n, ctx);
  };
  t->copy = [](void* d, const void* s) {
    *static_cast<UiChangeEvent<T>*>(d) = *static_cast<const UiChangeEvent<T>*>(s);
  };
  // The getter returns the address inside the live event, not a copy, so call targets resolved
  // through this field take effect in the event itself.
  t->fields.push_back({"calls", &typeOf<SceneEvent>(), [](void* o) -> void* {
                         return &UiChangeEventAccess::bound(*static_cast<UiChangeEvent<T>*>(o));
                       }});
  return t;
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The int and float versions below work the same way.
template <>
const TypeInfo& typeOf<UiChangeEvent<bool>>() {
  static const auto t = makeChangeEventType<bool>("change event (bool)");
  return *t;
}
template <>
const TypeInfo& typeOf<UiChangeEvent<int>>() {
  static const auto t = makeChangeEventType<int>("change event (int)");
  return *t;
}
template <>
const TypeInfo& typeOf<UiChangeEvent<float>>() {
  static const auto t = makeChangeEventType<float>("change event (float)");
  return *t;
}

// ---- layout ----

namespace {

// A layout space: local layout units map to screen pixels as screen = origin + scale * local.
// `local` is the object's own rectangle in its local units.
struct Space {
  // The defaults map local units one to one to pixels. For a child space, ox and oy are the screen
  // position of its pivot, and sx and sy are the product of all scales from the root down.
  float ox = 0, oy = 0, sx = 1, sy = 1;
  ScreenRect local;
};

ScreenRect toScreen(const Space& s) {
  ScreenRect r{s.ox + s.sx * s.local.x, s.oy + s.sy * s.local.y, s.sx * s.local.width,
               s.sy * s.local.height};
  // x must move before the width changes sign. With ox 100, sx -1 and a local rectangle from -20
  // with width 40, x is 120 and the width -40; this turns them into 80 and 40.
  if (r.width < 0) r.x += r.width, r.width = -r.width;  // mirrored by a negative scale
  if (r.height < 0) r.y += r.height, r.height = -r.height;
  return r;
}

// Sizes are divided by the scale so that toScreen gives the full screen back. At scale 2, a 1080
// pixel high screen is 540 units; with insets of 100 at the top and 60 at the bottom, the safe
// rectangle starts at 30 and is 460 units high, which is 920 pixels.
Space rootSpace(const UiCanvas& c, const UiSystem& ui) {
  float k = c.effectiveScale();
  Space s;
  s.sx = s.sy = k;
  if (c.keepInSafeArea) {
    const float bottom = ui.safeBottom() / k;
    s.local = {0, bottom, ui.screenWidth() / k, (ui.screenHeight() - ui.safeTop()) / k - bottom};
  } else {
    s.local = {0, 0, ui.screenWidth() / k, ui.screenHeight() / k};
  }
  return s;
}

Space childSpace(const Space& p, const GameObject& child) {
  const UiRect* r = child.getComponent<UiRect>();
  // An object without a UiRect is transparent to layout: its children are placed in the parent's
  // space, and its own scale is ignored.
  if (!r) return p;
  const ScreenRect& L = p.local;
  float minX = L.x + r->anchorMin.x * L.width, maxX = L.x + r->anchorMax.x * L.width;
  float minY = L.y + r->anchorMin.y * L.height, maxY = L.y + r->anchorMax.y * L.height;
  // `size` is added to the span between the anchors. With both anchors at 0.5 in an 800 wide
  // parent the span is 0 and size 200 gives width 200; with anchors 0 and 1, size -20 gives 780.
  float w = (maxX - minX) + r->size.x, h = (maxY - minY) + r->size.y;
  float px = minX + (maxX - minX) * r->pivot.x + r->anchoredPosition.x;
  float py = minY + (maxY - minY) * r->pivot.y + r->anchoredPosition.y;
  const Vec3& scale = child.transform.localScale;
  Space s;
  s.ox = p.ox + p.sx * px;
  s.oy = p.oy + p.sy * py;
  s.sx = p.sx * scale.x;
  s.sy = p.sy * scale.y;
  // The local origin sits at the pivot, so scaling leaves the pivot in place. A 200 wide rectangle
  // with pivot 0.5 runs from -100 to 100.
  s.local = {-r->pivot.x * w, -r->pivot.y * h, w, h};
  return s;
}

UiCanvas* canvasOn(const GameObject& o) {
  return o.getComponent<UiCanvas>();
}

// The chain from the root canvas's object down to `o`, or empty when `o` is not drawn by one.
std::vector<const GameObject*> canvasChain(const GameObject& o, const UiCanvas** root) {
  // Climbs to the very top rather than stopping at the first canvas, because nested canvases
  // belong to the outermost one. For label, panel, canvas and a plain parent above it, outerAt is
  // 3, so the resize drops the plain parent and the reverse yields canvas, panel, label. `*root`
  // is written only when the chain is not empty.
  std::vector<const GameObject*> chain;
  const UiCanvas* outer = nullptr;
  std::size_t outerAt = 0;
  for (const GameObject* g = &o; g; g = g->parent()) {
    chain.push_back(g);
    if (const UiCanvas* c = canvasOn(*g)) {
      if (!c->enabled()) return {};  // a disabled canvas hides its subtree
      outer = c;
      outerAt = chain.size();
    }
  }
  if (!outer) return {};
  chain.resize(outerAt);
  std::reverse(chain.begin(), chain.end());
  if (root) *root = outer;
  return chain;
}

// Calls f(group) for the enabled groups that govern `o`, nearest first.
template <class F>
void forEachGroup(const GameObject& o, F&& f) {
  // Starts at the object itself. A group with ignoreParentGroups still applies before the climb
  // ends, while a disabled group is passed over together with that flag.
  for (const GameObject* g = &o; g; g = g->parent()) {
    const UiGroup* grp = g->getComponent<UiGroup>();
    if (!grp || !grp->enabled()) continue;
    f(*grp);
    if (grp->ignoreParentGroups) return;
  }
}

bool groupsBlockRaycasts(const GameObject& o) {
  bool blocks = true;
  forEachGroup(o, [&](const UiGroup& g) { blocks = blocks && g.blocksRaycasts; });
  return blocks;
}

// Walks the root canvases in drawing order, each subtree depth first (only active objects,
// skipping disabled canvases), with the layout space, group alpha and raycast blocking.
struct WalkState {
  Space space;
  float alpha = 1;
  bool blocks = true;
};
template <class F>
void walkCanvases(const UiSystem& ui, F&& visit) {
  // Only the outermost canvas of each chain becomes a root. A nested canvas is reached while
  // walking its parent's subtree, so its own sortOrder has no say in the order here.
  std::vector<UiCanvas*> roots;
  Engine::current().forEachObject(
      [&](GameObject& g) {
        UiCanvas* c = canvasOn(g);
        if (!c || !c->enabled()) return;
        const UiCanvas* outer = nullptr;
        if (!canvasChain(g, &outer).empty() && outer == c) roots.push_back(c);
      },
      false);
  // The sort must be stable: canvases with equal sortOrder keep the order in which they were
  // found, so drawing and hit tests agree from one walk to the next.
  std::stable_sort(roots.begin(), roots.end(), [](const UiCanvas* a, const UiCanvas* b) {
    bool aOver = a->renderMode == UiRenderMode::ScreenOverlay;
    bool bOver = b->renderMode == UiRenderMode::ScreenOverlay;
    if (aOver != bOver) return bOver;  // camera space first (below)
    return a->sortOrder < b->sortOrder;
  });
  std::function<void(GameObject&, const WalkState&, const UiCanvas&)> walk =
      [&](GameObject& g, const WalkState& parent, const UiCanvas& root) {
        if (!g.activeInHierarchy() || g.destroyed()) return;
        WalkState s = parent;
        if (UiCanvas* c = canvasOn(g)) {
          if (!c->enabled()) return;
        }
        s.space = (&g == &root.object()) ? rootSpace(root, ui) : childSpace(parent.space, g);
        // Must follow the same rule as forEachGroup, only from the top down. Two nested groups
        // with alpha 0.5 give 0.25; if the inner one ignores its parents, the result is 0.5.
        if (const UiGroup* grp = g.getComponent<UiGroup>(); grp && grp->enabled()) {
          s.alpha = (grp->ignoreParentGroups ? 1.0f : s.alpha) * grp->alpha();
          s.blocks = (grp->ignoreParentGroups ? true : s.blocks) && grp->blocksRaycasts;
        }
        // Visiting the parent before its children puts the children in front of it, and later
        // siblings in front of earlier ones.
        visit(g, s, root);
        // Iterates over a copy so that a change to the child list during the walk cannot
        // invalidate the loop.
        for (GameObject* ch : std::vector<GameObject*>(g.children())) walk(*ch, s, root);
      };
  for (UiCanvas* c : roots) walk(c->object(), WalkState{}, *c);
}

}  // namespace

// Blends the width and height ratios in log space, so that doubling and halving weigh the same.
// With reference 800x600, screen 1600x600 and matchHeight 0.5, the logs are 1 and 0 and the scale
// is about 1.41; matchHeight 0 gives 2 and matchHeight 1 gives 1.
float UiCanvas::effectiveScale() const {
  if (referenceSize.x > 0 && referenceSize.y > 0) {
    const UiSystem& ui = UiSystem::get();
    float w = std::log2(ui.screenWidth() / referenceSize.x);
    float h = std::log2(ui.screenHeight() / referenceSize.y);
    return std::exp2(lerpf(w, h, clamp01(matchHeight)));
  }
  // A scale factor of zero or below counts as 1, which also keeps rootSpace from dividing by zero.
  return scaleFactor > 0 ? scaleFactor : 1.0f;
}

// Called for its side effect: the first canvas attaches the UI system to the engine.
void UiCanvas::onCreate() {
  UiSystem::get();
}

// Repeats for one object the steps that walkCanvases takes for the whole tree, so both must change
// together. An object under no enabled canvas gets an empty rectangle. Whether the object is
// active is not considered.
ScreenRect screenRectOf(const GameObject& o) {
  const UiCanvas* root = nullptr;
  std::vector<const GameObject*> chain = canvasChain(o, &root);
  if (chain.empty()) return {};
  Space s = rootSpace(*root, UiSystem::get());
  for (std::size_t i = 1; i < chain.size(); ++i) s = childSpace(s, *chain[i]);
  return toScreen(s);
}

const UiCanvas* rootCanvasOf(const GameObject& o) {
  const UiCanvas* root = nullptr;
  return canvasChain(o, &root).empty() ? nullptr : root;
}

ScreenRect UiRect::screenRect() const {
  return screenRectOf(object());
}

// ---- groups and graphics ----

float UiGraphic::visibleAlpha() const {
  // Gives the same product as the alpha in drawList, but by climbing from this one graphic.
  float a = color.a;
  forEachGroup(object(), [&](const UiGroup& g) { a *= g.alpha(); });
  return a;
}

bool UiGraphic::hitBy(Vec2 p) const {
  // Tests this graphic alone and does not ask whether another one covers it; UiSystem::raycast
  // finds the one in front.
  return isActiveAndEnabled() && raycastTarget && rootCanvasOf(object()) &&
         groupsBlockRaycasts(object()) && screenRectOf(object()).contains(p);
}

void UiImage::setFillAmount(float f) {
  // NaN is caught first because it fails every comparison, so clamping cannot be relied on to
  // remove it.
  fillAmount_ = std::isnan(f) ? 0.0f : clamp01(f);
}

// ---- controls ----

bool UiControl::isInteractable() const {
  // Every governing group must allow it, up to the first one that ignores its parents. One locked
  // group therefore locks all the controls below it.
  if (!interactable || !isActiveAndEnabled()) return false;
  bool allowed = true;
  forEachGroup(object(), [&](const UiGroup& g) { allowed = allowed && g.interactable; });
  return allowed;
}

bool UiButton::click() {
  if (!isInteractable()) return false;
  onClick.raise();
  return true;
}

void UiToggle::setIsOnWithoutNotify(bool on) {
  isOn_ = on;
  if (UiGraphic* g = checkmark.get()) g->setEnabled(on);
}

// An unchanged value raises nothing, so two toggles that set each other come to rest. The state
// and the checkmark are updated before the event, so handlers read the new value.
void UiToggle::setIsOn(bool on) {
  if (on == isOn_) return;
  setIsOnWithoutNotify(on);
  onValueChanged.raise(on);
}

bool UiToggle::tap() {
  if (!isInteractable()) return false;
  setIsOn(!isOn_);
  return true;
}

// Accepts a range given in either order, and NaN becomes the lower bound. Whole numbers are
// clamped again after rounding: in 0.5 to 3.5, the value 3.5 rounds to 4 and is brought back to 3.
float UiSlider::clampValue(float v) const {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (std::isnan(v)) v = lo;
  v = clampf(v, lo, hi);
  if (wholeNumbers) v = clampf(std::round(v), std::ceil(lo), std::floor(hi));
  return v;
}

void UiSlider::setValueWithoutNotify(float v) {
  // The value has to be stored before the fill is updated, because normalizedValue reads it.
  value_ = clampValue(v);
  if (UiImage* f = fill.get()) f->setFillAmount(normalizedValue());
}

void UiSlider::setValue(float v) {
  float old = value_;
  setValueWithoutNotify(v);
  // Compares after clamping, so pushing a slider that already stands at its maximum further up
  // raises no event.
  if (value_ != old) onValueChanged.raise(value_);
}

float UiSlider::normalizedValue() const {
  // An empty range would divide by zero. A reversed one works: from 10 to 0, the value 7 gives -3
  // / -10 = 0.3.
  if (maxValue == minValue) return 0;
  return clamp01((value_ - minValue) / (maxValue - minValue));
}

void UiSlider::setNormalizedValue(float t) {
  // NaN leaves the value as it is here, whereas setValue turns it into the lower bound.
  if (std::isnan(t)) return;
  setValue(lerpf(minValue, maxValue, clamp01(t)));
}

void UiSlider::pointerDragged(Vec2 p) {
  ScreenRect r = screenRectOf(object());
  // A slider that no canvas draws has an empty rectangle, and dividing by its size would give no
  // usable position.
  if (r.width <= 0 || r.height <= 0) return;
  // The position is a fraction of the slider's own rectangle, and setNormalizedValue clamps it
  // when the finger runs past an end. At x 150 on a slider from 100 with width 200, tx is 0.25: a
  // 0 to 10 range reads 2.5 left to right and 7.5 right to left.
  float tx = (p.x - r.x) / r.width, ty = (p.y - r.y) / r.height;
  switch (direction) {
    case UiSlideDirection::LeftToRight:
      return setNormalizedValue(tx);
    case UiSlideDirection::RightToLeft:
      return setNormalizedValue(1 - tx);
    case UiSlideDirection::BottomToTop:
      return setNormalizedValue(ty);
    case UiSlideDirection::TopToBottom:
      return setNormalizedValue(1 - ty);
  }
}

void UiDropdown::showCaption() {
  if (UiText* t = caption.get()) t->text = selectedText();
}

void UiDropdown::setValueWithoutNotify(int index) {
  const int n = static_cast<int>(options.size());
  // With three options, 7 becomes 2 and -1 becomes 0. An empty list is handled apart because
  // std::clamp needs a lower bound no greater than the upper one.
  value_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
  showCaption();
}

void UiDropdown::setValue(int index) {
  int old = value_;
  setValueWithoutNotify(index);
  if (value_ != old) onValueChanged.raise(value_);
}

void UiDropdown::setOptions(std::vector<std::string> texts) {
  options = std::move(texts);
  // Keeps the selected index where it still fits and refreshes the caption, without raising the
  // event. Going from five options to two moves index 4 to 1.
  setValueWithoutNotify(value_);
}

std::string UiDropdown::selectedText() const {
  // The index can lie outside the list: it is 0 when there are no options, and `options` can be
  // changed without going through setOptions.
  if (value_ < 0 || static_cast<std::size_t>(value_) >= options.size()) return "";
  return options[static_cast<std::size_t>(value_)];
}

// ---- the system ----

UiSystem& UiSystem::get() {
  return Engine::findOrAddSystem<UiSystem>();
}

UiSystem* UiSystem::find() {
  return Engine::findSystem<UiSystem>();
}

// At least one pixel each way keeps the logarithms in effectiveScale finite. Set the size before
// the insets, which are fitted to the height in force when they are set.
void UiSystem::setScreenSize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void UiSystem::setSafeInsets(float top, float bottom) {
  auto clean = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  top = clean(top);
  bottom = clean(bottom);
  const float room = static_cast<float>(height_) - 1;
  // Shrinks both insets by the same factor so that at least one pixel of height remains. At height
  // 101, insets of 150 and 50 are halved to 75 and 25.
  if (top + bottom > room) {
    const float k = room / (top + bottom);
    top *= k;
    bottom *= k;
  }
  safeTop_ = top;
  safeBottom_ = bottom;
}

// The list runs from back to front. Several graphics on one object share its rectangle and follow
// the order of its components.
std::vector<UiSystem::DrawItem> UiSystem::drawList() const {
  std::vector<DrawItem> out;
  walkCanvases(*this, [&](GameObject& g, const WalkState& s, const UiCanvas& root) {
    for (Component* c : g.components())
      if (auto* gr = dynamic_cast<UiGraphic*>(c); gr && gr->isActiveAndEnabled())
        out.push_back({gr, toScreen(s.space), gr->color.a * s.alpha, &root});
  });
  return out;
}

UiGraphic* UiSystem::raycast(Vec2 p) const {
  UiGraphic* hit = nullptr;
  walkCanvases(*this, [&](GameObject& g, const WalkState& s, const UiCanvas&) {
    // Skips only this object's graphics. The walk still goes on to its children, since a group
    // below may ignore its parents and block again.
    if (!s.blocks) return;
    for (Component* c : g.components())
      if (auto* gr = dynamic_cast<UiGraphic*>(c);
          gr && gr->isActiveAndEnabled() && gr->raycastTarget && toScreen(s.space).contains(p))
        hit = gr;  // later in drawing order is in front
  });
  return hit;
}

bool UiSystem::isPointerOverUi() const {
  return isPointerOverUi(InputSystem::get().pointerPosition());
}

namespace {
// The front graphic alone decides, so one that belongs to no control shields the controls behind
// it. A hit on a label inside a button leads up to the button.
UiControl* controlAt(const UiSystem& ui, Vec2 p) {
  UiGraphic* g = ui.raycast(p);
  return g ? g->object().getComponentInParent<UiControl>() : nullptr;
}
}  // namespace

// Covers the pointer and all the fingers, which lets fingerFrame refuse a control that another one
// already holds.
bool UiSystem::held(const UiControl* c) const {
  if (!c) return false;
  if (pressed_.get() == c) return true;
  for (const auto& f : fingers_)
    if (f.second.get() == c) return true;
  return false;
}

namespace {

// One finger's (or the pointer's) frame on the control it holds: `down`, `held` and `up` as the
// input snapshot reads them.
void fingerFrame(const UiSystem& ui, Ref<UiControl>& holder, bool down, bool held, bool up, Vec2 p,
                 const std::function<bool(const UiControl*)>& taken) {
  if (down) {
    UiControl* c = controlAt(ui, p);
    holder = (c && c->isInteractable() && !taken(c)) ? c : nullptr;
    if (UiControl* pc = holder.get()) pc->pointerDown();
    // The holder is read again because the press event may have destroyed the control or, for the
    // pointer, replaced pressed_.
    if (UiControl* pc = holder.get()) pc->pointerPressed(p);
  } else if (held) {
    // A control that gets locked while held stays held but receives no drags; its release still
    // arrives.
    if (UiControl* c = holder.get(); c && c->isInteractable()) c->pointerDragged(p);
  }
  // Not an else branch: a touch that begins and ends between two frames must press, release and
  // tap in this one call.
  if (up) {
    Ref<UiControl> was = holder;
    // Cleared before the events run. For the pointer the holder is pressed_ itself, so handlers
    // already see the control as free.
    holder = nullptr;
    if (UiControl* c = was.get()) c->pointerUp();
    UiControl* c = was.get();
    // Only a release over the same control counts as a tap. Sliding off first cancels the tap,
    // though pointerUp has been raised by then.
    if (c && controlAt(ui, p) == c) c->tap();  // tap() checks interactable again
  }
}

}  // namespace

void UiSystem::input() {
  const InputSystem* in = InputSystem::find();
  if (!in) return;
  auto taken = [this](const UiControl* c) { return held(c); };
  // The pointer goes first, so if it and a finger come down on the same control in one frame, the
  // pointer gets it.
  fingerFrame(*this, pressed_, in->pointerDown(), in->pointerHeld(), in->pointerUp(),
              in->pointerPosition(), taken);
  for (const InputSystem::Touch& t : in->touches()) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(),
                           [&](const auto& f) { return f.first == t.finger; });
    if (it == fingers_.end()) {
      if (!t.down) continue;  // went down before a scene change: it holds nothing here
      fingers_.emplace_back(t.finger, Ref<UiControl>{});
      // emplace_back may move the entries, so the old iterator cannot be used.
      it = fingers_.end() - 1;
    }
    // A control's event may open a scene or add fingers: work on a copy of the holder.
    Ref<UiControl> holder = it->second;
    // The number is copied as well, because `t` refers into the input system's list, which an
    // event could change.
    const int finger = t.finger;
    // A touch carries no held flag: a finger that neither went down nor was lifted this frame is
    // being held.
    fingerFrame(*this, holder, t.down, !t.down && !t.up, t.up, t.position, taken);
    // The events may have added or removed entries, so the finger is looked up again. If its entry
    // is gone, the holder is not written back.
    it = std::find_if(fingers_.begin(), fingers_.end(),
                      [&](const auto& f) { return f.first == finger; });
    if (it == fingers_.end()) continue;
    if (t.up)
      fingers_.erase(it);
    else
      it->second = holder;
  }
}

// ---- the driver's search ----

UiControl* findPressable(std::string_view className, std::string_view opName, const OpArg* arg) {
  // Matches a control by its tap, pointer-down or pointer-up binding. It does not test whether
  // another graphic covers the control.
  Engine& e = Engine::current();
  std::vector<Component*> controls;
  e.findAll(classOf<UiControl>(), controls);
  // Rank by drawing order so that the control in front wins; controls outside any canvas rank
  // behind everything.
  std::unordered_map<const GameObject*, std::size_t> rank;
  // Ranks start at 1, which leaves 0 for controls the walk does not reach.
  std::size_t next = 1;
  walkCanvases(UiSystem::get(),
               [&](GameObject& g, const WalkState&, const UiCanvas&) { rank[&g] = next++; });
  UiControl* best = nullptr;
  std::size_t bestRank = 0;
  for (Component* comp : controls) {
    auto* c = static_cast<UiControl*>(comp);
    const SceneEvent* ev = c->tapEvent();
    bool binds = (ev && ev->callsOperation(className, opName, arg)) ||
                 c->onPointerDown.callsOperation(className, opName, arg) ||
                 c->onPointerUp.callsOperation(className, opName, arg);
    if (!binds || !c->isInteractable()) continue;
    auto it = rank.find(&c->object());
    std::size_t r = it == rank.end() ? 0 : it->second;
    // The strict comparison keeps the first control found when ranks are equal.
    if (!best || r > bestRank) best = c, bestRank = r;
  }
  return best;
}

// The result tells the caller whether the press was accepted. KeyControls keeps only accepted
// controls, so it later releases just those.
bool UiControl::pointerDown() {
  if (!isInteractable()) return false;
  onPointerDown.raise();
  return true;
}

void UiControl::pointerUp() {
  // Raised even if the control has been locked since the press, so that an action started by
  // pointer-down can still end.
  onPointerUp.raise();
}

// A whole tap, as a finger makes it: down, up, then the control's tap.
bool press(UiControl& control) {
  // The reference is tested before each further step because the handlers of the previous one may
  // destroy the control. The result is false if it vanished or refused the tap.
  Ref<UiControl> c = &control;
  if (!control.pointerDown()) return false;
  if (c) c->pointerUp();
  return c && c->tap();
}

bool handDown(UiControl& control) {
  // Reported before the press is tried, so the observer hears of it ahead of its consequences, and
  // even when the control refuses it.
  InputSystem::get().reportHand(HandAction::Down, control.object());
  return control.pointerDown();
}

void handUp(UiControl& control) {
  InputSystem::get().reportHand(HandAction::Up, control.object());
  control.pointerUp();
}

bool handTap(UiControl& control) {
  // Reports one Tap and calls press directly; going through handDown and handUp would report the
  // same gesture again in parts.
  InputSystem::get().reportHand(HandAction::Tap, control.object());
  return press(control);
}

// ---- registration ----

ELIMIA_COMPONENT(UiCanvas, Component) {
  ELIMIA_FIELD(r, renderMode);
  ELIMIA_FIELD(r, sortOrder);
  ELIMIA_FIELD(r, camera);
  ELIMIA_FIELD(r, planeDistance);
  ELIMIA_FIELD(r, scaleFactor);
  ELIMIA_FIELD(r, referenceSize);
  ELIMIA_FIELD(r, matchHeight);
  ELIMIA_FIELD(r, keepInSafeArea);
}

ELIMIA_COMPONENT(UiRect, Component) {
  ELIMIA_FIELD(r, anchorMin);
  ELIMIA_FIELD(r, anchorMax);
  ELIMIA_FIELD(r, pivot);
  ELIMIA_FIELD(r, anchoredPosition);
  ELIMIA_FIELD(r, size);
}

ELIMIA_COMPONENT(UiModal, Component) {}

ELIMIA_COMPONENT(UiGroup, Component) {
  // The value sits behind the alpha() accessor, so the class supplies the field description
  // itself. fillAmount, isOn and the two "value" fields below are registered in the same way.
  r.field("alpha", UiGroup::alphaField());
  ELIMIA_FIELD(r, interactable);
  ELIMIA_FIELD(r, blocksRaycasts);
  ELIMIA_FIELD(r, ignoreParentGroups);
  ELIMIA_OP(r, setAlpha);
}

ELIMIA_COMPONENT(UiGraphic, Component) {
  ELIMIA_FIELD(r, color);
  ELIMIA_FIELD(r, raycastTarget);
}

ELIMIA_COMPONENT(UiImage, UiGraphic) {
  ELIMIA_FIELD(r, picture);
  ELIMIA_FIELD(r, type);
  ELIMIA_FIELD(r, fillMethod);
  r.field("fillAmount", UiImage::fillAmountField());
  ELIMIA_FIELD(r, fillOrigin);
  ELIMIA_FIELD(r, fillClockwise);
  ELIMIA_FIELD(r, preserveAspect);
  ELIMIA_OP(r, setFillAmount);
  ELIMIA_OP(r, setPicture);
}

ELIMIA_COMPONENT(UiText, UiGraphic) {
  ELIMIA_FIELD(r, text);
  ELIMIA_FIELD(r, font);
  ELIMIA_FIELD(r, fontSize);
  ELIMIA_FIELD(r, alignment);
  ELIMIA_OP(r, setText);
}

ELIMIA_COMPONENT(UiControl, Component) {
  ELIMIA_FIELD(r, interactable);
  ELIMIA_FIELD(r, onPointerDown);
  ELIMIA_FIELD(r, onPointerUp);
  ELIMIA_OP(r, setInteractable);
}

ELIMIA_COMPONENT(UiButton, UiControl) {
  ELIMIA_FIELD(r, onClick);
  // Runs through the same interactable check as a finger's tap, so a scene event cannot click a
  // locked button.
  ELIMIA_OP(r, click);
}

ELIMIA_COMPONENT(UiToggle, UiControl) {
  r.field("isOn", UiToggle::isOnField());
  ELIMIA_FIELD(r, onValueChanged);
  ELIMIA_FIELD(r, checkmark);
  ELIMIA_OP(r, setIsOn);
  // "toggle" is bound to tap, so it does nothing on a locked control, while setIsOn changes the
  // state regardless.
  r.op("toggle", &UiToggle::tap);
}

ELIMIA_COMPONENT(UiSlider, UiControl) {
  ELIMIA_FIELD(r, minValue);
  ELIMIA_FIELD(r, maxValue);
  ELIMIA_FIELD(r, wholeNumbers);
  ELIMIA_FIELD(r, direction);
  r.field("value", UiSlider::valueField());
  ELIMIA_FIELD(r, onValueChanged);
  ELIMIA_FIELD(r, fill);
  ELIMIA_OP(r, setValue);
}

ELIMIA_COMPONENT(UiDropdown, UiControl) {
  ELIMIA_FIELD(r, options);
  r.field("value", UiDropdown::valueField());
  ELIMIA_FIELD(r, onValueChanged);
  ELIMIA_FIELD(r, caption);
  ELIMIA_OP(r, setValue);
}

}  // namespace elimia
