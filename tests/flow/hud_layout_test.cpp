// Where the instruction box sits in play, from the shipped "Gameplay" scene at the window's
// usual shapes: on foot (level 1) and at the wheel (level 2), with a step's line shown, the
// box covers neither the heroine (or her car) as the following camera shows her, nor any
// control that can be seen, and takes no taps from the touch areas beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/game_manager.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/render/render_camera.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui.h"

namespace elimia::test {
namespace {

bool overlap(const ScreenRect& a, const ScreenRect& b) {
  const float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
  const float h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
  return w > 2 && h > 2;
}

// The screen rectangle (UI pixels, from the bottom left) round a box of the world seen by cam.
ScreenRect onScreen(const Camera& cam, Vec3 centre, Vec3 half, int w, int h) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = centre + Vec3{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                      (i & 4) ? half.z : -half.z};
    const Vec3 v = cam.worldToViewport(corner);
    x0 = std::min(x0, v.x * static_cast<float>(w));
    x1 = std::max(x1, v.x * static_cast<float>(w));
    y0 = std::min(y0, v.y * static_cast<float>(h));
    y1 = std::max(y1, v.y * static_cast<float>(h));
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

TEST(HudLayout, TheInstructionBoxHidesNeitherHerNorTheControls) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1280, 720}, {1024, 768}, {1680, 720}, {800, 600}};
  struct Case {
    int level;
    const char* camera;
    const char* followed;
    Vec3 centre, half;  // her (or the car) round the followed object's origin
  };
  const Case cases[] = {
      {1, "CharacterCamera", "GameplayObj/Player", {0, 0.88f, 0}, {0.35f, 0.88f, 0.35f}},
      {2, "VeloxCamera", "", {0, 0.8f, 0}, {1.0f, 0.8f, 1.0f}},
  };
  for (const Case& c : cases)
    for (Size s : sizes) {
      SCOPED_TRACE("level " + std::to_string(c.level) + " at " + std::to_string(s.w) + "x" +
                   std::to_string(s.h));
      Log::setEcho(false);
      Engine engine;
      SceneFileOptions options;
      options.cook = false;
      engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
      engine.prefs().setInt("SelectedLevel", c.level);
      engine.prefs().setInt("UnlockedLevels", c.level + 1);
      UiSystem::get().setScreenSize(s.w, s.h);
      ASSERT_TRUE(engine.loadScene("Gameplay"));
      for (int i = 0; i < 90; ++i) engine.frame(1.0 / 60);  // the camera settles behind
      auto* gm = engine.findFirst<GameManager>();
      ASSERT_NE(gm, nullptr);
      GameObject* box = gm->InstructionBox.get();
      ASSERT_NE(box, nullptr);
      gm->InstructionText->text = "Fill the watering can at the tap by the house";
      box->setActive(true);
      engine.frame(1.0 / 60);

      GameObject* camObj = engine.findObject(c.camera);
      ASSERT_NE(camObj, nullptr);
      Camera* cam = camObj->getComponent<Camera>();
      ASSERT_NE(cam, nullptr);
      ASSERT_TRUE(cam->isActiveAndEnabled());
      cam->setAspect(static_cast<float>(s.w) / static_cast<float>(s.h));
      GameObject* followed =
          *c.followed ? engine.findObject(c.followed) : gm->SelectedVehicle.get();
      ASSERT_NE(followed, nullptr);
      const ScreenRect her =
          onScreen(*cam, followed->transform.position() + c.centre, c.half, s.w, s.h);
      ASSERT_GT(her.width, 10) << "she is in the picture";

      ScreenRect boxRect;
      const UiCanvas* boxCanvas = nullptr;
      const std::vector<UiSystem::DrawItem> items = UiSystem::get().drawList();
      for (const UiSystem::DrawItem& d : items)
        if (&d.graphic->object() == box) boxRect = d.rect, boxCanvas = d.canvas;
      const bool found = boxCanvas != nullptr;
      ASSERT_TRUE(found) << "the box is drawn";
      EXPECT_FALSE(overlap(boxRect, her))
          << "box " << boxRect.x << "," << boxRect.y << " " << boxRect.width << "x"
          << boxRect.height << " over her " << her.x << "," << her.y << " " << her.width << "x"
          << her.height;
      // The box lets taps through to what lies under it (the walking stick's touch area
      // reaches up the left of the screen), and covers no control that can be seen.
      for (const UiSystem::DrawItem& d : items)
        for (const GameObject* p = &d.graphic->object(); p; p = p->parent())
          if (p == box) {
            EXPECT_FALSE(d.graphic->raycastTarget) << d.graphic->object().path();
          }
      // Nor the map, where it shows (while driving).
      for (const UiSystem::DrawItem& d : items)
        if (d.graphic->object().name == "MapFrame") {
          EXPECT_FALSE(overlap(boxRect, d.rect)) << "over the map";
        }
      for (const UiSystem::DrawItem& d : items) {
        // A touch area drawn all but clear (the walking stick's, a few percent) is not hidden.
        if (!d.graphic->raycastTarget || d.alpha < 0.1f) continue;
        // A screen drawn over the whole HUD (the objective screen at the start) covers the
        // box too; the controls are those on the HUD's level and below.
        if (d.canvas->sortOrder > boxCanvas->sortOrder) continue;
        EXPECT_FALSE(overlap(boxRect, d.rect)) << "over " << d.graphic->object().path();
      }
    }
}

}  // namespace
}  // namespace elimia::test
