// What the automated player reads off the screen: whether a finger on a button reaches it
// (refused, as a click would be, while a black-out or another screen covers it), which button
// the lines on screen name, and where a point is and whether she stands in it, judged by what
// is drawn of it (its ring), not by its volume.
#include "missions/autoplay/level_view.h"

#include <gtest/gtest.h>

#include "missions/vehicle_points.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"

namespace elimia::test {
namespace {

GameObject* canvasOf(Engine& e, const char* name, int order) {
  GameObject* c = e.createObject(name);
  c->addComponent<UiCanvas>()->sortOrder = order;
  auto* r = c->addComponent<UiRect>();
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->size = {0, 0};
  return c;
}

UiButton* buttonOn(Engine& e, GameObject* canvas, const char* name, const char* label) {
  GameObject* b = e.createObject(name, canvas);
  b->addComponent<UiRect>()->size = {200, 80};
  b->addComponent<UiImage>();
  GameObject* l = e.createObject("Label", b);
  l->addComponent<UiRect>();
  l->addComponent<UiText>()->text = label;
  return b->addComponent<UiButton>();
}

TEST(LevelView, ATapOnACoveredButtonIsRefusedLikeAClick) {
  Log::setEcho(false);
  Engine e;
  GameObject* hud = canvasOf(e, "Hud", 5);
  UiButton* pick = buttonOn(e, hud, "Pick", "Pick up");
  GameObject* overlay = canvasOf(e, "Overlay", 30);
  GameObject* blackOut = e.createObject("BlackOut", overlay);
  auto* r = blackOut->addComponent<UiRect>();
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->size = {0, 0};
  blackOut->addComponent<UiImage>();
  e.frame(1.0 / 60);
  EXPECT_FALSE(autoplay::tapLands(*pick)) << "the black-out catches the finger";
  blackOut->setActive(false);
  EXPECT_TRUE(autoplay::tapLands(*pick));
  // A graphic that lets the pointer through covers nothing.
  blackOut->setActive(true);
  blackOut->getComponent<UiImage>()->raycastTarget = false;
  EXPECT_TRUE(autoplay::tapLands(*pick));
  Log::setEcho(true);
}

TEST(LevelView, TheButtonTheLinesOnScreenNameSharesTheMostWords) {
  Log::setEcho(false);
  Engine e;
  GameObject* hud = canvasOf(e, "Hud", 5);
  UiButton* open = buttonOn(e, hud, "Interact", "Press E/Fire1 to Open");
  UiButton* pick = buttonOn(e, hud, "Pick", "Pick up");
  const std::string line = "Open the cabinet's drawers, then pick up the toys";
  EXPECT_EQ(autoplay::wordsInCommon(*open, line), 1) << "\"open\", whatever its case";
  EXPECT_EQ(autoplay::wordsInCommon(*pick, line), 1) << "\"pick\"; \"up\" is too short to count";
  EXPECT_EQ(autoplay::wordsInCommon(*pick, "Walk to the bakery"), 0);
  EXPECT_EQ(autoplay::wordsInCommon(*open, ""), 0);
  Log::setEcho(true);
}

// A point whose volume (20 m across) is far larger than its drawn ring (2 m across, its centre
// 3 m east of the volume's): she makes for the ring and stands in it only inside the ring. With
// the ring hidden, nothing is drawn and the volume is all there is to go by.
TEST(LevelView, APointIsWhereItsRingIsDrawnAndAsLargeAsItIsDrawn) {
  Log::setEcho(false);
  Engine e;
  GameObject* point = e.createObject("Goal");
  point->transform.setPosition({10, 0, 10});
  auto* volume = point->addComponent<BoxCollider>();
  volume->isTrigger = true;
  volume->size = {20, 3, 20};
  point->addComponent<LevelCompleteonTrigger>();
  GameObject* ring = e.createObject("Ring", point);
  ring->transform.localPosition = {3, 0.05f, 0};
  auto* shape = ring->addComponent<MeshShape>();
  shape->shape = MeshShapeKind::Cylinder;
  shape->size = {2, 0.1f, 2};
  ring->addComponent<MeshVisual>();

  const std::vector<autoplay::Point> points = autoplay::activePoints(e);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0].position.x, 13, 1e-4) << "the ring's centre, not the volume's";
  EXPECT_NEAR(points[0].position.z, 10, 1e-4);

  struct Case {
    Vec3 at;
    float margin;
    bool ringShown, inside;
  };
  const Case cases[] = {
      {{13, 0, 10}, 0.35f, true, true},        // the ring's middle
      {{13.5f, 0, 10.4f}, 0.35f, true, true},  // within it, clear of its edge
      {{13.9f, 0, 10}, 0.35f, true, false},    // on its edge: not yet in from it
      {{10, 0, 10}, 0.35f, true, false},       // the volume's middle, outside the ring
      {{18, 0, 18}, 0.35f, true, false},       // deep in the volume, far from the ring
      {{10, 0, 10}, 0.35f, false, true},       // no ring drawn: the volume decides
      {{21, 0, 10}, 0.35f, false, false},      // and outside it too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.z) +
                 (c.ringShown ? " with the ring" : " without it"));
    ring->setActive(c.ringShown);
    EXPECT_EQ(autoplay::inside(*point, c.at, c.margin), c.inside);
  }
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
