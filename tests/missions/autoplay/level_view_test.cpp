// What the automated player reads off the screen: whether a finger on a button reaches it
// (refused, as a click would be, while a black-out or another screen covers it) and which
// button the lines on screen name.
#include "missions/autoplay/level_view.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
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

}  // namespace
}  // namespace elimia::test
