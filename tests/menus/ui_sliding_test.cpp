// Sliding panels: where each edge's slide starts (the current value subtracted for the bottom
// and left edges), the once-per-frame smooth-step easing, the upward exit and its lasting
// target, and a panel without a rectangle.
#include "menus/ui_sliding.h"

#include "menus/menu_fixture.h"

namespace elimia::test {
namespace {

class SlidingTest : public MenuTest {
 protected:
  SlidingTest() { UiSystem::get().setScreenSize(1920, 1080); }
  // A panel resting at `rest`, shown at once (its slide starts in the same call).
  UISliding* panel(SlideType type, Vec2 rest, float smooth, bool shownNow = true) {
    GameObject* o = engine.createObject("Panel");
    o->setActive(false);
    o->addComponent<UiRect>()->anchoredPosition = rest;
    auto* s = o->addComponent<UISliding>();
    s->slideType = type;
    s->smooth = smooth;
    if (shownNow) o->setActive(true);
    return s;
  }
  static Vec2 at(const UISliding* s) { return s->rectObject->anchoredPosition; }
};

struct StartCase {
  const char* name;
  SlideType type;
  Vec2 start;
};

TEST_F(SlidingTest, EachEdgeStartsOffScreenFromTheRestingPlace) {
  const Vec2 rest{30, 100};
  for (const StartCase& c : {StartCase{"bottom", SlideType::FromBottom, {30, -1180}},
                             StartCase{"top", SlideType::FromTop, {30, 1180}},
                             StartCase{"left", SlideType::FromLeft, {-1950, 100}},
                             StartCase{"right", SlideType::FromRight, {1950, 100}}}) {
    SCOPED_TRACE(c.name);
    UISliding* s = panel(c.type, rest, 0.5f);
    EXPECT_EQ(s->anchoredPosition, rest);
    EXPECT_EQ(s->startingPosition, c.start);
    EXPECT_EQ(at(s), c.start);  // placed there at once, before any frame
  }
}

TEST_F(SlidingTest, ShowingAgainAfterASettledSlideStartsFromTheSamePlace) {
  UISliding* s = panel(SlideType::FromBottom, {0, 100}, 1.0f);
  frames(1);
  ASSERT_EQ(at(s), (Vec2{0, 100}));
  s->object().setActive(false);
  s->object().setActive(true);
  EXPECT_EQ(at(s), (Vec2{0, -1180}));
}

TEST_F(SlidingTest, SmoothOneRestsAfterOneFrameAndZeroNeverMoves) {
  UISliding* one = panel(SlideType::FromRight, {10, 20}, 1.0f);
  UISliding* zero = panel(SlideType::FromTop, {10, 20}, 0.0f);
  UISliding* over = panel(SlideType::FromLeft, {10, 20}, 7.0f);  // clamped to 1
  frames(1);
  EXPECT_EQ(at(one), (Vec2{10, 20}));
  EXPECT_EQ(at(over), (Vec2{10, 20}));
  frames(5);
  EXPECT_EQ(at(zero), (Vec2{10, 1100}));
}

TEST_F(SlidingTest, HalfClosesHalfTheGapEachFrameOnlyAlongTheSlide) {
  UISliding* s = panel(SlideType::FromLeft, {0, 50}, 0.5f);
  ASSERT_FLOAT_EQ(at(s).x, -1920);
  for (float want : {-960.0f, -480.0f, -240.0f, -120.0f}) {
    frames(1);
    EXPECT_FLOAT_EQ(at(s).x, want);
    EXPECT_FLOAT_EQ(at(s).y, 50);
  }
  EXPECT_FLOAT_EQ(UISliding::SmoothBlend(0, 100, 0.25f), 15.625f);  // 3t^2 - 2t^3
}

TEST_F(SlidingTest, TheEasedPositionOverwritesOtherMovesEveryFrame) {
  UISliding* s = panel(SlideType::FromBottom, {0, 0}, 1.0f);
  frames(1);
  s->rectObject->anchoredPosition = {300, 300};
  frames(1);
  EXPECT_EQ(at(s), (Vec2{0, 0}));
}

TEST_F(SlidingTest, CloseSendsAVerticalPanelUpAndTheTargetStaysRaised) {
  UISliding* s = panel(SlideType::FromBottom, {0, 0}, 1.0f);
  frames(1);
  s->closeWindow();
  EXPECT_EQ(at(s), (Vec2{0, 0}));  // nothing moves at once
  EXPECT_FLOAT_EQ(s->anchoredPosition.y, 1350);
  frames(1);
  EXPECT_FLOAT_EQ(at(s).y, 1350);
  EXPECT_TRUE(s->enabled());
  // Shown again: the slide starts below the screen and heads for the raised target.
  s->object().setActive(false);
  s->object().setActive(true);
  EXPECT_FLOAT_EQ(at(s).y, -1080 - 1350);
  frames(1);
  EXPECT_FLOAT_EQ(at(s).y, 1350);
}

TEST_F(SlidingTest, CloseDoesNotMoveAHorizontalPanel) {
  UISliding* s = panel(SlideType::FromLeft, {0, 40}, 1.0f);
  frames(1);
  s->closeWindow();
  frames(3);
  EXPECT_EQ(at(s), (Vec2{0, 40}));
}

TEST_F(SlidingTest, APanelHiddenAtFirstTakesItsRestWhenFirstShown) {
  UISliding* s = panel(SlideType::FromTop, {0, 0}, 1.0f, false);
  s->object().getComponent<UiRect>()->anchoredPosition = {5, 6};
  s->object().setActive(true);
  EXPECT_EQ(s->anchoredPosition, (Vec2{5, 6}));
  EXPECT_EQ(at(s), (Vec2{5, 1086}));
}

TEST_F(SlidingTest, WithoutARectangleItSaysSoAndStaysPut) {
  GameObject* o = engine.createObject("Bare");
  o->addComponent<UISliding>();
  frames(3);
  EXPECT_EQ(Log::count("UISliding on \"Bare\" has no UiRect; it will not move"), 1u);
}

}  // namespace
}  // namespace elimia::test
