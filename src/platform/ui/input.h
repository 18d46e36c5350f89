// Input: keyboard keys, the primary pointer (mouse button or first touch), the fingers beside
// it (a second thumb on a phone), pointer axes and virtual buttons, read by game code as one
// snapshot per frame. Devices do not talk to game code directly: the automation driver (headless)
// or the desktop backend queue events, and the input step of the frame loop (EngineSystem::input)
// applies them, so "went down this frame" holds for exactly one frame.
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

// What a finger beside the primary pointer did.
enum class TouchPhase : std::uint8_t { Down, Move, Up };

// One device event as the input step takes it in (the queue below). The back key goes down with
// `autoRelease` and comes up by itself at the step after.
struct InputEvent {
  enum class Kind : std::uint8_t { Key, Pointer, Position, Motion, ReleaseAll, Touch };
  Kind kind = Kind::Key;
  Key key = Key::Escape;
  bool down = false;
  bool autoRelease = false;
  Vec2 v;  // Position and Touch: screen pixels from the bottom-left; Motion: pixels moved
  // Touch: which finger beside the primary pointer (1 and up), and what it did.
  int finger = 0;
  TouchPhase touch = TouchPhase::Move;
};

// What a player's hand does to the game besides the devices' queue: a finger holding an on-screen
// control down, letting it go, tapping it, or working the walking character's stick.
enum class HandAction : std::uint8_t { Down, Up, Tap, Stick, StickRelease };

// Watches everything that reaches the game from outside, at the one place it comes in: the
// device events as the input step applies them, the hands' actions as they happen, and the
// window's focus and suspension. The replay recorder is one.
class InputObserver {
 public:
  virtual ~InputObserver() = default;
  virtual void deviceEvent(const InputEvent& e) = 0;
  // `v` is the stick's position for HandAction::Stick.
  virtual void handAction(HandAction a, const GameObject& target, Vec2 v) = 0;
  // "focus lost", "focus gained", "suspend", "resume".
  virtual void lifecycle(const char* what) = 0;
};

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
  // A finger beside the primary pointer (the first finger down is the pointer): `finger` names
  // it from its going down to its lifting (1 and up, a number the device's side hands out), so
  // that two thumbs work two controls at once.
  void queueTouch(int finger, TouchPhase phase, Vec2 screenPos);
  // Releases every held key, the pointer button and the other fingers at the next input step
  // (focus lost).
  void queueReleaseAll();
  void queue(const InputEvent& e) { queue_.push_back(e); }

  // ---- what watches the intake (at most one) ----
  void setObserver(InputObserver* o) { observer_ = o; }
  InputObserver* observer() const { return observer_; }
  // A hand's action, reported by the helpers that carry it out (handDown and the like in ui.h,
  // CharacterInput::steerByHand).
  void reportHand(HandAction a, const GameObject& target, Vec2 v = {}) {
    if (observer_) observer_->handAction(a, target, v);
  }
  void reportLifecycle(const char* what) {
    if (observer_) observer_->lifecycle(what);
  }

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

  // The fingers beside the primary pointer, in the order they went down. A finger lifted this
  // frame is still listed with `up` (and its last place), and gone at the next step; one put
  // down and lifted between two frames reads both `down` and `up`.
  struct Touch {
    int finger = 0;
    Vec2 position;      // screen pixels, origin at the bottom-left corner, y up
    bool down = false;  // went down this frame
    bool up = false;    // lifted this frame
  };
  const std::vector<Touch>& touches() const { return touches_; }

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
  using EventKind = InputEvent::Kind;
  using Event = InputEvent;
  static std::size_t index(Key k) { return static_cast<std::size_t>(k); }
  void setKey(Key k, bool down);
  void setPointer(bool down);
  void setTouch(const InputEvent& e);
  enum class Phase { Down, Held, Up };
  bool button(std::string_view name, Phase phase) const;
  bool keyIn(Key k, Phase p) const;
  bool pointerIn(Phase p) const;

  std::vector<Event> queue_;
  std::vector<Event> nextStep_;  // releases queued by events of the previous step
  std::array<bool, kKeyCount> held_{}, down_{}, up_{};
  bool pointerHeld_ = false, pointerDown_ = false, pointerUp_ = false;
  Vec2 pointerPos_, pointerDelta_;
  std::vector<Touch> touches_;
  mutable std::set<std::string, std::less<>> warned_;
  InputObserver* observer_ = nullptr;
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
