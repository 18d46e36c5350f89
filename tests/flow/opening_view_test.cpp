// What level 0's opening cut-scene shows, from the shipped "Gameplay" scene on a first play:
// with the playable content hidden, every station still looks at the town (lit models in
// front of the camera), and the stations that frame her have her in the middle of the picture
// with nothing between her and the camera.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/cutscene.h"
#include "flow/game_manager.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render_camera.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {
namespace {

void eachObject(GameObject* o, const std::function<void(GameObject&)>& f) {
  f(*o);
  for (GameObject* c : o->children()) eachObject(c, f);
}

class OpeningView : public ::testing::Test {
 protected:
  OpeningView() {
    Log::setEcho(false);
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    loaded = engine.loadScene("Gameplay");
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
    gm = engine.findFirst<GameManager>();
    moves = engine.findFirst<CamMovement>();
    heroine = engine.findObject("StartingAnimation/Heroine");
  }
  ~OpeningView() override { Log::setEcho(true); }

  // The drawn models of the world (not her) whose origin is in the picture, in front, within
  // `range` metres.
  int visualsInView(const Camera& cam, float range) const {
    int n = 0;
    for (GameObject* root : engine.roots())
      eachObject(root, [&](GameObject& o) {
        for (const GameObject* p = &o; p; p = p->parent())
          if (p == heroine) return;
        for (Component* c : o.components()) {
          if (!dynamic_cast<Visual*>(c) || !c->isActiveAndEnabled()) continue;
          const Vec3 v = cam.worldToViewport(o.transform.position());
          if (v.z > 0 && v.z < range && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1) ++n;
        }
      });
    return n;
  }

  Engine engine;
  bool loaded = false;
  GameManager* gm = nullptr;
  CamMovement* moves = nullptr;
  GameObject* heroine = nullptr;
};

TEST_F(OpeningView, EveryStationShowsTheTownAndTheCloseOnesFrameHer) {
  ASSERT_TRUE(loaded);
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(moves, nullptr);
  ASSERT_NE(heroine, nullptr) << "the cut-scene's stand-in for her";
  ASSERT_FALSE(gm->GameplayObj->activeInHierarchy()) << "a first play opens on the cut-scene";
  ASSERT_TRUE(heroine->activeInHierarchy());
  Camera* cam = moves->object().getComponent<Camera>();
  ASSERT_NE(cam, nullptr);
  cam->setAspect(16.0f / 9.0f);
  ASSERT_EQ(moves->CamPosition.size(), 4u);

  struct Case {
    int station;
    int townAtLeast;  // models in the picture (by their origins: a house close by is one)
    bool framesHer;
  };
  const Case cases[] = {
      {0, 2, true},    // her in her front garden
      {1, 50, false},  // the town from above
      {2, 15, false},  // the street to the bakery
      {3, 1, true},    // her again, closer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("station " + std::to_string(c.station));
    GameObject* s = moves->CamPosition[static_cast<std::size_t>(c.station)].get();
    ASSERT_NE(s, nullptr);
    cam->transform().setPosition(s->transform.position());
    cam->transform().setRotation(s->transform.rotation());
    EXPECT_GE(visualsInView(*cam, 200), c.townAtLeast);
    if (!c.framesHer) continue;
    // Her chest near the middle of the picture, close enough to see who she is.
    const Vec3 chest = heroine->transform.position() + Vec3{0, 1.1f, 0};
    const Vec3 v = cam->worldToViewport(chest);
    EXPECT_GT(v.z, 1.5f);
    EXPECT_LT(v.z, 10.0f);
    EXPECT_NEAR(v.x, 0.5f, 0.2f);
    EXPECT_NEAR(v.y, 0.5f, 0.25f);
    // Nothing solid between the camera and her (the stand-in has no collider of its own).
    const Vec3 from = s->transform.position();
    RaycastHit hit;
    EXPECT_FALSE(PhysicsWorld::get().raycast(from, (chest - from).normalized(), hit,
                                             (chest - from).length()))
        << "hidden behind " << (hit.collider ? hit.collider->object().path() : "?");
  }
}

}  // namespace
}  // namespace elimia::test
