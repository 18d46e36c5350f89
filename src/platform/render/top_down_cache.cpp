// Which of the minimap's draws stay in its kept picture (top_down_cache.h).
#include "platform/render/top_down_cache.h"

#include <cmath>

namespace elimia {

void TopDownCache::plan(const std::vector<Draw>& draws, Vec3 centre, float radius, int size,
                        std::uint64_t frame, Plan& out) {
  out.redraw = false;
  out.kept.clear();
  out.live.clear();
  bool stale = false;  // something in the kept picture moved, changed or went away
  std::size_t keptSeen = 0;
  seen_.clear();
  for (const Draw& d : draws) {
    auto [it, fresh] = states_.try_emplace(d.key);
    State& s = it->second;
    seen_.push_back(&s);
    if (fresh) {
      s.model = d.model;
      s.color = d.color;
      s.look = d.look;
    } else if (s.seenFrame == frame) {
      // The same key twice in one frame: nothing tells the two apart, so neither is kept.
      s.movedFrame = frame;
      if (s.kept) stale = true;
    } else if (!(s.model == d.model) || !(s.color == d.color) || s.look != d.look) {
      s.model = d.model;
      s.color = d.color;
      s.look = d.look;
      s.movedFrame = frame;
      if (s.kept) stale = true;
    }
    if (d.skinned) {
      s.movedFrame = frame;
      if (s.kept) stale = true;
    }
    if (s.kept && s.seenFrame != frame) ++keptSeen;
    s.seenFrame = frame;
  }
  if (keptSeen != keptCount_) stale = true;

  const float dx = centre.x - centre_.x, dz = centre.z - centre_.z;
  const float margin = radius * (kReach - std::sqrt(2.0f)) * 0.98f;
  out.redraw =
      !valid_ || stale || radius != radius_ || size != size_ || dx * dx + dz * dz > margin * margin;
  if (out.redraw) {
    valid_ = true;
    centre_ = centre;
    radius_ = radius;
    size_ = size;
  }
  out.centre = centre_;
  out.radius = radius_ * kReach;

  if (out.redraw) {
    for (auto& [key, s] : states_) s.kept = false;
    keptCount_ = 0;
  }
  for (std::size_t i = 0; i < draws.size(); ++i) {
    State& s = *seen_[i];
    if (out.redraw) {
      // Still: not posed and not moved for a while (a key met twice this frame counts as moved).
      if (!draws[i].skinned && (s.movedFrame == 0 || frame - s.movedFrame >= kStillFrames)) {
        s.kept = true;
        ++keptCount_;
        out.kept.push_back(i);
        continue;
      }
    } else if (s.kept) {
      continue;
    }
    out.live.push_back(i);
  }

  if (frame >= lastForget_ + kForgetFrames) {
    lastForget_ = frame;
    for (auto it = states_.begin(); it != states_.end();)
      if (it->second.seenFrame + kForgetFrames < frame && !it->second.kept)
        it = states_.erase(it);
      else
        ++it;
  }
}

}  // namespace elimia
