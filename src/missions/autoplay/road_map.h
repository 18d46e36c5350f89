// The roads a driver follows, read from scene data: an active object named "Roads" holds one
// child per straight road, and each road's children are its waypoints along its centre line.
// Neighbouring waypoints of a road are linked both ways; waypoints of different roads within
// 1 m of each other (ignoring height) are one junction. Used by autoplayer.cpp to drive.
#pragma once

#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace elimia::autoplay {

class RoadMap {
 public:
  // The roads of the loaded scene; empty when it has none.
  static RoadMap read(const Engine& engine);
  bool empty() const { return segments_.empty(); }
  std::size_t junctionCount() const { return nodes_.size(); }

  // The corners of the shortest way by road: from `from` onto the nearest road, along the roads
  // to the point of a road nearest `to`, then straight to `to`.
  std::vector<Vec3> route(Vec3 from, Vec3 to) const;

 private:
  int node(Vec3 p);
  struct Segment {
    int a, b;
  };
  // The point of the nearest segment to p, and that segment.
  std::pair<Vec3, int> project(Vec3 p) const;
  std::vector<Vec3> nodes_;
  std::vector<std::vector<std::pair<int, float>>> links_;
  std::vector<Segment> segments_;
};

}  // namespace elimia::autoplay
