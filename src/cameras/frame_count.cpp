// The water's tuning overlay: frame-rate measurement, per-frame material and light writes, and
// its immediate-mode GUI layout.
#include "cameras/frame_count.h"

#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"

namespace elimia {

// Measures the frame rate and tunes the water while the game runs. onGui edits the overlay's own
// copies of the values; onFrame writes the light colour and the two intensities from them, so an
// edit reaches the scene at the next onFrame. Transparency and the reflection switch go straight
// to the mirror.
void FrameCount::onCreate() {
  mirrorReflection = Engine::current().findFirst<MirrorReflection>();
}

void FrameCount::onFirstFrame() {
  // Starts from the scene's colour; otherwise onFrame would overwrite the light with the default
  // white.
  if (Light* l = directLight.get()) lightColor = l->color;
  style = GuiStyle{25, Color::white()};
  invokeRepeating("GetFrameCount", 0, intevalTime);
}

void FrameCount::GetFrameCount() {
  const auto now = static_cast<int>(Engine::current().time().frameCount);
  // Frames since the last call divided by the interval: from frame 120 to 180 in 1 second gives
  // 60.
  frameCount = static_cast<float>(now - lastFrameCount) / intevalTime;
  lastFrameCount = now;
}

void FrameCount::onFrame() {
  if (Light* l = directLight.get()) l->color = lightColor;
  if (oceanMat.empty()) return;
  Material& m = Graphics::get().material(oceanMat);
  m.setFloat(kReflectionIntensity, reflectionIntensity);
  m.setFloat(kShoreLineIntensity, shoreLineIntensity);
}

std::string FrameCount::readout(float rate) {
  char buf[32];
  // A whole rate prints without decimals, 60 as "60"; 59.5 fails the floor test and prints with up
  // to seven significant digits, as do infinite and huge values.
  if (std::isfinite(rate) && rate == std::floor(rate) && std::fabs(rate) < 1e9f)
    std::snprintf(buf, sizeof buf, "%.0f", rate);
  else
    std::snprintf(buf, sizeof buf, "%.7g", rate);
  return std::string("frame:") + buf;
}

void FrameCount::onGui() {
  const GuiOptions w = Gui::width(kSliderWidth);
  Gui::label(readout(frameCount), style);
  Gui::label("press w,s,a,d to move.");
  Gui::label("press UpArrow,LeftArrow,RightArrow,DownArrow to rotate.");
  Gui::label("light red");
  lightColor.r = Gui::horizontalScrollbar(lightColor.r, 0.1f, 0, 1, w);
  Gui::label("light green");
  lightColor.g = Gui::horizontalScrollbar(lightColor.g, 0.1f, 0, 1, w);
  Gui::label("light blue");
  lightColor.b = Gui::horizontalScrollbar(lightColor.b, 0.1f, 0, 1, w);
  Gui::label("Shore line intensity:");
  shoreLineIntensity = Gui::horizontalScrollbar(shoreLineIntensity, 0.2f, 0, 5, w);
  Gui::label("alpha:");
  alpha = Gui::horizontalScrollbar(alpha, 0.1f, 0, 1, w);
  MirrorReflection* mirror = mirrorReflection.get();
  if (!mirror) return;
  mirror->enableMirrorReflection = Gui::toggle(mirror->enableMirrorReflection, "Mirror reflection");
  if (mirror->enableMirrorReflection) {
    Gui::label("Reflection intensity:");
    reflectionIntensity = Gui::horizontalScrollbar(reflectionIntensity, 0.1f, 0, 1, w);
  }
  // Written at every GUI pass, so the overlay's value, 0.7 at first, replaces the one the scene
  // gave the mirror.
  mirror->alpha = alpha;
}

ELIMIA_COMPONENT(FrameCount, Component) {
  ELIMIA_FIELD(r, directLight);
  ELIMIA_FIELD(r, mirrorReflection);
  ELIMIA_FIELD(r, oceanMat);
  ELIMIA_OP(r, GetFrameCount);
}

}  // namespace elimia
