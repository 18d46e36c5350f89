// The dynamic render scale's choice (render_scale.h).
#include "platform/render/render_scale.h"

#include <algorithm>
#include <cmath>

namespace elimia {

RenderScaleController::RenderScaleController(const Settings& s) : settings_(s) {
  if (!(settings_.maximum > 0) || !std::isfinite(settings_.maximum)) settings_.maximum = 1;
  settings_.maximum = std::min(settings_.maximum, 1.0f);
  if (!(settings_.minimum > 0) || settings_.minimum > settings_.maximum)
    settings_.minimum = settings_.maximum;
  if (!(settings_.step > 0)) settings_.step = 0.125f;
  scale_ = settings_.maximum;
}

void RenderScaleController::reset() {
  scale_ = settings_.maximum;
  count_ = 0;
}

void RenderScaleController::frame(double seconds) {
  if (!(seconds >= 0) || seconds >= 0.25) return;
  times_[static_cast<std::size_t>(count_++)] = seconds;
  if (count_ < kWindow) return;
  count_ = 0;
  std::array<double, kWindow> sorted = times_;
  std::nth_element(sorted.begin(), sorted.begin() + kWindow / 2, sorted.end());
  const double median = sorted[kWindow / 2];
  const double target = settings_.targetSeconds;
  if (median > target * settings_.slower && scale_ > settings_.minimum) {
    scale_ = std::max(settings_.minimum, scale_ - settings_.step);
    return;
  }
  if (median < target * settings_.faster && scale_ < settings_.maximum) {
    // The pixels grow with the square of the scale: go up only when a frame that much dearer
    // would still be short, so that the scale does not swing between two steps.
    const float up = std::min(settings_.maximum, scale_ + settings_.step);
    const double grown = median * (up * up) / (scale_ * scale_);
    if (grown < target) scale_ = up;
  }
}

}  // namespace elimia
