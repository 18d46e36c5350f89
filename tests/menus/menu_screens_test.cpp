// The shipped menu screens as a player sees them: the open settings panel covers the main
// menu (nothing under it takes a tap or shows its coin count), its steering choices show their
// pictures beside their names, with the chosen one tinted; the level selection frames the
// chosen level and says on each locked level what opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menus/level_selection.h"
#include "menus/main_menu.h"
#include "menus/menu_fixture.h"
#include "menus/settings.h"

namespace elimia::test {
namespace {

bool overlap(const ScreenRect& a, const ScreenRect& b) {
  const float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
  const float h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
  return w > 1 && h > 1;
}

class MenuScreens : public MenuTest {
 protected:
  // Where `path`'s graphic is drawn, or a zero rectangle when it is not drawn.
  ScreenRect drawnAt(const std::string& path) {
    GameObject* o = object(path);
    for (const UiSystem::DrawItem& d : UiSystem::get().drawList())
      if (&d.graphic->object() == o) return d.rect;
    ADD_FAILURE() << path << " is not drawn";
    return {};
  }
  static bool under(const GameObject* o, const GameObject* root) {
    for (; o; o = o->parent())
      if (o == root) return true;
    return false;
  }
};

TEST_F(MenuScreens, TheOpenSettingsPanelCoversTheMenuAndShowsTheCoinsOnce) {
  UiSystem::get().setScreenSize(1280, 720);
  prefs().setInt("TotalCoins", 1234);
  openShipped("MainMenu");
  engine.findFirst<MainMenuButtonsHandler>()->SettingsButtonPressed();
  frames(120);  // slid in
  GameObject* panel = object("MenuCanvas/SettingsPanel");
  ASSERT_TRUE(panel && panel->activeInHierarchy());

  // Every control of the menu, and its coin count, lies under the panel's cover.
  const char* menu[] = {"MenuCanvas/PlayButton",           "MenuCanvas/ShopButton",
                        "MenuCanvas/SettingsButton",       "MenuCanvas/BottomRow/RateUsButton",
                        "MenuCanvas/BottomRow/ExitButton", "MenuCanvas/TopBar/Coins/Amount"};
  for (const char* path : menu) {
    SCOPED_TRACE(path);
    const ScreenRect r = drawnAt(path);
    const UiGraphic* front = UiSystem::get().raycast(r.center());
    ASSERT_NE(front, nullptr) << "the tap reaches nothing";
    EXPECT_TRUE(under(&front->object(), panel)) << "reaches " << front->object().path();
  }
  // The panel's own count is the one in sight.
  EXPECT_EQ(text("MenuCanvas/SettingsPanel/Coins/Amount"), "1234");
  const UiGraphic* atCount =
      UiSystem::get().raycast(drawnAt("MenuCanvas/SettingsPanel/Coins/Amount").center());
  EXPECT_TRUE(atCount && under(&atCount->object(), panel));
}

TEST_F(MenuScreens, SteeringChoicesShowTheirPicturesBesideTheirNamesAndTintTheChosenOne) {
  UiSystem::get().setScreenSize(1280, 720);
  openShipped("MainMenu");
  engine.findFirst<MainMenuButtonsHandler>()->SettingsButtonPressed();
  frames(120);
  const std::string row = "MenuCanvas/SettingsPanel/SteeringRow/";
  engine.findFirst<SettingsController>()->SteeringWheel();
  frames(1);
  struct Case {
    const char* choice;
    bool chosen;
  };
  const Case cases[] = {{"Arrows", false}, {"Wheel", true}, {"Tilt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    const std::string b = row + c.choice;
    const ScreenRect button = drawnAt(b);
    const ScreenRect picture = drawnAt(b + "/Picture");
    const ScreenRect label = drawnAt(b + "/Label");
    EXPECT_FALSE(overlap(picture, label)) << "the name is printed over the picture";
    for (const ScreenRect& r : {picture, label}) {
      EXPECT_GE(r.x, button.x - 1);
      EXPECT_LE(r.xMax(), button.xMax() + 1);
    }
    EXPECT_FALSE(component<UiImage>(b + "/Picture")->picture.empty());
    EXPECT_EQ(component<UiImage>(b)->color,
              c.chosen ? SettingsController::kChosenTint : SettingsController::kOtherTint);
    EXPECT_EQ(component<UiImage>(b + "/Picture")->color, Color::white())
        << "the picture keeps its own colours";
  }
}

TEST_F(MenuScreens, TheChosenLevelIsFramedAndALockedOneSaysWhatOpensIt) {
  UiSystem::get().setScreenSize(1280, 720);
  prefs().setInt("UnlockedLevels", 3);
  openShipped("LevelSelection");
  frames(2);
  auto* buttons = engine.findFirst<SelectionSceneButtons>();
  ASSERT_NE(buttons, nullptr);
  auto highlighted = [&] {
    std::string out;
    for (int k = 1; k <= 15; ++k)
      if (shown("Canvas/Grid/Level" + std::to_string(k) + "/Highlight"))
        out += (out.empty() ? "" : " ") + std::to_string(k);
    return out;
  };
  EXPECT_EQ(highlighted(), "") << "none chosen yet";
  buttons->LevelDidSelected(1);
  EXPECT_EQ(highlighted(), "2");
  buttons->LevelDidSelected(0);
  EXPECT_EQ(highlighted(), "1") << "the frame moves with the choice";
  buttons->LevelDidSelected(5);  // locked: refused
  EXPECT_EQ(highlighted(), "1");

  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    const std::string b = "Canvas/Grid/Level" + std::to_string(k);
    const bool locked = k > 3;
    EXPECT_EQ(shown(b + "/Lock"), locked);
    if (!locked) continue;
    EXPECT_EQ(text(b + "/Lock/Unlock"), "Finish level " + std::to_string(k - 1));
    EXPECT_FALSE(overlap(drawnAt(b + "/Lock/Unlock"), drawnAt(b + "/Lock/Padlock")));
    EXPECT_FALSE(overlap(drawnAt(b + "/Lock/Unlock"), drawnAt(b + "/Number")));
  }
}

}  // namespace
}  // namespace elimia::test
