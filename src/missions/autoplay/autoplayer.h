// The automated player behind the driver's `autoplay SECONDS`: plays the current level to its
// result screen from what the level shows (its active mission points, the buttons on screen),
// walking paths of a navigation mesh and driving with the pedals and arrows. It holds no list of
// steps for any level. Installed as the driver's autoplay hook by autoplay_plugin.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "missions/autoplay/controls.h"
#include "missions/autoplay/guide.h"
#include "missions/autoplay/level_view.h"
#include "missions/autoplay/road_map.h"
#include "platform/automation/automation.h"
#include "platform/navigation/navmesh.h"

namespace elimia::autoplay {

class Autoplayer {
 public:
  explicit Autoplayer(Automation& driver) : a_(driver) {}
  // Plays until the complete screen shows. Throws AutomationFailure when the failed or time-up
  // screen shows, when no mission point can be reached, when the request's game time passes
  // first, or when the clock shows less than the request's share of the level's time at the
  // end; the message names the point it was making for. With a guide folder it only advises
  // (guide.h).
  void play(const AutoplayRequest& request);

 private:
  struct Visit {
    double since = 0;   // game time she arrived
    bool done = false;  // stood there long enough: make for another point
  };
  void step();
  const Point* choose(const std::vector<Point>& points, bool driving, GameObject& body);
  NavMesh* mesh(bool driving);
  // The way to a point: by road in the car when the scene has roads, else on the mesh. A road
  // way that something standing still blocks (within the car's footprint) gives way to the
  // car's mesh round it; with no way round it does not reach, and roadBlock_ says what blocks.
  NavPath route(Vec3 from, Vec3 to, bool driving);
  // The first still collider standing in the car's footprint along the corners, and where.
  GameObject* blockOnWay(const std::vector<Vec3>& corners, Vec3& where) const;
  void moveTowards(const Point& p, GameObject& body, bool driving);
  // A moving part (a barrier's arm, a gate's leaf: a collider on a kinematic body) standing
  // across the way towards `aim` within `reach` metres of the car's front, or null.
  GameObject* movingPartAhead(GameObject& car, Vec3 aim, float reach) const;
  void holdStill(GameObject* body, bool driving);
  bool controlsLive(GameObject& body, bool driving) const;
  [[noreturn]] void fail(const std::string& why);
  // Nothing to make for or tap this frame: fails once that has lasted too long.
  void idle(double now);
  // The point she makes for, quoted, read from the path kept when she chose it: "?" for none.
  std::string quotedTarget() const;

  void tap(UiControl& button);

  Automation& a_;
  std::unique_ptr<Guide> guide_;
  WalkControls walk_;
  DriveControls drive_;
  std::unique_ptr<NavMesh> walkMesh_, carMesh_;
  NavGeometry meshGeometry_;  // what the meshes were built from
  bool meshStale_ = true;
  RoadMap roads_;
  std::string roadBlock_;  // what stands across the road, when no way leads round it
  // Points and buttons are kept by handle, never by address: a point taken or a button hidden
  // and destroyed at a frame's end reads as gone, and an object made later at the same address
  // is never taken for it.
  std::map<std::uint64_t, Visit> visits_;  // by handleKey()
  std::vector<HandleId> lastPoints_;
  // The point she makes for (with its path in the hierarchy, for messages after it is gone) and
  // the path there.
  ObjectRef target_;
  std::string targetPath_;
  NavPath path_;
  int replanIn_ = 0;
  // Progress towards the target, to notice being stuck.
  float bestDistance_ = 1e9f;
  double lastProgress_ = 0;
  double reverseUntil_ = -1;
  bool turningRound_ = false;  // the backing up is a turn round, not a way out of being stuck
  double blockedSince_ = -1;   // since when a closed barrier has kept the car waiting
  double idleSince_ = -1;      // since when nothing was on screen to make for or tap
  std::string lastMadeFor_;    // the path of the last point she made for, kept once reached
  // The last button tapped, so that a button a tap left on screen is not tapped again at once.
  Ref<UiControl> lastTapped_;
  long lastTapFrame_ = -1000;
  Ref<UiControl> seenButton_;
  long seenSince_ = 0;
  long frame_ = 0;
};

}  // namespace elimia::autoplay
