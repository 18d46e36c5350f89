// The shapes of filled images: each fill method covers the share of the picture its amount
// says, on the side its origin and direction say.
#include "platform/desktop/ui_painter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace elimia {
namespace {

// Area and centroid of a triangle fan (radial fills) or a rectangle (linear fills).
struct Shape {
  float area = 0;
  Vec2 centroid;
};

Shape measure(const std::vector<Vec2>& p, bool fan) {
  Shape s;
  if (p.size() < 3) return s;
  float cx = 0, cy = 0;
  auto tri = [&](Vec2 a, Vec2 b, Vec2 c) {
    const float area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    s.area += area;
    cx += area * (a.x + b.x + c.x) / 3;
    cy += area * (a.y + b.y + c.y) / 3;
  };
  if (fan) {
    for (std::size_t i = 1; i + 1 < p.size(); ++i) tri(p[0], p[i], p[i + 1]);
  } else {
    tri(p[0], p[1], p[2]);
    tri(p[0], p[2], p[3]);
  }
  if (s.area > 0) s.centroid = {cx / s.area, cy / s.area};
  return s;
}

TEST(FillPolygon, CoversTheShareOfTheAmountOnTheOriginsSide) {
  struct Case {
    UiFillMethod method;
    int origin;
    bool clockwise;
    float amount;
    float area;
    int sideX, sideY;  // -1: centroid left/below the middle, 1: right/above, 0: either
  };
  const Case cases[] = {
      {UiFillMethod::Horizontal, 0, true, 0.25f, 0.25f, -1, 0},
      {UiFillMethod::Horizontal, 1, true, 0.25f, 0.25f, 1, 0},
      {UiFillMethod::Vertical, 0, true, 0.5f, 0.5f, 0, -1},
      {UiFillMethod::Vertical, 1, true, 0.5f, 0.5f, 0, 1},
      // From the bottom, clockwise on screen (y up) turns towards the left.
      {UiFillMethod::Radial360, 0, true, 0.25f, 0.25f, -1, -1},
      {UiFillMethod::Radial360, 0, false, 0.25f, 0.25f, 1, -1},
      {UiFillMethod::Radial360, 2, true, 0.5f, 0.5f, 1, 0},
      {UiFillMethod::Radial360, 0, true, 1.0f, 1.0f, 0, 0},
      {UiFillMethod::Radial180, 0, true, 0.5f, 0.5f, -1, 0},
      // A quarter of the half turn from the bottom edge's middle ends in the right edge's middle.
      {UiFillMethod::Radial180, 0, false, 0.25f, 0.125f, 1, -1},
      {UiFillMethod::Radial90, 0, true, 0.5f, 0.5f, -1, 1},
      {UiFillMethod::Radial90, 2, true, 1.0f, 1.0f, 0, 0},
      {UiFillMethod::Radial360, 1, true, 0.0f, 0.0f, 0, 0},
      {UiFillMethod::Horizontal, 0, true, 2.0f, 1.0f, 0, 0},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "method " << static_cast<int>(c.method) << " origin " << c.origin << " cw "
                 << c.clockwise << " amount " << c.amount);
    const bool fan = c.method != UiFillMethod::Horizontal && c.method != UiFillMethod::Vertical;
    const Shape s = measure(fillPolygon(c.method, c.origin, c.clockwise, c.amount), fan);
    EXPECT_NEAR(s.area, c.area, 1e-4f);
    for (Vec2 p : fillPolygon(c.method, c.origin, c.clockwise, c.amount)) {
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x, 1);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, 1);
    }
    if (c.sideX) {
      EXPECT_GT(static_cast<float>(c.sideX) * (s.centroid.x - 0.5f), 0);
    }
    if (c.sideY) {
      EXPECT_GT(static_cast<float>(c.sideY) * (s.centroid.y - 0.5f), 0);
    }
  }
}

}  // namespace
}  // namespace elimia
