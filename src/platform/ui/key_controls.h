// Keys that stand in for on-screen hold-to-act controls, as a finger on them would: Shift the Run
// button, Space the Boost button, the arrows and W A S D the pedals and steering while driving.
// The desktop window's input feeds it every key as it comes in; a replay of a window's play feeds
// it the recorded keys at the same moment, so the controls it holds need no lines of their own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/refs.h"
#include "platform/ui/input.h"

namespace elimia {

class UiControl;

// A key that holds down the shown control whose pointer-down binding calls Class.Operation.
struct HoldBinding {
  Key key;
  std::string className;
  std::string operation;
};
// The stand-ins of the on-screen hold-to-act controls.
const std::vector<HoldBinding>& holdBindings();

class KeyControls {
 public:
  // A key went down or up: presses (lets go) the shown controls it stands for.
  void key(Key k, bool down);
  // Once a frame: a key held down also holds the controls it stands for that came on screen
  // since it went down (Up held while the car's pedals appear drives off, as a thumb already
  // on the pedal would).
  void refresh();
  // Lets go of everything held (the window lost focus).
  void releaseAll();

 private:
  std::map<Key, std::vector<Ref<UiControl>>> held_;
};

}  // namespace elimia
