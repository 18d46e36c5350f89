// The dynamic render scale: sequences of frame times and the scale each leaves. Sustained slow
// frames lower it a step at a time down to its floor, short ones raise it back only when the
// larger view would still be short, single long frames (a scene load) move nothing.
#include "platform/render/render_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace elimia {
namespace {

constexpr int kW = RenderScaleController::kWindow;

// `frames` frames of `ms` milliseconds each.
struct Frames {
  double ms;
  int frames;
};

struct Case {
  std::string name;
  std::vector<Frames> runs;
  float scale;
};

TEST(RenderScale, FrameTimeSequencesLeaveTheExpectedScale) {
  const std::vector<Case> cases = {
      {"nothing judged yet", {}, 1.0f},
      {"fast frames keep full size", {{8, 10 * kW}}, 1.0f},
      {"just under the limit keeps full size", {{18, 10 * kW}}, 1.0f},
      {"a window of slow frames drops one step", {{25, kW}}, 0.875f},
      {"a window less one frame judges nothing", {{25, kW - 1}}, 1.0f},
      {"sustained slow frames reach the floor and stay there", {{40, 20 * kW}}, 0.5f},
      {"one long frame inside fast ones moves nothing", {{8, kW / 2}, {200, 1}, {8, kW}}, 1.0f},
      {"a load's hitch over a quarter second is left out", {{300, 5 * kW}}, 1.0f},
      {"a few slow frames in a window do not move its median",
       {{8, kW / 2}, {40, kW / 2 - 1}, {8, 1}},
       1.0f},
      {"half a window of slow frames and more moves it",
       {{8, kW / 2 - 1}, {40, kW / 2 + 1}},
       0.875f},
      {"fast again after slow climbs back to full size", {{40, 4 * kW}, {6, 4 * kW}}, 1.0f},
      {"between the thresholds the scale holds", {{40, 2 * kW}, {14, 10 * kW}}, 0.75f},
      // At 0.5 a step up to 0.625 grows the pixels 1.56 times: 11 ms would become 17.2 ms,
      // above the target, so the scale stays; 10 ms would be 15.6 ms, so it rises.
      {"no step up that the larger view would undo", {{40, 10 * kW}, {11, 10 * kW}}, 0.5f},
      {"a step up that stays short is taken", {{40, 10 * kW}, {10, kW}}, 0.625f},
      {"bad times are ignored", {{-1, kW}, {1e300, kW}}, 1.0f},
  };
  for (const Case& c : cases) {
    RenderScaleController rs;
    for (const Frames& r : c.runs)
      for (int i = 0; i < r.frames; ++i) rs.frame(r.ms / 1000.0);
    EXPECT_FLOAT_EQ(rs.scale(), c.scale) << c.name;
  }
}

TEST(RenderScale, ResetReturnsToFullSizeAndForgetsTheWindow) {
  RenderScaleController rs;
  for (int i = 0; i < kW; ++i) rs.frame(0.04);
  ASSERT_FLOAT_EQ(rs.scale(), 0.875f);
  for (int i = 0; i < kW - 1; ++i) rs.frame(0.04);
  rs.reset();
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f);
  // The frames before the reset count for nothing: one more slow frame judges no window.
  rs.frame(0.04);
  EXPECT_FLOAT_EQ(rs.scale(), 1.0f);
}

TEST(RenderScale, SettingsOutOfRangeAreMadeSafe) {
  struct Bounds {
    float minimum, maximum, step;
    float floor, ceiling;
  };
  const std::vector<Bounds> cases = {
      {0.5f, 1.0f, 0.125f, 0.5f, 1.0f},
      {0.25f, 2.0f, 0.25f, 0.25f, 1.0f},  // never drawn larger than the window
      {0.8f, 0.6f, 0.1f, 0.6f, 0.6f},     // a floor above the ceiling: fixed at the ceiling
      {-1.0f, 1.0f, 0.5f, 1.0f, 1.0f},    // no usable floor: fixed
      {0.5f, 1.0f, 0.0f, 0.5f, 1.0f},     // no step: the default step
  };
  for (const Bounds& b : cases) {
    RenderScaleController::Settings s;
    s.minimum = b.minimum;
    s.maximum = b.maximum;
    s.step = b.step;
    RenderScaleController rs(s);
    EXPECT_FLOAT_EQ(rs.scale(), b.ceiling) << b.minimum << ".." << b.maximum;
    for (int i = 0; i < 40 * kW; ++i) rs.frame(0.1);
    EXPECT_FLOAT_EQ(rs.scale(), b.floor) << b.minimum << ".." << b.maximum;
    for (int i = 0; i < 40 * kW; ++i) rs.frame(0.001);
    EXPECT_FLOAT_EQ(rs.scale(), b.ceiling) << b.minimum << ".." << b.maximum;
  }
}

}  // namespace
}  // namespace elimia
