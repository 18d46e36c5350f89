// The shipped screens at the window's usual shapes (16:9, 4:3, 21:9): every label with text and
// every graphic that takes taps lies inside the window, and no two labels with text overlap, so
// nothing is cut off or written over when the window is not 16:9.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui.h"

namespace elimia {
namespace {

// Loads Splash and then one scene in a fresh engine for each scene and window size, and checks the
// rectangles of the UI's draw list against the window and, for labels, against each other. Two
// rectangles overlap here only when they share more than 2 units in both directions, so labels
// that touch or graze pass.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
  const float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
  const float h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
  return w > 2 && h > 2;
}

TEST(ScreenLayout, ShippedScreensStayInsideTheWindowAtEveryShape) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1280, 720}, {1024, 768}, {1680, 720}, {800, 600}};
  const char* scenes[] = {"MainMenu", "LevelSelection", "VehicleSelection", "Gameplay"};
  for (const char* scene : scenes) {
    for (Size s : sizes) {
      SCOPED_TRACE(std::string(scene) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
      Log::setEcho(false);
      Engine engine;
      SceneFileOptions options;
      options.cook = false;
      engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
      UiSystem::get().setScreenSize(s.w, s.h);
      ASSERT_TRUE(engine.loadScene("Splash"));
      engine.frame(1.0 / 60);
      ASSERT_TRUE(engine.loadScene(scene));
      for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
      // Points into items, which therefore has to stay alive and unchanged until the pairs are
      // compared.
      std::vector<const UiSystem::DrawItem*> labels;
      const std::vector<UiSystem::DrawItem> items = UiSystem::get().drawList();
      for (const UiSystem::DrawItem& d : items) {
        const auto* text = dynamic_cast<const UiText*>(d.graphic);
        const bool hasText = text && !text->text.empty() && d.alpha > 0.01f;
        // Nearly transparent graphics are skipped altogether. A visible tap target without text is
        // held to the window's edges but stays out of the overlap check.
        if (!hasText && !(d.graphic->raycastTarget && d.alpha > 0.01f)) continue;
        const ScreenRect r = d.rect;
        const std::string path = d.graphic->object().path();
        // One unit of slack on each side: at 1280 wide, a right edge of 1281 still passes.
        EXPECT_GE(r.x, -1) << path;
        EXPECT_GE(r.y, -1) << path;
        EXPECT_LE(r.xMax(), static_cast<float>(s.w) + 1) << path;
        EXPECT_LE(r.yMax(), static_cast<float>(s.h) + 1) << path;
        if (hasText) labels.push_back(&d);
      }
      for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
          if (labels[i]->canvas == labels[j]->canvas) {
            // Only labels of the same canvas are compared, so text on one canvas may cover text on
            // another.
            EXPECT_FALSE(overlap(labels[i]->rect, labels[j]->rect))
                << labels[i]->graphic->object().path() << " and "
                << labels[j]->graphic->object().path();
          }
      Log::setEcho(true);
    }
  }
}

}  // namespace
}  // namespace elimia
