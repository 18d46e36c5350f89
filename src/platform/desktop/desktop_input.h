// Turns SDL's keyboard, mouse, touch and game-controller events into the engine's input feed
// (InputSystem's queue), so that the game reads the same snapshot as on a phone. Touch is the
// primary pointer when a touch screen is used (its first finger down), the other fingers go to the
// input feed under small numbers of their own; the mouse stands in for the pointer otherwise. Some
// keys hold an on-screen control down while they are held, as a finger on it would (KeyControls).
// The desktop window owns one and hands it every event.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/refs.h"
#include "platform/ui/input.h"
#include "platform/ui/key_controls.h"

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace elimia {

// The key an SDL scancode stands for, if any.
std::optional<Key> keyForScancode(int scancode);

class DesktopInput {
 public:
  DesktopInput();
  ~DesktopInput();
  // pixelsPerPoint: drawable pixels per window coordinate; height: drawable height in pixels.
  void setGeometry(int width, int height, float pixelsPerPoint);
  // Handles one event; `pointerBlocked` when an immediate-mode window has the pointer.
  void handle(const SDL_Event& e, bool pointerBlocked);
  // Lets go of everything held (the window lost focus).
  void releaseAll();
  // Once a frame: a key held down also holds the controls it stands for that came on screen
  // since it went down (Up held while the car's pedals appear drives off, as a thumb already
  // on the pedal would).
  void refreshHolds();

 private:
  void key(Key k, bool down);
  void stick(int axis, int value);

  int width_ = 1280, height_ = 720;
  float scale_ = 1;
  std::optional<long long> finger_;  // the touch that acts as the primary pointer
  std::map<long long, int> others_;  // the other fingers down, by SDL's id, and their numbers
  KeyControls controls_;
  std::map<int, SDL_GameController*> controllers_;
  int stickX_ = 0, stickY_ = 0;  // -1, 0, 1 per axis
};

}  // namespace elimia
