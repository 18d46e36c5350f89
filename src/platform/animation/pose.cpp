// The Animator's pose: binding its controller's clips to objects (a model's nodes, or paths
// below the animator for a controller's own clips), sampling every layer with its cross-fade,
// weight and mask into local transforms each frame, and the IK pass's solvers on the posed
// chains. The state machine itself is in animation.cpp.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/animation/animation.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/model.h"

namespace elimia {

namespace {

// The result refers to the animator's own member, so it follows later edits of that field and must
// not outlive the animator. The return after the switch covers a value outside the four
// enumerators.
const std::string& chainPath(const Animator& a, IkGoal g) {
  switch (g) {
    case IkGoal::LeftHand:
      return a.leftHand;
    case IkGoal::RightHand:
      return a.rightHand;
    case IkGoal::LeftFoot:
      return a.leftFoot;
    case IkGoal::RightFoot:
      return a.rightFoot;
  }
  return a.leftHand;
}

constexpr IkGoal kGoals[] = {IkGoal::LeftHand, IkGoal::RightHand, IkGoal::LeftFoot,
                             IkGoal::RightFoot};

}  // namespace

// Turns names into indices once, so that a frame needs no clip lookups. The order matters: clips,
// chains and head first register their targets, and then the per-target arrays are sized from the
// finished list. Each target's rest pose is whatever its transform holds when it is registered
// here.
void Animator::bind() {
  bound_ = true;
  targets_.clear();
  clips_.clear();
  masks_.clear();
  modelData_.reset();
  if (!ctrl_) return;
  // The model whose clips the states play: the one on this object, else the first on a direct
  // child (a character whose root carries her capsule and controllers, her model a child).
  Model* model = getComponent<Model>();
  for (std::size_t i = 0; !model && i < object().children().size(); ++i)
    model = object().children()[i]->getComponent<Model>();
  const ModelData* md = model ? model->data() : nullptr;
  // The bound clips below are raw pointers, so the shared model data is held for as long as they
  // are in use.
  if (md) modelData_ = model->sharedData();
  std::unordered_map<const GameObject*, int> index;
  // Gives an object one slot however many channels or chains name it: the first request on an
  // empty list yields 0, and a repeat for that object yields 0 again. A null object becomes -1,
  // which sampleInto skips.
  auto targetOf = [&](GameObject* o) -> int {
    if (!o) return -1;
    auto [it, added] = index.emplace(o, static_cast<int>(targets_.size()));
    if (added)
      targets_.push_back(
          {o->ref(),
           {o->transform.localPosition, o->transform.localRotation, o->transform.localScale}});
    return it->second;
  };
  const std::string where = "Animator on \"" + object().path() + "\": ";
  // Indexed by layer and state exactly as in the controller. A state without a usable clip keeps
  // its place with a null clip, which applyPose tests for.
  clips_.resize(ctrl_->layers().size());
  for (std::size_t li = 0; li < ctrl_->layers().size(); ++li) {
    const AnimController::Layer& layer = ctrl_->layers()[li];
    clips_[li].resize(layer.states.size());
    for (std::size_t si = 0; si < layer.states.size(); ++si) {
      const AnimController::State& st = layer.states[si];
      if (st.clip.empty()) continue;
      const AnimationClip* clip = st.ownClip >= 0 ? &ctrl_->clips()[std::size_t(st.ownClip)]
                                                  : (md ? md->findClip(st.clip) : nullptr);
      if (!clip) {
        Log::error(where + "state \"" + st.name + "\" plays clip \"" + st.clip +
                   "\", which neither the controller nor a model on the object has");
        continue;
      }
      BoundClip& bc = clips_[li][si];
      bc.clip = clip;
      for (const ClipChannel& ch : clip->channels) {
        GameObject* o = nullptr;
        if (ch.node >= 0)
          o = model ? model->nodeObject(ch.node) : nullptr;
        else
          o = ch.target.empty() ? &object() : object().find(ch.target);
        if (!o && ch.node < 0)
          Log::warning(where + "clip \"" + clip->name + "\" animates \"" + ch.target +
                       "\", which is not below the object");
        // Pushed even when the object was not found, because targets must stay parallel to the
        // clip's channels.
        bc.targets.push_back(targetOf(o));
      }
      bc.cursors.assign(clip->channels.size(), 0);
    }
  }
  // The IK chains and the head start each frame from their clip or rest pose, so a goal whose
  // weight falls to 0 lets them go back.
  for (IkGoal g : kGoals) {
    const std::string& path = chainPath(*this, g);
    if (path.empty()) continue;
    GameObject* end = object().find(path);
    if (!end || !end->parent() || !end->parent()->parent()) {
      Log::warning(where + "IK chain \"" + path + "\" needs an end with a parent and grandparent");
      continue;
    }
    targetOf(end);
    targetOf(end->parent());
    targetOf(end->parent()->parent());
  }
  if (!head.empty()) {
    if (GameObject* h = object().find(head))
      targetOf(h);
    else
      Log::warning(where + "no head \"" + head + "\" below the object");
  }
  // Chain and head objects are written every frame, even where no clip moves them.
  alwaysWritten_.assign(targets_.size(), 0);
  for (IkGoal g : kGoals) {
    const std::string& path = chainPath(*this, g);
    // Walks end, middle, root. Looking up the index instead of calling targetOf adds no target
    // here, so the array sized above still fits.
    GameObject* end = path.empty() ? nullptr : object().find(path);
    for (int k = 0; end && k < 3; ++k, end = end->parent())
      if (auto it = index.find(end); it != index.end()) alwaysWritten_[std::size_t(it->second)] = 1;
  }
  if (GameObject* h = head.empty() ? nullptr : object().find(head))
    if (auto it = index.find(h); it != index.end()) alwaysWritten_[std::size_t(it->second)] = 1;
  // Masks: a layer with a mask poses the named nodes and everything below them.
  masks_.resize(ctrl_->layers().size());
  for (std::size_t li = 0; li < ctrl_->layers().size(); ++li) {
    const auto& mask = ctrl_->layers()[li].mask;
    masks_[li].assign(targets_.size(), mask.empty() ? 1 : 0);
    if (mask.empty()) continue;
    // Climbs from the target towards the animator's object, comparing names and not paths. With
    // the mask "Spine", a hand at Spine/Arm/Hand matches on the third step. The climb stops before
    // the animator's object, so a masked layer does not pose that object itself.
    for (std::size_t t = 0; t < targets_.size(); ++t)
      for (const GameObject* o = targets_[t].object.get(); o && o != &object(); o = o->parent())
        if (std::find(mask.begin(), mask.end(), o->name) != mask.end()) {
          masks_[li][t] = 1;
          break;
        }
  }
}

// Overwrites just the properties the clip has channels for, so the caller must fill the pose
// beforehand. A target with a rotation channel alone keeps the position and scale it came in with,
// yet counts as touched as a whole.
void Animator::sampleInto(const BoundClip& c, float time, bool loop, std::vector<LocalPose>& pose,
                          std::vector<char>& touched) const {
  const AnimationClip& clip = *c.clip;
  // With a duration of 2, time 5 becomes 1 and time 2 becomes 0. A clip that does not loop holds
  // its last key, since sampling clamps. The duration test keeps fmod from dividing by zero, which
  // would give NaN.
  if (loop && clip.duration > 0) time = std::fmod(time, clip.duration);
  for (std::size_t k = 0; k < clip.channels.size(); ++k) {
    const int t = c.targets[k];
    if (t < 0) continue;
    const ClipChannel& ch = clip.channels[k];
    LocalPose& p = pose[std::size_t(t)];
    float v[4];
    sampleChannel(ch, time, v, c.cursors[k]);
    switch (ch.property) {
      case ClipProperty::Position:
        p.position = {v[0], v[1], v[2]};
        break;
      case ClipProperty::Rotation:
        p.rotation = {v[0], v[1], v[2], v[3]};
        break;
      case ClipProperty::Scale:
        p.scale = {v[0], v[1], v[2]};
        break;
    }
    touched[std::size_t(t)] = 1;
  }
}

void Animator::applyPose() {
  if (!ctrl_) return;
  if (!bound_) bind();
  const std::size_t n = targets_.size();
  if (n == 0) return;
  pose_.resize(n);
  // Starting from rest each frame keeps the blends below from piling up on the previous frame's
  // result.
  for (std::size_t i = 0; i < n; ++i) pose_[i] = targets_[i].rest;
  written_ = alwaysWritten_;
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    const LayerState& ls = layers_[li];
    // The first layer is the base, and its stored weight is ignored.
    const float w = li == 0 ? 1.0f : ls.weight;
    if (w <= 0) continue;
    const auto& states = ctrl_->layers()[li].states;
    const BoundClip& cur = clips_[li][std::size_t(ls.state)];
    const BoundClip* from = ls.fromState >= 0 ? &clips_[li][std::size_t(ls.fromState)] : nullptr;
    if (from && !from->clip) from = nullptr;
    if (!cur.clip && !from) continue;
    // A full-weight layer without a mask or a fade replaces what its clip touches: sampled
    // straight into the pose.
    if (w >= 1 && !from && ctrl_->layers()[li].mask.empty()) {
      sampleInto(cur, ls.time, states[std::size_t(ls.state)].loop, pose_, written_);
      continue;
    }
    // Starting from the layers below means that properties this layer's clip does not key blend
    // with themselves and stay as they are.
    layerPose_ = pose_;
    layerTouched_.assign(n, 0);
    if (cur.clip)
      sampleInto(cur, ls.time, states[std::size_t(ls.state)].loop, layerPose_, layerTouched_);
    // A fade without a duration shows the current state alone, and the test also avoids a division
    // by zero.
    if (from && ls.fadeDuration > 0) {
      fromPose_ = pose_;
      fromTouched_.assign(n, 0);
      sampleInto(*from, ls.fromTime, states[std::size_t(ls.fromState)].loop, fromPose_,
                 fromTouched_);
      // A fade 0.1 s into 0.4 s gives 0.25: a quarter new state, three quarters old.
      const float f = clamp01(ls.fade / ls.fadeDuration);
      for (std::size_t i = 0; i < n; ++i)
        if (fromTouched_[i] || layerTouched_[i]) {
          // A target touched by one of the two clips fades to or from the pose of the layers
          // below, which the other side still holds.
          layerPose_[i] = blendPose(fromPose_[i], layerPose_[i], f);
          layerTouched_[i] = 1;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
      if (layerTouched_[i] && masks_[li][i]) {
        pose_[i] = blendPose(pose_[i], layerPose_[i], w);
        written_[i] = 1;
      }
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Targets no layer touched are left alone, so values set elsewhere survive.
    if (!written_[i]) continue;
    GameObject* o = targets_[i].object.get();
    if (!o) continue;
    o->transform.localPosition = pose_[i].position;
    o->transform.localRotation = pose_[i].rotation;
    o->transform.localScale = pose_[i].scale;
  }
}

// Multiplies turns onto the current world rotations, so it has to follow applyPose in the frame;
// without that reset the turns would add up.
void Animator::solveIk() {
  if (!ctrl_) return;
  for (IkGoal g : kGoals) {
    const Goal& goal = goals_[index(g)];
    const std::string& path = chainPath(*this, g);
    if (path.empty() || (goal.positionWeight <= 0 && goal.rotationWeight <= 0)) continue;
    GameObject* end = object().find(path);
    GameObject* mid = end ? end->parent() : nullptr;
    GameObject* root = mid ? mid->parent() : nullptr;
    if (!root) continue;
    if (goal.positionWeight > 0) {
      // All three positions are read before any rotation is set, as turning the root moves the
      // other two.
      const Vec3 r = root->transform.position(), m = mid->transform.position();
      const Vec3 e = end->transform.position();
      // At hint weight 0 this is the joint's own position, which keeps the current bend.
      const Vec3 hint = m + (goal.hint - m) * goal.hintWeight;
      // The weight moves the goal instead of scaling the rotations: with the end at x = 0, the
      // goal at x = 4 and weight 0.5, the chain reaches for x = 2.
      const Vec3 target = Vec3::lerp(e, goal.position, goal.positionWeight);
      const TwoBoneResult res = solveTwoBone(r, m, e, target, hint);
      // Root before middle: the lower delta applies to the middle bone as already carried along by
      // the root's turn.
      root->transform.setRotation(res.upper * root->transform.rotation());
      mid->transform.setRotation(res.lower * mid->transform.rotation());
    }
    // Comes after the position step, whose turns of the parents would otherwise carry the end away
    // from this rotation.
    if (goal.rotationWeight > 0)
      end->transform.setRotation(
          slerpShortest(end->transform.rotation(), goal.rotation, goal.rotationWeight));
  }
  if (lookAtWeight_ > 0 && !head.empty())
    if (GameObject* h = object().find(head)) {
      const Quat d =
          lookAtDelta(h->transform.position(), h->transform.forward(), lookAt_, lookAtWeight_);
      h->transform.setRotation(d * h->transform.rotation());
    }
}

}  // namespace elimia
