// The immediate-mode GUI: layout, pointer handling and the element list of each GUI pass.
// Components call it from onGui(); the desktop backend draws elements() after the pass.
#include "platform/ui/immediate_gui.h"

#include <algorithm>

#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace elimia {

void GuiStyle::reflect(RecordBuilder<GuiStyle>& r) {
  ELIMIA_FIELD(r, fontSize);
  ELIMIA_FIELD(r, textColor);
  ELIMIA_FIELD(r, bold);
}

ImmediateGui& ImmediateGui::get() {
  return Engine::findOrAddSystem<ImmediateGui>();
}

ImmediateGui* ImmediateGui::find() {
  return Engine::findSystem<ImmediateGui>();
}

float ImmediateGui::screenWidth() const {
  return static_cast<float>(UiSystem::get().screenWidth());
}

float ImmediateGui::screenHeight() const {
  return static_cast<float>(UiSystem::get().screenHeight());
}

// Input y grows upwards, so it is flipped to match GuiRect: on a 600-pixel screen, input y 590
// becomes 10.
Vec2 ImmediateGui::pointer() const {
  Vec2 p = InputSystem::get().pointerPosition();
  return {p.x, screenHeight() - p.y};
}

// Ids restart at 1 here, so a control keeps its id from pass to pass only while the same number of
// controls is called before it. active_ is not reset, because a drag has to survive into the next
// pass.
void ImmediateGui::render() {
  elements_.clear();
  cursorY_ = kMargin;
  lastId_ = 0;
  claimed_ = false;
  ++passes_;
}

void ImmediateGui::afterGui() {
  InputSystem* in = InputSystem::find();
  // The hold ends only after the controls have run, since toggle() and button() need active_ in
  // the frame that reports the release.
  if (!in || !in->pointerHeld()) active_ = 0;
}

GuiRect ImmediateGui::layout(GuiOptions options, float defaultHeight) {
  GuiRect r;
  r.x = kMargin;
  r.y = cursorY_;
  // The floor of 1 keeps the width positive on a tiny screen; the bars divide by it.
  r.width = options.width > 0 ? options.width : std::max(1.0f, screenWidth() - 2 * kMargin);
  r.height = options.height > 0 ? options.height : defaultHeight;
  cursorY_ += r.height + kSpacing;
  return r;
}

bool ImmediateGui::press(int id, const GuiRect& rect) {
  InputSystem* in = InputSystem::find();
  // The first control called under the pointer takes the press, and claimed_ keeps it from later
  // ones that overlap it.
  if (!in || !in->pointerDown() || claimed_ || !rect.contains(pointer())) return false;
  active_ = id;
  claimed_ = true;
  return true;
}

ImmediateGui::Element& ImmediateGui::push(Kind kind, int id, const GuiRect& rect) {
  Element& e = elements_.emplace_back();
  e.kind = kind;
  e.id = id;
  e.rect = rect;
  // Labels have id 0, which in active_ means no control, so without the first test every label
  // would be hot when nothing is held.
  e.hot = id != 0 && active_ == id;
  return e;
}

const ImmediateGui::Element* ImmediateGui::findElement(Kind kind, std::string_view text) const {
  for (const Element& e : elements_)
    if (e.kind == kind && e.text == text) return &e;
  return nullptr;
}

bool ImmediateGui::isPointerOverControl() const {
  if (!InputSystem::find()) return false;
  Vec2 p = pointer();
  return std::any_of(elements_.begin(), elements_.end(),
                     [&](const Element& e) { return e.kind != Kind::Label && e.rect.contains(p); });
}

// ---- elements ----

void ImmediateGui::label(std::string_view text, const GuiStyle& style, GuiOptions options) {
  // The default font size of 14 gives a row 22 high.
  GuiRect r = layout(options, static_cast<float>(style.effectiveFontSize() + 8));
  label(r, text, style);
}

void ImmediateGui::label(const GuiRect& rect, std::string_view text, const GuiStyle& style) {
  Element& e = push(Kind::Label, 0, rect);
  e.text = std::string(text);
  e.style = style;
}

float ImmediateGui::horizontalScrollbar(float value, float thumbSize, float left, float right,
                                        GuiOptions options) {
  const int id = nextId();
  const GuiRect r = layout(options, kBarHeight);
  const float range = right - left;
  const bool usable = range > 0;
  // A thumb larger than the range is cut to it, which leaves left as the only reachable value.
  const float size = usable ? clampf(thumbSize, 0, range) : 0;
  const float top = right - size;  // the highest value the thumb reaches
  auto thumbAt = [&](float v) {
    if (!usable) return r;
    return GuiRect{r.x + (v - left) / range * r.width, r.y, size / range * r.width, r.height};
  };
  float shown = usable ? clampf(value, left, top) : left;
  GuiRect thumb = thumbAt(shown);
  // press() comes first so that a bar with an empty range still claims the press. The grab offset
  // is kept for the whole drag, so a thumb caught off-centre does not jump.
  if (press(id, r) && usable) {
    Vec2 p = pointer();
    grabOffset_ = thumb.contains(p) ? p.x - thumb.x : thumb.width * 0.5f;
  }
  InputSystem* in = InputSystem::find();
  // pointerDown covers a press and release that both fell between two frames, when pointerHeld is
  // already false.
  if (usable && active_ == id && in && (in->pointerHeld() || in->pointerDown())) {
    float thumbLeft = pointer().x - grabOffset_;
    // With x 4, width 200, range 0..10 and thumb size 2, a track press at 124 puts the thumb's
    // left edge at 104, and (104 - 4) / 200 * 10 gives 5.
    value = clampf(left + (thumbLeft - r.x) / r.width * range, left, top);
    shown = value;
    thumb = thumbAt(shown);
  }
  Element& e = push(Kind::HorizontalScrollbar, id, r);
  e.value = shown;
  e.thumbSize = size;
  e.left = left;
  e.right = right;
  e.thumb = thumb;
  return value;
}

float ImmediateGui::horizontalSlider(float value, float left, float right, GuiOptions options) {
  const int id = nextId();
  const GuiRect r = layout(options, kBarHeight);
  const float range = right - left;
  const bool usable = range > 0;
  press(id, r);
  InputSystem* in = InputSystem::find();
  if (usable && active_ == id && in && (in->pointerHeld() || in->pointerDown()))
    value = clampf(left + (pointer().x - r.x) / r.width * range, left, right);
  const float shown = usable ? clampf(value, left, right) : left;
  // The value uses the full track but the thumb travels its own width less, so it stays inside: on
  // a 210 wide track, 0.5 puts it at 100..110.
  const float travel = std::max(0.0f, r.width - kSliderThumbWidth);
  Element& e = push(Kind::HorizontalSlider, id, r);
  e.value = shown;
  e.left = left;
  e.right = right;
  e.thumb = {r.x + (usable ? (shown - left) / range : 0) * travel, r.y,
             std::min(kSliderThumbWidth, r.width), r.height};
  return value;
}

bool ImmediateGui::toggle(bool value, std::string_view text, GuiOptions options) {
  const int id = nextId();
  const GuiRect r = layout(options, kToggleHeight);
  press(id, r);
  InputSystem* in = InputSystem::find();
  // The press must have started on this toggle and end on it; a release elsewhere changes nothing,
  // and afterGui() then drops the hold.
  if (active_ == id && in && in->pointerUp() && r.contains(pointer())) {
    value = !value;
    active_ = 0;
  }
  Element& e = push(Kind::Toggle, id, r);
  e.text = std::string(text);
  e.on = value;
  return value;
}

bool ImmediateGui::button(std::string_view text, GuiOptions options) {
  const int id = nextId();
  const GuiRect r = layout(options, kButtonHeight);
  press(id, r);
  InputSystem* in = InputSystem::find();
  bool clicked = false;
  if (active_ == id && in && in->pointerUp() && r.contains(pointer())) {
    clicked = true;
    // Cleared before push(), so the button is no longer drawn hot in the frame it is clicked.
    active_ = 0;
  }
  Element& e = push(Kind::Button, id, r);
  e.text = std::string(text);
  return clicked;
}

}  // namespace elimia
