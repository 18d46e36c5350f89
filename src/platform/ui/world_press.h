// A press meant for the game world rather than for the on-screen controls: a key, or a virtual
// button such as "Fire1", going down this frame. A pointer press that lands on the user
// interface belongs to the control under it, so it does not count here; a key and the button
// going down in the same frame count as one press. Used by interactive props.
#pragma once

#include <string_view>

#include "platform/ui/input.h"

namespace elimia {

bool worldPressDown(Key key, std::string_view button);

}  // namespace elimia
