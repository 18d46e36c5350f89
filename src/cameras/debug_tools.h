// The developer's switch for the debug aids of a scene (the water tuning overlay, the drop
// tester): their objects sit inactive under one root, and this component shows them only when
// the saved setting "DebugTools" is 1. Off by default, so a player never meets them.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace elimia {

class DebugTools : public Component {
 public:
  static constexpr const char* kSetting = "DebugTools";
  ObjectRef tools;  // the inactive root of the debug aids

  void onCreate() override;
};

}  // namespace elimia
