// The renderer's counts as one line of means a frame (render_counts.h).
#include "platform/desktop/render_counts.h"

#include <cstdio>

namespace elimia {

// Turns the summed counts into one line of means a frame, with a part for each kind of pass that
// ran; 3 passes over 2 frames print as 1.50.
std::string RenderCounts::describe(long frames) const {
  // With no frames counted the divisor is 1, so the plain sums are printed.
  const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
  std::string out;
  for (int i = 0; i < kPassKinds; ++i) {
    const Part& p = part[static_cast<std::size_t>(i)];
    if (p.passes == 0) continue;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s%s %.2f passes, %.1f draws, %.1fk vertices, %.1f programs, %.1f textures, "
                  "%.1f vertex arrays, %.1f targets",
                  out.empty() ? "" : "; ", passName(i), static_cast<double>(p.passes) / n,
                  static_cast<double>(p.draws) / n, static_cast<double>(p.vertices) / n / 1000.0,
                  static_cast<double>(p.programs) / n, static_cast<double>(p.textures) / n,
                  static_cast<double>(p.arrays) / n, static_cast<double>(p.targets) / n);
    out += line;
  }
  // Only when each kind has zero passes does nothing get appended.
  return out.empty() ? "nothing drawn" : out;
}

}  // namespace elimia
