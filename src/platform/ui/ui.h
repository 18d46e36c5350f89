// The user-interface model: canvases, anchored rectangles, groups, pictures, text labels and
// the controls (buttons, toggles, sliders, drop-down lists) with their scene events. Everything
// here is headless: layout, hit tests and taps are computed from the screen size and the input
// snapshot, so menus can be played and tested without a window; the desktop backend only draws
// UiSystem::drawList(). The scene fields and the layout rules are described in docs/SERVICES.md.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fault.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"
#include "platform/core/scene_event.h"

namespace elimia {

// A rectangle in screen pixels: origin at the bottom-left corner of the screen, y up.
struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Half-open on the far edges, so two rectangles that touch never both contain a point.
  bool contains(Vec2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
  bool operator==(const ScreenRect&) const = default;
};

// ---- change events with the control's value ----

// A change event of a toggle (bool), slider (float) or drop-down list (int, the option index).
// It is a list of calls like a SceneEvent, with one addition: a call to an operation that takes
// the event's value type and is bound without an argument receives the new value. In scene data
//   onValueChanged:
//     - {target: Menu, call: Settings.SetQuality}         # gets the value
//     - {target: Menu, call: Settings.Refresh}            # takes no argument
//     - {target: Menu, call: Settings.SetQuality, arg: 2} # fixed argument, as in a SceneEvent
// Calls run in list order, then the code listeners.
template <class T>
class UiChangeEvent {
 public:
  static constexpr ArgKind kValueKind = std::is_same_v<T, bool>  ? ArgKind::Bool
                                        : std::is_same_v<T, int> ? ArgKind::Int
                                                                 : ArgKind::Float;

  const std::vector<SceneEventCall>& calls() const { return bound_.calls; }
  // The bound calls as a scene event (for SceneEvent::callsOperation and the driver).
  const SceneEvent& boundEvent() const { return bound_; }
  // A call with a fixed argument (or none); false and an error line for an unknown name.
  bool bind(GameObject* target, std::string_view className, std::string_view opName,
            OpArg arg = {}) {
    return bound_.bind(target, className, opName, std::move(arg));
  }
  // A call that receives the value; the operation must take T.
  bool bindValue(GameObject* target, std::string_view className, std::string_view opName);
  void subscribe(std::function<void(T)> listener) { listeners_.push_back(std::move(listener)); }
  void clearListeners() { listeners_.clear(); }
  void clearCalls() { bound_.calls.clear(); }
  void raise(T value) const;
  bool callsOperation(std::string_view className, std::string_view opName, const OpArg* arg) const {
    return bound_.callsOperation(className, opName, arg);
  }

  UiChangeEvent() = default;
  UiChangeEvent(const UiChangeEvent& o) : bound_(o.bound_) {}
  UiChangeEvent& operator=(const UiChangeEvent& o) {
    bound_ = o.bound_;
    return *this;
  }

 private:
  friend struct UiChangeEventAccess;
  SceneEvent bound_;
  std::vector<std::function<void(T)>> listeners_;
};

// Raises the bound calls of `event`, passing `value` to the calls left without an argument.
void raiseWithValue(const SceneEvent& event, const OpArg& value);
bool bindValueCall(SceneEvent& event, ArgKind kind, GameObject* target, std::string_view className,
                   std::string_view opName);

template <class T>
bool UiChangeEvent<T>::bindValue(GameObject* target, std::string_view className,
                                 std::string_view opName) {
  return bindValueCall(bound_, kValueKind, target, className, opName);
}

template <class T>
void UiChangeEvent<T>::raise(T value) const {
  std::vector<std::function<void(T)>> listeners = listeners_;  // a listener may add more
  raiseWithValue(bound_, OpArg(value));
  for (const auto& l : listeners) {
    try {
      l(value);
    } catch (...) {
      reportFault("change event listener");
    }
  }
}

// Scene-data form of the change events (a list of calls, see above).
template <>
const TypeInfo& typeOf<UiChangeEvent<bool>>();
template <>
const TypeInfo& typeOf<UiChangeEvent<int>>();
template <>
const TypeInfo& typeOf<UiChangeEvent<float>>();

// ---- layout ----

enum class UiRenderMode { ScreenOverlay, CameraSpace };

// The root of a user interface. A canvas with no enabled canvas above it covers the whole
// screen; its contents are drawn and hit-tested in hierarchy order (later on top). Canvases in
// camera space are drawn below all overlays; within each mode the higher sortOrder is on top.
class UiCanvas : public Component {
 public:
  UiRenderMode renderMode = UiRenderMode::ScreenOverlay;
  int sortOrder = 0;
  ObjectRef camera;  // camera space: the camera the canvas faces (the renderer's business)
  float planeDistance = 100;
  // Pixels per layout unit. When both referenceSize components are positive the scale follows
  // the screen instead: width ratio (matchHeight 0) to height ratio (1), blended in log space.
  float scaleFactor = 1;
  Vec2 referenceSize;
  float matchHeight = 0;
  // Lays the canvas out inside the screen's safe area (UiSystem::setSafeInsets: clear of a shown
  // banner) instead of the whole screen; the scale still follows the whole screen.
  bool keepInSafeArea = false;

  float effectiveScale() const;
  void onCreate() override;
};

// An anchored rectangle inside the parent's rectangle (layout units, see UiCanvas::scaleFactor).
// The anchors are fractions of the parent rectangle; `size` is added to the span between the
// anchors (with both anchors equal it is the rectangle's size); the pivot, as a fraction of this
// rectangle, sits at the anchors' pivot-weighted point plus anchoredPosition. The object's local
// scale (x, y) scales the rectangle and its children about the pivot; rotation is ignored.
class UiRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 size{100, 100};

  ScreenRect screenRect() const;
};

// Opacity and interaction for a subtree. Groups multiply their alpha; a group that is not
// interactable disables every control below it; one that does not block raycasts lets the
// pointer through its graphics. ignoreParentGroups stops the walk towards the root.
class UiGroup : public Component {
 public:
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  float alpha() const { return alpha_; }
  void setAlpha(float a) { alpha_ = clamp01(a); }
  static constexpr float UiGroup::*alphaField() { return &UiGroup::alpha_; }
  void onCreate() override { setAlpha(alpha_); }

 private:
  float alpha_ = 1;
};

// A screen that takes the player's whole attention (a result, the pause, a dialogue): while one
// is enabled on an active object, the keyboard and the game controller stop driving play (the
// walking keys read up, the keys that hold the driving controls let go and take nothing); the
// screen's own buttons and the back key go on working.
class UiModal : public Component {
 public:
  static bool anyShown() { return shown_ > 0; }
  void onEnable() override { ++shown_; }
  void onDisable() override { --shown_; }

 private:
  static inline int shown_ = 0;
};

// ---- graphics ----

// Something drawn in a rectangle: a picture or a text label.
class UiGraphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;  // catches the pointer (and blocks what lies below)

  // colour alpha times the enclosing groups' alpha
  float visibleAlpha() const;
  // Whether the pointer at `p` hits this graphic: active and enabled, under an enabled canvas,
  // a raycast target, not under a group that lets raycasts through, and inside the rectangle.
  bool hitBy(Vec2 p) const;
  void setColor(Color c) { color = c; }
};

enum class UiImageType { Simple, Sliced, Tiled, Filled };
enum class UiFillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class UiImage : public UiGraphic {
 public:
  std::string picture;  // the picture asset's name; empty: a plain colour
  UiImageType type = UiImageType::Simple;
  UiFillMethod fillMethod = UiFillMethod::Horizontal;
  int fillOrigin = 0;  // which edge or corner the fill starts from (the renderer's business)
  bool fillClockwise = true;
  bool preserveAspect = false;

  // How much of a Filled picture shows, 0..1 (settings outside are clamped; NaN reads 0).
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float f);
  static constexpr float UiImage::*fillAmountField() { return &UiImage::fillAmount_; }
  void setPicture(const std::string& name) { picture = name; }
  void onCreate() override { setFillAmount(fillAmount_); }

 private:
  float fillAmount_ = 1;
};

enum class UiTextAlign {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

class UiText : public UiGraphic {
 public:
  UiText() { raycastTarget = false; }
  std::string text;
  std::string font;  // font asset name; empty: the default font
  int fontSize = 14;
  UiTextAlign alignment = UiTextAlign::UpperLeft;

  void setText(const std::string& t) { text = t; }
};

// ---- controls ----

// The base of everything a tap can act on.
class UiControl : public Component {
 public:
  bool interactable = true;

  // Own flag set, enabled, active in the hierarchy, and every enclosing group interactable.
  bool isInteractable() const;
  void setInteractable(bool on) { interactable = on; }
  // The event a tap raises (for the driver's search), or nullptr when a tap raises none.
  virtual const SceneEvent* tapEvent() const { return nullptr; }
  // A user's tap. Does nothing and returns false when the control is not interactable.
  virtual bool tap() { return false; }
  // The pointer went down on the control (held: pointer still down, each frame) at `p`.
  virtual void pointerPressed(Vec2 p) {}
  virtual void pointerDragged(Vec2 p) {}

  // Bindings for hold-to-act controls (a run button, pedals, a camera pad): raised when the
  // pointer goes down on the control, and when that pointer is released, wherever it is then.
  SceneEvent onPointerDown;
  SceneEvent onPointerUp;
  // Raises onPointerDown when interactable; returns whether it did.
  bool pointerDown();
  // Raises onPointerUp (also when the control stopped being interactable meanwhile, so that a
  // held control is always let go).
  void pointerUp();
};

class UiButton : public UiControl {
 public:
  SceneEvent onClick;

  // Raises onClick; does nothing (returns false) when not interactable.
  bool click();
  const SceneEvent* tapEvent() const override { return &onClick; }
  bool tap() override { return click(); }
};

class UiToggle : public UiControl {
 public:
  UiChangeEvent<bool> onValueChanged;
  Ref<UiGraphic> checkmark;  // enabled while on

  bool isOn() const { return isOn_; }
  // Raises onValueChanged when the state changes.
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on);
  static constexpr bool UiToggle::*isOnField() { return &UiToggle::isOn_; }
  const SceneEvent* tapEvent() const override { return &onValueChanged.boundEvent(); }
  bool tap() override;  // flips the state
  void onCreate() override { setIsOnWithoutNotify(isOn_); }

 private:
  bool isOn_ = false;
};

enum class UiSlideDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class UiSlider : public UiControl {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  UiSlideDirection direction = UiSlideDirection::LeftToRight;
  UiChangeEvent<float> onValueChanged;
  Ref<UiImage> fill;  // its fill amount follows normalizedValue()

  float value() const { return value_; }
  // Clamps to [minValue, maxValue] (rounded with wholeNumbers); raises onValueChanged when the
  // value changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  float normalizedValue() const;
  void setNormalizedValue(float t);
  static constexpr float UiSlider::*valueField() { return &UiSlider::value_; }
  // Dragging sets the value from the pointer's place along the slider's rectangle.
  void pointerPressed(Vec2 p) override { pointerDragged(p); }
  void pointerDragged(Vec2 p) override;
  void onCreate() override { setValueWithoutNotify(value_); }

 private:
  float clampValue(float v) const;
  float value_ = 0;
};

class UiDropdown : public UiControl {
 public:
  std::vector<std::string> options;
  UiChangeEvent<int> onValueChanged;  // passes the option index
  Ref<UiText> caption;                // shows the chosen option's text

  int value() const { return value_; }
  // Clamps to the options (0 when there are none); raises onValueChanged when it changes.
  void setValue(int index);
  void setValueWithoutNotify(int index);
  void setOptions(std::vector<std::string> texts);  // keeps the index when it still fits
  // The chosen option's text ("" without options).
  std::string selectedText() const;
  static constexpr int UiDropdown::*valueField() { return &UiDropdown::value_; }
  void onCreate() override { setValueWithoutNotify(value_); }

 private:
  void showCaption();
  int value_ = 0;
};

// ---- the system ----

class UiSystem : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Ui; }
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

  // The current engine's UI system, attached on first use (after the input system, so that it
  // reads each frame's input snapshot).
  static UiSystem& get();
  static UiSystem* find();

  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  // Sizes below one pixel become one.
  void setScreenSize(int width, int height);
  // The strips at the top and the bottom of the screen (pixels) that something outside the UI
  // covers, such as an advertising banner; canvases that keepInSafeArea stay clear of them.
  // Negative or non-finite values read 0; together they leave at least one pixel.
  void setSafeInsets(float top, float bottom);
  float safeTop() const { return safeTop_; }
  float safeBottom() const { return safeBottom_; }
  ScreenRect screenRect() const {
    return {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  }

  struct DrawItem {
    UiGraphic* graphic = nullptr;
    ScreenRect rect;
    float alpha = 1;  // colour alpha times the groups' alpha
    const UiCanvas* canvas = nullptr;
  };
  // Every visible graphic (active, enabled, under an enabled canvas) back to front.
  std::vector<DrawItem> drawList() const;
  // The front-most graphic the pointer at `p` hits, or nullptr.
  UiGraphic* raycast(Vec2 p) const;
  bool isPointerOverUi(Vec2 p) const { return raycast(p) != nullptr; }
  // At the current input pointer position.
  bool isPointerOverUi() const;

  // Pointer taps: a control is tapped when the pointer goes down and up on it (the first
  // control at or above the hit graphic); a pressed control also gets drags. Each finger beside
  // the pointer works the same way on its own: the control it went down on is its own until it
  // lifts, so two thumbs hold two controls (the stick and Run, a pedal and an arrow). A control
  // held by one finger or the pointer ignores another coming down on it.
  void input() override;
  void sceneReplaced() override {
    pressed_ = {};
    fingers_.clear();
  }

 private:
  int width_ = kDefaultWidth;
  int height_ = kDefaultHeight;
  float safeTop_ = 0, safeBottom_ = 0;
  Ref<UiControl> pressed_;
  // The fingers beside the pointer and the control each holds.
  std::vector<std::pair<int, Ref<UiControl>>> fingers_;
  bool held(const UiControl* c) const;
};

// The rectangle of an object inside a canvas, in screen pixels (the screen for a root canvas,
// the parent's rectangle for an object without UiRect; an empty rectangle outside any canvas).
ScreenRect screenRectOf(const GameObject& o);
// The enabled canvas drawing the object (the outermost one), or nullptr.
const UiCanvas* rootCanvasOf(const GameObject& o);

// For the automation driver: the front-most control whose tap raises an event with a bound call
// of className.opName (with that argument when `arg` is given), among controls that are
// interactable (their own flag, active in hierarchy, enclosing groups interactable). Buttons
// match through onClick, toggles through onValueChanged. nullptr when none is.
UiControl* findPressable(std::string_view className, std::string_view opName, const OpArg* arg);
// Simulates the user's tap; false (nothing happens) when the control is not interactable.
bool press(UiControl& control);

// A player's hand on a control from outside the user interface's own pointer handling (a key
// standing in for an on-screen button, the automated player, the driver's press): the same as
// pointerDown, pointerUp and press, and reported to the input's observer first, so that a
// recording holds them.
bool handDown(UiControl& control);
void handUp(UiControl& control);
bool handTap(UiControl& control);

}  // namespace elimia

ELIMIA_ENUM(elimia::UiRenderMode, "ScreenOverlay", "CameraSpace");
ELIMIA_ENUM(elimia::UiImageType, "Simple", "Sliced", "Tiled", "Filled");
ELIMIA_ENUM(elimia::UiFillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360");
ELIMIA_ENUM(elimia::UiTextAlign, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
            "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");
ELIMIA_ENUM(elimia::UiSlideDirection, "LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom");
