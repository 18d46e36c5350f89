// The immediate-mode GUI: labels, horizontal scrollbars and sliders, toggles and buttons that
// components draw from onGui() by calling these functions every frame. Each call lays its element
// out, answers the pointer (from the frame's input snapshot) and returns the new value; the
// elements of the last pass stay in ImmediateGui::elements() for the desktop backend to draw and
// for tests to inspect. Headless, nothing is drawn. Rules in docs/SERVICES.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"

namespace elimia {

// A rectangle in GUI coordinates: pixels, origin at the top-left corner of the screen, y down.
struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
  // Half-open on the far edges, like ScreenRect.
  bool contains(Vec2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  bool operator==(const GuiRect&) const = default;
};

// How a text element looks. A scene field of this type reads {fontSize: 25, textColor: [1,1,1,1]}.
struct GuiStyle {
  static constexpr int kDefaultFontSize = 14;
  int fontSize = 0;  // 0 or less: kDefaultFontSize
  Color textColor = Color::white();
  bool bold = false;
  int effectiveFontSize() const { return fontSize > 0 ? fontSize : kDefaultFontSize; }
  bool operator==(const GuiStyle&) const = default;
  static void reflect(RecordBuilder<GuiStyle>& r);
};

// Layout options of a laid-out element; a width or height of 0 keeps the default.
struct GuiOptions {
  float width = 0;
  float height = 0;
  static GuiOptions fixedWidth(float w) { return {w, 0}; }
};

class ImmediateGui : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Gui; }
  // Laid-out elements stack from the top-left corner, kMargin in from the edges, kSpacing apart,
  // in call order over the whole GUI pass. Without a fixed width an element spans the screen's
  // width less both margins.
  static constexpr float kMargin = 4;
  static constexpr float kSpacing = 4;
  static constexpr float kBarHeight = 16;     // scrollbars and sliders
  static constexpr float kToggleHeight = 20;  // also the check box's side
  static constexpr float kButtonHeight = 24;
  static constexpr float kSliderThumbWidth = 10;

  enum class Kind { Label, HorizontalScrollbar, HorizontalSlider, Toggle, Button };
  // One drawn element, as the backend draws it.
  struct Element {
    Kind kind = Kind::Label;
    int id = 0;  // 1, 2, ... in call order within the pass (labels take none: 0)
    GuiRect rect;
    std::string text;  // labels, toggles, buttons
    GuiStyle style;
    float value = 0;      // scrollbars, sliders: the value shown (clamped into the range)
    float thumbSize = 0;  // scrollbars
    float left = 0, right = 1;
    GuiRect thumb;     // scrollbars, sliders: the thumb's rectangle
    bool on = false;   // toggles: the state returned
    bool hot = false;  // the control the pointer is holding
  };

  // The current engine's GUI, attached on first use.
  static ImmediateGui& get();
  static ImmediateGui* find();

  // ---- laid-out elements ----
  void label(std::string_view text, const GuiStyle& style = {}, GuiOptions options = {});
  // The thumb covers [value, value + thumbSize] of the range left..right; dragging moves value
  // within left..right - thumbSize. A press on the track outside the thumb centres the thumb on
  // the pointer. A value outside the reachable range comes back unchanged until it is dragged.
  float horizontalScrollbar(float value, float thumbSize, float left, float right,
                            GuiOptions options = {});
  // The value follows the pointer across the whole track, within left..right.
  float horizontalSlider(float value, float left, float right, GuiOptions options = {});
  // Flips when the pointer goes down and up on it.
  bool toggle(bool value, std::string_view text, GuiOptions options = {});
  // True in the frame the pointer is released on it after going down on it.
  bool button(std::string_view text, GuiOptions options = {});

  // ---- placed elements (GUI coordinates; the layout cursor does not move) ----
  void label(const GuiRect& rect, std::string_view text, const GuiStyle& style = {});

  // ---- what was drawn ----
  // The elements of the pass in progress, or of the last pass once it is over.
  const std::vector<Element>& elements() const { return elements_; }
  // The first element of this kind and text (nullptr when none), for tests and the driver.
  const Element* findElement(Kind kind, std::string_view text) const;
  // How many GUI passes have started.
  std::uint64_t passes() const { return passes_; }

  float screenWidth() const;
  float screenHeight() const;
  // The pointer in GUI coordinates.
  Vec2 pointer() const;
  // Whether the pointer is over a control (not a label) of the last pass.
  bool isPointerOverControl() const;

  void render() override;    // starts a pass: clears the elements and the layout cursor
  void afterGui() override;  // a released pointer lets go of its control
  void sceneReplaced() override { active_ = 0; }

 private:
  GuiRect layout(GuiOptions options, float defaultHeight);
  int nextId() { return ++lastId_; }
  // Pointer state for a control: claims it when the pointer goes down inside.
  bool press(int id, const GuiRect& rect);
  Element& push(Kind kind, int id, const GuiRect& rect);

  std::vector<Element> elements_;
  float cursorY_ = kMargin;
  int lastId_ = 0;
  int active_ = 0;        // control the pointer went down on (0: none)
  bool claimed_ = false;  // a control took this frame's press
  float grabOffset_ = 0;  // scrollbars: pointer x minus the thumb's left edge
  std::uint64_t passes_ = 0;
};

// Shorthands for game code: Gui::label("press w,s,a,d to move.").
struct Gui {
  static void label(std::string_view text, const GuiStyle& style = {}, GuiOptions options = {}) {
    ImmediateGui::get().label(text, style, options);
  }
  static void label(const GuiRect& rect, std::string_view text, const GuiStyle& style = {}) {
    ImmediateGui::get().label(rect, text, style);
  }
  static float horizontalScrollbar(float value, float thumbSize, float left, float right,
                                   GuiOptions options = {}) {
    return ImmediateGui::get().horizontalScrollbar(value, thumbSize, left, right, options);
  }
  static float horizontalSlider(float value, float left, float right, GuiOptions options = {}) {
    return ImmediateGui::get().horizontalSlider(value, left, right, options);
  }
  static bool toggle(bool value, std::string_view text, GuiOptions options = {}) {
    return ImmediateGui::get().toggle(value, text, options);
  }
  static bool button(std::string_view text, GuiOptions options = {}) {
    return ImmediateGui::get().button(text, options);
  }
  static GuiOptions width(float w) { return GuiOptions::fixedWidth(w); }
  static float screenWidth() { return ImmediateGui::get().screenWidth(); }
  static float screenHeight() { return ImmediateGui::get().screenHeight(); }
};

}  // namespace elimia
