// The minimap: MinimapMarkers (the engine's list of marked objects), MinimapMarker (a component
// that keeps its object on that list while enabled) and Minimap (the map: its centre follows a
// target every frame, and it lays the markers out in map space for the user interface to draw,
// optionally steering a top-down camera). Mission points remove their marker at once when
// reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace elimia {

class Camera;
class MinimapMarker;

struct MarkerId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: no marker
  constexpr bool operator==(const MarkerId&) const = default;
  constexpr explicit operator bool() const { return generation != 0; }
};

struct MarkerStyle {
  std::string icon;  // sprite asset name of the icon
  Color color = Color::white();
  float size = 1;           // icon scale
  bool clampToEdge = true;  // a marker beyond the map's radius sits on its edge (else hidden)
};

// The marked objects of the current engine. A marker whose object is destroyed drops out by
// itself at the end of the frame.
class MinimapMarkers final : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::LateUpdate; }
  struct Entry {
    ObjectRef target;
    MarkerStyle style;
    Ref<MinimapMarker> source;     // a marker component: its fields are read live instead
    std::uint32_t generation = 0;  // 0: free slot
    bool removeAtEndOfFrame = false;
  };

  static MinimapMarkers& get();   // created on first use
  static MinimapMarkers* find();  // null when nothing used the minimap yet

  MarkerId add(ObjectRef target, MarkerStyle style, Ref<MinimapMarker> source = {});
  // The style to show: the source component's current fields, else the one given to add().
  MarkerStyle styleOf(const Entry& e) const;
  // Immediately: gone before this returns. Otherwise: still listed until the end of the frame.
  // Returns false for an empty or already removed id.
  bool remove(MarkerId id, bool immediately);
  bool contains(MarkerId id) const { return entry(id) != nullptr; }
  const Entry* entry(MarkerId id) const;
  std::size_t size() const { return live_; }
  // Counts additions and removals, so that a map can tell its icons are out of date.
  std::uint64_t version() const { return version_; }
  // Live markers in the order they were added (freed slots are reused).
  template <class F>
  void forEach(F&& f) const {
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].generation) f(MarkerId{i, entries_[i].generation}, entries_[i]);
  }

  void endFrame() override;

 private:
  void free(std::uint32_t index);
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> freeList_;
  std::size_t live_ = 0;
  std::uint64_t version_ = 0;
};

// Puts its own object on the minimap while it is enabled and active. Mission points hold one as
// their map point and call removeFromMap() when reached; enabling it again puts it back.
class MinimapMarker : public Component {
 public:
  std::string icon;
  Color color = Color::white();
  float size = 1;
  bool clampToEdge = true;

  MarkerStyle style() const { return {icon, color, size, clampToEdge}; }
  // Takes the marker off the map: at once, or at the end of this frame.
  void removeFromMap(bool immediately = true);
  void removeFromMapNow() { removeFromMap(true); }
  void addToMap();
  bool onMap() const;
  MarkerId id() const { return id_; }

  void onEnable() override;
  void onDisable() override;

 private:
  MarkerId id_;
};

// A marker as the map shows it this frame.
struct MinimapIcon {
  MarkerId id;
  MarkerStyle style;
  Vec2 position;        // map space: centre (0, 0), edge at length 1; +y is the map's up
  bool onEdge = false;  // beyond the radius and pinned to the edge
};

class Minimap : public Component {
 public:
  static inline Ref<Minimap> Instance;
  // Preferences key under which the zoom (radius) is kept between runs.
  static constexpr const char* kRadiusKey = "Minimap.Radius";

  ObjectRef followTarget;  // the centre follows its position every frame
  float radius = 60;       // world units from the centre to the map's edge
  float minRadius = 15, maxRadius = 240;
  bool rotateWithTarget = false;  // map up = the target's forward (else world +Z)
  Ref<Camera> mapCamera;          // optional top-down camera kept over the centre
  float cameraHeight = 100;
  // The UI rectangle the desktop draws the map's top-down view and its markers in (empty: the
  // map is not drawn).
  ObjectRef frame;

  void setFollowTarget(ObjectRef target);  // also moves the centre at once
  Vec3 center() const { return center_; }
  float heading() const { return heading_; }  // degrees; the map's rotation about Y
  // Map-space point of a world point (see MinimapIcon::position).
  Vec2 toMap(Vec3 world) const;
  // Map-space direction (length 1) of world north (+Z): up on a north-up map; on a map that
  // turns with its target, where the north mark goes.
  Vec2 north() const;
  // Recomputes centre and icons now (the engine does it after every frame's movement).
  void refresh();
  // This frame's icons; recomputed first when a marker was added or removed since, so a marker
  // removed at once is gone from here at once too.
  const std::vector<MinimapIcon>& icons();

  void zoomIn();   // halves the radius (within minRadius..maxRadius) and stores it
  void zoomOut();  // doubles it
  void setRadius(float r);

  void onCreate() override;
  void onEnable() override;
  void onAfterFrame() override;
  void onDestroy() override;

 private:
  Vec3 center_;
  float heading_ = 0;
  std::vector<MinimapIcon> icons_;
  std::uint64_t builtVersion_ = UINT64_MAX;
};

}  // namespace elimia
