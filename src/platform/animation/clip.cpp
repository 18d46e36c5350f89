// Sampling clip channels, blending local poses, the two-bone and look-at solvers, and the clips
// a controller's YAML writes (clip.h).
#include "platform/animation/clip.h"

#include <algorithm>
#include <cmath>

namespace elimia {

void AnimationClip::recalculateDuration() {
  duration = 0;
  for (const ClipChannel& c : channels)
    if (!c.times.empty()) duration = std::max(duration, c.times.back());
}

Quat slerpShortest(Quat a, Quat b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  if (dot > 0.9995f) {
    // Nearly the same: a normalised lerp is exact enough and never divides by ~0.
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t}
        .normalized();
  }
  // sin((1 - t) theta) = sin(theta) cos(t theta) - cos(theta) sin(t theta), with cos(theta) the
  // dot product: one sine and cosine of t theta give both weights.
  const float theta = std::acos(dot);
  const float st = std::sin(t * theta), ct = std::cos(t * theta);
  const float inv = 1.0f / std::sqrt(1 - dot * dot);  // 1 / sin(theta)
  const float wb = st * inv, wa = ct - dot * wb;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .normalized();
}

void sampleChannel(const ClipChannel& c, float time, float* out) {
  std::uint32_t cursor = 0;
  sampleChannel(c, time, out, cursor);
}

void sampleChannel(const ClipChannel& c, float time, float* out, std::uint32_t& cursor) {
  const int w = c.width();
  const std::size_t n = c.times.size();
  const bool cubic = c.interpolation == ClipInterpolation::CubicSpline;
  // The value of key k (for a cubic spline the middle of its in-tangent, value, out-tangent).
  auto value = [&](std::size_t k) { return &c.values[(cubic ? 3 * k + 1 : k) * std::size_t(w)]; };
  if (n == 0) {
    for (int i = 0; i < w; ++i) out[i] = i == 3 ? 1.0f : 0.0f;
    return;
  }
  if (!(time > c.times[0]) || n == 1) {
    std::copy(value(0), value(0) + w, out);
  } else if (time >= c.times[n - 1]) {
    std::copy(value(n - 1), value(n - 1) + w, out);
  } else {
    // The key at or before `time`: times[k] <= time < times[k + 1]. Played forward, it is the
    // last one found or a few after it; otherwise (a jump, a loop's wrap) it is searched for.
    std::size_t k = cursor;
    if (k + 1 < n && c.times[k] <= time) {
      for (int step = 0; step < 4 && c.times[k + 1] <= time; ++step) ++k;
      if (c.times[k + 1] <= time) k = n;
    } else {
      k = n;
    }
    if (k >= n)
      k = std::size_t(std::upper_bound(c.times.begin(), c.times.end(), time) - c.times.begin()) - 1;
    cursor = static_cast<std::uint32_t>(k);
    const float t0 = c.times[k], t1 = c.times[k + 1], dt = t1 - t0;
    const float u = dt > 0 ? (time - t0) / dt : 0;
    const float* a = value(k);
    const float* b = value(k + 1);
    switch (c.interpolation) {
      case ClipInterpolation::Step:
        std::copy(a, a + w, out);
        break;
      case ClipInterpolation::Linear:
        if (w == 4) {
          // Already of unit length.
          const Quat q = slerpShortest({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, u);
          out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
          return;
        } else {
          for (int i = 0; i < w; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
        }
        break;
      case ClipInterpolation::CubicSpline: {
        // Hermite: p0, its out-tangent, p1, its in-tangent, tangents scaled by the key gap.
        const float* outTan = a + w;
        const float* inTan = b - w;
        const float u2 = u * u, u3 = u2 * u;
        const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
        const float h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        for (int i = 0; i < w; ++i)
          out[i] = h00 * a[i] + h10 * dt * outTan[i] + h01 * b[i] + h11 * dt * inTan[i];
        break;
      }
    }
  }
  if (w == 4) {
    const Quat q = Quat{out[0], out[1], out[2], out[3]}.normalized();
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
  }
}

Vec3 sampleVec3(const ClipChannel& c, float time) {
  float v[4];
  sampleChannel(c, time, v);
  return {v[0], v[1], v[2]};
}

Quat sampleQuat(const ClipChannel& c, float time) {
  float v[4];
  sampleChannel(c, time, v);
  return {v[0], v[1], v[2], v[3]};
}

LocalPose blendPose(const LocalPose& a, const LocalPose& b, float t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  return {Vec3::lerp(a.position, b.position, t), slerpShortest(a.rotation, b.rotation, t),
          Vec3::lerp(a.scale, b.scale, t)};
}

namespace {

// The shortest rotation that turns direction u into direction v.
Quat fromTo(Vec3 u, Vec3 v) {
  u = u.normalized();
  v = v.normalized();
  const float d = Vec3::dot(u, v);
  if (d > 0.999999f) return Quat::identity();
  if (d < -0.999999f) {
    Vec3 axis = Vec3::cross(Vec3::right(), u);
    if (axis.length() < 1e-4f) axis = Vec3::cross(Vec3::up(), u);
    return Quat::angleAxis(180, axis);
  }
  const Vec3 c = Vec3::cross(u, v);
  return Quat{c.x, c.y, c.z, 1 + d}.normalized();
}

// The part of v at right angles to the unit direction n.
Vec3 across(Vec3 v, Vec3 n) {
  return v - n * Vec3::dot(v, n);
}

}  // namespace

TwoBoneResult solveTwoBone(Vec3 root, Vec3 mid, Vec3 end, Vec3 goal, Vec3 hint) {
  const float a = (mid - root).length(), b = (end - mid).length();
  Vec3 t = goal - root;
  float d = t.length();
  if (a < 1e-6f || b < 1e-6f) return {};
  Vec3 dir = d > 1e-6f ? t / d : (end - root).normalized();
  if (dir.length() < 0.5f) return {};
  // Reach: never quite straight (a straight chain has no bend plane to come back from).
  d = clampf(d, std::fabs(a - b) + 1e-4f, a + b - 1e-5f);
  // The bend side: toward the hint, else the side the elbow is on now.
  Vec3 side = across(hint - root, dir);
  if (side.length() < 1e-5f) side = across(mid - root, dir);
  if (side.length() < 1e-5f) {
    side = Vec3::cross(dir, Vec3::up());
    if (side.length() < 1e-5f) side = Vec3::cross(dir, Vec3::right());
  }
  side = side.normalized();
  const float x = (a * a - b * b + d * d) / (2 * d);
  const float h = std::sqrt(std::max(a * a - x * x, 0.0f));
  const Vec3 midNew = root + dir * x + side * h;
  const Vec3 endNew = root + dir * d;
  TwoBoneResult r;
  r.upper = fromTo(mid - root, midNew - root);
  const Vec3 lowerNow = r.upper * (end - mid);
  r.lower = fromTo(lowerNow, endNew - midNew);
  return r;
}

Quat lookAtDelta(Vec3 from, Vec3 forward, Vec3 target, float weight, float maxDegrees) {
  const Vec3 want = target - from;
  if (want.length() < 1e-5f || forward.length() < 1e-5f || weight <= 0) return Quat::identity();
  Quat q = fromTo(forward, want);
  const float angle = Quat::angle(Quat::identity(), q);
  float t = clamp01(weight);
  if (angle > maxDegrees && angle > 0) t *= maxDegrees / angle;
  return slerpShortest(Quat::identity(), q, t);
}

// ---- controller clips ----

void AnimKeyData::reflect(RecordBuilder<AnimKeyData>& r) {
  ELIMIA_FIELD(r, time);
  ELIMIA_FIELD(r, value);
}
void AnimChannelData::reflect(RecordBuilder<AnimChannelData>& r) {
  ELIMIA_FIELD(r, target);
  ELIMIA_FIELD(r, property);
  ELIMIA_FIELD(r, interpolation);
  ELIMIA_FIELD(r, keys);
}
void AnimClipData::reflect(RecordBuilder<AnimClipData>& r) {
  ELIMIA_FIELD(r, name);
  ELIMIA_FIELD(r, channels);
}

bool buildClip(const AnimClipData& data, AnimationClip& out, std::string& error) {
  out = {};
  out.name = data.name;
  if (data.name.empty()) {
    error = "a clip has no name";
    return false;
  }
  for (std::size_t ci = 0; ci < data.channels.size(); ++ci) {
    const AnimChannelData& cd = data.channels[ci];
    const std::string what = "clip \"" + data.name + "\" channel " + std::to_string(ci);
    if (cd.keys.empty()) {
      error = what + " has no keys";
      return false;
    }
    if (cd.interpolation == ClipInterpolation::CubicSpline) {
      error = what + ": a controller's clip is Step or Linear";
      return false;
    }
    ClipChannel ch;
    ch.target = cd.target == "." ? "" : cd.target;
    ch.property = cd.property;
    ch.interpolation = cd.interpolation;
    for (std::size_t k = 0; k < cd.keys.size(); ++k) {
      const AnimKeyData& key = cd.keys[k];
      if (!std::isfinite(key.time) || key.time < 0 || (k && key.time < cd.keys[k - 1].time)) {
        error = what + ": key times must be ascending and not negative";
        return false;
      }
      ch.times.push_back(key.time);
      if (cd.property == ClipProperty::Rotation) {
        const Quat q = Quat::euler(key.value);
        ch.values.insert(ch.values.end(), {q.x, q.y, q.z, q.w});
      } else {
        ch.values.insert(ch.values.end(), {key.value.x, key.value.y, key.value.z});
      }
    }
    out.channels.push_back(std::move(ch));
  }
  out.recalculateDuration();
  return true;
}

}  // namespace elimia
