// Poses: sampling each interpolation, rotations on the shorter arc, clip-driven state lengths,
// cross-fade weights, layer weights and masks on the test rig, a controller's own transform
// clip (a hinge), and the IK pass on the posed skeleton (two-bone reach and hint, look-at).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/model.h"
#include "support/gltf_builder.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60;

ClipChannel channel(ClipProperty p, ClipInterpolation i, std::vector<float> times,
                    std::vector<float> values) {
  ClipChannel c;
  c.property = p;
  c.interpolation = i;
  c.times = std::move(times);
  c.values = std::move(values);
  return c;
}

TEST(ClipSampling, EachInterpolationAtChosenTimes) {
  // Keys at 1 and 3: x = 2 then x = 6.
  const ClipChannel step =
      channel(ClipProperty::Position, ClipInterpolation::Step, {1, 3}, {2, 0, 0, 6, 0, 0});
  const ClipChannel linear =
      channel(ClipProperty::Position, ClipInterpolation::Linear, {1, 3}, {2, 0, 0, 6, 0, 0});
  // Cubic spline: in-tangent, value, out-tangent per key; flat tangents give smoothstep, a
  // slope of 2 per second at both ends gives the straight line again.
  const ClipChannel flat = channel(ClipProperty::Position, ClipInterpolation::CubicSpline, {1, 3},
                                   {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0});
  const ClipChannel sloped = channel(ClipProperty::Position, ClipInterpolation::CubicSpline, {1, 3},
                                     {2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 6, 0, 0, 2, 0, 0});
  struct Case {
    const ClipChannel* c;
    float time, x;
  };
  const Case cases[] = {
      {&step, 0, 2},   {&step, 1, 2},   {&step, 2.99f, 2},  {&step, 3, 6},
      {&step, 9, 6},   {&linear, 0, 2}, {&linear, 1.5f, 3}, {&linear, 2, 4},
      {&linear, 3, 6}, {&linear, 4, 6}, {&flat, 1, 2},      {&flat, 1.5f, 2 + 4 * 0.15625f},
      {&flat, 2, 4},   {&flat, 3, 6},   {&sloped, 1.5f, 3}, {&sloped, 2.5f, 5},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(sampleVec3(*c.c, c.time).x, c.x, 1e-4)
        << "interpolation " << int(c.c->interpolation) << " at " << c.time;
}

// A channel sampled with a kept cursor gives what a fresh search gives, whatever the order of
// the times: small steps forward, a leap over many keys, a step back, a loop's wrap, times
// before the first key, past the last and on keys.
TEST(ClipSampling, AKeptCursorGivesWhatAFreshSearchGives) {
  std::vector<float> times, values;
  for (int k = 0; k < 40; ++k) {
    times.push_back(0.05f * float(k) + 0.01f * float(k % 3));  // uneven gaps
    const Quat q = Quat::angleAxis(float(k * k % 50) - 25, Vec3{0.3f, 1, 0.1f}.normalized());
    values.insert(values.end(), {q.x, q.y, q.z, q.w});
  }
  const ClipChannel rotation =
      channel(ClipProperty::Rotation, ClipInterpolation::Linear, times, values);
  std::vector<float> positions;
  for (std::size_t i = 0; i < values.size(); i += 4)
    positions.insert(positions.end(), {values[i], values[i + 1] * 3, values[i + 2]});
  const ClipChannel steps =
      channel(ClipProperty::Position, ClipInterpolation::Step, times, positions);
  std::vector<float> order;
  for (float t = 0; t < 0.6f; t += 1.0f / 60) order.push_back(t);  // frame by frame
  for (float t : {1.5f, 1.2f, 0.0f, -1.0f, 0.01f, 2.5f, times[10], 0.53f, times[11], times[39],
                  times[38], 0.3f})
    order.push_back(t);
  for (const ClipChannel* c : {&rotation, &steps}) {
    std::uint32_t cursor = 0;
    for (float t : order) {
      float kept[4] = {}, fresh[4] = {};
      sampleChannel(*c, t, kept, cursor);
      sampleChannel(*c, t, fresh);
      for (int i = 0; i < c->width(); ++i) EXPECT_EQ(kept[i], fresh[i]) << "at " << t;
      EXPECT_LT(cursor, times.size());
    }
  }
}

TEST(ClipSampling, RotationsTakeTheShorterArc) {
  // The second key is the 90 degree turn about Y written as its negative quaternion: the same
  // rotation, and the way between the keys is still the 90 degree one.
  const Quat turn = Quat::angleAxis(90, Vec3::up());
  const ClipChannel c = channel(ClipProperty::Rotation, ClipInterpolation::Linear, {0, 1},
                                {0, 0, 0, 1, -turn.x, -turn.y, -turn.z, -turn.w});
  struct Case {
    float time, degrees;
  };
  for (const Case k : {Case{0, 0}, Case{0.5f, 45}, Case{0.25f, 22.5f}, Case{1, 90}}) {
    const Quat q = sampleQuat(c, k.time);
    EXPECT_NEAR(Quat::angle(Quat::identity(), q), k.degrees, 0.01) << k.time;
    EXPECT_NEAR(Quat::angle(Quat::angleAxis(k.degrees, Vec3::up()), q), 0, 0.05) << k.time;
  }
  // Wide and narrow turns about a tilted axis: each time's rotation is that fraction of the turn.
  const Vec3 axis = Vec3{1, 2, -0.5f}.normalized();
  for (float degrees : {0.5f, 10.0f, 90.0f, 170.0f}) {
    const Quat q = Quat::angleAxis(degrees, axis);
    for (float t : {0.1f, 0.5f, 0.9f})
      EXPECT_NEAR(
          Quat::angle(slerpShortest(Quat::identity(), q, t), Quat::angleAxis(t * degrees, axis)), 0,
          0.02)
          << degrees << " degrees at " << t;
  }
  // A step channel and a single key hold the value; an empty one is the identity.
  const ClipChannel one = channel(ClipProperty::Rotation, ClipInterpolation::Step, {2},
                                  {turn.x, turn.y, turn.z, turn.w});
  EXPECT_NEAR(Quat::angle(turn, sampleQuat(one, 0)), 0, 1e-3);
  EXPECT_NEAR(Quat::angle(turn, sampleQuat(one, 5)), 0, 1e-3);
}

class Poses : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("elimia_pose_test_" + std::to_string(rd()));
    fs::create_directories(dir_ / "models");
    std::ofstream(dir_ / "models" / "rig.glb", std::ios::binary) << test::testRig();
    ModelLibrary::get().setDirectory(dir_ / "models");
    ModelLibrary::get().setCookDirectory({});
  }
  void TearDown() override {
    ModelLibrary::get().setDirectory(dir_ / "gone");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The rig on an object, with an animator running the controller written in `yaml`.
  Animator* rig(const std::string& yaml) {
    GameObject* o = engine_.createObject("Hero");
    o->addComponent<Model>()->setFile("rig.glb");
    std::string error;
    auto c = AnimController::parse("Rig", yaml, "rig.yaml", error);
    EXPECT_TRUE(c) << error;
    Animator* a = o->addComponent<Animator>();
    a->assignController(c);
    return a;
  }
  // The rig playing its elbow bend, its right hand reaching through the IK pass when given a goal.
  Animator* bendingArm() {
    Animator* a = rig(R"(
layers:
  - states: [{name: Bend, clip: Bend}]
)");
    a->rightHand = "Root/Shoulder/Elbow/Hand";
    return a;
  }
  GameObject* node(const char* path) { return engine_.roots()[0]->find(path); }
  float elbowDegrees() {
    return Quat::angle(Quat::identity(), node("Root/Shoulder/Elbow")->transform.localRotation);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_.frame(kFrame);
  }
  std::string lastError() const {
    for (auto it = Log::lines().rbegin(); it != Log::lines().rend(); ++it)
      if (it->level == LogLevel::Error) return it->text;
    return "";
  }
  fs::path dir_;
  Engine engine_;
};

TEST_F(Poses, AStatePlaysItsModelClipAndTakesItsLengthFromIt) {
  Animator* a = rig(R"(
parameters: [{name: Up, type: Trigger}]
layers:
  - name: Base
    states:
      - {name: Bend, clip: Bend}
      - {name: Raise, clip: Raise}
      - {name: Wait}
      - {name: Short, clip: Bend, length: 0.25}
    transitions:
      - {from: Any, to: Raise, conditions: [{parameter: Up, mode: If}]}
)");
  EXPECT_FLOAT_EQ(a->currentStateLength(), 1.0f);
  frames(30);  // half a second of the bend: 45 degrees
  EXPECT_NEAR(elbowDegrees(), 45, 1.0);
  frames(40);  // past its end it holds the last key
  EXPECT_NEAR(elbowDegrees(), 90, 0.01);
  // The hand swings with the elbow: 0.5 from it, now sideways (the bend is about Z).
  const Vec3 elbow = node("Root/Shoulder/Elbow")->transform.position();
  const Vec3 hand = node("Root/Shoulder/Elbow/Hand")->transform.position();
  EXPECT_NEAR(Vec3::distance(elbow, hand), 0.5f, 1e-4);
  EXPECT_NEAR(hand.y, elbow.y, 1e-4);
  a->setTrigger("Up");
  frames(1);
  EXPECT_EQ(a->currentStateName(), "Raise");
  EXPECT_FLOAT_EQ(a->currentStateLength(), 2.0f);
  frames(20);  // the step clip: up by 1 from 0.5 s on
  EXPECT_NEAR(node("Root")->transform.localPosition.y, 0, 1e-6);
  frames(20);
  EXPECT_NEAR(node("Root")->transform.localPosition.y, 1, 1e-6);
  EXPECT_TRUE(lastError().empty()) << lastError();
}

TEST_F(Poses, AnUnknownClipIsReportedOnce) {
  Animator* a = rig(R"(
layers:
  - states: [{name: Dance, clip: Tango}]
)");
  frames(3);
  EXPECT_NE(lastError().find("state \"Dance\" plays clip \"Tango\", which neither"),
            std::string::npos)
      << lastError();
  EXPECT_FLOAT_EQ(a->currentStateLength(), 1.0f);
  int count = 0;
  for (const auto& l : Log::lines()) count += l.text.find("Tango") != std::string::npos;
  EXPECT_EQ(count, 1);
}

// A controller's own clip: a gate's arm swinging up by 90 degrees over 2 seconds, and a
// cross-fade between two held positions of a bar.
TEST_F(Poses, ControllerClipsAndCrossFadeWeights) {
  GameObject* gate = engine_.createObject("Gate");
  GameObject* arm = engine_.createObject("Arm", engine_.createObject("Hinge", gate));
  arm->transform.localPosition = {2, 0, 0};
  std::string error;
  auto c = AnimController::parse("Gate", R"(
parameters: [{name: Open, type: Trigger}, {name: Slide, type: Trigger}]
clips:
  - name: Opening
    channels:
      - target: Hinge
        property: Rotation
        keys: [{time: 0, value: [0, 0, 0]}, {time: 2, value: [0, 0, 90]}]
  - name: Left
    channels: [{target: Hinge/Arm, property: Position, keys: [{time: 0, value: [0, 0, 0]}]}]
  - name: Right
    channels: [{target: Hinge/Arm, property: Position, keys: [{time: 0, value: [10, 0, 0]}]}]
layers:
  - states:
      - {name: Closed}
      - {name: Opening, clip: Opening}
      - {name: Left, clip: Left}
      - {name: Right, clip: Right}
    transitions:
      - {from: Closed, to: Opening, conditions: [{parameter: Open, mode: If}]}
      - {from: Any, to: Left, conditions: [{parameter: Slide, mode: If}]}
      - {from: Left, to: Right, exitTime: 0, duration: 1}
)",
                                 "gate.yaml", error);
  ASSERT_TRUE(c) << error;
  Animator* a = gate->addComponent<Animator>();
  a->assignController(c);
  frames(2);
  EXPECT_EQ(gate->find("Hinge")->transform.localRotation, Quat::identity());
  a->setTrigger("Open");
  frames(1);
  EXPECT_FLOAT_EQ(a->currentStateLength(), 2.0f);
  frames(60);  // one second into the opening: 45 degrees
  EXPECT_NEAR(Quat::angle(Quat::identity(), gate->find("Hinge")->transform.localRotation), 45, 1);
  frames(70);
  EXPECT_NEAR(arm->transform.position().y, 2, 1e-3);  // the arm points up
  EXPECT_NEAR(arm->transform.position().x, 0, 1e-3);

  // Left holds x = 0; Right (x = 10) takes over at once with a fade of one second.
  a->setTrigger("Slide");
  frames(2);
  ASSERT_EQ(a->currentStateName(), "Right");
  struct Case {
    int frames;
    float x;  // 10 times the fade weight of the new state
  };
  // The fade's clock starts with the frame after the one that took the transition.
  EXPECT_NEAR(arm->transform.localPosition.x, 0, 0.02);
  for (const Case k : {Case{15, 2.5f}, Case{15, 5.0f}, Case{15, 7.5f}, Case{30, 10.0f}}) {
    frames(k.frames);
    EXPECT_NEAR(arm->transform.localPosition.x, k.x, 0.02) << k.frames;
  }
}

// Layers: a second layer over the first, by its weight, only where its mask allows.
TEST_F(Poses, LayerWeightsAndMasks) {
  struct Case {
    const char* mask;
    float weight;
    float elbowDegrees;  // the base layer holds the elbow straight; the top layer bends it
    float rootY;         // the top layer's clip also raises the root, outside a mask
  };
  const Case cases[] = {
      {"[]", 1, 90, 1},    {"[]", 0.5f, 45, 0.5f},  {"[Shoulder]", 1, 90, 0},
      {"[Hand]", 1, 0, 0}, {"[Shoulder]", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " weight " + std::to_string(c.weight));
    for (GameObject* r : std::vector<GameObject*>(engine_.roots())) engine_.destroyImmediate(r);
    Animator* a = rig(std::string(R"(
clips:
  - name: Straight
    channels: [{target: Root/Shoulder/Elbow, property: Rotation, keys: [{time: 0, value: [0, 0, 0]}]}]
  - name: BendAndRaise
    channels:
      - {target: Root/Shoulder/Elbow, property: Rotation, keys: [{time: 0, value: [0, 0, 90]}]}
      - {target: Root, property: Position, keys: [{time: 0, value: [0, 1, 0]}]}
layers:
  - states: [{name: Hold, clip: Straight}]
  - name: Top
    mask: )") + c.mask +
                      R"(
    states: [{name: Bend, clip: BendAndRaise}]
)");
    a->setLayerWeight(1, c.weight);
    frames(2);
    EXPECT_NEAR(elbowDegrees(), c.elbowDegrees, 0.1);
    EXPECT_NEAR(node("Root")->transform.localPosition.y, c.rootY, 1e-4);
  }
}

// The IK pass on the posed arm: Shoulder -> Elbow -> Hand, 0.5 m each, shoulder at (-0.2, 1, 0).
TEST_F(Poses, TwoBoneIkReachesTheGoalAndBendsTowardTheHint) {
  Animator* a = bendingArm();
  const Vec3 shoulder{-0.2f, 1, 0};
  struct Case {
    const char* name;
    Vec3 goal, hint;
    float hintWeight;
    bool reachable;
  };
  const Case cases[] = {
      {"in front", {-0.2f, 1.4f, 0.6f}, {-0.2f, 2, 0}, 1, true},
      {"to the side, elbow down", {0.5f, 1.2f, 0}, {0, 0.5f, 0}, 1, true},
      {"to the side, elbow up", {0.5f, 1.2f, 0}, {0, 2, 0}, 1, true},
      {"close in", {-0.1f, 1.2f, 0.1f}, {-0.2f, 1, 1}, 1, true},
      {"no hint keeps the bend side", {-0.2f, 1.7f, 0.3f}, {}, 0, true},
      {"out of reach", {2, 1, 0}, {0, 2, 0}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->setIkPosition(IkGoal::RightHand, c.goal);
    a->setIkPositionWeight(IkGoal::RightHand, 1);
    a->setIkHintPosition(IkGoal::RightHand, c.hint);
    a->setIkHintWeight(IkGoal::RightHand, c.hintWeight);
    frames(3);
    const Vec3 hand = node("Root/Shoulder/Elbow/Hand")->transform.position();
    const Vec3 elbow = node("Root/Shoulder/Elbow")->transform.position();
    // The bones keep their lengths.
    EXPECT_NEAR(Vec3::distance(node("Root/Shoulder")->transform.position(), elbow), 0.5f, 1e-3);
    EXPECT_NEAR(Vec3::distance(elbow, hand), 0.5f, 1e-3);
    if (c.reachable) {
      EXPECT_LT(Vec3::distance(hand, c.goal), 0.01f) << hand.x << " " << hand.y << " " << hand.z;
    } else {
      // Straight toward the goal, as far as the arm goes.
      const Vec3 dir = (c.goal - shoulder).normalized();
      EXPECT_LT(Vec3::distance(hand, shoulder + dir * 1.0f), 0.01f);
    }
    if (c.hintWeight > 0 && c.reachable) {
      // The elbow lies on the hint's side of the shoulder-goal line.
      const Vec3 line = (c.goal - shoulder).normalized();
      auto off = [&](Vec3 p) {
        const Vec3 v = p - shoulder;
        return v - line * Vec3::dot(v, line);
      };
      EXPECT_GT(Vec3::dot(off(elbow), off(c.hint)), 0);
    }
  }
  // Weight 0: the pose of the clip comes back (20 frames into the one-second bend: 30 degrees).
  a->setIkPositionWeight(IkGoal::RightHand, 0);
  frames(2);
  EXPECT_NEAR(elbowDegrees(), 30, 0.01);
  EXPECT_NEAR(Quat::angle(Quat::identity(), node("Root/Shoulder")->transform.localRotation), 0,
              0.01);
}

TEST_F(Poses, LookAtTurnsTheHeadTowardTheTargetByItsWeight) {
  Animator* a = rig(R"(
layers:
  - states: [{name: Hold}]
)");
  a->head = "Root/Shoulder/Elbow/Hand";  // the hand stands in for a head here
  GameObject* headObj = node("Root/Shoulder/Elbow/Hand");
  struct Case {
    Vec3 offset;  // of the target from the head, whose forward is +Z
    float weight, degrees;
  };
  const Case cases[] = {
      {{1, 0, 1}, 1, 45}, {{1, 0, 1}, 0.5f, 22.5f}, {{1, 0, 0}, 1, 80},  // at most 80 degrees
      {{0, 1, 1}, 1, 45}, {{1, 0, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    a->setLookAtPosition(headObj->transform.position() + c.offset);
    a->setLookAtWeight(c.weight);
    frames(2);
    EXPECT_NEAR(Quat::angle(Quat::identity(), headObj->transform.rotation()), c.degrees, 0.1)
        << c.offset.x << " " << c.offset.y << " " << c.weight;
    if (c.weight == 1 && c.degrees < 80) {
      EXPECT_NEAR(Vec3::dot(headObj->transform.forward(), c.offset.normalized()), 1, 1e-4);
    }
  }
}

// A prop held under the hand, read every frame while the clip bends the elbow, the IK pass
// takes the hand to a goal and the character is moved: each read sees the pose written since
// the last one (the world placement kept from the previous frame is never served stale).
TEST_F(Poses, APropUnderABoneFollowsThePoseItWasReadBefore) {
  Animator* a = bendingArm();
  frames(1);
  GameObject* prop = engine_.createObject("Prop", node("Root/Shoulder/Elbow/Hand"));
  prop->transform.localPosition = {0, 0.1f, 0};
  // The prop's world place composed afresh from the local values of it and its ancestors.
  auto composed = [&] {
    Vec3 p = prop->transform.localPosition;
    for (const GameObject* o = prop->parent(); o; o = o->parent())
      p = o->transform.localPosition +
          o->transform.localRotation * Vec3::scale(o->transform.localScale, p);
    return p;
  };
  const Vec3 start = prop->transform.position();
  float travelled = 0;
  Vec3 last = start;
  auto check = [&](const char* what) {
    const Vec3 now = prop->transform.position();
    EXPECT_LT(Vec3::distance(now, composed()), 1e-4f) << what;
    travelled += Vec3::distance(now, last);
    last = now;
  };
  for (int i = 0; i < 30; ++i) {
    frames(1);
    check("the clip bends the elbow");
  }
  a->setIkPosition(IkGoal::RightHand, {-0.2f, 1.4f, 0.6f});
  a->setIkPositionWeight(IkGoal::RightHand, 1);
  for (int i = 0; i < 3; ++i) {
    frames(1);
    check("the IK pass reaches the goal");
  }
  engine_.roots()[0]->transform.localPosition = {5, 0, 0};
  check("the character moved");
  EXPECT_GT(travelled, 5.5f);
  EXPECT_GT(Vec3::distance(prop->transform.position(), start), 5.0f);
}

// Playback at the pace of the ground speed: a foot that sweeps back 0.7 m in half a second
// (a stride authored for 1.4 m/s) stays planted while the body moves at walk and run speeds.
TEST_F(Poses, StridesFollowTheGroundSpeedSoTheFootDoesNotSlide) {
  GameObject* walker = engine_.createObject("Walker");
  engine_.createObject("Foot", walker);
  std::string error;
  auto c = AnimController::parse("Stride", R"(
parameters: [{name: Speed, type: Float}]
clips:
  - name: Stance
    channels:
      - {target: Foot, property: Position, keys: [{time: 0, value: [0, 0, 0.35]}, {time: 0.5, value: [0, 0, -0.35]}]}
layers:
  - states: [{name: Walk, clip: Stance, loop: true, speedParameter: Speed, speedReference: 1.4}]
)",
                                 "stride.yaml", error);
  ASSERT_TRUE(c) << error;
  Animator* a = walker->addComponent<Animator>();
  a->assignController(c);
  for (float v : {1.0f, 2.2f, 5.5f}) {
    SCOPED_TRACE(v);
    a->assignController(c);  // the stride starts again at its first key
    walker->transform.localPosition = {};
    a->setFloat("Speed", v);
    frames(1);
    const float planted = walker->find("Foot")->transform.position().z;
    // Within one stance (the foot sweeps 0.7 m at 1.4 m/s of clip time, scaled by the pace).
    const int n = static_cast<int>(0.45f * 1.4f / v * 60);
    float worst = 0;
    for (int i = 0; i < n; ++i) {
      walker->transform.localPosition.z += v * float(kFrame);
      frames(1);
      worst = std::max(worst, std::fabs(walker->find("Foot")->transform.position().z - planted));
    }
    EXPECT_LT(worst, 0.03f);
  }
  // Standing still, the stride stops.
  a->setFloat("Speed", 0);
  frames(1);
  const float z = walker->find("Foot")->transform.localPosition.z;
  frames(20);
  EXPECT_FLOAT_EQ(walker->find("Foot")->transform.localPosition.z, z);
  // A speed parameter that is not a Float is refused when the controller is built.
  EXPECT_FALSE(AnimController::parse("Bad", R"(
parameters: [{name: Speed, type: Int}]
layers: [{states: [{name: Walk, speedParameter: Speed}]}]
)",
                                     "bad.yaml", error));
  EXPECT_NE(error.find("speedParameter \"Speed\" is not a Float parameter"), std::string::npos)
      << error;
}

// A character: her capsule and locomotion animator on the root, her model (and the animator of
// her scripted moves) on a child. The root's states play the child model's clips, and the
// child's animator, though enabled first, poses after the root's, so its move shows.
TEST_F(Poses, ARootAnimatorPlaysItsChildModelAndTheChildAnimatorLiesOverIt) {
  GameObject* hero = engine_.createObject("Hero");
  GameObject* body = engine_.createObject("Body", hero);
  body->addComponent<Model>()->setFile("rig.glb");
  std::string error;
  auto moves = AnimController::parse(
      "Moves", "layers: [{states: [{name: Rest}, {name: Bend, clip: Bend, speed: 2}]}]",
      "moves.yaml", error);
  ASSERT_TRUE(moves) << error;
  auto walk = AnimController::parse("Walk", "layers: [{states: [{name: Bend, clip: Bend}]}]",
                                    "walk.yaml", error);
  ASSERT_TRUE(walk) << error;
  Animator* scripted = body->addComponent<Animator>();
  scripted->assignController(moves);
  Animator* locomotion = hero->addComponent<Animator>();
  locomotion->assignController(walk);
  auto elbow = [&] {
    return Quat::angle(Quat::identity(),
                       hero->find("Body/Root/Shoulder/Elbow")->transform.localRotation);
  };
  // The scripted animator rests in a state without a clip: the root's bend shows, half way.
  frames(30);
  EXPECT_NEAR(elbow(), 45, 1.0);
  // Its own bend at twice the pace wins over the root's.
  auto twice = AnimController::parse(
      "Twice", "layers: [{states: [{name: Bend, clip: Bend, speed: 2}]}]", "twice.yaml", error);
  ASSERT_TRUE(twice) << error;
  scripted->assignController(twice);
  locomotion->assignController(walk);
  frames(15);  // a quarter second: the root's bend is at 22.5 degrees, the child's at 45
  EXPECT_NEAR(elbow(), 45, 1.0);
  // Without a controller the child poses nothing and the root's pose is back.
  scripted->assignController(nullptr);
  frames(1);
  EXPECT_NEAR(elbow(), 24, 1.5);
  EXPECT_TRUE(lastError().empty()) << lastError();
}

}  // namespace
}  // namespace elimia
