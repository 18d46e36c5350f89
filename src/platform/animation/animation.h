// Animation: animator controllers (layers of states with lengths, shared parameters, and
// transitions on parameter conditions), the Animator component that runs one on an object, and
// the inverse-kinematics pass that lets the object's components set hand, foot and look-at
// goals. The model keeps time and state only; a renderer poses meshes from it. Controllers come
// from YAML files under assets/animations/ or inline from scene data (docs/SERVICES.md).
#pragma once

#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/clip.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"

namespace elimia {

enum class AnimParamType { Bool, Int, Float, Trigger };
// If / IfNot: a bool or trigger is set / not set. Greater, Less: an int or float against the
// threshold. Equals, NotEqual: an int against the threshold.
enum class AnimConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

// ---- controller data, as written in files and scene data ----

struct AnimParameterData {
  std::string name;
  AnimParamType type = AnimParamType::Float;
  std::string defaultValue;  // "default"; empty: false / 0
  static void reflect(RecordBuilder<AnimParameterData>& r);
};

struct AnimConditionData {
  std::string parameter;
  AnimConditionMode mode = AnimConditionMode::If;
  float threshold = 0;
  static void reflect(RecordBuilder<AnimConditionData>& r);
};

struct AnimStateData {
  std::string name;
  // Seconds at speed 1; unset (NaN): the clip's length, or 1 without a clip.
  float length = std::numeric_limits<float>::quiet_NaN();
  bool loop = false;
  float speed = 1;
  // The clip it plays: one of the controller's own clips, else one of the model on the
  // animator's object. Empty: none (the state only keeps time).
  std::string clip;
  // A Float parameter that scales the playback: the clip runs at speed × value / speedReference,
  // so a walk authored for 1.4 m/s (speedReference 1.4) keeps its feet on the ground at any
  // pace ("Speed", which the character controller sets to her speed over the ground).
  std::string speedParameter;
  float speedReference = 1;
  static void reflect(RecordBuilder<AnimStateData>& r);
};

struct AnimTransitionData {
  std::string from;  // a state's name, or "Any"
  std::string to;
  std::vector<AnimConditionData> conditions;
  float exitTime = -1;  // normalized time the source state must reach first; < 0: none
  float duration = 0;   // seconds of cross-fade from the old state's pose to the new one's
  static void reflect(RecordBuilder<AnimTransitionData>& r);
};

struct AnimLayerData {
  std::string name;
  bool ikPass = false;
  std::string defaultState;  // empty: the first state
  float weight = 1;          // how much of this layer's pose lies over the layers before it
  // Names of nodes below the animator's object: the layer poses those and everything under
  // them only (an upper-body layer names the spine). Empty: every target its clips animate.
  std::vector<std::string> mask;
  std::vector<AnimStateData> states;
  std::vector<AnimTransitionData> transitions;
  static void reflect(RecordBuilder<AnimLayerData>& r);
};

struct AnimControllerData {
  std::vector<AnimParameterData> parameters;
  std::vector<AnimLayerData> layers;
  std::vector<AnimClipData> clips;  // transform clips for simple props
  static void reflect(RecordBuilder<AnimControllerData>& r);
};

// ---- a checked controller, shared by every animator that uses it ----

struct AnimValue {
  float f = 0;     // Float
  int i = 0;       // Int
  bool b = false;  // Bool, Trigger
};

class AnimController {
 public:
  struct Parameter {
    std::string name;
    AnimParamType type;
    AnimValue initial;
  };
  struct Condition {
    int parameter;
    AnimConditionMode mode;
    float threshold;
  };
  struct Transition {
    int from;  // -1: any state
    int to;
    std::vector<Condition> conditions;
    float exitTime;
    float duration = 0;
  };
  struct State {
    std::string name;
    float length, speed;  // length < 0: from the clip
    bool loop;
    std::string clip;
    int ownClip = -1;         // index into clips(), or -1: looked up in the model
    int speedParameter = -1;  // a Float parameter that scales the playback, or -1
    float speedReference = 1;
  };
  struct Layer {
    std::string name;
    bool ikPass;
    int defaultState;
    float weight = 1;
    std::vector<std::string> mask;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int findState(std::string_view name) const;
  };

  // Checks and compiles the data. On a fault returns nullptr with `error` set; when `source`
  // (the parsed file) is given the message starts with the faulty entry's file:line:column.
  static std::shared_ptr<const AnimController> build(const std::string& name,
                                                     const AnimControllerData& data,
                                                     std::string& error,
                                                     const DataNode* source = nullptr);
  // Parses YAML text (a map with "parameters" and "layers") and builds; `fileName` names the
  // text in messages.
  static std::shared_ptr<const AnimController> parse(const std::string& name,
                                                     std::string_view yamlText,
                                                     const std::string& fileName,
                                                     std::string& error);

  const std::string& name() const { return name_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::vector<Layer>& layers() const { return layers_; }
  const std::vector<AnimationClip>& clips() const { return clips_; }
  int findParameter(std::string_view name) const;

 private:
  std::string name_;
  std::vector<Parameter> parameters_;
  std::vector<Layer> layers_;
  std::vector<AnimationClip> clips_;
};

// ---- the component ----

enum class IkGoal { LeftHand, RightHand, LeftFoot, RightFoot };

class Animator : public Component {
 public:
  // Scene fields: a controller asset's name, or (when that is empty) an inline controller.
  std::string controller;
  AnimControllerData inlineController;
  float speed = 1;
  // The end bones of the IK chains and the head, as paths below the object (a model's nodes):
  // a hand or foot goal turns the end's grandparent and parent (shoulder and elbow, hip and
  // knee) so that the end reaches the goal; the look-at turns the head. Empty: no chain.
  std::string leftHand, rightHand, leftFoot, rightFoot, head;

  // Swaps the controller by asset name (empty: removes it). The state restarts at each layer's
  // default state and the parameters at their defaults. An unknown name logs an error and
  // leaves the animator without a controller.
  void setController(const std::string& name);
  // nullptr removes the controller.
  void assignController(std::shared_ptr<const AnimController> c);
  const AnimController* controllerData() const { return ctrl_.get(); }
  bool hasController() const { return ctrl_ != nullptr; }

  // ---- parameters: an unknown name (or one of another type) logs a warning ----
  void setBool(std::string_view name, bool v);
  bool getBool(std::string_view name) const;
  void setInteger(std::string_view name, int v);
  int getInteger(std::string_view name) const;
  void setFloat(std::string_view name, float v);
  float getFloat(std::string_view name) const;
  // A trigger stays set until a transition that tests it is taken, or until reset.
  void setTrigger(const std::string& name);
  void resetTrigger(const std::string& name);
  bool hasParameter(std::string_view name) const;

  // ---- state ----
  int layerCount() const;
  // The state playing on a layer ("" without a controller or for a layer that does not exist).
  std::string currentStateName(int layer = 0) const;
  // Its length in seconds (0 without a controller).
  float currentStateLength(int layer = 0) const;
  // Time in the state over its length; keeps growing in a looping state, stops at 1 otherwise.
  float normalizedTime(int layer = 0) const;
  bool isInState(std::string_view state, int layer = 0) const;
  // A layer's weight over the layers before it (the first layer always counts fully).
  void setLayerWeight(int layer, float w);
  float layerWeight(int layer) const;
  // The clip a layer's current state plays (null: none).
  const AnimationClip* currentClip(int layer = 0);
  // Moves every layer on by dt game seconds (times speed) and takes at most one transition per
  // layer. The animation system calls it in the frame's animation step.
  void advance(float dt);

  // ---- inverse kinematics: set by components from onIkPass, read by the renderer ----
  void setIkPosition(IkGoal g, Vec3 p) { goals_[index(g)].position = p; }
  void setIkRotation(IkGoal g, Quat q) { goals_[index(g)].rotation = q; }
  void setIkPositionWeight(IkGoal g, float w) { goals_[index(g)].positionWeight = clamp01(w); }
  void setIkRotationWeight(IkGoal g, float w) { goals_[index(g)].rotationWeight = clamp01(w); }
  Vec3 ikPosition(IkGoal g) const { return goals_[index(g)].position; }
  Quat ikRotation(IkGoal g) const { return goals_[index(g)].rotation; }
  float ikPositionWeight(IkGoal g) const { return goals_[index(g)].positionWeight; }
  float ikRotationWeight(IkGoal g) const { return goals_[index(g)].rotationWeight; }
  // The bend hint of a hand or foot chain: the elbow or knee turns toward it by its weight.
  void setIkHintPosition(IkGoal g, Vec3 p) { goals_[index(g)].hint = p; }
  void setIkHintWeight(IkGoal g, float w) { goals_[index(g)].hintWeight = clamp01(w); }
  void setLookAtPosition(Vec3 p) { lookAt_ = p; }
  void setLookAtWeight(float w) { lookAtWeight_ = clamp01(w); }
  Vec3 lookAtPosition() const { return lookAt_; }
  float lookAtWeight() const { return lookAtWeight_; }
  // The layer whose IK pass runs now, or -1 outside the pass.
  int ikPassLayer() const { return ikLayer_; }
  // Runs the IK pass of each layer that has one: onIkPass(layer) on the object's enabled
  // components.
  void runIkPasses();
  // Samples every layer's clips (cross-fades and layer weights and masks included) and writes
  // the pose to the animated objects' transforms; the animation system calls it after advance.
  void applyPose();
  // Applies the goals set in the IK passes to the posed chains (two-bone and look-at).
  void solveIk();

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  struct Goal {
    Vec3 position;
    Quat rotation;
    float positionWeight = 0, rotationWeight = 0;
    Vec3 hint;
    float hintWeight = 0;
  };
  struct LayerState {
    int state = -1;
    float time = 0;
    int fromState = -1;  // the state being faded out, -1: none
    float fromTime = 0;
    float fade = 0, fadeDuration = 0;
    float weight = 1;
  };
  // One object the controller's clips move, with the transform it had when bound.
  struct Target {
    ObjectRef object;
    LocalPose rest;
  };
  // A state's clip bound to this animator's objects: the target of each channel (-1: none).
  struct BoundClip {
    const AnimationClip* clip = nullptr;
    std::vector<int> targets;
    mutable std::vector<std::uint32_t> cursors;  // per channel: the key sampled last
  };
  void bind();
  float stateLength(std::size_t layer, int state) const;
  float paceOf(const AnimController::State& st) const;
  void sampleInto(const BoundClip& c, float time, bool loop, std::vector<LocalPose>& pose,
                  std::vector<char>& touched) const;
  static std::size_t index(IkGoal g) { return static_cast<std::size_t>(g); }
  int param(std::string_view name, AnimParamType type, bool reading) const;
  bool holds(const AnimController::Condition& c) const;
  void reset();

  std::shared_ptr<const AnimController> ctrl_;
  std::vector<AnimValue> values_;
  std::vector<LayerState> layers_;
  bool bound_ = false;
  std::shared_ptr<const void> modelData_;  // keeps the model's clips alive
  std::vector<Target> targets_;
  std::vector<std::vector<BoundClip>> clips_;  // [layer][state]
  std::vector<std::vector<char>> masks_;       // [layer][target]: 1 when the layer may pose it
  std::vector<LocalPose> pose_, layerPose_, fromPose_;
  std::vector<char> layerTouched_, fromTouched_, written_, alwaysWritten_;
  Goal goals_[4];
  Vec3 lookAt_;
  float lookAtWeight_ = 0;
  int ikLayer_ = -1;
};

// ---- the system ----

class AnimationSystem : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Animation; }
  static AnimationSystem& get();
  static AnimationSystem* find();
  AnimationSystem();

  // A controller by asset name: registered from code, or read once from
  // controllerDirectory()/NAME.yaml. Faults log one error per name and give nullptr.
  std::shared_ptr<const AnimController> controller(std::string_view name);
  // Registers (or replaces) a controller under a name; false and an error line on a fault.
  bool registerController(const std::string& name, const AnimControllerData& data);
  void registerController(std::shared_ptr<const AnimController> c);
  // Default: the assets folder's "animations" (the assets folder is ELIMIA_ASSETS when set).
  const std::filesystem::path& controllerDirectory() const { return dir_; }
  void setControllerDirectory(std::filesystem::path d) { dir_ = std::move(d); }

  // Step 9: every enabled animator advances, then runs its IK passes.
  void animate(double dt) override;

  void add(Animator& a);
  void remove(Animator& a);

 private:
  std::map<std::string, std::shared_ptr<const AnimController>, std::less<>> controllers_;
  std::set<std::string, std::less<>> failed_;
  std::filesystem::path dir_;
  std::vector<Ref<Animator>> animators_;  // by depth, then enable order; removed entries empty
  bool sorted_ = true;
};

}  // namespace elimia

ELIMIA_ENUM(elimia::AnimParamType, "Bool", "Int", "Float", "Trigger");
ELIMIA_ENUM(elimia::AnimConditionMode, "If", "IfNot", "Greater", "Less", "Equals", "NotEqual");
ELIMIA_ENUM(elimia::IkGoal, "LeftHand", "RightHand", "LeftFoot", "RightFoot");
