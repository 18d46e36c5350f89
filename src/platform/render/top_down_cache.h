// What the minimap's picture can keep from one frame to the next. The town seen from above
// hardly changes while the map follows the player, so its still meshes are drawn once into a
// wider picture around a centre of its own, and each frame only shows that picture turned and
// shifted under the map, with what moves drawn over it. This class decides, from the frame's
// mesh draws, when that picture must be drawn again and which draws go into it; the renderer
// does the drawing.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"

namespace elimia {

class TopDownCache {
 public:
  // One mesh draw of the frame as the cache sees it: `key` names the same draw from one frame
  // to the next (its visual and its place among that visual's draws), `look` anything else
  // whose change changes its picture (its material).
  struct Draw {
    std::uint64_t key = 0;
    Mat4 model;
    Color color = Color::white();
    const void* look = nullptr;
    bool skinned = false;  // posed every frame: never kept
  };

  struct Plan {
    bool redraw = false;            // draw the kept picture again, from `kept`
    std::vector<std::size_t> kept;  // with `redraw`: the draws that go into the picture
    std::vector<std::size_t> live;  // the draws drawn over the picture this frame
    Vec3 centre;                    // the kept picture's centre
    float radius = 0;               // and its half width, world units
  };

  // The kept picture reaches this many times the map's radius from its centre, so that a map
  // turned any way and shifted by up to (kReach - sqrt 2) radii still lies inside it.
  static constexpr float kReach = 2;
  // A draw that has not moved for this many frames counts as still.
  static constexpr std::uint64_t kStillFrames = 30;
  // A draw not seen for this many frames is forgotten.
  static constexpr std::uint64_t kForgetFrames = 240;

  // The frame's draws for a map centred on `centre` with `radius` world units to its edge,
  // `size` pixels across; `frame` counts up by one a frame.
  void plan(const std::vector<Draw>& draws, Vec3 centre, float radius, int size,
            std::uint64_t frame, Plan& out);
  // Forgets the kept picture (its texture was lost): the next plan draws it again.
  void invalidate() { valid_ = false; }

 private:
  struct State {
    Mat4 model;
    Color color;
    const void* look = nullptr;
    std::uint64_t movedFrame = 0;  // the last frame it moved in, 0: never seen moving
    std::uint64_t seenFrame = 0;
    bool kept = false;  // in the kept picture
  };
  std::unordered_map<std::uint64_t, State> states_;
  std::vector<State*> seen_;  // this frame's draws' states, in order
  std::size_t keptCount_ = 0;
  bool valid_ = false;
  Vec3 centre_;
  float radius_ = 0;  // the map's radius the picture was drawn for
  int size_ = 0;
  std::uint64_t lastForget_ = 0;
};

}  // namespace elimia
