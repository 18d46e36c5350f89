// SDL events into the engine's input queue; see desktop_input.h.
#include "platform/desktop/desktop_input.h"

#include <SDL.h>
#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/character.h"

namespace elimia {

// Feeds SDL events into InputSystem's queue and mirrors key changes into controls_, so on-screen
// controls follow the same presses. handle() picks the case by event type; mapped keyboard keys,
// controller buttons and the left stick pass through key(), while pointer and touch positions are
// first turned into drawable pixels with y up, using the size last given to setGeometry(). Finger
// state lasts between events: finger_ is the touch that drives the pointer and others_ numbers the
// rest, until a lift or releaseAll() clears them. Left and right modifiers share one Key, and a
// scancode without a Key gives nullopt, which handle() ignores.
std::optional<Key> keyForScancode(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK:
      return Key::Escape;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Key::Return;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return Key::LeftControl;
    case SDL_SCANCODE_E:
      return Key::E;
    case SDL_SCANCODE_W:
      return Key::W;
    case SDL_SCANCODE_A:
      return Key::A;
    case SDL_SCANCODE_S:
      return Key::S;
    case SDL_SCANCODE_D:
      return Key::D;
    case SDL_SCANCODE_Q:
      return Key::Q;
    case SDL_SCANCODE_R:
      return Key::R;
    case SDL_SCANCODE_F:
      return Key::F;
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    default:
      return std::nullopt;
  }
}

DesktopInput::DesktopInput() {
  // The walking character polls the keyboard: W A S D or the arrows.
  CharacterInput::pollKeyboard();
}

DesktopInput::~DesktopInput() {
  // These handles came from SDL_GameControllerOpen in handle(); one whose removal event arrived
  // has already been closed and erased there.
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
  CharacterInput::keyState = nullptr;
}

void DesktopInput::setGeometry(int width, int height, float pixelsPerPoint) {
  width_ = width;
  height_ = height;
  // Zero, negative and NaN scales fall back to 1, since the comparison is false for all of them.
  scale_ = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
}

void DesktopInput::key(Key k, bool down) {
  InputSystem::get().queueKey(k, down);
  controls_.key(k, down);
}

void DesktopInput::refreshHolds() {
  controls_.refresh();
}

void DesktopInput::releaseAll() {
  InputSystem::get().queueReleaseAll();
  controls_.releaseAll();
  // Forgetting the fingers means that one still touching the glass has its later motion and lift
  // events dropped; it counts again from its next finger-down.
  finger_.reset();
  others_.clear();
}

void DesktopInput::stick(int axis, int value) {
  // SDL reports an axis as -32768 to 32767, and values from -16000 to 16000 count as centred. A
  // push right to 20000 gives 1 and presses D; a swing straight to -20000 then releases D and
  // presses A.
  const int dir = value > 16000 ? 1 : value < -16000 ? -1 : 0;
  int& cur = axis == SDL_CONTROLLER_AXIS_LEFTX ? stickX_ : stickY_;
  // Axis events stream in while the stick moves, so only a change of direction may pass, or the
  // same key would be queued as pressed again and again.
  if (dir == cur) return;
  // Stick left/right/up/down act as A/D/W/S (SDL's y axis points down).
  const Key neg = axis == SDL_CONTROLLER_AXIS_LEFTX ? Key::A : Key::W;
  const Key pos = axis == SDL_CONTROLLER_AXIS_LEFTX ? Key::D : Key::S;
  // The old direction is let go before the new one is pressed, so a fast swing does not leave both
  // opposite keys down. cur refers to the member, so setting it here is what the next event
  // compares with.
  if (cur < 0) key(neg, false);
  if (cur > 0) key(pos, false);
  cur = dir;
  if (cur < 0) key(neg, true);
  if (cur > 0) key(pos, true);
}

void DesktopInput::handle(const SDL_Event& e, bool pointerBlocked) {
  InputSystem& in = InputSystem::get();
  // Window coordinates have y pointing down, the queue wants it up. With a scale of 2 and a height
  // of 1440, the point (100, 50) becomes (200, 1340).
  auto toScreen = [&](float x, float y) {
    return Vec2{x * scale_, static_cast<float>(height_) - y * scale_};
  };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat sends further key-down events for a key that is already down; they carry no
      // change.
      if (e.key.repeat) return;
      const bool down = e.type == SDL_KEYDOWN;
      if (std::optional<Key> k = keyForScancode(e.key.keysym.scancode)) {
        key(*k, down);
        // E stands for "Fire1", the phone's tap-to-act.
        if (*k == Key::E) in.queueKey(Key::LeftControl, down);
      }
      return;
    }
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches and marks them with this id. The finger cases
      // below handle those touches, so letting these through would count them twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      in.queuePointerPosition(
          toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
      // The release still passes when the pointer is blocked, so that a press begun before the
      // block does end.
      if (pointerBlocked && e.type == SDL_MOUSEBUTTONDOWN) return;
      // The position goes in ahead of the button, so the press or release happens where the click
      // was.
      in.queuePointerPosition(
          toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      in.queuePointerButton(e.type == SDL_MOUSEBUTTONDOWN);
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const long long id = static_cast<long long>(e.tfinger.fingerId);
      // A finger becomes the pointer only as it goes down. When the pointer's finger lifts, the
      // others keep their numbers, and the next new finger takes the pointer over.
      if (e.type == SDL_FINGERDOWN && !finger_ && !others_.count(id)) finger_ = id;
      // Touch coordinates are fractions of the window, y down.
      const Vec2 p{e.tfinger.x * static_cast<float>(width_),
                   (1 - e.tfinger.y) * static_cast<float>(height_)};
      if (!finger_ || *finger_ != id) {
        // Another finger: the lowest number no finger down holds, kept until it lifts.
        auto it = others_.find(id);
        if (it == others_.end()) {
          if (e.type != SDL_FINGERDOWN) return;  // down before the window had it
          // With numbers 1 and 3 taken, n stops at 2; with none taken it stays 1.
          int n = 1;
          while (std::any_of(others_.begin(), others_.end(),
                             [n](const auto& o) { return o.second == n; }))
            ++n;
          it = others_.emplace(id, n).first;
        }
        const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Down
                                 : e.type == SDL_FINGERUP ? TouchPhase::Up
                                                          : TouchPhase::Move;
        in.queueTouch(it->second, phase, p);
        // Erased after queueing, because the call above reads the number from this entry; from
        // here on a new finger may take it.
        if (phase == TouchPhase::Up) others_.erase(it);
        return;
      }
      in.queuePointerPosition(p);
      if (e.type == SDL_FINGERDOWN) in.queuePointerButton(true);
      if (e.type == SDL_FINGERUP) {
        in.queuePointerButton(false);
        finger_.reset();
      }
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // An added event carries a device index, but removal events carry the instance id, so the
      // map is keyed by the instance id.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
        controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
      return;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = controllers_.find(e.cdevice.which);
      if (it != controllers_.end()) {
        SDL_GameControllerClose(it->second);
        controllers_.erase(it);
      }
      return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
          // Does what the E key does, with LeftControl again going to the queue alone and not to
          // controls_.
          key(Key::E, down);
          in.queueKey(Key::LeftControl, down);
          break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
        case SDL_CONTROLLER_BUTTON_START:
          key(Key::Escape, down);
          break;
        case SDL_CONTROLLER_BUTTON_X:
          key(Key::Space, down);
          break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
          key(Key::LeftShift, down);
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
          key(Key::Up, down);
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
          key(Key::Down, down);
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
          key(Key::Left, down);
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          key(Key::Right, down);
          break;
        default:
          break;
      }
      return;
    }
    case SDL_CONTROLLERAXISMOTION:
      // stick() treats whatever is not the left X axis as the vertical one, so the triggers and
      // the right stick must be kept out here.
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        stick(e.caxis.axis, e.caxis.value);
      return;
    default:
      return;
  }
}

}  // namespace elimia
