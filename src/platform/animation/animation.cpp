// Animator controllers (checking, compiling, reading YAML files), the Animator's state machine
// and parameters, the IK pass, and the animation system of the frame loop.
//
// Sections: controller data records; reading and checking controllers; the Animator; the
// system; registration.
#include "platform/animation/animation.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/assets.h"
#include "platform/core/data_node.h"
#include "platform/core/fault.h"
#include "platform/core/file_read.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace elimia {

// The largest controller file that is read.
constexpr std::uint64_t kMaxControllerFileBytes = std::uint64_t{16} << 20;

// ---- controller data records ----

void AnimParameterData::reflect(RecordBuilder<AnimParameterData>& r) {
  ELIMIA_FIELD(r, name);
  ELIMIA_FIELD(r, type);
  // The key in a file is "default", a C++ keyword that no member can be called, so this field is
  // registered by hand instead of through the macro.
  r.field("default", &AnimParameterData::defaultValue);
}
void AnimConditionData::reflect(RecordBuilder<AnimConditionData>& r) {
  ELIMIA_FIELD(r, parameter);
  ELIMIA_FIELD(r, mode);
  ELIMIA_FIELD(r, threshold);
}
void AnimStateData::reflect(RecordBuilder<AnimStateData>& r) {
  ELIMIA_FIELD(r, name);
  ELIMIA_FIELD(r, length);
  ELIMIA_FIELD(r, loop);
  ELIMIA_FIELD(r, speed);
  ELIMIA_FIELD(r, clip);
  ELIMIA_FIELD(r, speedParameter);
  ELIMIA_FIELD(r, speedReference);
}
void AnimTransitionData::reflect(RecordBuilder<AnimTransitionData>& r) {
  ELIMIA_FIELD(r, from);
  ELIMIA_FIELD(r, to);
  ELIMIA_FIELD(r, conditions);
  ELIMIA_FIELD(r, exitTime);
  ELIMIA_FIELD(r, duration);
}
void AnimLayerData::reflect(RecordBuilder<AnimLayerData>& r) {
  ELIMIA_FIELD(r, name);
  ELIMIA_FIELD(r, ikPass);
  ELIMIA_FIELD(r, defaultState);
  ELIMIA_FIELD(r, weight);
  ELIMIA_FIELD(r, mask);
  ELIMIA_FIELD(r, states);
  ELIMIA_FIELD(r, transitions);
}
void AnimControllerData::reflect(RecordBuilder<AnimControllerData>& r) {
  ELIMIA_FIELD(r, parameters);
  ELIMIA_FIELD(r, layers);
  ELIMIA_FIELD(r, clips);
}

// ---- reading and checking controllers ----

namespace {

// The enumerator's value is the index into the reflected names, so the enum has to count up from 0
// in the order its names are registered.
const char* typeName(AnimParamType t) {
  return typeOf<AnimParamType>().enumNames[static_cast<std::size_t>(t)].c_str();
}

// The n-th item of the list under `key` of a map node, or nullptr.
const DataNode* itemOf(const DataNode* map, const char* key, std::size_t n) {
  // A null map gives null, so calls can be chained: a controller built without a source tree gets
  // null at each level, and its errors name the controller instead of a position.
  if (!map) return nullptr;
  const DataNode* list = map->find(key);
  if (!list || !list->isSequence() || n >= list->items.size()) return nullptr;
  return &list->items[n];
}

// Thrown and caught inside AnimController::build. `at` points into the source tree and is null
// when there is none or the item was not found in it.
struct BuildFault {
  const DataNode* at;
  std::string what;
};

// Copies a YAML tree recursively into DataNodes, each with its position, so that later checks can
// still say where a value stood.
DataNode yamlToData(const YAML::Node& n, const std::string* file) {
  DataNode d;
  const YAML::Mark m = n.Mark();
  d.mark = {file, m.line >= 0 ? m.line + 1 : 0, m.column >= 0 ? m.column + 1 : 0};
  switch (n.Type()) {
    case YAML::NodeType::Scalar:
      d.kind = DataNode::Kind::Scalar;
      d.scalar = n.Scalar();
      // yaml-cpp gives the tag "!" to scalars that were not written plain, which keeps a quoted
      // "12" apart from a bare 12.
      d.quoted = n.Tag() == "!";
      break;
    case YAML::NodeType::Sequence:
      d.kind = DataNode::Kind::Sequence;
      for (const auto& item : n) d.items.push_back(yamlToData(item, file));
      break;
    case YAML::NodeType::Map:
      d.kind = DataNode::Kind::Map;
      for (const auto& kv : n) {
        DataNode key = yamlToData(kv.first, file);
        if (!key.isScalar()) throw DataError(key.mark, "map keys must be plain names");
        d.entries.emplace_back(key.scalar, yamlToData(kv.second, file));
      }
      break;
    default:
      // Null and undefined nodes both end up here, so an empty document becomes a Null node, which
      // parse() refuses because it is not a map.
      d.kind = DataNode::Kind::Null;
      break;
  }
  return d;
}

// Controllers hold no object references.
class NoRefs : public LoadContext {
 public:
  // Both overrides throw a DataError at the reference's position. parse() catches it and turns it
  // into its error text.
  void deferObjectRef(HandleId*, const DataNode& n) override {
    throw DataError(n.mark, "an animation controller cannot refer to objects");
  }
  void deferComponentRef(HandleId*, const ClassInfo&, const DataNode& n) override {
    throw DataError(n.mark, "an animation controller cannot refer to components");
  }
};

std::filesystem::path assetsFolder(const char* sub) {
  return assetDirectory() / sub;
}

}  // namespace

// The position in `states` is the state's identity from here on: transitions, the default state
// and the Animator's layers hold this index. -1 means not found.
int AnimController::Layer::findState(std::string_view n) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return static_cast<int>(i);
  return -1;
}

int AnimController::findParameter(std::string_view n) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].name == n) return static_cast<int>(i);
  return -1;
}

// Checks the data and replaces names by indices. The order matters: states look up parameters and
// clips, and transitions look up states and parameters, so each group is complete before it is
// searched. The first fault ends the build with null and a message in `error`; on success `error`
// is left alone.
std::shared_ptr<const AnimController> AnimController::build(const std::string& name,
                                                            const AnimControllerData& data,
                                                            std::string& error,
                                                            const DataNode* source) {
  auto c = std::make_shared<AnimController>();
  c->name_ = name;
  try {
    for (std::size_t i = 0; i < data.parameters.size(); ++i) {
      const AnimParameterData& p = data.parameters[i];
      const DataNode* at = itemOf(source, "parameters", i);
      if (p.name.empty()) throw BuildFault{at, "a parameter has no name"};
      // Only the parameters added so far are searched, so the second of two equal names is the one
      // reported.
      if (c->findParameter(p.name) >= 0)
        throw BuildFault{at, "parameter \"" + p.name + "\" is declared twice"};
      // Without a default the parameter keeps the value-initialised `initial`.
      Parameter param{p.name, p.type, {}};
      if (!p.defaultValue.empty()) {
        OpArg v;
        // Bool and Trigger share the Bool kind, because a trigger is stored as a flag in the same
        // `b` member.
        ArgKind kind = p.type == AnimParamType::Int     ? ArgKind::Int
                       : p.type == AnimParamType::Float ? ArgKind::Float
                                                        : ArgKind::Bool;
        if (!parseOpArg(kind, p.defaultValue, v))
          throw BuildFault{at, "default \"" + p.defaultValue + "\" of parameter \"" + p.name +
                                   "\" is not a valid " + typeName(p.type)};
        // Only the alternative that `v` holds is copied; the other two get_if calls give null.
        if (auto* i = std::get_if<int>(&v)) param.initial.i = *i;
        if (auto* f = std::get_if<float>(&v)) param.initial.f = *f;
        if (auto* b = std::get_if<bool>(&v)) param.initial.b = *b;
      }
      c->parameters_.push_back(std::move(param));
    }
    if (data.layers.empty()) throw BuildFault{source, "the controller has no layers"};
    for (std::size_t ci = 0; ci < data.clips.size(); ++ci) {
      AnimationClip clip;
      std::string why;
      if (!buildClip(data.clips[ci], clip, why)) throw BuildFault{itemOf(source, "clips", ci), why};
      // Clip names must be unique because states pick their clip by name.
      for (const AnimationClip& other : c->clips_)
        if (other.name == clip.name)
          throw BuildFault{itemOf(source, "clips", ci), "clip \"" + clip.name + "\" appears twice"};
      c->clips_.push_back(std::move(clip));
    }
    for (std::size_t li = 0; li < data.layers.size(); ++li) {
      const AnimLayerData& ld = data.layers[li];
      const DataNode* layerAt = itemOf(source, "layers", li);
      std::string layerName =
          ld.name.empty() ? "layer " + std::to_string(li) : "layer \"" + ld.name + "\"";
      // The 0 is the default state: the first one, unless defaultState names another below. A
      // weight of 1.7 is clamped to 1, and one that is not finite counts as 1.
      Layer layer{ld.name, ld.ikPass, 0, clamp01(std::isfinite(ld.weight) ? ld.weight : 1.0f),
                  ld.mask, {},        {}};
      // The Animator indexes the current state without checking for an empty list, so each layer
      // needs at least one state.
      if (ld.states.empty()) throw BuildFault{layerAt, layerName + " has no states"};
      for (std::size_t si = 0; si < ld.states.size(); ++si) {
        const AnimStateData& s = ld.states[si];
        const DataNode* at = itemOf(layerAt, "states", si);
        if (s.name.empty()) throw BuildFault{at, "a state of " + layerName + " has no name"};
        if (layer.findState(s.name) >= 0)
          throw BuildFault{at, "state \"" + s.name + "\" appears twice in " + layerName};
        // NaN stands for a length that was not given and passes. Negative and infinite lengths are
        // refused; 0 is allowed.
        if (!std::isnan(s.length) && !(s.length >= 0 && std::isfinite(s.length)))
          throw BuildFault{at, "state \"" + s.name + "\" needs a length of 0 seconds or more"};
        if (!std::isfinite(s.speed))
          throw BuildFault{at, "state \"" + s.name + "\" has a speed that is not a number"};
        // A length of -1 tells Animator::stateLength to use the clip's duration. The last -1 is
        // ownClip, which stays so when none of the controller's own clips has the state's clip
        // name.
        State st{s.name, std::isnan(s.length) ? -1.0f : s.length, s.speed, s.loop, s.clip, -1};
        for (std::size_t k = 0; k < c->clips_.size(); ++k)
          if (c->clips_[k].name == s.clip) st.ownClip = static_cast<int>(k);
        if (!s.speedParameter.empty()) {
          st.speedParameter = c->findParameter(s.speedParameter);
          // paceOf() reads the parameter's float member without looking at its type, so the type
          // is settled here.
          if (st.speedParameter < 0 ||
              c->parameters_[std::size_t(st.speedParameter)].type != AnimParamType::Float)
            throw BuildFault{at, "state \"" + s.name + "\": speedParameter \"" + s.speedParameter +
                                     "\" is not a Float parameter"};
          // paceOf() divides by the reference. The negated comparison also catches NaN, which a
          // plain `<= 0` would let through.
          if (!(s.speedReference > 0) || !std::isfinite(s.speedReference))
            throw BuildFault{at, "state \"" + s.name + "\" needs a speedReference above 0"};
          st.speedReference = s.speedReference;
        }
        layer.states.push_back(std::move(st));
      }
      if (!ld.defaultState.empty()) {
        layer.defaultState = layer.findState(ld.defaultState);
        if (layer.defaultState < 0)
          throw BuildFault{
              // Points at the defaultState entry itself when the source has one, otherwise at the
              // layer.
              layerAt && layerAt->find("defaultState") ? layerAt->find("defaultState") : layerAt,
              "default state \"" + ld.defaultState + "\" is not a state of " + layerName};
      }
      for (std::size_t ti = 0; ti < ld.transitions.size(); ++ti) {
        const AnimTransitionData& t = ld.transitions[ti];
        const DataNode* at = itemOf(layerAt, "transitions", ti);
        std::string what = "transition " + t.from + " -> " + t.to;
        if (!(t.duration >= 0) || !std::isfinite(t.duration))
          throw BuildFault{at, "transition " + t.from + " -> " + t.to +
                                   ": the duration must be 0 seconds or more"};
        // A `from` of -1 means any state, and it stays -1 when the source is written as "Any".
        // That word is therefore reserved: as a source it is not looked up among the states.
        Transition tr{-1, -1, {}, t.exitTime, t.duration};
        if (t.from != "Any") {
          tr.from = layer.findState(t.from);
          if (tr.from < 0)
            throw BuildFault{
                at, what + ": \"" + t.from + "\" is not a state of " + layerName + " (or \"Any\")"};
        }
        tr.to = layer.findState(t.to);
        if (tr.to < 0)
          throw BuildFault{at, what + ": \"" + t.to + "\" is not a state of " + layerName};
        for (std::size_t ci = 0; ci < t.conditions.size(); ++ci) {
          const AnimConditionData& cd = t.conditions[ci];
          const DataNode* cAt = itemOf(at, "conditions", ci);
          int p = c->findParameter(cd.parameter);
          if (p < 0) throw BuildFault{cAt, what + ": no parameter \"" + cd.parameter + "\""};
          AnimParamType type = c->parameters_[static_cast<std::size_t>(p)].type;
          // Decides whether the mode suits the parameter's type: If and IfNot need a flag, Greater
          // and Less a number, Equals and NotEqual an Int. Animator::holds relies on this and
          // picks the value's member without a check of its own. Greater on a Trigger, for
          // example, is refused.
          bool flag = type == AnimParamType::Bool || type == AnimParamType::Trigger;
          bool fits = false;
          switch (cd.mode) {
            case AnimConditionMode::If:
            case AnimConditionMode::IfNot:
              fits = flag;
              break;
            case AnimConditionMode::Greater:
            case AnimConditionMode::Less:
              fits = !flag;
              break;
            case AnimConditionMode::Equals:
            case AnimConditionMode::NotEqual:
              fits = type == AnimParamType::Int;
              break;
          }
          if (!fits)
            throw BuildFault{
                cAt, what + ": mode " +
                         typeOf<AnimConditionMode>().enumNames[static_cast<std::size_t>(cd.mode)] +
                         " does not apply to " + typeName(type) + " parameter \"" + cd.parameter +
                         "\""};
          tr.conditions.push_back({p, cd.mode, cd.threshold});
        }
        // With neither, the transition would fire at the first advance after its source was
        // entered. A negative or NaN exit time counts as none, the same test as in
        // Animator::advance.
        if (tr.conditions.empty() && !(tr.exitTime >= 0))
          throw BuildFault{at, what + " needs a condition or an exit time"};
        layer.transitions.push_back(std::move(tr));
      }
      c->layers_.push_back(std::move(layer));
    }
  } catch (const BuildFault& f) {
    // With a source node the message starts with its file position, otherwise with the
    // controller's name, as for inline controllers.
    error = (f.at ? f.at->mark.str() : "animation controller \"" + name + "\"") + ": " + f.what;
    return nullptr;
  }
  return c;
}

// Goes from text to YAML tree, to DataNodes, to AnimControllerData and then to build(). Each stage
// reports failure through `error` and a null result; no YAML or data exception leaves this
// function.
std::shared_ptr<const AnimController> AnimController::parse(const std::string& name,
                                                            std::string_view text,
                                                            const std::string& fileName,
                                                            std::string& error) {
  // The marks hold a pointer to the file name, so it is interned rather than pointing at the
  // caller's string.
  const std::string* file = internFileName(fileName);
  DataNode root;
  try {
    root = yamlToData(YAML::Load(std::string(text)), file);
  } catch (const YAML::Exception& e) {
    SourceMark m{file, e.mark.line >= 0 ? e.mark.line + 1 : 0,
                 e.mark.column >= 0 ? e.mark.column + 1 : 0};
    error = m.str() + ": " + e.msg;
    return nullptr;
  } catch (const DataError& e) {
    error = e.what();
    return nullptr;
  }
  if (!root.isMap()) {
    error = SourceMark{file, 1, 1}.str() + ": expected a map with \"parameters\" and \"layers\"";
    return nullptr;
  }
  AnimControllerData data;
  try {
    NoRefs ctx;
    const TypeInfo& t = typeOf<AnimControllerData>();
    t.parse(t, &data, root, ctx);
  } catch (const DataError& e) {
    error = e.what();
    return nullptr;
  }
  // `root` has to live until build() returns, since its faults point into that tree.
  return build(name, data, error, &root);
}

// ---- the Animator ----

void Animator::reset() {
  // values_ and layers_ run parallel to the controller's parameters and layers, so both are
  // rebuilt together. Without a controller they stay empty.
  values_.clear();
  layers_.clear();
  // A new controller starts with no goals: those its predecessor's IK passes set would
  // otherwise go on pulling the hands of a controller that has no pass to release them.
  for (Goal& g : goals_) g = Goal{};
  lookAtWeight_ = 0;
  if (!ctrl_) return;
  for (const auto& p : ctrl_->parameters()) values_.push_back(p.initial);
  for (const auto& l : ctrl_->layers()) {
    LayerState ls;
    ls.state = l.defaultState;
    ls.weight = l.weight;
    layers_.push_back(ls);
  }
  // The bound clips belong to the previous controller's states. Clearing the flag makes the next
  // advance() or currentClip() bind again before using them.
  bound_ = false;
}

// Replacing the controller, even by the same one, restarts it: parameters return to their defaults
// and each layer to its default state.
void Animator::assignController(std::shared_ptr<const AnimController> c) {
  ctrl_ = std::move(c);
  reset();
}

// The name is kept even if the controller cannot be loaded. An empty name, like a failed load,
// leaves the Animator without a controller, and advance() then does nothing.
void Animator::setController(const std::string& name) {
  controller = name;
  assignController(name.empty() ? nullptr : AnimationSystem::get().controller(name));
}

// Turns a name into an index into values_, or logs a warning and returns -1 when the parameter is
// missing or of another type. With `reading` a Trigger passes as a Bool, so getBool works on it
// while setBool is refused.
int Animator::param(std::string_view name, AnimParamType type, bool reading) const {
  int i = ctrl_ ? ctrl_->findParameter(name) : -1;
  if (i < 0) {
    Log::warning("Animator on \"" + object().path() + "\": no parameter \"" + std::string(name) +
                 "\"");
    return -1;
  }
  AnimParamType actual = ctrl_->parameters()[static_cast<std::size_t>(i)].type;
  // A trigger's state can be read like a bool.
  bool ok = actual == type ||
            (reading && type == AnimParamType::Bool && actual == AnimParamType::Trigger);
  if (!ok) {
    Log::warning("Animator on \"" + object().path() + "\": parameter \"" + std::string(name) +
                 "\" is " + typeName(actual) + ", not " + typeName(type));
    return -1;
  }
  return i;
}

void Animator::setBool(std::string_view name, bool v) {
  if (int i = param(name, AnimParamType::Bool, false); i >= 0) values_[std::size_t(i)].b = v;
}
// Like the other getters, gives the zero value of its type after the warning when the parameter
// cannot be read.
bool Animator::getBool(std::string_view name) const {
  int i = param(name, AnimParamType::Bool, true);
  return i >= 0 && values_[std::size_t(i)].b;
}
void Animator::setInteger(std::string_view name, int v) {
  if (int i = param(name, AnimParamType::Int, false); i >= 0) values_[std::size_t(i)].i = v;
}
int Animator::getInteger(std::string_view name) const {
  int i = param(name, AnimParamType::Int, true);
  return i >= 0 ? values_[std::size_t(i)].i : 0;
}
void Animator::setFloat(std::string_view name, float v) {
  if (int i = param(name, AnimParamType::Float, false); i >= 0) values_[std::size_t(i)].f = v;
}
float Animator::getFloat(std::string_view name) const {
  int i = param(name, AnimParamType::Float, true);
  return i >= 0 ? values_[std::size_t(i)].f : 0.0f;
}
void Animator::setTrigger(const std::string& name) {
  // The flag stays up across frames until a transition that tests it is taken or resetTrigger
  // clears it. Setting it twice before that counts once.
  if (int i = param(name, AnimParamType::Trigger, false); i >= 0) values_[std::size_t(i)].b = true;
}
void Animator::resetTrigger(const std::string& name) {
  if (int i = param(name, AnimParamType::Trigger, false); i >= 0) values_[std::size_t(i)].b = false;
}
bool Animator::hasParameter(std::string_view name) const {
  return ctrl_ && ctrl_->findParameter(name) >= 0;
}

// Being 0 without a controller, this makes the range checks of the layer functions cover that case
// too, before they touch ctrl_.
int Animator::layerCount() const {
  return ctrl_ ? static_cast<int>(ctrl_->layers().size()) : 0;
}

std::string Animator::currentStateName(int layer) const {
  if (layer < 0 || layer >= layerCount()) return "";
  const auto& l = ctrl_->layers()[std::size_t(layer)];
  // During a cross-fade this is already the state being faded in, because advance() switches
  // `state` when the fade starts.
  return l.states[std::size_t(layers_[std::size_t(layer)].state)].name;
}

float Animator::currentStateLength(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0;
  return stateLength(std::size_t(layer), layers_[std::size_t(layer)].state);
}

// A length given in the controller wins, then the bound clip's duration, then 1 second. A state
// without a length whose clip lasts 2.4 s is 2.4 s long; with no clip it is 1 s. An explicit 0 is
// returned as 0, so callers must not divide by the result unchecked.
float Animator::stateLength(std::size_t layer, int state) const {
  const AnimController::State& st = ctrl_->layers()[layer].states[std::size_t(state)];
  if (st.length >= 0) return st.length;
  // This can be asked before bind() has filled clips_, hence the checks on both sizes.
  if (layer < clips_.size() && std::size_t(state) < clips_[layer].size())
    if (const AnimationClip* c = clips_[layer][std::size_t(state)].clip; c && c->duration > 0)
      return c->duration;
  return 1;
}

void Animator::setLayerWeight(int layer, float w) {
  if (layer < 0 || layer >= layerCount()) {
    Log::warning("Animator on \"" + object().path() + "\": no layer " + std::to_string(layer));
    return;
  }
  // A weight that is not finite becomes 0 here, whereas build() turns one in the data into 1.
  layers_[std::size_t(layer)].weight = std::isfinite(w) ? clamp01(w) : 0.0f;
}

float Animator::layerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0;
  // The base layer counts fully whatever weight was set for it.
  return layer == 0 ? 1.0f : layers_[std::size_t(layer)].weight;
}

const AnimationClip* Animator::currentClip(int layer) {
  if (layer < 0 || layer >= layerCount()) return nullptr;
  // Binding happens on first use, which is why this getter is not const.
  if (!bound_) bind();
  return clips_[std::size_t(layer)][std::size_t(layers_[std::size_t(layer)].state)].clip;
}

float Animator::normalizedTime(int layer) const {
  float len = currentStateLength(layer);
  if (layer < 0 || layer >= layerCount()) return 0;
  // Looping states are not wrapped: 2.5 s into a 1 s loop gives 2.5. A state of length 0 counts as
  // finished, 1.
  return len > 0 ? layers_[std::size_t(layer)].time / len : 1.0f;
}

bool Animator::isInState(std::string_view state, int layer) const {
  // The layer is checked first because currentStateName() answers "" for a bad one, which would
  // match an empty `state`.
  return layer >= 0 && layer < layerCount() && currentStateName(layer) == state;
}

bool Animator::holds(const AnimController::Condition& c) const {
  const AnimValue& v = values_[std::size_t(c.parameter)];
  bool isInt = ctrl_->parameters()[std::size_t(c.parameter)].type == AnimParamType::Int;
  // Only Greater, Less and their like use `num`; an Int is compared with the threshold as a float.
  float num = isInt ? static_cast<float>(v.i) : v.f;
  switch (c.mode) {
    case AnimConditionMode::If:
      return v.b;
    case AnimConditionMode::IfNot:
      return !v.b;
    case AnimConditionMode::Greater:
      return num > c.threshold;
    case AnimConditionMode::Less:
      return num < c.threshold;
    case AnimConditionMode::Equals:
      // Thresholds are floats, so they are rounded to the nearest integer: 1.6 compares as 2.
      return v.i == static_cast<int>(std::lround(c.threshold));
    case AnimConditionMode::NotEqual:
      return v.i != static_cast<int>(std::lround(c.threshold));
  }
  return false;
}

float Animator::paceOf(const AnimController::State& st) const {
  if (st.speedParameter < 0) return 1;
  const float v = values_[std::size_t(st.speedParameter)].f;
  // The parameter relative to the reference: a value of 3 with a reference of 1.5 plays twice as
  // fast, and a negative value plays backwards. A value that is not finite gives 0, which holds
  // the state where it is.
  return std::isfinite(v) ? v / st.speedReference : 0.0f;
}

// For each layer, moves the current state and any fade, then takes at most one transition. Times
// move first, so exit times are tested against this frame's position.
void Animator::advance(float dt) {
  if (!ctrl_) return;
  if (!bound_) bind();
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    const AnimController::Layer& layer = ctrl_->layers()[li];
    LayerState& ls = layers_[li];
    const AnimController::State& st = layer.states[std::size_t(ls.state)];
    const float length = stateLength(li, ls.state);
    // The product can be negative, so time stops at 0. For a looping state it keeps growing past
    // the length, which lets an exit time of 2.5 mean two and a half rounds.
    ls.time = std::max(0.0f, ls.time + dt * speed * st.speed * paceOf(st));
    // A state that does not loop holds at its end, so its normalized time stops at 1 and an exit
    // time above 1 is not reached.
    if (!st.loop) ls.time = std::min(ls.time, length);
    if (ls.fromState >= 0) {
      const AnimController::State& from = layer.states[std::size_t(ls.fromState)];
      // The state being left plays on at its own speed while it fades out.
      ls.fromTime = std::max(0.0f, ls.fromTime + dt * speed * from.speed * paceOf(from));
      if (!from.loop) ls.fromTime = std::min(ls.fromTime, stateLength(li, ls.fromState));
      // The fade follows the Animator's speed but not the states', and does not run backwards.
      // With a duration of 0.25 and steps of 0.1 it passes 0.1 and 0.2 and ends on the third step.
      ls.fade += std::max(0.0f, dt * speed);
      if (ls.fade >= ls.fadeDuration) ls.fromState = -1;
    }
    float norm = length > 0 ? ls.time / length : 1.0f;
    // Transitions from any state are tried first, then the current state's, in file order.
    const AnimController::Transition* taken = nullptr;
    for (int pass = 0; pass < 2 && !taken; ++pass)
      for (const auto& t : layer.transitions) {
        // An any-state transition is skipped when its target is already current; otherwise it
        // would restart that state each frame while its conditions hold. A transition written from
        // a state to itself is allowed in the second pass.
        if (pass == 0 ? (t.from != -1 || t.to == ls.state) : t.from != ls.state) continue;
        if (t.exitTime >= 0 && norm < t.exitTime) continue;
        // With no conditions all_of is true, so such a transition depends on its exit time alone.
        if (!std::all_of(t.conditions.begin(), t.conditions.end(),
                         [&](const auto& c) { return holds(c); }))
          continue;
        taken = &t;
        break;
      }
    if (!taken) continue;
    // Only the triggers of the transition taken are used up; those of rejected ones stay set.
    // Values are shared by all layers, so a trigger that layer 0 uses is already down when layer 1
    // is tested in the same call.
    for (const auto& c : taken->conditions)
      if (ctrl_->parameters()[std::size_t(c.parameter)].type == AnimParamType::Trigger)
        values_[std::size_t(c.parameter)].b = false;
    if (taken->duration > 0) {
      // If a fade was still running, its source is dropped here and the new fade starts from the
      // state that was coming in.
      ls.fromState = ls.state;
      ls.fromTime = ls.time;
      ls.fade = 0;
      ls.fadeDuration = taken->duration;
    } else {
      ls.fromState = -1;
    }
    ls.state = taken->to;
    // Time beyond the exit point is not carried over: the new state starts at 0 and first moves at
    // the next advance.
    ls.time = 0;
  }
}

void Animator::runIkPasses() {
  if (!ctrl_) return;
  std::shared_ptr<const AnimController> keep = ctrl_;  // a pass may swap the controller
  for (std::size_t li = 0; li < keep->layers().size(); ++li) {
    if (!keep->layers()[li].ikPass) continue;
    // Checked again for each layer, since a pass may have disabled this Animator.
    if (!isActiveAndEnabled()) break;
    ikLayer_ = static_cast<int>(li);
    // Passes may add or remove components, so the loop runs over a copy of the list. Each entry is
    // checked again just before its call, which skips components that an earlier pass destroyed or
    // disabled.
    std::vector<Ref<Component>> comps(object().components().begin(), object().components().end());
    for (const auto& r : comps)
      if (Component* c = r.get(); c && c->classInfo().hasIk && c->isActiveAndEnabled())
        contained(*c, "onIkPass", [c, li] { c->onIkPass(static_cast<int>(li)); });
    // Outside the passes ikLayer_ is -1.
    ikLayer_ = -1;
  }
}

void Animator::onCreate() {
  // A controller name wins over the inline data. If the inline build fails, the error is logged
  // and null is assigned; with neither given, nothing is assigned.
  if (!controller.empty()) {
    setController(controller);
  } else if (!inlineController.layers.empty()) {
    std::string error;
    auto c =
        AnimController::build("inline controller of " + object().path(), inlineController, error);
    if (!c) Log::error(error);
    assignController(std::move(c));
  }
}

void Animator::onEnable() {
  AnimationSystem::get().add(*this);
}

void Animator::onDisable() {
  // Uses find() rather than get(), which would add a new system just to remove an entry from it.
  if (AnimationSystem* s = AnimationSystem::find()) s->remove(*this);
}

// ---- the system ----

AnimationSystem& AnimationSystem::get() {
  return Engine::findOrAddSystem<AnimationSystem>();
}

AnimationSystem* AnimationSystem::find() {
  return Engine::findSystem<AnimationSystem>();
}

AnimationSystem::AnimationSystem() : dir_(assetsFolder("animations")) {}

// Looks in the cache, then among the names that failed, then reads <name>.yaml from the folder. A
// failure is remembered, so a missing file is read and logged once and not at each request.
std::shared_ptr<const AnimController> AnimationSystem::controller(std::string_view name) {
  if (auto it = controllers_.find(name); it != controllers_.end()) return it->second;
  if (failed_.count(name)) return nullptr;
  // Marked before the attempt, so each early return below leaves the name recorded as failed.
  // Success removes it again.
  failed_.emplace(name);  // until it loads
  std::filesystem::path file = dir_ / (std::string(name) + ".yaml");
  // Only a regular file of a controller's size: a link to a device or a FIFO would allocate
  // without end or hang.
  FileReadLimits limits;
  limits.maxBytes = kMaxControllerFileBytes;
  std::string text, error;
  if (!readWholeFileChecked(file, limits, text, error)) {
    if (isMissingFileError(error))
      Log::error("animation: no controller \"" + std::string(name) + "\" (no " +
                 file.filename().string() + " in " + dir_.string() + ")");
    else
      Log::error("animation: cannot read controller \"" + std::string(name) + "\" (" +
                 file.string() + ": " + error + ")");
    return nullptr;
  }
  auto c = AnimController::parse(std::string(name), text, file.string(), error);
  if (!c) {
    Log::error(error);
    return nullptr;
  }
  failed_.erase(std::string(name));
  controllers_[std::string(name)] = c;
  return c;
}

// When the data is faulty, a controller already registered under the name stays in place.
bool AnimationSystem::registerController(const std::string& name, const AnimControllerData& data) {
  std::string error;
  auto c = AnimController::build(name, data, error);
  if (!c) {
    Log::error(error);
    return false;
  }
  registerController(std::move(c));
  return true;
}

void AnimationSystem::registerController(std::shared_ptr<const AnimController> c) {
  if (!c) return;
  // A name that failed to load earlier can be found again once a controller is registered for it.
  failed_.erase(c->name());
  // Replaces any controller of that name for later lookups; Animators holding the old one keep it
  // through their shared pointer. std::move is only a cast, so the name is still readable for the
  // key before the assignment empties `c`.
  controllers_[c->name()] = std::move(c);
}

void AnimationSystem::add(Animator& a) {
  // An Animator already in the list is not added twice, or it would advance twice a frame.
  for (const auto& r : animators_)
    if (r.get() == &a) return;
  animators_.push_back(&a);
  sorted_ = false;
}

namespace {
// The number of parents: 0 for a root object, 1 for its child.
int depthOf(const GameObject& o) {
  int d = 0;
  for (const GameObject* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}
}  // namespace

void AnimationSystem::remove(Animator& a) {
  // The entry is cleared, not erased, because animate() may be walking the list by index at this
  // moment. It sweeps out the empty entries itself.
  for (auto& r : animators_)
    if (r.get() == &a) r = nullptr;
}

void AnimationSystem::animate(double dt) {
  // An animator below another one poses after it, so a character's scripted animator (on her
  // model) lies over her locomotion (on her root) whatever order they were enabled in.
  if (!sorted_) {
    // The comparison below dereferences both entries, so empty ones must go first.
    std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
    // A stable sort keeps Animators of equal depth in the order they were added.
    std::stable_sort(animators_.begin(), animators_.end(),
                     [](const Ref<Animator>& a, const Ref<Animator>& b) {
                       return depthOf(a.get()->object()) < depthOf(b.get()->object());
                     });
    sorted_ = true;
  }
  // Animators enabled during the pass start next frame.
  const std::size_t n = animators_.size();
  // Walks by index because add() may grow the vector during the pass and invalidate iterators.
  // Entries before `n` keep their places, since remove() only clears them.
  for (std::size_t i = 0; i < n; ++i) {
    Animator* a = animators_[i].get();
    if (!a || !a->isActiveAndEnabled()) continue;
    // The order is fixed: the state machine picks states and times, the pose is written from them,
    // the IK passes set their goals on that pose, and solveIk() bends the limbs last.
    a->advance(static_cast<float>(dt));
    a->applyPose();
    a->runIkPasses();
    // An IK pass may have disabled the Animator, in which case its goals are not solved.
    if (a->isActiveAndEnabled()) a->solveIk();
  }
  // Erasing keeps the order of the rest, so the list does not need sorting again.
  std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
}

// ---- registration ----

ELIMIA_COMPONENT(Animator, Component) {
  ELIMIA_FIELD(r, controller);
  ELIMIA_FIELD(r, inlineController);
  ELIMIA_FIELD(r, speed);
  ELIMIA_FIELD(r, leftHand);
  ELIMIA_FIELD(r, rightHand);
  ELIMIA_FIELD(r, leftFoot);
  ELIMIA_FIELD(r, rightFoot);
  ELIMIA_FIELD(r, head);
  ELIMIA_OP(r, setTrigger);
  ELIMIA_OP(r, resetTrigger);
  ELIMIA_OP(r, setController);
}

}  // namespace elimia
