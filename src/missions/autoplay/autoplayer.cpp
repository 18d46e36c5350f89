// The automated player; see autoplayer.h. Each frame it looks at the level as a player does:
// the result screen, a button to tap, else the mission point to make for, then runs one frame.
#include "missions/autoplay/autoplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/game_manager.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace elimia::autoplay {

namespace {

constexpr long kReactionFrames = 15;  // a player needs a moment to see a button appear
constexpr long kRetapFrames = 60;     // and taps the same button again only after a while
constexpr double kDwellSeconds = 3;   // standing in a point that does nothing, she moves on
constexpr double kParkSeconds = 9;    // a bay fills in 5 s
constexpr double kStuckSeconds = 12;  // no progress for this long: the point cannot be reached
// With her controls in hand and nothing on screen to make for or to tap for this long, a player
// would say the level has left her nothing to do.
constexpr double kIdleSeconds = 15;

std::string fixed1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string quoted(const GameObject* o) {
  std::string q(1, '"');
  q += o ? o->path() : std::string("?");
  q += '"';
  return q;
}

std::uint64_t handleKey(const GameObject* o) {
  const HandleId h = o->handle();
  return (std::uint64_t{h.index} << 32) | h.generation;
}

float flatDistance(Vec3 a, Vec3 b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// The point of the path `ahead` metres on from the corner nearest the start.
Vec3 lookAhead(const std::vector<Vec3>& corners, Vec3 from, float ahead) {
  if (corners.empty()) return from;
  Vec3 prev = from;
  float left = ahead;
  for (std::size_t i = 1; i < corners.size(); ++i) {
    const float d = flatDistance(prev, corners[i]);
    if (d >= left) {
      const float t = d > 1e-4f ? left / d : 0;
      return prev + (corners[i] - prev) * t;
    }
    left -= d;
    prev = corners[i];
  }
  return corners.back();
}

// The speed (km/h) to drive at now so as to take the bends of the way ahead: each bend of the
// next 40 m at the speed its angle allows, reached by braking at about 2.5 m/s² from here, as a
// driver slows before a corner rather than in it.
float bendSpeed(const std::vector<Vec3>& corners, Vec3 from) {
  float limit = 30;
  float along = 0;
  Vec3 prev = from;
  for (std::size_t i = 1; i + 1 < corners.size() && along < 40; ++i) {
    along += flatDistance(prev, corners[i]);
    prev = corners[i];
    const Vec3 in = corners[i] - corners[i - 1];
    const Vec3 out = corners[i + 1] - corners[i];
    if (flatDistance(corners[i - 1], corners[i]) < 0.5f ||
        flatDistance(corners[i], corners[i + 1]) < 0.5f)
      continue;
    const float bend = std::fabs(headingError(in, out));
    const float take = bend > 60 ? 10.0f : bend > 30 ? 16.0f : 30.0f;
    const float v = take / 3.6f;
    limit = std::min(limit, 3.6f * std::sqrt(v * v + 2 * 2.5f * std::max(along - 2.0f, 0.0f)));
  }
  return limit;
}

// The rest of a way planned a moment ago, from where the car is now: from the nearest of its
// first legs on (a later one where two are as near), so that a corner the car has passed is not
// aimed at again. At a frame's step the car moves on a good way between two plans.
std::vector<Vec3> restOfWay(const std::vector<Vec3>& c, Vec3 at) {
  if (c.size() < 3) return c;
  std::size_t leg = 1;
  float best = 1e9f;
  for (std::size_t i = 1; i < c.size() && i <= 3; ++i) {
    const Vec3 a = c[i - 1], b = c[i];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len2 = dx * dx + dz * dz;
    float t = len2 > 1e-6f ? ((at.x - a.x) * dx + (at.z - a.z) * dz) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float d = flatDistance(at, Vec3{a.x + dx * t, at.y, a.z + dz * t});
    if (d <= best + 0.01f) {
      best = std::min(best, d);
      leg = i;
    }
  }
  std::vector<Vec3> rest{at};
  rest.insert(rest.end(), c.begin() + static_cast<std::ptrdiff_t>(leg), c.end());
  return rest;
}

float pathLength(const std::vector<Vec3>& c) {
  float l = 0;
  for (std::size_t i = 1; i < c.size(); ++i) l += flatDistance(c[i - 1], c[i]);
  return l;
}

}  // namespace

std::string Autoplayer::quotedTarget() const {
  return '"' + (targetPath_.empty() ? std::string("?") : targetPath_) + '"';
}

void Autoplayer::fail(const std::string& why) {
  walk_.stop(playerBody(a_.engine()));
  if (guide_) guide_->step("failed", why);
  throw AutomationFailure("autoplay: " + why);
}

NavMesh* Autoplayer::mesh(bool driving) {
  std::unique_ptr<NavMesh>& m = driving ? carMesh_ : walkMesh_;
  if (meshStale_ || !m) {
    // Most changes of the active points leave the ground as it was (only a door or a prop
    // changes it): the meshes are rebuilt only when the static geometry differs from the one
    // they were built from. A build is deterministic, so keeping them changes no path.
    meshStale_ = false;
    NavGeometry now = collectStaticGeometry(a_.engine());
    if (!(now == meshGeometry_)) {
      walkMesh_.reset();
      carMesh_.reset();
      meshGeometry_ = std::move(now);
    }
  }
  if (!m) {
    NavMeshSettings s;
    if (driving) {
      // A car keeps more than its half length from walls (it swings wide round a corner)
      // and climbs no step a wheel could not.
      s.agentRadius = 2.6f;
      s.agentHeight = 1.6f;
      s.agentMaxClimb = 0.2f;
      s.cellSize = 0.4f;
    }
    std::string error;
    m = NavMesh::build(meshGeometry_, s, &error);
    if (!m) fail("no navigation mesh for the level: " + error);
  }
  return m.get();
}

GameObject* Autoplayer::blockOnWay(const std::vector<Vec3>& corners, Vec3& where) const {
  GameObject* body = playerBody(a_.engine());
  RaycastOptions o;
  o.ignore = body ? body->getComponent<Rigidbody>() : nullptr;
  for (std::size_t i = 1; i < corners.size(); ++i) {
    Vec3 d{corners[i].x - corners[i - 1].x, 0, corners[i].z - corners[i - 1].z};
    const float len = d.length();
    if (len < 0.1f) continue;
    d = d / len;
    const Vec3 side{d.z, 0, -d.x};
    o.maxDistance = len;
    // The car's footprint along the way: its middle and both sides, at bumper and bonnet height.
    for (float h : {0.5f, 1.0f})
      for (float off : {-0.9f, 0.0f, 0.9f}) {
        const Vec3 start{corners[i - 1].x + side.x * off, h, corners[i - 1].z + side.z * off};
        RaycastHit hit;
        // Moving parts (a barrier) open for the car: only what stands still blocks the road.
        if (PhysicsWorld::get().raycast(start, d, hit, o) && !hit.rigidbody()) {
          where = hit.point;
          return hit.object();
        }
      }
  }
  return nullptr;
}

NavPath Autoplayer::route(Vec3 from, Vec3 to, bool driving) {
  if (driving && !roads_.empty()) {
    NavPath byRoad{roads_.route(from, to), true};
    Vec3 where;
    GameObject* block = blockOnWay(byRoad.corners, where);
    if (!block) return byRoad;
    // Something stands across the road: round it, off the roads where the car fits.
    NavPath round = mesh(true)->findPath(from, to);
    if (round.reachesEnd) return round;
    byRoad.reachesEnd = false;
    roadBlock_ = quoted(block) + " stands across the road at (" + fixed1(where.x) + ", " +
                 fixed1(where.z) + ") and no way leads round it";
    return byRoad;
  }
  return mesh(driving)->findPath(from, to);
}

bool Autoplayer::controlsLive(GameObject& body, bool driving) const {
  auto* rb = body.getComponent<Rigidbody>();
  if (rb && rb->isKinematic) return false;
  if (driving) {
    auto* vc = body.getComponent<VehicleController>();
    return vc && vc->isActiveAndEnabled() &&
           holdControl(a_.engine(), "VehicleController", "pressAccelerate");
  }
  auto* in = body.getComponent<CharacterInput>();
  auto* cc = body.getComponent<CharacterController>();
  return in && in->isActiveAndEnabled() && cc && cc->isActiveAndEnabled();
}

const Point* Autoplayer::choose(const std::vector<Point>& points, bool driving, GameObject& body) {
  const Vec3 at = body.transform.position();
  std::vector<const Point*> order;
  for (const Point& p : points) {
    auto v = visits_.find(handleKey(p.object));
    if (v == visits_.end() || !v->second.done) order.push_back(&p);
  }
  // What the minimap marks first, then the nearest; hierarchy order breaks ties.
  std::stable_sort(order.begin(), order.end(), [&](const Point* x, const Point* y) {
    if (x->marked != y->marked) return x->marked;
    return flatDistance(at, x->position) < flatDistance(at, y->position);
  });
  for (const Point* p : order) {
    NavPath way = route(at, p->position, driving);
    if (way.reachesEnd || flatDistance(at, p->position) < 1.5f) {
      if (target_.get() != p->object) {
        target_ = p->object;
        targetPath_ = p->object->path();
        lastMadeFor_ = targetPath_;
        bestDistance_ = 1e9f;
        lastProgress_ = a_.engine().time().time;
      }
      path_ = std::move(way);
      return p;
    }
  }
  if (!order.empty())
    fail("cannot reach " + quoted(order.front()->object) +
         (driving ? ": " + (roadBlock_.empty() ? std::string("no road leads there") : roadBlock_)
                  : ": no way there on foot"));
  return nullptr;
}

void Autoplayer::holdStill(GameObject* body, bool driving) {
  if (driving) {
    walk_.stop(nullptr);
    drive_.stop(a_.engine(), body);
  } else {
    drive_.release();
    walk_.stop(body);
  }
}

GameObject* Autoplayer::movingPartAhead(GameObject& car, Vec3 aim, float reach) const {
  auto* own = car.getComponent<Rigidbody>();
  const Vec3 at = car.transform.position();
  Vec3 fwd{aim.x - at.x, 0, aim.z - at.z};
  if (fwd.length() < 0.1f) return nullptr;
  fwd = fwd.normalized();
  const Vec3 right{fwd.z, 0, -fwd.x};
  const Vec3 up{0, 1, 0};
  // Along the way she is about to drive (not where the bonnet points halfway through a turn),
  // at the heights of the bonnet and the roof and across the car's width: what a driver looks
  // at in front of the car. The rays start at the car's middle and skip its own body.
  RaycastOptions o;
  o.maxDistance = reach + 2.2f;
  o.ignore = own;
  const Vec3 front = at;
  for (float h : {0.5f, 0.8f, 1.1f})
    for (float side : {-0.7f, 0.0f, 0.7f}) {
      RaycastHit hit;
      if (!PhysicsWorld::get().raycast(front + up * h + right * side, fwd, hit, o)) continue;
      Rigidbody* rb = hit.rigidbody();
      if (rb && rb != own && rb->isKinematic) return hit.object();
    }
  return nullptr;
}

void Autoplayer::moveTowards(const Point& p, GameObject& body, bool driving) {
  const double now = a_.engine().time().time;
  const Vec3 at = body.transform.position();
  if (--replanIn_ <= 0) {
    path_ = route(at, p.position, driving);
    replanIn_ = 20;
  }
  std::vector<Vec3> corners = path_.corners;
  if (corners.empty()) corners = {at, p.position};
  if (driving) corners = restOfWay(corners, at);
  const float remaining = pathLength(corners) + flatDistance(corners.back(), p.position);

  if (remaining < bestDistance_ - 0.3f) {
    bestDistance_ = remaining;
    lastProgress_ = now;
  }
  // A barrier down across the way: she stops short of it and waits for it to lift, as a driver
  // does, rather than ramming it; one that stays down is reported by name.
  if (driving && now >= reverseUntil_) {
    const float v = std::fabs(drive_.speed()) / 3.6f;
    const Vec3 ahead = lookAhead(corners, at, 6);
    if (GameObject* part = movingPartAhead(body, ahead, 2.5f + v * v / (2 * 3.0f))) {
      if (blockedSince_ < 0) {
        blockedSince_ = now;
        Log::info("Autoplay: waiting for " + quoted(part) + " to open");
      }
      if (now - blockedSince_ > kStuckSeconds)
        fail("cannot reach " + quoted(p.object) + ": " + quoted(part) + " stayed closed across " +
             "the way for " + fixed1(now - blockedSince_) + " s");
      lastProgress_ = now;
      walk_.stop(nullptr);
      drive_.stop(a_.engine(), &body);
      return;
    }
    blockedSince_ = -1;
  }
  if (now - lastProgress_ > kStuckSeconds)
    fail("cannot reach " + quoted(p.object) + ": stuck at (" + fixed1(at.x) + ", " + fixed1(at.z) +
         ") after " + fixed1(now - lastProgress_) + " s without getting closer");

  if (!driving) {
    drive_.release();
    const Vec3 aim = lookAhead(corners, at, 0.8f);
    const Vec3 dir = (flatDistance(aim, at) > 0.05f ? aim : p.position) - at;
    walk_.walk(a_.engine(), body, dir, remaining > 6);
    return;
  }
  walk_.stop(nullptr);
  const float speed = drive_.speed();
  const Vec3 near = lookAhead(corners, at, 6);
  const float nearTurn = std::fabs(headingError(body.transform.forward(), near - at));
  // Backing up: stuck against something, a little with the wheels turned the other way; turning
  // round, until the nose points along the way on.
  if (now < reverseUntil_) {
    if (!turningRound_ || nearTurn > 50) {
      if (turningRound_) lastProgress_ = now;
      drive_.drive(a_.engine(), body, near, 0, true);
      return;
    }
    reverseUntil_ = now;
  }
  turningRound_ = false;
  if (std::fabs(speed) < 1.5f && now - lastProgress_ > 2.5 && now - reverseUntil_ > 2.5) {
    reverseUntil_ = now + 1.5;
    return;
  }
  // The way on lies behind her (she stopped nose in at the pumps, or ran past a turn): a driver
  // backs round with the wheels locked and drives off the right way, where circling forwards at
  // full lock would take a long car round a whole loop.
  if (nearTurn > 110 && std::fabs(speed) < 8 && now - reverseUntil_ > 1.0) {
    reverseUntil_ = now + 4;
    turningRound_ = true;
    lastProgress_ = now;
    return;
  }
  const Vec3 aim = lookAhead(corners, at, std::max(7.0f, std::fabs(speed) * 0.35f));
  const float turn = std::fabs(headingError(body.transform.forward(), aim - at));
  // Slow enough to stop at the point (about 3 m/s²) and to take the corners.
  float target = std::min(30.0f, 3.6f * std::sqrt(2 * 2.5f * std::max(remaining - 1.0f, 0.0f)));
  if (turn > 20) target = std::min(target, 12.0f);
  target = std::min(target, bendSpeed(corners, at));
  target = std::max(target, remaining > 1.0f ? 6.0f : 0.0f);
  drive_.drive(a_.engine(), body, aim, target, false);
}

void Autoplayer::step() {
  Engine& e = a_.engine();
  const double now = e.time().time;
  GameObject* body = playerBody(e);
  const bool driving = body && body->getComponent<VehicleController>();
  drive_.watch(e, driving ? body : nullptr);

  // A button that moves the level on: tapped once she has seen it, as `press` taps.
  // Of the buttons on screen, the one the lines on screen name (most words of its label in
  // common), else the first in the order a level moves on; the one just tapped waits its turn.
  UiControl* button = nullptr;
  {
    const std::string lines = linesOnScreen();
    int best = -1;
    for (UiControl* c : advancingButtons(e)) {
      if (c == lastTapped_.get() && frame_ - lastTapFrame_ < kRetapFrames) continue;
      const int score = wordsInCommon(*c, lines);
      if (score > best) best = score, button = c;
    }
  }
  if (button != seenButton_) {
    seenButton_ = button;
    seenSince_ = frame_;
  }
  if (button) idleSince_ = -1;
  if (button && frame_ - seenSince_ >= kReactionFrames && !guide_ && !tapLands(*button)) {
    // Covered (a black-out between two shots): a tap would land on the cover, so she waits.
    holdStill(body, driving);
    return;
  }
  if (button && frame_ - seenSince_ >= kReactionFrames) {
    holdStill(body, driving);
    lastTapped_ = button;
    lastTapFrame_ = frame_;
    seenButton_ = nullptr;
    tap(*button);
    return;
  }

  const std::vector<Point> points = activePoints(e);
  std::vector<HandleId> now_points;
  for (const Point& p : points) now_points.push_back(p.object->handle());
  if (now_points != lastPoints_) {
    // The chain moved on (or a door or prop changed): look at the level afresh.
    lastPoints_ = now_points;
    if (guide_)
      guide_->stepAfterFrame("next",
                             points.empty() ? std::string() : points.front().object->path());
    meshStale_ = true;
    roads_ = RoadMap::read(e);
    replanIn_ = 0;
  }
  if (!body || !controlsLive(*body, driving)) {
    // A cut-scene, a dialogue or a car not yet started: nothing to steer.
    holdStill(body, driving);
    lastProgress_ = now;
    idleSince_ = -1;
    return;
  }
  if (points.empty()) {
    holdStill(body, driving);
    lastProgress_ = now;
    idle(now);
    return;
  }
  const Point* p = nullptr;
  for (const Point& q : points)
    if (q.object == target_.get()) {
      auto v = visits_.find(handleKey(q.object));
      if (v == visits_.end() || !v->second.done) p = &q;
    }
  if (!p) p = choose(points, driving, *body);
  if (!p) {
    holdStill(body, driving);
    idle(now);
    return;
  }
  idleSince_ = -1;

  const float margin = driving ? 0.8f : 0.35f;
  if (inside(*p->object, body->transform.position(), margin)) {
    auto [v, fresh] = visits_.try_emplace(handleKey(p->object), Visit{now, false});
    if (fresh) {
      Log::info("Autoplay: reached " + quoted(p->object) + " at " + fixed1(now) + " s");
      if (guide_) guide_->stepAfterFrame("reached", p->object->path());
    }
    holdStill(body, driving);
    lastProgress_ = now;
    const double dwell = p->kind == PointKind::Park ? kParkSeconds : kDwellSeconds;
    if (now - v->second.since > dwell) {
      v->second.done = true;
      target_ = nullptr;
      targetPath_.clear();
    }
    return;
  }
  moveTowards(*p, *body, driving);
}

void Autoplayer::idle(double now) {
  if (idleSince_ < 0) {
    idleSince_ = now;
    return;
  }
  if (now - idleSince_ > kIdleSeconds)
    fail("nothing to make for: no point or button on screen for " + fixed1(now - idleSince_) +
         " s" +
         (lastMadeFor_.empty() ? std::string() : "; last made for \"" + lastMadeFor_ + "\""));
}

void Autoplayer::tap(UiControl& button) {
  if (guide_)
    guide_->tap(button);
  else
    handTap(button);
}

void Autoplayer::play(const AutoplayRequest& request) {
  Engine& e = a_.engine();
  const double gameSeconds = request.gameSeconds;
  if (!GameManager::Instance.get()) fail("no level is being played (no GameManager)");
  if (!request.guide.empty()) {
    guide_ = std::make_unique<Guide>(a_, request.guide);
    walk_.setGuide(guide_.get());
    drive_.setGuide(guide_.get());
  }
  const double start = e.time().time;
  const double realStart = e.time().realTime;
  const double realLimit = gameSeconds * 3 + 30;
  for (;;) {
    switch (levelResult()) {
      case Result::Complete: {
        holdStill(playerBody(e), false);
        drive_.release();
        std::string line = "Autoplay: level complete in " + fixed1(e.time().time - start) + " s";
        if (secondsLeft() >= 0) line += ", " + fixed1(secondsLeft()) + " s left";
        Log::info(line);
        if (guide_) guide_->step("complete");
        const double total = levelSeconds();
        if (request.minShareLeft > 0 && total > 0 && secondsLeft() < request.minShareLeft * total)
          throw AutomationFailure("autoplay: the level was complete with " + fixed1(secondsLeft()) +
                                  " s of its " + fixed1(total) + " s left, less than " +
                                  fixed1(request.minShareLeft * 100) + "%");
        return;
      }
      case Result::Failed:
        drive_.release();
        fail("the level failed while making for " + quotedTarget());
      case Result::TimeUp:
        drive_.release();
        fail("time ran out before reaching " + quotedTarget());
      case Result::None:
        break;
    }
    if (e.time().time - start > gameSeconds || e.time().realTime - realStart > realLimit) {
      drive_.release();
      fail("no result screen after " + fixed1(gameSeconds) + " s of game time" +
           (targetPath_.empty() ? std::string() : "; making for " + quotedTarget()));
    }
    step();
    if (guide_) guide_->flush();
    ++frame_;
    a_.runFrame();
    if (guide_) guide_->frameDrawn();
  }
}

}  // namespace elimia::autoplay
