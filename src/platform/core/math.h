// Small value types of the engine: vectors, quaternions, colours and 4x4 matrices.
// Coordinates are Y-up and left-handed (X right, Y up, Z forward); angles in the public API are
// degrees. Euler angles apply Z (roll), then X (pitch), then Y (yaw).
#pragma once

#include <cmath>

namespace elimia {

// Provides the plain values that positions, colours, rotations and transforms are computed with.
// They own nothing and are freely copied. Quat turns degrees into half-angle form and rotates Vec3
// directly, while Mat4 combines a translation, a Quat and a scale into one transform through trs.
// Products of quaternions and of matrices read right to left: the right-hand factor is applied
// first. Rotation code relies on unit quaternions, so normalise after arithmetic that may change
// the length.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // Compares components exactly, so results that differ by rounding are unequal.
  constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  // A vector too short to have a direction becomes zero instead of being divided by almost
  // nothing; lookRotation tests for that result.
  Vec3 normalized() const {
    float l = length();
    return l > 1e-12f ? *this / l : Vec3{};
  }
  static constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order of the arguments sets the sign: cross(up, forward) is right, and cross(forward, up)
  // is its opposite.
  static constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  // t is not clamped, so 2 goes as far again beyond b; Quat::slerp does clamp.
  static Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vec4() = default;
  constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Vec4&) const = default;
};

struct Color {
  // A default colour is opaque white, not transparent black.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

struct Quat {
  // w starts at 1, which makes a default quaternion the identity rotation.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Tells q from -q although both are the same rotation; angle() treats them as equal.
  constexpr bool operator==(const Quat&) const = default;

  static constexpr Quat identity() { return {}; }
  static Quat angleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.normalized();
    // A quaternion holds half the angle: 90 degrees about Y gives y and w of about 0.7071.
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }
  // Z, then X, then Y (yaw outermost).
  static Quat euler(Vec3 degrees) {
    return angleAxis(degrees.y, Vec3::up()) * angleAxis(degrees.x, Vec3::right()) *
           angleAxis(degrees.z, Vec3::forward());
  }
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // Needs a unit quaternion and gives the result of q * v * inverse(q) with two cross products.
  // For 90 degrees about Y and v = (0, 0, 1), t is (1.414, 0, 0), t * w is (1, 0, 0) and the last
  // term (0, 0, -1), which sum to (1, 0, 0).
  Vec3 operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = Vec3::cross(u, v) * 2.0f;
    return v + t * w + Vec3::cross(u, t);
  }
  constexpr Quat inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
  Quat normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    // A length near zero falls back to the identity, so the result still works as a rotation.
    return l > 1e-12f ? Quat{x / l, y / l, z / l, w / l} : Quat{};
  }
  // Euler angles in degrees, each in [0, 360), matching euler() for the same rotation.
  Vec3 eulerAngles() const;
  static float angle(Quat a, Quat b);
  static Quat slerp(Quat a, Quat b, float t);
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
};

// Column-major 4x4 matrix; m[c][r].
struct Mat4 {
  // Each inner brace is a column, so a translation sits in m[3][0] to m[3][2].
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Mat4 identity() { return {}; }
  static Mat4 zero() {
    // A new Mat4 starts as the identity, so its diagonal has to be cleared.
    Mat4 r;
    for (auto& c : r.m)
      for (float& v : c) v = 0;
    return r;
  }
  // Takes the row first although storage has the column first: at(0, 3) is m[3][0], the X
  // translation.
  float& at(int row, int col) { return m[col][row]; }
  float at(int row, int col) const { return m[col][row]; }
  Mat4 operator*(const Mat4& o) const;
  // a * b for two affine matrices (last row 0, 0, 0, 1, as every TRS product and its inverse):
  // the same result as the general product, summed in the same order, with the last row's
  // products skipped.
  static Mat4 affineProduct(const Mat4& a, const Mat4& b);
  Vec3 multiplyPoint(Vec3 p) const;
  Vec3 multiplyVector(Vec3 v) const;
  Vec4 operator*(Vec4 v) const;
  Mat4 inverse() const;
  Mat4 transpose() const;
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
  static Mat4 perspective(float fovYDegrees, float aspect, float near, float far);
  static Mat4 ortho(float left, float right, float bottom, float top, float near, float far);
  bool operator==(const Mat4& o) const;
};

// NaN fails both comparisons and passes through unchanged.
inline float clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}
// Expects lo <= hi.
inline float clampf(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
// Not clamped; callers that need t within 0 to 1 clamp it first, as slerp does.
inline float lerpf(float a, float b, float t) {
  return a + (b - a) * t;
}

}  // namespace elimia
