// Input: keyboard keys, the primary pointer (mouse button or first touch), pointer axes and
// virtual buttons, read by game code as one snapshot per frame. Devices do not talk to game code
// directly: the automation driver (headless) or the desktop backend queue events, and the input
// step of the frame loop (EngineSystem::input) applies them, so "went down this frame" holds for
// exactly one frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"

namespace elimia {

// Keys the game reads. A device's "back" key (phones) arrives as Escape.
enum class Key {
  Escape,
  Space,
  Return,
  Tab,
  Backspace,
  LeftShift,
  LeftControl,
  E,
  W,
  A,
  S,
  D,
  Q,
  R,
  F,
  Up,
  Down,
  Left,
  Right,
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Right) + 1;

// The key's name as scene data and scripts write it ("Escape", "E", "Up").
const char* keyName(Key k);
// Case-insensitive; also accepts "Enter" (Return), "Back" (Escape), "Esc", "Ctrl", "Shift".
std::optional<Key> keyFromName(std::string_view name);

class InputSystem : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Input; }
  // The current engine's input system, attached on first use.
  static InputSystem& get();
  // The attached system or nullptr (for paths that must not attach one, such as teardown).
  static InputSystem* find();

  // ---- feeding: events take effect at the next input step, in the order queued ----
  void queueKey(Key k, bool down);
  // The device back key: Escape goes down at the next input step and up at the one after.
  void queueBackKey();
  void queuePointerButton(bool down);
  // Pointer position in screen pixels, origin at the bottom-left corner, y up.
  void queuePointerPosition(Vec2 screenPos);
  // Relative pointer motion (moves the position by `delta` pixels).
  void queuePointerMotion(Vec2 delta);
  // Releases every held key and the pointer button at the next input step (focus lost).
  void queueReleaseAll();

  // ---- reading the frame's snapshot ----
  bool keyDown(Key k) const { return down_[index(k)]; }  // went down this frame
  bool keyHeld(Key k) const { return held_[index(k)]; }  // is down now
  bool keyUp(Key k) const { return up_[index(k)]; }      // went up this frame
  bool anyKeyDown() const;
  bool pointerDown() const { return pointerDown_; }
  bool pointerHeld() const { return pointerHeld_; }
  bool pointerUp() const { return pointerUp_; }
  Vec2 pointerPosition() const { return pointerPos_; }
  Vec2 pointerDelta() const { return pointerDelta_; }  // pixels moved this frame

  // Axes: "Mouse X" / "Mouse Y" (pointer delta this frame times pointerAxisScale; Y is positive
  // upwards), "Horizontal" (A/Left -1, D/Right +1), "Vertical" (S/Down -1, W/Up +1).
  // An unknown name logs one warning per name and reads 0.
  float axis(std::string_view name) const;
  // Virtual buttons: "Fire1" (primary pointer or LeftControl), "Jump" (Space), "Submit"
  // (Return), "Cancel" (Escape). An unknown name logs one warning per name and reads false.
  bool buttonDown(std::string_view name) const;
  bool buttonHeld(std::string_view name) const;
  bool buttonUp(std::string_view name) const;

  float pointerAxisScale = 0.1f;

  void input() override;

 private:
  enum class EventKind : std::uint8_t { Key, Pointer, Position, Motion, ReleaseAll };
  struct Event {
    EventKind kind;
    Key key = Key::Escape;
    bool down = false;
    bool autoRelease = false;  // back key: queue the release for the following step
    Vec2 v;
  };
  static std::size_t index(Key k) { return static_cast<std::size_t>(k); }
  void setKey(Key k, bool down);
  void setPointer(bool down);
  enum class Phase { Down, Held, Up };
  bool button(std::string_view name, Phase phase) const;
  bool keyIn(Key k, Phase p) const;
  bool pointerIn(Phase p) const;

  std::vector<Event> queue_;
  std::vector<Event> nextStep_;  // releases queued by events of the previous step
  std::array<bool, kKeyCount> held_{}, down_{}, up_{};
  bool pointerHeld_ = false, pointerDown_ = false, pointerUp_ = false;
  Vec2 pointerPos_, pointerDelta_;
  mutable std::set<std::string, std::less<>> warned_;
};

// Shorthands for game code: Input::keyDown(Key::E), Input::buttonDown("Fire1").
struct Input {
  static bool keyDown(Key k) { return InputSystem::get().keyDown(k); }
  static bool keyHeld(Key k) { return InputSystem::get().keyHeld(k); }
  static bool keyUp(Key k) { return InputSystem::get().keyUp(k); }
  static bool pointerDown() { return InputSystem::get().pointerDown(); }
  static bool pointerHeld() { return InputSystem::get().pointerHeld(); }
  static bool pointerUp() { return InputSystem::get().pointerUp(); }
  static Vec2 pointerPosition() { return InputSystem::get().pointerPosition(); }
  static float axis(std::string_view name) { return InputSystem::get().axis(name); }
  static bool buttonDown(std::string_view name) { return InputSystem::get().buttonDown(name); }
  static bool buttonHeld(std::string_view name) { return InputSystem::get().buttonHeld(name); }
  static bool buttonUp(std::string_view name) { return InputSystem::get().buttonUp(name); }
};

}  // namespace elimia

ELIMIA_ENUM(elimia::Key, "Escape", "Space", "Return", "Tab", "Backspace", "LeftShift",
            "LeftControl", "E", "W", "A", "S", "D", "Q", "R", "F", "Up", "Down", "Left", "Right");
