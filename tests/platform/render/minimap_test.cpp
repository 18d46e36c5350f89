// The minimap: following a target, markers registered while enabled, removal at once or at the
// end of the frame, the map-space layout and the stored zoom.
#include "platform/render/minimap.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/preferences.h"
#include "platform/render/render_camera.h"

namespace elimia {
namespace {

constexpr double kDt = 1.0 / 60;

class MinimapTest : public ::testing::Test {
 protected:
  Minimap* map(float radius = 50) {
    Minimap* m = engine.createObject("MiniMap")->addComponent<Minimap>();
    m->setRadius(radius);
    return m;
  }
  MinimapMarker* point(const char* name, Vec3 pos, bool active = true) {
    GameObject* o = engine.createObject(name);
    o->transform.localPosition = pos;
    if (!active) o->setActive(false);
    auto* marker = o->addComponent<MinimapMarker>();
    marker->icon = "flag";
    return marker;
  }
  const MinimapIcon* iconOf(Minimap& m, MarkerId id) {
    for (const MinimapIcon& i : m.icons())
      if (i.id == id) return &i;
    return nullptr;
  }
  Engine engine;
};

TEST_F(MinimapTest, CentreFollowsTheTargetEveryFrame) {
  Minimap* m = map();
  GameObject* walker = engine.createObject("Walker");
  GameObject* car = engine.createObject("Car");
  car->transform.localPosition = {100, 0, 40};
  m->setFollowTarget(walker);
  walker->transform.localPosition = {3, 0, 4};
  engine.frame(kDt);
  EXPECT_EQ(m->center(), Vec3(3, 0, 4));
  walker->transform.localPosition = {5, 1, 6};
  engine.frame(kDt);
  EXPECT_EQ(m->center(), Vec3(5, 1, 6));
  // Switching targets moves the centre at once, without waiting for a frame.
  m->setFollowTarget(car);
  EXPECT_EQ(m->center(), Vec3(100, 0, 40));
  // A destroyed target leaves the centre where it was.
  engine.destroyImmediate(car);
  engine.frame(kDt);
  EXPECT_EQ(m->center(), Vec3(100, 0, 40));
}

TEST_F(MinimapTest, MapCameraHangsOverTheCentreLookingDown) {
  Minimap* m = map(40);
  Camera* cam = engine.createObject("MapCam")->addComponent<Camera>();
  m->mapCamera = cam;
  m->cameraHeight = 80;
  GameObject* car = engine.createObject("Car");
  car->transform.localPosition = {10, 2, -5};
  m->followTarget = car;
  engine.frame(kDt);
  Vec3 p = cam->transform().position();
  EXPECT_NEAR(p.x, 10, 1e-4f);
  EXPECT_NEAR(p.y, 82, 1e-4f);
  EXPECT_NEAR(p.z, -5, 1e-4f);
  Vec3 f = cam->transform().forward();
  EXPECT_NEAR(f.y, -1, 1e-4f);
  EXPECT_TRUE(cam->orthographic);
  EXPECT_FLOAT_EQ(cam->orthoSize, 40);
  // The target sits in the middle of the map camera's view.
  Vec3 vp = cam->worldToViewport(car->transform.position());
  EXPECT_NEAR(vp.x, 0.5f, 1e-4f);
  EXPECT_NEAR(vp.y, 0.5f, 1e-4f);
}

TEST_F(MinimapTest, MarkersJoinWhenEnabledAndLeaveAtOnceWhenRemoved) {
  Minimap* m = map();
  MinimapMarker* first = point("Point1", {10, 0, 0});
  MinimapMarker* next = point("Point2", {0, 0, 20}, false);  // waits for its turn
  EXPECT_TRUE(first->onMap());
  EXPECT_FALSE(next->onMap());
  engine.frame(kDt);
  ASSERT_NE(iconOf(*m, first->id()), nullptr);
  EXPECT_EQ(iconOf(*m, first->id())->style.icon, "flag");

  // The point is reached: its marker goes at once (same frame, nothing run in between), and
  // the next point's marker appears as soon as that point is activated.
  MarkerId reached = first->id();
  first->removeFromMap(true);
  next->object().setActive(true);
  EXPECT_FALSE(first->onMap());
  EXPECT_FALSE(MinimapMarkers::get().contains(reached));
  EXPECT_EQ(iconOf(*m, reached), nullptr);
  EXPECT_NE(iconOf(*m, next->id()), nullptr);
  first->object().setActive(false);
  EXPECT_EQ(MinimapMarkers::get().size(), 1u);

  // Deactivating a point's object takes its marker off too.
  next->object().setActive(false);
  EXPECT_EQ(MinimapMarkers::get().size(), 0u);
  EXPECT_TRUE(m->icons().empty());
}

TEST_F(MinimapTest, RemovalWithoutTheImmediateFlagWaitsForTheEndOfTheFrame) {
  Minimap* m = map();
  MinimapMarker* p = point("Point", {1, 0, 1});
  MarkerId id = p->id();
  p->removeFromMap(false);
  EXPECT_TRUE(MinimapMarkers::get().contains(id));
  EXPECT_NE(iconOf(*m, id), nullptr);
  engine.frame(kDt);
  EXPECT_FALSE(MinimapMarkers::get().contains(id));
  EXPECT_EQ(iconOf(*m, id), nullptr);
  // Removing an id twice does nothing.
  EXPECT_FALSE(MinimapMarkers::get().remove(id, true));
}

TEST_F(MinimapTest, MarkersAddedByCodeDropOutWithTheirObject) {
  map();
  GameObject* shop = engine.createObject("Shop");
  MarkerId id = MinimapMarkers::get().add(shop, {"cart", {1, 1, 0}});
  ASSERT_TRUE(MinimapMarkers::get().contains(id));
  EXPECT_EQ(MinimapMarkers::get().entry(id)->style.icon, "cart");
  engine.destroy(shop);
  engine.frame(kDt);
  EXPECT_FALSE(MinimapMarkers::get().contains(id));
  // A freed slot is reused, but the old id never matches the new marker.
  MarkerId other = MinimapMarkers::get().add(engine.createObject("Bank"), {"coin"});
  EXPECT_EQ(other.index, id.index);
  EXPECT_FALSE(MinimapMarkers::get().contains(id));
  EXPECT_FALSE(MinimapMarkers::get().remove(id, true));
  EXPECT_TRUE(MinimapMarkers::get().contains(other));
}

TEST_F(MinimapTest, IconsAreLaidOutInMapSpaceAndPinnedToTheEdge) {
  Minimap* m = map(50);
  GameObject* car = engine.createObject("Car");
  car->transform.localPosition = {100, 0, 100};
  m->followTarget = car;
  MinimapMarker* near = point("Near", {125, 0, 100});
  MinimapMarker* far = point("Far", {100, 0, 300});
  MinimapMarker* hidden = point("Hidden", {100, 0, -100});
  hidden->clampToEdge = false;  // read live, though the marker joined before this
  engine.frame(kDt);

  const MinimapIcon* n = iconOf(*m, near->id());
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->position.x, 0.5f, 1e-5f);
  EXPECT_NEAR(n->position.y, 0, 1e-5f);
  EXPECT_FALSE(n->onEdge);
  const MinimapIcon* f = iconOf(*m, far->id());
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(f->position.y, 1, 1e-5f);
  EXPECT_TRUE(f->onEdge);
  EXPECT_EQ(iconOf(*m, hidden->id()), nullptr);

  // Rotating with a target that faces +X: what lies ahead of it is up on the map.
  m->rotateWithTarget = true;
  car->transform.setEulerAngles({0, 90, 0});
  engine.frame(kDt);
  n = iconOf(*m, near->id());
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->position.x, 0, 1e-4f);
  EXPECT_NEAR(n->position.y, 0.5f, 1e-4f);
  EXPECT_NEAR(m->heading(), 90, 1e-3f);
}

TEST_F(MinimapTest, TheNorthMarkAndAnOffMapTargetTurnWithTheMap) {
  // North on a map that turns with a car, by the car's heading; a target beyond the edge stays
  // pinned to the edge in its own direction, so the map points the way to it.
  Minimap* m = map(50);
  GameObject* car = engine.createObject("Car");
  m->followTarget = car;
  MinimapMarker* bay = point("Bay", {0, 0, 400});  // far to the north
  struct Case {
    float heading;
    Vec2 north;
  };
  EXPECT_NEAR(m->north().y, 1, 1e-6f) << "north-up: north is up";
  m->rotateWithTarget = true;
  for (const Case& c : {Case{0, {0, 1}}, Case{90, {-1, 0}}, Case{180, {0, -1}}, Case{-90, {1, 0}},
                        Case{45, {-0.70711f, 0.70711f}}}) {
    SCOPED_TRACE(c.heading);
    car->transform.setEulerAngles({0, c.heading, 0});
    engine.frame(kDt);
    EXPECT_NEAR(m->north().x, c.north.x, 1e-4f);
    EXPECT_NEAR(m->north().y, c.north.y, 1e-4f);
    const MinimapIcon* i = iconOf(*m, bay->id());
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(i->onEdge);
    EXPECT_NEAR(i->position.x, c.north.x, 1e-4f) << "the bay lies north, at the map's edge";
    EXPECT_NEAR(i->position.y, c.north.y, 1e-4f);
  }
}

TEST_F(MinimapTest, ZoomIsClampedAndKeptInThePreferences) {
  Minimap* m = map(60);
  m->zoomIn();
  EXPECT_FLOAT_EQ(m->radius, 30);
  m->zoomIn();
  m->zoomIn();
  EXPECT_FLOAT_EQ(m->radius, m->minRadius);
  EXPECT_FLOAT_EQ(engine.prefs().getFloat(Minimap::kRadiusKey), m->minRadius);
  m->setRadius(1e9f);
  EXPECT_FLOAT_EQ(m->radius, m->maxRadius);
  // A new map starts at the stored zoom.
  engine.prefs().setFloat(Minimap::kRadiusKey, 120);
  Minimap* again = engine.createObject("Again")->addComponent<Minimap>();
  EXPECT_FLOAT_EQ(again->radius, 120);
}

TEST_F(MinimapTest, InstanceIsTheFirstMapUntilItGoes) {
  Minimap* a = map();
  Minimap* b = map();
  EXPECT_EQ(Minimap::Instance.get(), a);
  engine.destroyImmediate(&a->object());
  EXPECT_EQ(Minimap::Instance.get(), nullptr);
  (void)b;
}

}  // namespace
}  // namespace elimia
