// Quaternion conventions the game relies on: the Z-X-Y Euler order with several axes at once,
// the Euler round trip near the poles, slerp and look-rotation. Expected values come from
// rotation matrices written out here, independent of the quaternion code.
#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>

#include "platform/core/math.h"

namespace elimia::test {
namespace {

// Rotation of v about one axis by a degrees, as a plain matrix product.
Vec3 aboutX(Vec3 v, float a) {
  const float c = std::cos(a * kDegToRad), s = std::sin(a * kDegToRad);
  return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec3 aboutY(Vec3 v, float a) {
  const float c = std::cos(a * kDegToRad), s = std::sin(a * kDegToRad);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
Vec3 aboutZ(Vec3 v, float a) {
  const float c = std::cos(a * kDegToRad), s = std::sin(a * kDegToRad);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
// Z first, then X, then Y.
Vec3 eulerByMatrices(Vec3 deg, Vec3 v) {
  return aboutY(aboutX(aboutZ(v, deg.z), deg.x), deg.y);
}

// How far apart two rotations put the axes (Quat::angle reads a few hundredths of a degree even
// for equal rotations, from acos near 1 in float).
float gap(Quat a, Quat b) {
  float g = 0;
  for (Vec3 v : {Vec3::right(), Vec3::up(), Vec3::forward()})
    g = std::max(g, Vec3::distance(a * v, b * v));
  return g;
}

std::string str(Vec3 v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

void expectNear(Vec3 got, Vec3 want, float tol, const std::string& what) {
  EXPECT_LT(Vec3::distance(got, want), tol)
      << what << ": got " << str(got) << ", want " << str(want);
}

TEST(Math, EulerWithSeveralAxesAppliesZThenXThenY) {
  // Hand-worked cases: each would come out differently in any other order.
  struct Case {
    Vec3 deg, v, want;
  };
  const Case hand[] = {
      {{90, 90, 0}, Vec3::up(), {1, 0, 0}},         // X tips up onto forward, Y turns it right
      {{0, 90, 90}, Vec3::up(), {0, 0, 1}},         // Z rolls up onto -X, Y turns that forward
      {{90, 0, 90}, Vec3::right(), {0, 0, 1}},      // Z rolls right onto up, X tips it forward
      {{90, 90, 90}, Vec3::forward(), {0, -1, 0}},  // roll leaves forward, X tips it down
  };
  for (const Case& c : hand)
    expectNear(Quat::euler(c.deg) * c.v, c.want, 1e-5f,
               std::string("euler") + str(c.deg) + " * " + str(c.v));

  const Vec3 angles[] = {{30, 45, 60}, {-20, 170, 35}, {80, -120, -45}, {10, 300, 200}};
  const Vec3 probes[] = {Vec3::right(), Vec3::up(), Vec3::forward(), {0.3f, -0.5f, 0.8f}};
  for (Vec3 a : angles)
    for (Vec3 v : probes)
      expectNear(Quat::euler(a) * v, eulerByMatrices(a, v), 1e-5f,
                 std::string("euler") + str(a) + " * " + str(v));
}

TEST(Math, EulerRoundTripHoldsUpToAndThroughNinetyDegreesPitch) {
  const float pitches[] = {0, 45, 85, 89, 89.5f, 89.8f, 89.9f, 89.99f, 90, -89.9f, -90, 270.1f};
  const float yaws[] = {0, 30, 200};
  const float rolls[] = {0, 20, -75};
  for (float p : pitches)
    for (float y : yaws)
      for (float r : rolls) {
        const Vec3 in{p, y, r};
        const Quat q = Quat::euler(in);
        const Vec3 out = q.eulerAngles();
        // The angles may differ (at the pole only yaw minus roll is defined), the rotation not.
        EXPECT_LT(gap(Quat::euler(out), q), 1e-4f) << "in " << str(in) << " out " << str(out);
        for (float c : {out.x, out.y, out.z}) {
          EXPECT_GE(c, 0.0f) << str(out);
          EXPECT_LT(c, 360.0f) << str(out);
        }
      }
}

TEST(Math, SlerpTurnsAtAnEvenRateAlongTheShortArc) {
  const Quat a = Quat::euler({10, 20, 30});
  const Quat b = Quat::euler({-40, 110, 5});
  const float whole = Quat::angle(a, b);
  ASSERT_GT(whole, 60.0f);
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    const Quat s = Quat::slerp(a, b, t);
    EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w, 1.0f, 1e-5f) << t;
    EXPECT_NEAR(Quat::angle(a, s), t * whole, 0.1f) << t;
    EXPECT_NEAR(Quat::angle(s, b), (1 - t) * whole, 0.1f) << t;
  }
  // The same rotation written with the opposite sign takes the same (short) path.
  const Quat negB{-b.x, -b.y, -b.z, -b.w};
  EXPECT_LT(gap(Quat::slerp(a, negB, 0.5f), Quat::slerp(a, b, 0.5f)), 1e-4f);
  // Halfway between no turn and a quarter turn about Y is an eighth turn about Y.
  const Quat half = Quat::slerp(Quat::identity(), Quat::angleAxis(90, Vec3::up()), 0.5f);
  EXPECT_LT(gap(half, Quat::angleAxis(45, Vec3::up())), 1e-4f);
  // t is clamped; nearly equal rotations (the linear branch) still give unit results.
  EXPECT_LT(gap(Quat::slerp(a, b, 2.0f), b), 1e-4f);
  EXPECT_LT(gap(Quat::slerp(a, b, -1.0f), a), 1e-4f);
  const Quat near = Quat::euler({10, 20.5f, 30});
  const Quat n = Quat::slerp(a, near, 0.5f);
  EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w, 1.0f, 1e-5f);
  EXPECT_NEAR(Quat::angle(a, n), Quat::angle(a, near) / 2, 0.1f);
}

TEST(Math, LookRotationPointsForwardAlongTheDirectionWithUpUpwards) {
  const Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0},           {0, 0, -1},    {-1, 0, 0},
                       {1, 1, 1}, {0.2f, -0.9f, 0.1f}, {-3, 0.5f, -4}};
  for (Vec3 d : dirs) {
    const Quat q = Quat::lookRotation(d);
    expectNear(q * Vec3::forward(), d.normalized(), 1e-5f, "forward of " + str(d));
    const Vec3 up = q * Vec3::up();
    const Vec3 right = q * Vec3::right();
    EXPECT_GT(up.y, 0.0f) << str(d);              // never upside down
    EXPECT_NEAR(right.y, 0.0f, 1e-5f) << str(d);  // no roll: right stays level
    EXPECT_NEAR(Vec3::dot(up, d.normalized()), 0.0f, 1e-5f) << str(d);
  }
  EXPECT_LT(gap(Quat::lookRotation(Vec3::forward()), Quat::identity()), 1e-4f);
  EXPECT_LT(gap(Quat::lookRotation({0, 0, -1}), Quat::angleAxis(180, Vec3::up())), 1e-4f);
  // A custom up vector: looking forward with up along +X rolls the view a quarter turn.
  expectNear(Quat::lookRotation(Vec3::forward(), Vec3::right()) * Vec3::up(), Vec3::right(), 1e-5f,
             "custom up");
  // Straight up or down (direction along up) still looks along the direction.
  expectNear(Quat::lookRotation(Vec3::up()) * Vec3::forward(), Vec3::up(), 1e-5f, "straight up");
  expectNear(Quat::lookRotation({0, -2, 0}) * Vec3::forward(), {0, -1, 0}, 1e-5f, "straight down");
  EXPECT_EQ(Quat::lookRotation(Vec3::zero()), Quat::identity());
}

}  // namespace
}  // namespace elimia::test
