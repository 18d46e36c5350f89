// Quaternion and matrix operations that are too long to inline.
#include "platform/core/math.h"

#include <algorithm>

namespace elimia {

// Turns rotations into angles, blends and builds them, and multiplies, inverts and composes 4x4
// matrices, including projections. The functions keep no state and return new values, so a result
// may be assigned over one of its inputs. Most matrix code goes through at(row, column), while
// affineProduct, trs and the comparison index m[column][row] directly; mixing the two orders
// transposes the result. Degenerate input mostly yields a fixed fallback, such as zero angles, the
// identity or the zero matrix.
static float wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  // fmod keeps the sign of its input, so -90 arrives here as -90 and leaves as 270.
  if (r < 0) r += 360.0f;
  // A tiny negative angle lands just under 360 or rounds to it: -0.0002 becomes about 359.9998 and
  // is reported as 0.
  if (r >= 359.9995f) r = 0;
  return r;
}

Vec3 Quat::eulerAngles() const {
  // Inverse of euler(): q = Ry * Rx * Rz. Worked in double from the rotation matrix's elements,
  // with the pitch from atan2 of its sine and cosine (asin loses the last quarter degree before
  // the pole in float); yaw and roll are only undefined within a hair of the pole itself.
  const double l = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (l < 1e-12) return {};
  const double qx = x / l, qy = y / l, qz = z / l, qw = w / l;
  const double sinX = 2.0 * (qw * qx - qy * qz);
  const double m10 = 2.0 * (qx * qy + qw * qz), m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
  const double m02 = 2.0 * (qx * qz + qw * qy), m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
  // Row 1 holds cos(pitch) times the sine and cosine of roll, so its length is cos(pitch) without
  // a sign. Pitch therefore stays within -90 to 90 before wrapping, and -30 comes out as 330.
  const double cosX = std::sqrt(m10 * m10 + m11 * m11);
  const double toDeg = 180.0 / 3.14159265358979323846;
  double ex = std::atan2(sinX, cosX) * toDeg, ey, ez;
  if (cosX < 1e-9) {
    // At the pole only yaw minus roll (or plus, looking down) is defined: all of it goes to yaw.
    const double m00 = 1.0 - 2.0 * (qy * qy + qz * qz), m20 = 2.0 * (qx * qz - qw * qy);
    // With pitch 90, yaw 50 and roll 20 make the same rotation as yaw 30 and roll 0.
    ey = std::atan2(-m20, m00) * toDeg;
    ez = 0;
  } else {
    ey = std::atan2(m02, m22) * toDeg;
    ez = std::atan2(m10, m11) * toDeg;
  }
  return {wrap360(float(ex)), wrap360(float(ey)), wrap360(float(ez))};
}

// Expects unit quaternions and gives 0 to 180 degrees. The absolute value is taken because q and
// -q are the same rotation; min keeps rounding above 1 from making acos return NaN. For a quarter
// turn against the identity, d is 0.7071, acos gives 45 degrees, and doubling gives 90.
float Quat::angle(Quat a, Quat b) {
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRadToDeg;
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Negating b keeps its rotation but picks the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Below about 3.6 degrees of rotation between the two, sin(th) nears zero and the division
  // further down loses precision, so a straight blend is used and brought back to unit length.
  if (d > 0.9995f) {
    return Quat{lerpf(a.x, b.x, t), lerpf(a.y, b.y, t), lerpf(a.z, b.z, t), lerpf(a.w, b.w, t)}
        .normalized();
  }
  float th = std::acos(d);
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.length() < 1e-6f) return {};
  Vec3 r = Vec3::cross(up, f).normalized();
  // With forward and up both (0, 1, 0) the cross product vanishes; world X then serves as right,
  // and u becomes (0, 0, -1).
  if (r.length() < 1e-6f) r = Vec3::right();
  // Recomputed from f and r, so the axes are perpendicular even when the given up leans towards
  // forward.
  Vec3 u = Vec3::cross(f, r);
  // Rotation matrix columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  // Each branch divides by a component that is well away from zero. Looking along (0, 0, -1) gives
  // a diagonal of -1, 1, -1 and a trace of -1, so the m11 branch runs: s is 4 and q is (0, 1, 0,
  // 0).
  float tr = m00 + m11 + m22;
  Quat q;
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

// The product applies o first, then this matrix.
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r = zero();
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
      r.at(rr, c) = s;
    }
  return r;
}

Mat4 Mat4::affineProduct(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) {
    const float x = b.m[c][0], y = b.m[c][1], z = b.m[c][2];
    for (int k = 0; k < 3; ++k) {
      const float s = a.m[0][k] * x + a.m[1][k] * y + a.m[2][k] * z;
      // Only column 3 of b is a position, so only it picks up a's translation; the last row keeps
      // the identity's 0, 0, 0, 1.
      r.m[c][k] = c == 3 ? s + a.m[3][k] : s;
    }
  }
  return r;
}

Vec3 Mat4::multiplyPoint(Vec3 p) const {
  Vec4 v = *this * Vec4{p.x, p.y, p.z, 1};
  // A w near zero has no finite point to divide out to, so the undivided coordinates are returned.
  float w = std::fabs(v.w) > 1e-12f ? v.w : 1.0f;
  return {v.x / w, v.y / w, v.z / w};
}

// Leaves out the fourth column, so translation does not move a direction.
Vec3 Mat4::multiplyVector(Vec3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

Vec4 Mat4::operator*(Vec4 v) const {
  float in[4] = {v.x, v.y, v.z, v.w}, out[4];
  for (int r = 0; r < 4; ++r) {
    out[r] = 0;
    for (int c = 0; c < 4; ++c) out[r] += at(r, c) * in[c];
  }
  return {out[0], out[1], out[2], out[3]};
}

Mat4 Mat4::transpose() const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.at(i, j) = at(j, i);
  return r;
}

Mat4 Mat4::inverse() const {
  // Gauss-Jordan elimination with partial pivoting.
  float a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = at(r, c);
      a[r][c + 4] = r == c ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    // No usable pivot means the matrix cannot be inverted, as with a scale of 0 on one axis; the
    // caller gets the zero matrix.
    if (std::fabs(a[p][c]) < 1e-12f) return zero();
    if (p != c)
      for (int k = 0; k < 8; ++k) std::swap(a[p][k], a[c][k]);
    float inv = 1.0f / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Saved first, because the loop overwrites a[r][c] while f is still needed.
      float f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Mat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.at(r, c) = a[r][c + 4];
  return out;
}

// Scales, then rotates, then translates: with scale 2, no rotation and t (5, 0, 0), the point (1,
// 0, 0) goes to (7, 0, 0).
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
  Mat4 r;
  Vec3 cx = q * Vec3{1, 0, 0} * s.x, cy = q * Vec3{0, 1, 0} * s.y, cz = q * Vec3{0, 0, 1} * s.z;
  r.m[0][0] = cx.x, r.m[0][1] = cx.y, r.m[0][2] = cx.z, r.m[0][3] = 0;
  r.m[1][0] = cy.x, r.m[1][1] = cy.y, r.m[1][2] = cy.z, r.m[1][3] = 0;
  r.m[2][0] = cz.x, r.m[2][1] = cz.y, r.m[2][2] = cz.z, r.m[2][3] = 0;
  r.m[3][0] = t.x, r.m[3][1] = t.y, r.m[3][2] = t.z, r.m[3][3] = 1;
  return r;
}

// The view looks along -Z: z = -n maps to depth -1 and z = -f to 1 after division by w, which is
// -z. With n = 1 and f = 3, z = -3 gives 3 / 3 = 1. n and f must differ, and aspect must not be 0.
Mat4 Mat4::perspective(float fovY, float aspect, float n, float f) {
  Mat4 r = zero();
  float t = 1.0f / std::tan(fovY * kDegToRad * 0.5f);
  r.at(0, 0) = t / aspect;
  r.at(1, 1) = t;
  r.at(2, 2) = -(f + n) / (f - n);
  r.at(2, 3) = -2.0f * f * n / (f - n);
  r.at(3, 2) = -1.0f;
  return r;
}

// Maps the box to -1 to 1 on each axis: with l = 0 and r = 800, x = 400 lands on 0. Opposite sides
// must differ.
Mat4 Mat4::ortho(float l, float r, float b, float t, float n, float f) {
  Mat4 m;
  m.at(0, 0) = 2.0f / (r - l);
  m.at(1, 1) = 2.0f / (t - b);
  m.at(2, 2) = -2.0f / (f - n);
  m.at(0, 3) = -(r + l) / (r - l);
  m.at(1, 3) = -(t + b) / (t - b);
  m.at(2, 3) = -(f + n) / (f - n);
  return m;
}

// Exact comparison without tolerance; a matrix holding NaN does not equal even itself.
bool Mat4::operator==(const Mat4& o) const {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (m[c][r] != o.m[c][r]) return false;
  return true;
}

}  // namespace elimia
