// The marker list, the marker component and the minimap's follow and layout.
#include "platform/render/minimap.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/preferences.h"
#include "platform/render/render_camera.h"

namespace elimia {

// ---- marker list ----

namespace {
// One counter for every engine, so that an id never matches a marker added later.
std::atomic<std::uint32_t> g_markerGeneration{1};
}  // namespace

MinimapMarkers& MinimapMarkers::get() {
  return Engine::findOrAddSystem<MinimapMarkers>();
}

MinimapMarkers* MinimapMarkers::find() {
  return Engine::findSystem<MinimapMarkers>();
}

// Takes the most recently freed slot, or grows the list when none is free. The new generation is
// what tells two users of a slot apart: if slot 0 held generation 1 and is reused with generation
// 2, the old id {0, 1} no longer matches anything.
MarkerId MinimapMarkers::add(ObjectRef target, MarkerStyle style, Ref<MinimapMarker> source) {
  std::uint32_t index;
  if (!freeList_.empty()) {
    index = freeList_.back();
    freeList_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  // Bound only after emplace_back, which may move the entries and leave an earlier reference
  // dangling.
  Entry& e = entries_[index];
  e.target = target;
  e.style = std::move(style);
  e.source = source;
  e.generation = g_markerGeneration++;
  e.removeAtEndOfFrame = false;
  ++live_;
  ++version_;
  return {index, e.generation};
}

// A freed slot has generation 0, which no non-empty id carries, so stale ids fail the same
// comparison as reused slots. The pointer goes bad once add() grows the list.
const MinimapMarkers::Entry* MinimapMarkers::entry(MarkerId id) const {
  if (!id || id.index >= entries_.size()) return nullptr;
  const Entry& e = entries_[id.index];
  return e.generation == id.generation ? &e : nullptr;
}

bool MinimapMarkers::remove(MarkerId id, bool immediately) {
  if (!entry(id)) return false;
  if (immediately)
    free(id.index);
  else
    entries_[id.index].removeAtEndOfFrame = true;
  return true;
}

MarkerStyle MinimapMarkers::styleOf(const Entry& e) const {
  const MinimapMarker* m = e.source.get();
  return m ? m->style() : e.style;
}

void MinimapMarkers::free(std::uint32_t index) {
  Entry& e = entries_[index];
  // Resetting the entry sets its generation to 0, which is what marks the slot free for forEach()
  // and endFrame().
  e = Entry{};
  freeList_.push_back(index);
  --live_;
  ++version_;
}

void MinimapMarkers::endFrame() {
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    // The generation test comes first because a free slot has no target either; without it the
    // slot would enter the free list again every frame and later be handed to two markers.
    if (e.generation && (e.removeAtEndOfFrame || !e.target)) free(i);
  }
}

// ---- marker component ----

void MinimapMarker::addToMap() {
  if (onMap()) return;
  id_ = MinimapMarkers::get().add(&object(), style(), this);
}

// A delayed removal keeps id_, so onMap() stays true until endFrame() frees the slot; after that
// the id is stale and onMap() turns false by itself.
void MinimapMarker::removeFromMap(bool immediately) {
  if (MinimapMarkers* m = MinimapMarkers::find()) m->remove(id_, immediately);
  if (immediately) id_ = {};
}

bool MinimapMarker::onMap() const {
  MinimapMarkers* m = MinimapMarkers::find();
  return m && m->contains(id_);
}

void MinimapMarker::onEnable() {
  addToMap();
}

void MinimapMarker::onDisable() {
  removeFromMap(true);
}

// ---- the map ----

void Minimap::onCreate() {
  if (!Instance) Instance = this;
  Preferences& prefs = Engine::current().prefs();
  // A stored zoom wins over the radius field, but is still held to this map's own limits.
  if (prefs.hasKey(kRadiusKey)) radius = prefs.getFloat(kRadiusKey, radius);
  radius = clampf(radius, minRadius, maxRadius);
}

void Minimap::onEnable() {
  refresh();
}

void Minimap::onAfterFrame() {
  refresh();
}

void Minimap::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

void Minimap::setFollowTarget(ObjectRef target) {
  followTarget = target;
  refresh();
}

// NaN and infinity leave the radius and the stored preference untouched. With the default limits,
// zooming in from 60 gives 30, then 15, then stays at 15.
void Minimap::setRadius(float r) {
  if (!std::isfinite(r)) return;
  radius = clampf(r, minRadius, maxRadius);
  Engine::current().prefs().setFloat(kRadiusKey, radius);
  refresh();
}

void Minimap::zoomIn() {
  setRadius(radius * 0.5f);
}
void Minimap::zoomOut() {
  setRadius(radius * 2.0f);
}

// Height is ignored. With radius 60, a point 30 units along +X from the centre maps to (0.5, 0);
// on a turning map with heading 90 it lies straight ahead and maps to (0, 0.5).
Vec2 Minimap::toMap(Vec3 world) const {
  Vec3 d = world - center_;
  float r = radius > 1e-6f ? radius : 1e-6f;
  if (!rotateWithTarget) return {d.x / r, d.z / r};
  float h = heading_ * kDegToRad;
  Vec3 fwd{std::sin(h), 0, std::cos(h)}, right{std::cos(h), 0, -std::sin(h)};
  return {Vec3::dot(d, right) / r, Vec3::dot(d, fwd) / r};
}

Vec2 Minimap::north() const {
  if (!rotateWithTarget) return {0, 1};
  const float h = heading_ * kDegToRad;
  // World +Z projected on the right and forward axes of toMap(): heading 90 gives (-1, 0), the
  // map's left.
  return {-std::sin(h), std::cos(h)};
}

// Centre and heading must be set first, since the camera and toMap() both use them. Without a
// target they keep their last values.
void Minimap::refresh() {
  if (GameObject* t = followTarget.get()) {
    center_ = t->transform.position();
    heading_ = rotateWithTarget ? t->transform.eulerAngles().y : 0.0f;
  }
  if (Camera* cam = mapCamera.get()) {
    Transform& ct = cam->transform();
    ct.setPosition(center_ + Vec3{0, cameraHeight, 0});
    ct.setRotation(Quat::euler({90, heading_, 0}));
    cam->orthographic = true;
    cam->orthoSize = radius;
  }
  std::size_t n = 0;
  if (MinimapMarkers* markers = MinimapMarkers::find()) {
    builtVersion_ = markers->version();
    markers->forEach([&](MarkerId id, const MinimapMarkers::Entry& e) {
      GameObject* o = e.target.get();
      if (!o || !o->activeInHierarchy()) return;
      Vec2 p = toMap(o->transform.position());
      float len = std::sqrt(p.x * p.x + p.y * p.y);
      bool edge = len > 1;
      const MinimapMarker* src = e.source.get();
      if (edge && !(src ? src->clampToEdge : e.style.clampToEdge)) return;
      // Scales the point back to length 1 in the same direction: (3, 4) has length 5 and becomes
      // (0.6, 0.8).
      if (edge) p = p * (1 / len);
      if (n == icons_.size()) icons_.emplace_back();
      MinimapIcon& icon = icons_[n++];
      icon.id = id;
      if (src) {
        // Copied field by field, so a field added to MarkerStyle needs a line here too.
        icon.style.icon = src->icon;  // assignments reuse the icon's storage frame to frame
        icon.style.color = src->color;
        icon.style.size = src->size;
        icon.style.clampToEdge = src->clampToEdge;
      } else {
        icon.style = e.style;
      }
      icon.position = p;
      icon.onEdge = edge;
    });
  }
  // Drops icons left over from a refresh that showed more markers.
  icons_.resize(n);
}

const std::vector<MinimapIcon>& Minimap::icons() {
  MinimapMarkers* markers = MinimapMarkers::find();
  std::uint64_t v = markers ? markers->version() : 0;
  if (v != builtVersion_) refresh();
  // Without a marker list refresh() leaves builtVersion_ alone; storing 0 here keeps later calls
  // from refreshing again.
  builtVersion_ = v;
  return icons_;
}

ELIMIA_COMPONENT(MinimapMarker, Component) {
  ELIMIA_FIELD(r, icon);
  ELIMIA_FIELD(r, color);
  ELIMIA_FIELD(r, size);
  ELIMIA_FIELD(r, clampToEdge);
  ELIMIA_OP(r, removeFromMap);
  ELIMIA_OP(r, removeFromMapNow);
  ELIMIA_OP(r, addToMap);
}

ELIMIA_COMPONENT(Minimap, Component) {
  r.order(kFrameOrderOverlay);  // reads the final placement of its target and the cameras
  ELIMIA_FIELD(r, followTarget);
  // Assigning this field directly neither clamps nor stores the value; setRadius does both.
  ELIMIA_FIELD(r, radius);
  ELIMIA_FIELD(r, minRadius);
  ELIMIA_FIELD(r, maxRadius);
  ELIMIA_FIELD(r, rotateWithTarget);
  ELIMIA_FIELD(r, mapCamera);
  ELIMIA_FIELD(r, cameraHeight);
  ELIMIA_FIELD(r, frame);
  ELIMIA_OP(r, zoomIn);
  ELIMIA_OP(r, zoomOut);
  ELIMIA_OP(r, setRadius);
}

}  // namespace elimia
