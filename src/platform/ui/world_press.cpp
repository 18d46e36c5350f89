// A key or virtual-button press meant for the world (see world_press.h).
#include "platform/ui/world_press.h"

#include "platform/ui/ui.h"

namespace elimia {

bool worldPressDown(Key key, std::string_view button) {
  InputSystem& in = InputSystem::get();
  if (in.keyDown(key)) return true;
  if (!in.buttonDown(button)) return false;
  // The button went down; when the pointer went down with it over the user interface, the tap
  // is the control's (a key of the same button pressed in that very frame is lost with it).
  return !(in.pointerDown() && UiSystem::get().isPointerOverUi());
}

}  // namespace elimia
