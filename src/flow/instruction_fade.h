// InstructionFade: the instruction box's look over time. The box comes up in full (its panel's
// and its line's colours as the scene gives them) each time it is shown or its line changes,
// and after a few seconds of real time eases to a lighter, more see-through look, so that a
// line read once no longer covers the town. It stays shown: only the look changes.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class InstructionFade : public Component {
 public:
  Ref<UiImage> panel;          // the box's background
  Ref<UiText> line;            // the instruction
  float fullSeconds = 4;       // real seconds in the full look
  float fadeSeconds = 0.6f;    // real seconds of the ease to the lighter look
  float restingPanel = 0.35f;  // the panel's alpha in the lighter look, as a share of its own
  float restingLine = 0.8f;    // the line's alpha in the lighter look, as a share of its own

  // 0 in the full look, 1 in the lighter one.
  float lightness() const { return lightness_; }

  void onEnable() override;
  void onDisable() override;
  void onFrame() override;

 private:
  void apply();
  bool captured_ = false;
  float panelAlpha_ = 1, lineAlpha_ = 1;
  double shownAt_ = 0;
  std::string lastLine_;
  float lightness_ = 0;
};

}  // namespace elimia
