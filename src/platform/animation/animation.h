// Animation: animator controllers (layers of states with lengths, shared parameters, and
// transitions on parameter conditions), the Animator component that runs one on an object, and
// the inverse-kinematics pass that lets the object's components set hand, foot and look-at
// goals. The model keeps time and state only; a renderer poses meshes from it. Controllers come
// from YAML files under assets/animations/ or inline from scene data (docs/SERVICES.md).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
  float length = 1;  // seconds at speed 1
  bool loop = false;
  float speed = 1;
  static void reflect(RecordBuilder<AnimStateData>& r);
};

struct AnimTransitionData {
  std::string from;  // a state's name, or "Any"
  std::string to;
  std::vector<AnimConditionData> conditions;
  float exitTime = -1;  // normalized time the source state must reach first; < 0: none
  static void reflect(RecordBuilder<AnimTransitionData>& r);
};

struct AnimLayerData {
  std::string name;
  bool ikPass = false;
  std::string defaultState;  // empty: the first state
  std::vector<AnimStateData> states;
  std::vector<AnimTransitionData> transitions;
  static void reflect(RecordBuilder<AnimLayerData>& r);
};

struct AnimControllerData {
  std::vector<AnimParameterData> parameters;
  std::vector<AnimLayerData> layers;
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
  };
  struct State {
    std::string name;
    float length, speed;
    bool loop;
  };
  struct Layer {
    std::string name;
    bool ikPass;
    int defaultState;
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
  int findParameter(std::string_view name) const;

 private:
  std::string name_;
  std::vector<Parameter> parameters_;
  std::vector<Layer> layers_;
};

// ---- the component ----

enum class IkGoal { LeftHand, RightHand, LeftFoot, RightFoot };

class Animator : public Component {
 public:
  // Scene fields: a controller asset's name, or (when that is empty) an inline controller.
  std::string controller;
  AnimControllerData inlineController;
  float speed = 1;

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
  void setLookAtPosition(Vec3 p) { lookAt_ = p; }
  void setLookAtWeight(float w) { lookAtWeight_ = clamp01(w); }
  Vec3 lookAtPosition() const { return lookAt_; }
  float lookAtWeight() const { return lookAtWeight_; }
  // The layer whose IK pass runs now, or -1 outside the pass.
  int ikPassLayer() const { return ikLayer_; }
  // Runs the IK pass of each layer that has one: onIkPass(layer) on the object's enabled
  // components.
  void runIkPasses();

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  struct Goal {
    Vec3 position;
    Quat rotation;
    float positionWeight = 0, rotationWeight = 0;
  };
  struct LayerState {
    int state = -1;
    float time = 0;
  };
  static std::size_t index(IkGoal g) { return static_cast<std::size_t>(g); }
  int param(std::string_view name, AnimParamType type, bool reading) const;
  bool holds(const AnimController::Condition& c) const;
  void reset();

  std::shared_ptr<const AnimController> ctrl_;
  std::vector<AnimValue> values_;
  std::vector<LayerState> layers_;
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
  std::vector<Ref<Animator>> animators_;  // enable order; removed entries are empty
};

}  // namespace elimia

ELIMIA_ENUM(elimia::AnimParamType, "Bool", "Int", "Float", "Trigger");
ELIMIA_ENUM(elimia::AnimConditionMode, "If", "IfNot", "Greater", "Less", "Equals", "NotEqual");
ELIMIA_ENUM(elimia::IkGoal, "LeftHand", "RightHand", "LeftFoot", "RightFoot");
