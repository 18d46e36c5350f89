// What the OpenGL renderer asked of the driver, summed per kind of pass: draw calls, vertices
// sent, and the switches of program, texture, vertex array and render target. The measured
// runs (ELIMIA_FRAME_STATS=1) print the means a frame beside the frame times, so that a change
// to the renderer shows in figures that do not depend on how busy the machine is.
#pragma once

#include <array>
#include <string>

namespace elimia {

struct RenderCounts {
  enum Pass { Shadow, Screen, Mirror, Minimap, kPassKinds };
  struct Part {
    long passes = 0, draws = 0, vertices = 0;
    long programs = 0, textures = 0, arrays = 0, targets = 0;
  };
  std::array<Part, kPassKinds> part{};

  static const char* passName(int pass) {
    static const char* const names[kPassKinds] = {"shadow", "screen", "mirror", "minimap"};
    return pass >= 0 && pass < kPassKinds ? names[pass] : "?";
  }

  RenderCounts minus(const RenderCounts& o) const {
    RenderCounts r;
    for (int i = 0; i < kPassKinds; ++i) {
      const Part &a = part[static_cast<std::size_t>(i)], &b = o.part[static_cast<std::size_t>(i)];
      r.part[static_cast<std::size_t>(i)] = {a.passes - b.passes,     a.draws - b.draws,
                                             a.vertices - b.vertices, a.programs - b.programs,
                                             a.textures - b.textures, a.arrays - b.arrays,
                                             a.targets - b.targets};
    }
    return r;
  }

  // "shadow 1.0 passes, 120.0 draws, 80.1k vertices, ...; screen ..." as means over `frames`.
  std::string describe(long frames) const;
};

}  // namespace elimia
