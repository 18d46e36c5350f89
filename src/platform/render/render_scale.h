// The dynamic render scale: how large, as a share of the window, the 3D view is drawn, chosen
// from how long the last frames took. When frames run long the 3D view is drawn smaller (and
// stretched to the window), when they are short again it returns to full size; the UI is always
// drawn at the window's own size. Plain logic, no GL: the desktop window feeds it each frame's
// time and the renderer draws its passes to the screen at the scale it reads.
#pragma once

#include <array>

namespace elimia {

class RenderScaleController {
 public:
  struct Settings {
    double targetSeconds = 1.0 / 60;  // the frame time aimed at
    float minimum = 0.5f, maximum = 1.0f;
    float step = 0.125f;  // one change of scale
    // A window's median above target × slower drops a step; below target × faster (with the
    // next step up predicted to stay under the target too) raises one.
    double slower = 1.1, faster = 0.7;
  };
  static constexpr int kWindow = 30;  // frames judged together (half a second at 60)

  RenderScaleController() = default;
  explicit RenderScaleController(const Settings& s);

  // One frame's time, in seconds. Every kWindow frames the window's median is judged; a scene
  // load's single long frame does not move the median, a second of slow frames does. Frames of
  // a quarter of a second or longer (a load, a hitch, the first frame) are left out.
  void frame(double seconds);
  float scale() const { return scale_; }
  // Back to full size, the judged frames forgotten (a new scene, a resized window).
  void reset();

  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
  float scale_ = 1.0f;
  std::array<double, kWindow> times_{};
  int count_ = 0;
};

}  // namespace elimia
