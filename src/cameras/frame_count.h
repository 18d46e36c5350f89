// FrameCount: the water's tuning overlay. It measures the frame rate with a repeating delayed
// call ("GetFrameCount") and draws, in the immediate-mode GUI, the readout, two help lines and
// controls for the light colour, the shore-line and reflection intensities, the water's
// transparency and the reflection switch of the scene's mirror. A scene holds it or not.
#pragma once

#include <string>

#include "cameras/mirror_reflection.h"
#include "platform/core/component.h"
#include "platform/render/render_components.h"
#include "platform/ui/immediate_gui.h"

namespace elimia {

class FrameCount : public Component {
 public:
  static constexpr const char* kReflectionIntensity = "_ReflectionIntensity";
  static constexpr const char* kShoreLineIntensity = "_ShoreLineIntensity";
  static constexpr float kSliderWidth = 200;

  Ref<Light> directLight;                  // the light whose colour the overlay edits
  Ref<MirrorReflection> mirrorReflection;  // found at creation
  std::string oceanMat;                    // the ocean material's name

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onGui() override;
  // frames per second over the last interval
  void GetFrameCount();

  // For tests and the driver: the overlay's current values.
  float measuredFrameRate() const { return frameCount; }
  Color currentLightColor() const { return lightColor; }
  float currentReflectionIntensity() const { return reflectionIntensity; }
  float currentShoreLineIntensity() const { return shoreLineIntensity; }
  float currentAlpha() const { return alpha; }
  const GuiStyle& labelStyle() const { return style; }
  // "frame:" followed by the rate, written the way the readout shows it ("frame:60", "frame:59.5").
  static std::string readout(float rate);

 private:
  float frameCount = 0;
  int lastFrameCount = 0;
  float intevalTime = 1;
  Color lightColor = Color::white();
  GuiStyle style;
  float reflectionIntensity = 0.3f;
  float shoreLineIntensity = 4.8f;
  float alpha = 0.7f;
};

}  // namespace elimia
