// What a driver sees of the driving levels' guidance, from the shipped "Gameplay" scene: every
// failure zone is fenced as roadworks (barriers and cones inside its volume, and a line for
// the fail screen), and every route arrow stands raised over the road, turned to a driver
// coming the arrow's way, so that it is seen from behind the car and not as a flat sliver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cameras/scene_effects.h"
#include "missions/vehicle_points.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/model.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {
namespace {

void eachObject(GameObject* o, const std::function<void(GameObject&)>& f) {
  f(*o);
  for (GameObject* c : o->children()) eachObject(c, f);
}

class DriverGuidance : public ::testing::Test {
 protected:
  DriverGuidance() {
    Log::setEcho(false);
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    loaded = engine.loadScene("Gameplay");
  }
  ~DriverGuidance() override { Log::setEcho(true); }
  // Every T of the scene, shown or not (the levels wait inactive until one is picked).
  template <class T>
  std::vector<T*> all() {
    std::vector<T*> out;
    for (GameObject* root : engine.roots())
      eachObject(root, [&](GameObject& o) {
        if (T* t = o.getComponent<T>()) out.push_back(t);
      });
    return out;
  }
  Engine engine;
  bool loaded = false;
};

TEST_F(DriverGuidance, EveryFailureZoneIsFencedAsRoadworks) {
  ASSERT_TRUE(loaded);
  const std::vector<LevelfailOnTrigger*> zones = all<LevelfailOnTrigger>();
  ASSERT_GE(zones.size(), 4u) << "levels 2 and 12 have two each";
  for (LevelfailOnTrigger* zone : zones) {
    GameObject& o = zone->object();
    SCOPED_TRACE(o.path());
    EXPECT_FALSE(zone->Reason.empty()) << "the fail screen says what happened";
    EXPECT_TRUE(zone->ReasonText.get());
    auto* box = o.getComponent<BoxCollider>();
    ASSERT_TRUE(box && box->isTrigger);
    int barriers = 0, cones = 0;
    eachObject(&o, [&](GameObject& g) {
      auto* m = g.getComponent<Model>();
      if (!m) return;
      // Inside the volume's footprint (a little margin for the models' own size).
      const Vec3 local =
          o.transform.rotation().inverse() * (g.transform.position() - o.transform.position()) -
          box->center;
      EXPECT_LE(std::fabs(local.x), box->size.x / 2 + 0.3f) << g.path();
      EXPECT_LE(std::fabs(local.z), box->size.z / 2 + 0.3f) << g.path();
      barriers += m->file == "street/RoadworksBarrier.glb";
      cones += m->file == "street/Cone.glb";
    });
    EXPECT_GE(barriers, 3);
    EXPECT_GE(cones, 6);
  }
}

TEST_F(DriverGuidance, RouteArrowsStandRaisedAndFaceTheDriverComingTheirWay) {
  ASSERT_TRUE(loaded);
  const std::vector<DemoPathShowing*> routes = all<DemoPathShowing>();
  ASSERT_GE(routes.size(), 4u) << "one per driving level";
  for (DemoPathShowing* route : routes) {
    SCOPED_TRACE(route->object().path());
    ASSERT_FALSE(route->PathArrows.empty());
    for (const ObjectRef& ref : route->PathArrows) {
      GameObject* arrow = ref.get();
      ASSERT_NE(arrow, nullptr);
      SCOPED_TRACE(arrow->name);
      GameObject* sign = nullptr;
      eachObject(arrow, [&](GameObject& g) {
        if (g.getComponent<SpriteVisual>()) sign = &g;
      });
      ASSERT_NE(sign, nullptr);
      // The way the arrow sends the driver, on the ground.
      Vec3 way = arrow->transform.rotation() * Vec3::right();
      way.y = 0;
      ASSERT_GT(way.length(), 0.5f);
      way = way.normalized();
      const Vec3 at = sign->transform.position();
      EXPECT_GE(at.y - arrow->transform.position().y, 1.0f) << "raised over the road";
      // Seen by a chase camera 15 m back along the way, 2 m up: the sign shows at least half
      // its face (a sprite flat on the road would show a tenth).
      const Vec3 eye = at - way * 15.0f + Vec3{0, 2.0f - at.y, 0};
      const Vec3 look = (at - eye).normalized();
      const Vec3 normal = sign->transform.rotation() * Vec3::forward();
      EXPECT_GT(std::fabs(Vec3::dot(normal, look)), 0.5f);
      // And its tip points on along the way, not back at the driver.
      const Vec3 tip = sign->transform.rotation() * Vec3::right();
      EXPECT_GT(Vec3::dot(tip, way), 0.3f);
    }
    // The highlight that hops along them is a sign of its own, in green.
    GameObject* glow = route->GlowingArrow.get();
    ASSERT_NE(glow, nullptr);
    SpriteVisual* glowSprite = nullptr;
    eachObject(glow, [&](GameObject& g) {
      if (auto* s = g.getComponent<SpriteVisual>()) glowSprite = s;
    });
    ASSERT_NE(glowSprite, nullptr);
    EXPECT_GT(glowSprite->color.g, glowSprite->color.r + 0.2f);
  }
}

}  // namespace
}  // namespace elimia::test
