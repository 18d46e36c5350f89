// Animation: parameters by name, transitions and triggers, state lengths, controller files and
// their faults, controller swap and removal, and the inverse-kinematics pass.
#include "platform/animation/animation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/recorder.h"

namespace elimia::test {

// Notes each IK pass it gets and sets a hand goal through the animator.
class IkProbe : public Component {
 public:
  // The weights 1.5 and -1 lie outside 0 to 1 on purpose, so that a test can read back 1 and 0 and
  // see the clamping. The layer is noted twice, from the argument and from the animator, because
  // both must name the same pass.
  void onIkPass(int layer) override {
    layers.push_back(layer);
    Animator* a = getComponent<Animator>();
    passLayer = a->ikPassLayer();
    a->setIkPosition(IkGoal::RightHand, {1, 2, 3});
    a->setIkPositionWeight(IkGoal::RightHand, 1.5f);
    a->setLookAtWeight(-1);
  }
  std::vector<int> layers;
  // -2 is neither a layer index nor the -1 that ikPassLayer() gives outside a pass, so a probe
  // that was never called can't pass for one that was.
  int passLayer = -2;
};

// Sets a trigger from its every-frame call when asked.
class TriggerPuller : public Component {
 public:
  // Clearing the flag after use makes one request set the trigger in one frame only.
  void onFrame() override {
    if (pull) getComponent<Animator>()->setTrigger("Jump");
    pull = false;
  }
  bool pull = false;
};

ELIMIA_COMPONENT(IkProbe, Component) {}
ELIMIA_COMPONENT(TriggerPuller, Component) {}

namespace {

// Order matters among the transitions out of Jump: both wait for the exit time, and the one to
// Fall is listed first, so it wins when Grounded is false, while a grounded hero falls through to
// Idle. Arms names no default state and starts in its first, Rest. Nothing leads out of its Wave
// state, which the trigger test uses to keep a trigger unconsumed.
const char* kWalker = R"(
parameters:
  - {name: Speed, type: Float}
  - {name: Grounded, type: Bool, default: true}
  - {name: Mood, type: Int, default: 2}
  - {name: Jump, type: Trigger}
  - {name: Wave, type: Trigger}
layers:
  - name: Base
    defaultState: Idle
    states:
      - {name: Idle, length: 2, loop: true}
      - {name: Walk, length: 1.2, loop: true}
      - {name: Jump, length: 0.5}
      - {name: Fall, length: 1}
      - {name: Happy, length: 3}
    transitions:
      - {from: Any, to: Jump, conditions: [{parameter: Jump, mode: If}]}
      - {from: Idle, to: Walk, conditions: [{parameter: Speed, mode: Greater, threshold: 0.1}]}
      - {from: Walk, to: Idle, conditions: [{parameter: Speed, mode: Less, threshold: 0.1}]}
      - {from: Jump, to: Fall, conditions: [{parameter: Grounded, mode: IfNot}], exitTime: 1}
      - {from: Jump, to: Idle, exitTime: 1}
      - {from: Idle, to: Happy, conditions: [{parameter: Mood, mode: Equals, threshold: 5}]}
  - name: Arms
    ikPass: true
    states:
      - {name: Rest, length: 1}
      - {name: Wave, length: 0.25}
    transitions:
      - {from: Rest, to: Wave, conditions: [{parameter: Wave, mode: If}]}
)";

// The smallest useful controller: the layer has no name and no default state, so it starts in
// Closed, the first one listed. Neither state loops, which the normalized-time test needs.
const char* kTiny = R"(
parameters:
  - {name: Open, type: Bool}
layers:
  - states:
      - {name: Closed, length: 0.75}
      - {name: Opened, length: 4}
    transitions:
      - {from: Closed, to: Opened, conditions: [{parameter: Open, mode: If}]}
)";

// EXPECT is used because gtest's ASSERT macros can't return from a function with a result. On a
// parse fault the message is reported and the caller gets null.
std::shared_ptr<const AnimController> controllerFrom(const char* yaml, const char* name) {
  std::string error;
  auto c = AnimController::parse(name, yaml, std::string(name) + ".yaml", error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

class AnimationTest : public EngineTest {
 protected:
  // Both controllers are registered before the animator needs them, so their names resolve without
  // files. The object is inactive while the animator is added, so the controller name is already
  // set when activation starts it.
  AnimationTest() {
    AnimationSystem::get().registerController(controllerFrom(kWalker, "Walker"));
    AnimationSystem::get().registerController(controllerFrom(kTiny, "Tiny"));
    object = engine.createObject("Hero");
    object->setActive(false);
    anim = object->addComponent<Animator>();
    anim->controller = "Walker";
    object->setActive(true);
  }
  GameObject* object;
  Animator* anim;
};

TEST_F(AnimationTest, ParametersAreReadAndWrittenByNameFromTheirDefaults) {
  EXPECT_EQ(anim->getFloat("Speed"), 0);
  EXPECT_TRUE(anim->getBool("Grounded"));
  EXPECT_EQ(anim->getInteger("Mood"), 2);
  anim->setFloat("Speed", 0.05f);
  anim->setBool("Grounded", false);
  anim->setInteger("Mood", -4);
  EXPECT_FLOAT_EQ(anim->getFloat("Speed"), 0.05f);
  EXPECT_FALSE(anim->getBool("Grounded"));
  EXPECT_EQ(anim->getInteger("Mood"), -4);
  // Reads and writes with the right name and type must log nothing, not even a warning.
  EXPECT_TRUE(Log::lines().empty());
}

TEST_F(AnimationTest, UnknownOrMistypedParametersWarnAndChangeNothing) {
  // The misspelled name is deliberate. The write must not reach Speed, which is read back as 0
  // below.
  anim->setFloat("Sped", 3);
  EXPECT_EQ(anim->getInteger("Nope"), 0);
  anim->setBool("Speed", true);  // a Float
  anim->setTrigger("Grounded");  // a Bool
  EXPECT_EQ(anim->getFloat("Speed"), 0);
  EXPECT_EQ(Log::count("Animator on \"Hero\": no parameter \"Sped\""), 1u);
  EXPECT_EQ(Log::count("Animator on \"Hero\": no parameter \"Nope\""), 1u);
  EXPECT_EQ(Log::count("Animator on \"Hero\": parameter \"Speed\" is Float, not Bool"), 1u);
  EXPECT_EQ(Log::count("Animator on \"Hero\": parameter \"Grounded\" is Bool, not Trigger"), 1u);
  for (const auto& l : Log::lines()) EXPECT_EQ(l.level, LogLevel::Warning) << l.text;
}

TEST_F(AnimationTest, ATriggerIsConsumedByTheTransitionThatTestsIt) {
  // Each layer takes its own trigger in the one frame after this: layer 0 consumes Jump and layer
  // 1 consumes Wave. Reading a trigger with getBool in between does not consume it.
  frames(1);
  anim->setTrigger("Jump");
  anim->setTrigger("Wave");
  EXPECT_TRUE(anim->getBool("Jump"));  // a trigger reads like a bool
  frames(1);
  EXPECT_EQ(anim->currentStateName(), "Jump");
  EXPECT_EQ(anim->currentStateName(1), "Wave");
  EXPECT_FALSE(anim->getBool("Jump"));
  EXPECT_FALSE(anim->getBool("Wave"));
  frames(1);
  EXPECT_EQ(anim->currentStateName(), "Jump") << "the consumed trigger does not fire again";
  // A trigger that no transition can take yet stays set.
  anim->setTrigger("Wave");
  // Arms is already in its Wave state and only Rest has a transition testing this trigger, so
  // three frames pass without consuming it.
  frames(3);
  EXPECT_TRUE(anim->getBool("Wave"));
  anim->resetTrigger("Wave");
  EXPECT_FALSE(anim->getBool("Wave"));
}

// This pins the order within a frame: the animator must test its transitions after the components'
// every-frame calls. Otherwise the jump would show one frame late.
TEST_F(AnimationTest, TriggerSetDuringEveryFrameCallsActsInTheSameFrame) {
  auto* puller = object->addComponent<TriggerPuller>();
  frames(1);
  puller->pull = true;
  frames(1);
  EXPECT_EQ(anim->currentStateName(), "Jump");
}

TEST_F(AnimationTest, StateLengthFollowsTheStatePlayingOnLayerZero) {
  EXPECT_FLOAT_EQ(anim->currentStateLength(), 2);
  anim->setTrigger("Jump");
  // This frame takes the transition into Jump. Layer 1 is untouched and still reports the 1 s of
  // Rest.
  frames(1);
  EXPECT_FLOAT_EQ(anim->currentStateLength(), 0.5f);
  EXPECT_FLOAT_EQ(anim->currentStateLength(1), 1);
  frames(29);  // 0.483 s into the 0.5 s jump: its exit time is not reached
  EXPECT_EQ(anim->currentStateName(), "Jump");
  // Thirty frames would be exactly 0.5 s, where rounding could decide either way. The second frame
  // makes it 31 frames, 0.517 s, clearly past the exit time.
  frames(2);
  EXPECT_EQ(anim->currentStateName(), "Idle") << "grounded: the second exit is taken";
  EXPECT_FLOAT_EQ(anim->currentStateLength(), 2);
  EXPECT_EQ(anim->currentStateLength(7), 0) << "no such layer";
}

TEST_F(AnimationTest, ConditionsCompareParametersWithTheirThresholds) {
  struct Case {
    const char* name;
    std::function<void(Animator&)> set;
    const char* state;
  };
  // The first case sits exactly on the 0.1 threshold to show that Greater is strict. In the last
  // one Grounded is set false before the jump, so the first listed exit, to Fall, is taken.
  const Case cases[] = {
      {"speed at the threshold is not greater", [](Animator& a) { a.setFloat("Speed", 0.1f); },
       "Idle"},
      {"speed above", [](Animator& a) { a.setFloat("Speed", 0.2f); }, "Walk"},
      {"mood not equal", [](Animator& a) { a.setInteger("Mood", 4); }, "Idle"},
      {"mood equal", [](Animator& a) { a.setInteger("Mood", 5); }, "Happy"},
      {"not grounded after the jump",
       [](Animator& a) {
         a.setBool("Grounded", false);
         a.setTrigger("Jump");
       },
       "Fall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning the same controller again resets state and parameters, so no case inherits the
    // values or the state of the one before.
    anim->setController("Walker");  // fresh state and defaults
    c.set(*anim);
    // Forty frames are 0.667 s: long enough for the 0.5 s jump to end, and short enough that Fall,
    // which has no way out, is still the current state.
    frames(40);
    EXPECT_EQ(anim->currentStateName(), c.state);
  }
  anim->setController("Walker");
  anim->setFloat("Speed", 1);
  frames(1);
  anim->setFloat("Speed", 0);
  frames(1);
  EXPECT_EQ(anim->currentStateName(), "Idle") << "walk back to idle";
}

TEST_F(AnimationTest, NormalizedTimeLoopsOrStopsAtTheEnd) {
  // The result counts whole loops instead of wrapping: 3 s / 2 s gives 1.5, not 0.5.
  frames(180);  // 3 s in the looping 2 s idle
  EXPECT_NEAR(anim->normalizedTime(), 1.5f, 1e-3);
  anim->setController("Tiny");
  // Unclamped, this would be 2 / 0.75 = 2.67. A state that does not loop stops at 1.
  frames(120);  // 2 s in the 0.75 s closed state, which does not loop
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 1);
  anim->speed = 0;
  anim->setBool("Open", true);
  frames(1);
  EXPECT_EQ(anim->currentStateName(), "Opened") << "speed stops time, not transitions";
}

TEST_F(AnimationTest, ControllerSwapAndRemoval) {
  anim->setFloat("Speed", 1);
  frames(1);
  ASSERT_EQ(anim->currentStateName(), "Walk");
  // The swap acts at once: the new start state and its length are read without running a frame.
  anim->setController("Tiny");
  EXPECT_EQ(anim->currentStateName(), "Closed");
  EXPECT_FLOAT_EQ(anim->currentStateLength(), 0.75f);
  EXPECT_FALSE(anim->hasParameter("Speed"));
  anim->setController("Walker");
  EXPECT_EQ(anim->getFloat("Speed"), 0) << "parameters restart at their defaults";
  // Without a controller the getters answer with 0, an empty name or no layers, and a write to a
  // once valid parameter gets the same warning as an unknown name.
  anim->assignController(nullptr);
  EXPECT_FALSE(anim->hasController());
  EXPECT_EQ(anim->currentStateLength(), 0);
  EXPECT_EQ(anim->currentStateName(), "");
  EXPECT_EQ(anim->layerCount(), 0);
  anim->setFloat("Speed", 1);
  EXPECT_EQ(Log::count("Animator on \"Hero\": no parameter \"Speed\""), 1u);
  frames(2);  // runs without a controller
  // A controller that can't be found is logged as an error, whereas a wrong parameter name is only
  // a warning. The animator is left with no controller.
  anim->setController("Missing");
  EXPECT_FALSE(anim->hasController());
  EXPECT_EQ(Log::lines().back().level, LogLevel::Error);
}

TEST_F(AnimationTest, TheIkPassReachesEnabledComponentsWithTheLayer) {
  auto* probe = object->addComponent<IkProbe>();
  auto* off = object->addComponent<IkProbe>();
  // Disabled before the first frame runs, so this probe's list must stay empty although it sits on
  // the same object as the active one.
  off->setEnabled(false);
  frames(2);
  EXPECT_EQ(probe->layers, (std::vector<int>{1, 1})) << "only the Arms layer has an IK pass";
  EXPECT_EQ(probe->passLayer, 1);
  EXPECT_TRUE(off->layers.empty());
  EXPECT_EQ(anim->ikPassLayer(), -1) << "outside the pass";
  // What the probe wrote during the pass can still be read after the frame has ended.
  EXPECT_EQ(anim->ikPosition(IkGoal::RightHand), Vec3(1, 2, 3));
  EXPECT_EQ(anim->ikPositionWeight(IkGoal::RightHand), 1) << "weights are clamped";
  EXPECT_EQ(anim->lookAtWeight(), 0);
  anim->setEnabled(false);
  frames(1);
  EXPECT_EQ(probe->layers.size(), 2u) << "a disabled animator runs no pass";
  // The animator is enabled again while its object is inactive, so the next frame still runs no
  // pass. Only the frame after reactivation adds one, which takes the count from 2 to 3.
  anim->setEnabled(true);
  object->setActive(false);
  frames(1);
  object->setActive(true);
  frames(1);
  EXPECT_EQ(probe->layers.size(), 3u);
}

TEST_F(AnimationTest, ADisabledAnimatorDoesNotAdvance) {
  anim->setEnabled(false);
  // A disabled animator still accepts parameter writes. The value waits through the ten frames,
  // and the first enabled frame acts on it.
  anim->setFloat("Speed", 1);
  frames(10);
  EXPECT_EQ(anim->currentStateName(), "Idle");
  EXPECT_EQ(anim->normalizedTime(), 0);
  anim->setEnabled(true);
  frames(1);
  EXPECT_EQ(anim->currentStateName(), "Walk");
}

TEST_F(AnimationTest, InlineControllerFromSceneFields) {
  GameObject* o = engine.createObject("Door");
  o->setActive(false);
  auto* a = o->addComponent<Animator>();
  // No controller name is set here; the animator builds its controller from these fields on
  // activation, so they must be filled in before setActive(true).
  a->inlineController.parameters = {{"Open", AnimParamType::Bool, ""}};
  AnimLayerData layer;
  layer.states = {{"Shut", 1, false, 1, "", "", 1}, {"Ajar", 2, false, 1, "", "", 1}};
  layer.transitions = {{"Shut", "Ajar", {{"Open", AnimConditionMode::If, 0}}, -1}};
  a->inlineController.layers = {layer};
  o->setActive(true);
  ASSERT_TRUE(a->hasController());
  a->setBool("Open", true);
  frames(1);
  EXPECT_FLOAT_EQ(a->currentStateLength(), 2);
  // A broken inline controller is an error naming the object.
  GameObject* bad = engine.createObject("Gate");
  bad->setActive(false);
  auto* b = bad->addComponent<Animator>();
  // The layer is reused with a target that doesn't exist. This second animator also declares no
  // parameter Open, yet the error is about the state, so a transition's target is checked before
  // its conditions.
  layer.transitions[0].to = "Wide";
  b->inlineController.layers = {layer};
  bad->setActive(true);
  EXPECT_FALSE(b->hasController());
  EXPECT_EQ(Log::count("animation controller \"inline controller of Gate\": transition Shut -> "
                       "Wide: \"Wide\" is not a state of layer 0"),
            1u);
}

// ---- controller files ----

std::string parseError(const std::string& yaml) {
  std::string error;
  auto c = AnimController::parse("Bad", yaml, "bad.yaml", error);
  // A text that unexpectedly parses fails here, in addition to the caller's comparison of the
  // message.
  EXPECT_EQ(c, nullptr);
  return error;
}

TEST(AnimControllerFiles, FaultsNameTheFileAndLine) {
  struct Case {
    std::string yaml;
    std::string error;
  };
  const Case cases[] = {
      {"layers:\n  - states:\n      - {name: A, length: 1}\n    transitions:\n"
       "      - {from: A, to: B, exitTime: 1}\n",
       "bad.yaml:5:9: transition A -> B: \"B\" is not a state of layer 0"},
      {"parameters:\n  - {name: P, type: Float}\nlayers:\n  - states: [{name: A}]\n"
       "    transitions:\n      - from: Any\n        to: A\n        conditions:\n"
       "          - {parameter: P, mode: If}\n",
       "bad.yaml:9:13: transition Any -> A: mode If does not apply to Float parameter \"P\""},
      {"layers:\n  - states: [{name: A}, {name: B}]\n    transitions: [{from: A, to: B}]\n",
       "bad.yaml:3:19: transition A -> B needs a condition or an exit time"},
      {"parameters:\n  - {name: P, type: Int, default: lots}\nlayers: [{states: [{name: A}]}]\n",
       "bad.yaml:2:5: default \"lots\" of parameter \"P\" is not a valid Int"},
      {"layers:\n  - states: [{name: A, lenght: 2}]\n",
       "bad.yaml:2:32: unknown record field \"lenght\""},
      {"layers:\n  - states: [{name: A, length: -1}]\n",
       "bad.yaml:2:14: state \"A\" needs a length of 0 seconds or more"},
      {"parameters: []\n", "bad.yaml:1:1: the controller has no layers"},
      {"layers: [\n", "bad.yaml:2:1: end of sequence flow not found"},
      {"- just a list\n", "bad.yaml:1:1: expected a map with \"parameters\" and \"layers\""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseError(c.yaml), c.error) << c.yaml;
}

TEST(AnimControllerFiles, ControllersLoadFromTheFolderOnce) {
  Log::setEcho(false);
  Log::clear();
  {
    // The engine lives in an inner block, so it is destroyed before log echo is turned on again.
    Engine engine;
    // The process id in the folder name keeps test processes running at the same time apart.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("elimia-anim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir / "Tiny.yaml") << kTiny;
    std::ofstream(dir / "Broken.yaml") << "layers: []\n";
    AnimationSystem& sys = AnimationSystem::get();
    sys.setControllerDirectory(dir);
    auto tiny = sys.controller("Tiny");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->layers()[0].states[1].name, "Opened");
    // The same pointer comes back, so the second request is served from the loaded controller and
    // not parsed again.
    EXPECT_EQ(sys.controller("Tiny"), tiny);
    EXPECT_EQ(sys.controller("Broken"), nullptr);
    // Failure is remembered too: the second request gives null again, but the fault below is
    // logged only once.
    EXPECT_EQ(sys.controller("Broken"), nullptr);
    EXPECT_EQ(sys.controller("Absent"), nullptr);
    EXPECT_EQ(Log::count((dir / "Broken.yaml").string() + ":1:1: the controller has no layers"),
              1u);
    EXPECT_EQ(
        Log::count("animation: no controller \"Absent\" (no Absent.yaml in " + dir.string() + ")"),
        1u);
    // Controllers that are not files: refused at once, never read without end nor waited on.
    std::filesystem::create_symlink("/dev/zero", dir / "Zero.yaml");
    // A blocking open of a FIFO for reading waits for a writer, and there is none here, so a
    // loader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((dir / "Fifo.yaml").c_str(), 0600), 0);
    for (const char* name : {"Zero", "Fifo"}) {
      EXPECT_EQ(sys.controller(name), nullptr) << name;
      EXPECT_EQ(
          Log::count("animation: cannot read controller \"" + std::string(name) + "\" (" +
                     (dir / (std::string(name) + ".yaml")).string() + ": not a regular file)"),
          1u)
          << name;
    }
    std::filesystem::remove_all(dir);
  }
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
