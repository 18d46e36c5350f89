// The instruction box's easing to a lighter look (see instruction_fade.h).
#include "flow/instruction_fade.h"

#include <algorithm>

namespace elimia {

void InstructionFade::onEnable() {
  if (!captured_) {
    // The scene's colours are the full look; captured once, so that a box shown again while
    // lighter does not take the lighter colours for its own.
    if (UiImage* p = panel.get()) panelAlpha_ = p->color.a;
    if (UiText* t = line.get()) lineAlpha_ = t->color.a;
    captured_ = true;
  }
  shownAt_ = Engine::current().time().realTime;
  lastLine_ = line ? line->text : std::string();
  lightness_ = 0;
  apply();
}

void InstructionFade::onDisable() {
  // Hidden in the full look, so that whoever shows it next sees the scene's colours.
  lightness_ = 0;
  apply();
}

void InstructionFade::onFrame() {
  const double now = Engine::current().time().realTime;
  if (UiText* t = line.get(); t && t->text != lastLine_) {
    // A new instruction is read in full again.
    lastLine_ = t->text;
    shownAt_ = now;
  }
  const double since = now - shownAt_ - std::max(0.0f, fullSeconds);
  const float k = since <= 0 ? 0
                  : fadeSeconds > 0
                      ? static_cast<float>(std::min(1.0, since / static_cast<double>(fadeSeconds)))
                      : 1;
  if (k == lightness_) return;
  lightness_ = k;
  apply();
}

void InstructionFade::apply() {
  auto mix = [&](float resting) { return 1 + (clampf(resting, 0, 1) - 1) * lightness_; };
  if (UiImage* p = panel.get()) p->color.a = panelAlpha_ * mix(restingPanel);
  if (UiText* t = line.get()) t->color.a = lineAlpha_ * mix(restingLine);
}

ELIMIA_COMPONENT(InstructionFade, Component) {
  ELIMIA_FIELD(r, panel);
  ELIMIA_FIELD(r, line);
  ELIMIA_FIELD(r, fullSeconds);
  ELIMIA_FIELD(r, fadeSeconds);
  ELIMIA_FIELD(r, restingPanel);
  ELIMIA_FIELD(r, restingLine);
}

}  // namespace elimia
