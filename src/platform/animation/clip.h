// Animation clips and poses: a clip's channels (a property of one target over time, sampled
// step, linear or cubic spline, rotations on the shortest path), the local pose of a set of
// targets, and the two-bone and look-at solvers the IK pass runs on a posed skeleton. Clips
// come from models (render/model.h) or from a controller's YAML (animation.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/reflect.h"

namespace elimia {

enum class ClipInterpolation { Step, Linear, CubicSpline };
enum class ClipProperty { Position, Rotation, Scale };

// One animated property of one target. Values are 3 floats per key (Position, Scale) or 4
// (Rotation: x, y, z, w); a cubic-spline channel holds in-tangent, value, out-tangent per key.
struct ClipChannel {
  int node = -1;       // a model clip: the node index
  std::string target;  // a clip written in a controller: the path below the animator's object
  ClipProperty property = ClipProperty::Position;
  ClipInterpolation interpolation = ClipInterpolation::Linear;
  std::vector<float> times;  // seconds, ascending
  std::vector<float> values;
  int width() const { return property == ClipProperty::Rotation ? 4 : 3; }
};

struct AnimationClip {
  std::string name;
  float duration = 0;  // the last key time of every channel
  std::vector<ClipChannel> channels;
  void recalculateDuration();
};

// A channel's value at `time` seconds (clamped to its first and last keys), `width()` floats
// into `out`. Rotations come out normalised, interpolated on the shorter arc.
void sampleChannel(const ClipChannel& c, float time, float* out);
// The same, starting the key search at `cursor` (a key index the caller keeps per channel, 0 at
// first), which it leaves at the key found: a clip played forward finds its keys in a step or
// two each frame instead of a search.
void sampleChannel(const ClipChannel& c, float time, float* out, std::uint32_t& cursor);
Vec3 sampleVec3(const ClipChannel& c, float time);
Quat sampleQuat(const ClipChannel& c, float time);

// The local transform of one target.
struct LocalPose {
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::one();
};
// a toward b by t: positions and scales linearly, rotations on the shorter arc.
LocalPose blendPose(const LocalPose& a, const LocalPose& b, float t);
// Spherical interpolation that takes the shorter way round (q and -q are the same rotation).
Quat slerpShortest(Quat a, Quat b, float t);

// Two-bone IK: the world rotations that turn the upper and lower bone (root at `root`, joint at
// `mid`, end at `end`) so that the end reaches `goal`, bending toward `hint` (an elbow or knee
// point; when it lies on the line, the current bend is kept). A goal beyond reach straightens the
// chain toward it; one nearer than the bones allow folds it as far as it goes. Returns the two
// world-space rotation deltas to apply to the upper and the lower bone (in that order: the lower
// one is measured after the upper has turned).
struct TwoBoneResult {
  Quat upper, lower;
};
TwoBoneResult solveTwoBone(Vec3 root, Vec3 mid, Vec3 end, Vec3 goal, Vec3 hint);

// The world rotation delta that turns `forward` (a bone's current pointing direction) toward
// `target - from`, by `weight` (0..1), limited to `maxDegrees`.
Quat lookAtDelta(Vec3 from, Vec3 forward, Vec3 target, float weight, float maxDegrees = 80);

// ---- clips written in a controller's YAML ----

struct AnimKeyData {
  float time = 0;
  Vec3 value;  // Position and Scale: the value; Rotation: Euler angles in degrees
  static void reflect(RecordBuilder<AnimKeyData>& r);
};

struct AnimChannelData {
  std::string target;  // a path below the animator's object; "" or ".": the object itself
  ClipProperty property = ClipProperty::Rotation;
  ClipInterpolation interpolation = ClipInterpolation::Linear;
  std::vector<AnimKeyData> keys;
  static void reflect(RecordBuilder<AnimChannelData>& r);
};

struct AnimClipData {
  std::string name;
  std::vector<AnimChannelData> channels;
  static void reflect(RecordBuilder<AnimClipData>& r);
};

// Builds a clip from controller data; false with `error` (without a location) on a fault: no
// keys, times out of order or not numbers, cubic spline (it needs tangents a controller cannot
// write).
bool buildClip(const AnimClipData& data, AnimationClip& out, std::string& error);

}  // namespace elimia

ELIMIA_ENUM(elimia::ClipInterpolation, "Step", "Linear", "CubicSpline");
ELIMIA_ENUM(elimia::ClipProperty, "Position", "Rotation", "Scale");
