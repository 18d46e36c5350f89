// SaveNotice: tells the player once, on screen, that progress cannot be saved (the preferences
// store found its file read-only, unreadable, full or locked). It sits on the surviving loading
// manager's object in the splash scene and shows its panel for a few seconds of real time.
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class SaveNotice : public Component {
 public:
  static constexpr const char* kText = "Progress cannot be saved";

  ObjectRef panel;
  Ref<UiText> message;
  float showSeconds = 6;  // real time, so that a paused game does not keep it up

  void onFrame() override;

 private:
  double shownUntil_ = -1;
};

}  // namespace elimia
