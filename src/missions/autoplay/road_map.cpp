// The road graph the automated player drives on; see road_map.h.
#include "missions/autoplay/road_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "platform/core/game_object.h"

namespace elimia::autoplay {

namespace {
constexpr float kJunction = 1.0f;  // waypoints closer than this are one junction

// Distance on the ground plane; two points one above the other are at distance 0.
float flatDistance(Vec3 a, Vec3 b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

Vec3 closestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  // t is how far along a to b the foot of p lies. From (0, 0) to (10, 0), p = (4, 3) gives 40 /
  // 100 = 0.4; p.x = 14 gives 1.4, which the clamp turns into the end b. A segment of almost no
  // length would divide by zero, so it yields a.
  float t = len2 > 1e-6f ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  return a + (b - a) * t;
}
}  // namespace

// A junction stays where its first waypoint was, so the reading order matters: of waypoints at 0,
// 0.8 and 1.6 m, the second joins the first and the third becomes a new node. links_ grows with
// nodes_, so one index serves both.
int RoadMap::node(Vec3 p) {
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (flatDistance(nodes_[i], p) <= kJunction) return static_cast<int>(i);
  nodes_.push_back(p);
  links_.emplace_back();
  return static_cast<int>(nodes_.size()) - 1;
}

RoadMap RoadMap::read(const Engine& engine) {
  RoadMap map;
  GameObject* roads = nullptr;
  engine.forEachObject(
      [&](GameObject& o) {
        if (!roads && o.name == "Roads" && o.activeInHierarchy()) roads = &o;
      },
      false);
  if (!roads) return map;
  for (GameObject* road : roads->children()) {
    // Reset for each road, so that the end of one is not linked to the start of the next.
    int prev = -1;
    for (GameObject* wp : road->children()) {
      const int n = map.node(wp->transform.position());
      // Two neighbouring waypoints merged into one node would otherwise link that node to itself.
      if (prev >= 0 && prev != n) {
        const float d = flatDistance(map.nodes_[prev], map.nodes_[n]);
        map.links_[prev].emplace_back(n, d);
        map.links_[n].emplace_back(prev, d);
        map.segments_.push_back({prev, n});
      }
      prev = n;
    }
  }
  return map;
}

// Without segments it returns p itself and index -1; route leaves before that index could be used.
// On a tie the earlier segment is kept.
std::pair<Vec3, int> RoadMap::project(Vec3 p) const {
  float best = std::numeric_limits<float>::max();
  std::pair<Vec3, int> out{p, -1};
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Vec3 q = closestOnSegment(p, nodes_[segments_[i].a], nodes_[segments_[i].b]);
    const float d = flatDistance(p, q);
    if (d < best) {
      best = d;
      out = {q, static_cast<int>(i)};
    }
  }
  return out;
}

std::vector<Vec3> RoadMap::route(Vec3 from, Vec3 to) const {
  if (segments_.empty()) return {from, to};
  const auto [onRoad, first] = project(from);
  const auto [offRoad, last] = project(to);
  std::vector<Vec3> corners{from, onRoad};
  // When both points project onto the same segment, the way runs directly between them and visits
  // neither end.
  if (first != last) {
    // Shortest way from the start's segment ends to the end's segment ends (Dijkstra).
    const std::size_t n = nodes_.size();
    std::vector<float> dist(n, std::numeric_limits<float>::max());
    std::vector<int> prev(n, -1);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    // Both ends are starting nodes, each at its distance from onRoad, so the search itself decides
    // which way to set off.
    for (int e : {segments_[first].a, segments_[first].b}) {
      dist[e] = flatDistance(onRoad, nodes_[e]);
      open.push({dist[e], e});
    }
    while (!open.empty()) {
      const auto [d, u] = open.top();
      open.pop();
      // A shortened distance is pushed as a new entry, and the outdated one is skipped here when
      // it surfaces.
      if (d > dist[u]) continue;
      for (const auto& [v, w] : links_[u])
        if (d + w < dist[v]) {
          dist[v] = d + w;
          prev[v] = u;
          open.push({dist[v], v});
        }
    }
    int end = -1;
    float best = std::numeric_limits<float>::max();
    // If no road connects the two, both totals stay at the float maximum, end stays -1 and way
    // stays empty, so the route goes straight from onRoad to offRoad.
    for (int e : {segments_[last].a, segments_[last].b}) {
      const float total = dist[e] + flatDistance(nodes_[e], offRoad);
      if (total < best) {
        best = total;
        end = e;
      }
    }
    std::vector<Vec3> way;
    // prev leads back from the end to a starting node, whose prev is -1; the insert below reverses
    // the order.
    for (int v = end; v >= 0; v = prev[v]) way.push_back(nodes_[v]);
    corners.insert(corners.end(), way.rbegin(), way.rend());
  }
  corners.push_back(offRoad);
  corners.push_back(to);
  // A corner on the previous one (the start on its road, the end at a junction) is dropped.
  std::vector<Vec3> out;
  for (const Vec3& c : corners)
    if (out.empty() || flatDistance(out.back(), c) > 0.01f) out.push_back(c);
  return out;
}

}  // namespace elimia::autoplay
