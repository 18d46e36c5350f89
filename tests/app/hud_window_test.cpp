// The HUD's instruction box seen in the desktop window, from the pixels of screenshots: where
// it stands (at the top centre, under the clock) and how it looks over time (in full when its
// line comes up, a few seconds later lighter and still shown).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/game_window_fixture.h"
#include "platform/desktop/display_fixture.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

// Level 3 opens with the shopping list's instruction in the box. One shot as it comes up, one
// after its full look (4 s) and the ease (0.6 s) are over.
constexpr const char* kBoxScript = R"(set-pref SelectedLevel int 3
set-pref UnlockedLevels int 15
open Gameplay
until 20 active GameManager.InstructionBox true
frames 2
screenshot shots/box_full.png
wait 6
until 5 active GameManager.InstructionBox true
screenshot shots/box_lighter.png
)";

// The box in the 1280x720 window (the HUD's canvas is at its reference size there): 600x84,
// 150 below the top edge, centred; the clock's panel above it ends 88 below the top.
constexpr int kLeft = 340, kTop = 150, kWidth = 600, kHeight = 84;
constexpr int kClockBottom = 88;
// The panel's colour ("#2A1F4AD0" in the scene): its alpha is 0.82 in the full look and 0.35 of
// that in the lighter one.
constexpr int kPanel[3] = {0x2A, 0x1F, 0x4A};

int channel(unsigned p, int c) {
  return int((p >> (16 - 8 * c)) & 0xff);
}

// How opaque the panel is drawn, from the pixels along its edges: each pixel a few pixels
// inside the edge against its neighbour the same distance outside, which shows the town
// without the panel. A pixel inside is the panel's colour laid over that town at the panel's
// alpha, so alpha = (inside - outside) / (panel - outside), read in the channel where the panel
// and the town differ most. The median over the edges' pairs; -1 when too few pairs differ.
double panelAlpha(const Png& shot) {
  std::vector<double> alpha;
  auto pair = [&](int xi, int yi, int xo, int yo) {
    const unsigned in = shot.pixel(xi, yi), out = shot.pixel(xo, yo);
    int best = 0;
    for (int c = 1; c < 3; ++c)
      if (std::abs(kPanel[c] - channel(out, c)) > std::abs(kPanel[best] - channel(out, best)))
        best = c;
    const int span = kPanel[best] - channel(out, best);
    if (std::abs(span) < 40) return;
    alpha.push_back(double(channel(in, best) - channel(out, best)) / span);
  };
  // Clear of the rounded corners and of the line's text.
  for (int x = kLeft + 40; x < kLeft + kWidth - 40; x += 3) {
    pair(x, kTop + 4, x, kTop - 4);
    pair(x, kTop + kHeight - 4, x, kTop + kHeight + 4);
  }
  for (int y = kTop + 16; y < kTop + kHeight - 16; y += 2) {
    pair(kLeft + 4, y, kLeft - 4, y);
    pair(kLeft + kWidth - 4, y, kLeft + kWidth + 4, y);
  }
  if (alpha.size() < 60) return -1;
  std::nth_element(alpha.begin(), alpha.begin() + alpha.size() / 2, alpha.end());
  return alpha[alpha.size() / 2];
}

// Pixels of the line's white text inside the box.
int textPixels(const Png& shot) {
  int n = 0;
  for (int y = kTop + 6; y < kTop + kHeight - 6; ++y)
    for (int x = kLeft + 16; x < kLeft + kWidth - 16; ++x) {
      const unsigned p = shot.pixel(x, y);
      n += channel(p, 0) > 200 && channel(p, 1) > 200 && channel(p, 2) > 200;
    }
  return n;
}

TEST(HudWindow, TheInstructionBoxStandsUnderTheClockAndEasesToALighterLookStillShown) {
  const GameWindowRun run = runGameInWindow("instruction-box", kBoxScript, {});
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_EQ(run.exitCode, 0) << run.log;
  const fs::path& work = run.work;
  Png full, lighter;
  ASSERT_TRUE(full.load(work / "shots" / "box_full.png"));
  ASSERT_TRUE(lighter.load(work / "shots" / "box_lighter.png"));
  ASSERT_EQ(full.width, 1280);
  ASSERT_EQ(full.height, 720);
  static_assert(kTop > kClockBottom, "the box's place is under the clock");

  // Where the scene puts it, the panel is drawn at its own alpha as its line comes up: a box
  // elsewhere (or none) gives edges that do not follow the panel's colour.
  const double atFirst = panelAlpha(full);
  EXPECT_NEAR(atFirst, 0.82, 0.12) << "the box is not drawn in full at the top centre";
  EXPECT_GT(textPixels(full), 400) << "the line is not written in the box";

  // Later it is lighter, and still there: the panel at about 0.35 of its alpha, the line still
  // written (at 0.8 of its alpha the white text stays bright over the panel).
  const double later = panelAlpha(lighter);
  EXPECT_NEAR(later, 0.82 * 0.35, 0.1) << "the box did not ease to its lighter look";
  EXPECT_GT(later, 0.12) << "the box was hidden rather than made lighter";
  EXPECT_GT(textPixels(lighter), 200) << "the line is gone from the lighter box";
  if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace elimia::test
