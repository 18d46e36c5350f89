// The level selection on its shipped scene (the grid, the locks for each stored progress, the
// choice, Next, Back and the back key, unlock-all) and the lock face and layout checks on small
// code-built fixtures.
#include "menus/level_selection.h"

#include <climits>
#include <optional>

#include "flow/game_constants.h"
#include "menus/menu_fixture.h"

namespace elimia::test {
namespace {

// Opens the shipped scene on chosen preferences and checks what the player would see and what is
// stored afterwards. Preferences that decide the locks are written before openShipped, because the
// screen reads them while it opens. The helpers take levels counted from 0 and look their objects
// up afresh on each call, so they still work after the scene is reloaded. Choices go through real
// controls where a tap is possible and straight to the controller where a lock would stop it.
class LevelSelectionTest : public MenuTest {
 protected:
  SelectionSceneButtons* screen() { return component<SelectionSceneButtons>("LevelSelection"); }
  // Object names count from 1, so level 0 is Canvas/Grid/Level1 and level 14 is
  // Canvas/Grid/Level15.
  std::string button(int level) { return "Canvas/Grid/Level" + std::to_string(level + 1); }
  bool unlocked(int level) {
    auto* b = component<UiButton>(button(level));
    // A button that is not found counts as locked, so a wrong path fails a check for an open level
    // instead of crashing.
    return b && b->isInteractable();
  }
  bool padlock(int level) { return shown(button(level) + "/Lock"); }
  bool nextShown() { return shown("Canvas/NextButton"); }
};

// ---- locks ----

struct LockCase {
  const char* name;
  std::optional<int> unlockedLevels;  // nothing: no key (a fresh install)
  int open;                           // levels 0 .. open-1 take taps
};

// Joins the scene helpers to a table of stored progress; each LockCase runs as a test of its own
// with a fresh fixture.
class LevelLocks : public LevelSelectionTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LevelLocks, LevelsBelowTheCountAreOpenTheRestCarryAPadlock) {
  const LockCase& c = GetParam();
  // Written only when the case has a value, so that FreshInstall opens the screen with the key
  // absent, which is a different case from a stored 0.
  if (c.unlockedLevels) prefs().setInt(GameConstants::UnlockedLevels, *c.unlockedLevels);
  openShipped("LevelSelection");
  ASSERT_EQ(screen()->LevelButtons.size(), 15u);
  for (int k = 0; k < 15; ++k) {
    SCOPED_TRACE("level " + std::to_string(k));
    // The array order must match the names in the scene, since an index into LevelButtons is also
    // the level number.
    EXPECT_EQ(screen()->LevelButtons[static_cast<std::size_t>(k)].get(), object(button(k)));
    // With a count of 3, levels 0 to 2 are open and 3 to 14 carry the padlock.
    EXPECT_EQ(unlocked(k), k < c.open);
    EXPECT_EQ(padlock(k), k >= c.open);
  }
  EXPECT_FALSE(nextShown());
  // The count is kept as stored, not cut to the number of buttons: 16 stays 16 with 15 levels
  // open. An absent key counts as 1.
  EXPECT_EQ(screen()->UnlockedLevelsCount, c.unlockedLevels.value_or(1));
}

INSTANTIATE_TEST_SUITE_P(Stored, LevelLocks,
                         ::testing::Values(LockCase{"FreshInstall", {}, 1}, LockCase{"One", 1, 1},
                                           LockCase{"Three", 3, 3}, LockCase{"Fifteen", 15, 15},
                                           LockCase{"SixteenAfterTheLastLevel", 16, 15},
                                           LockCase{"Zero", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TotalCase {
  const char* name;
  std::optional<int> stored;
};

class LevelTotals : public LevelSelectionTest, public ::testing::WithParamInterface<TotalCase> {};

// Opening the screen overwrites the stored total with 15, so a smaller, larger or negative value
// left there changes neither the grid nor the log.
TEST_P(LevelTotals, AlwaysFifteenButtonsWhateverTotalLevelsHeld) {
  if (GetParam().stored) prefs().setInt(GameConstants::TotalLevels, *GetParam().stored);
  openShipped("LevelSelection");
  EXPECT_EQ(prefs().getInt(GameConstants::TotalLevels), 15);
  EXPECT_EQ(screen()->TotalLevels, 15);
  EXPECT_EQ(screen()->LevelButtons.size(), 15u);
  for (const LogLine& l : Log::lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

INSTANTIATE_TEST_SUITE_P(Stored, LevelTotals,
                         ::testing::Values(TotalCase{"Missing", {}}, TotalCase{"Seven", 7},
                                           TotalCase{"Forty", 40}, TotalCase{"Negative", -3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelSelectionTest, CoinLabelShowsTheBalance) {
  prefs().setInt(GameConstants::TotalCoins, 4200);
  openShipped("LevelSelection");
  EXPECT_EQ(text("Canvas/TopBar/Coins/Amount"), "4200");
}

TEST_F(LevelSelectionTest, FreshInstallCoinLabelReadsZero) {
  openShipped("LevelSelection");
  EXPECT_EQ(text("Canvas/TopBar/Coins/Amount"), "0");
}

// ---- choosing and leaving ----

TEST_F(LevelSelectionTest, ALaterChoiceReplacesTheEarlierAndNextLoadsGameplayThenAsksForAnAd) {
  prefs().setInt(GameConstants::UnlockedLevels, 3);
  openShipped("LevelSelection");
  // Taken before the first press, so the four presses below (three level choices and Next) account
  // for the whole difference.
  const std::size_t before = clicks();
  ASSERT_TRUE(press(*findPressable("SelectionSceneButtons", "LevelDidSelected", nullptr)));
  OpArg two = 2, zero = 0;
  UiControl* level2 = findPressable("SelectionSceneButtons", "LevelDidSelected", &two);
  ASSERT_NE(level2, nullptr);
  press(*level2);
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 2);
  EXPECT_TRUE(nextShown());
  press(*findPressable("SelectionSceneButtons", "LevelDidSelected", &zero));
  EXPECT_EQ(screen()->sLevelNo, 0);
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 0);

  // The hook puts the scene requested at the moment of the ad call into the recorded entry.
  // "AdmobOnly Gameplay" therefore proves that the load was requested first; the other order could
  // not give that text.
  ads.snapshot = [this] { return requestedScene(); };
  UiControl* next = findPressable("SelectionSceneButtons", "NextButtonPressed", nullptr);
  ASSERT_NE(next, nullptr);
  press(*next);
  EXPECT_EQ(requestedScene(), "Gameplay");
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 0);
  EXPECT_EQ(ads.calls, std::vector<std::string>{"AdmobOnly Gameplay"});  // after the load request
  frames(1);
  EXPECT_EQ(clicks(), before + 4);
}

// A fresh install opens level 0 alone, so level 1 is the first locked one. It is tried both by
// searching for a pressable control and by pressing its button directly.
TEST_F(LevelSelectionTest, LockedLevelsTakeNoTaps) {
  openShipped("LevelSelection");
  OpArg one = 1;
  EXPECT_EQ(findPressable("SelectionSceneButtons", "LevelDidSelected", &one), nullptr);
  EXPECT_FALSE(press(*component<UiButton>(button(1))));
  EXPECT_FALSE(nextShown());
}

TEST_F(LevelSelectionTest, AChoiceThatIsLockedOrOutOfRangeIsNotStored) {
  prefs().setInt(GameConstants::UnlockedLevels, 2);
  // A stored choice of 1 differs from the default 0, so a refused call that still wrote something
  // would show.
  prefs().setInt(GameConstants::SelectedLevel, 1);
  openShipped("LevelSelection");
  // With two levels open, 2 is the first locked level and 14 the last; 15 is one past the end, and
  // -1 and INT_MAX lie far from any index.
  for (int bad : {2, 14, 15, -1, INT_MAX}) {
    // Called on the controller itself, because a locked button would stop the tap before the
    // controller's own check was reached.
    screen()->LevelDidSelected(bad);
    EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 1) << bad;
    EXPECT_EQ(screen()->sLevelNo, 0) << bad;
    EXPECT_FALSE(nextShown()) << bad;
  }
}

TEST_F(LevelSelectionTest, BackKeepsTheChoiceAndReturnsToTheMainMenu) {
  // Level 2, not 0: a choice that was never stored would read back as 0 too.
  prefs().setInt(GameConstants::UnlockedLevels, 3);
  openShipped("LevelSelection");
  OpArg two = 2;
  UiControl* level2 = findPressable("SelectionSceneButtons", "LevelDidSelected", &two);
  ASSERT_NE(level2, nullptr);
  press(*level2);
  // Counted after the level was chosen, so that only the click of Back is left to add.
  const std::size_t before = clicks();
  ads.snapshot = [this] { return requestedScene(); };
  UiControl* back = findPressable("SelectionSceneButtons", "BackButtonPress", nullptr);
  ASSERT_NE(back, nullptr);
  press(*back);
  EXPECT_EQ(requestedScene(), "MainMenu");
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 2);
  EXPECT_EQ(ads.calls, std::vector<std::string>{"AdmobOnly MainMenu"});  // after the load request
  frames(1);
  EXPECT_EQ(clicks(), before + 1);
  // The load takes a number of frames that is not fixed here; the loop stops as soon as the menu
  // is active and gives up after 30.
  for (int i = 0; i < 30 && engine.activeScene() != "MainMenu"; ++i) frames(1);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 2);
}

TEST_F(LevelSelectionTest, TheBackKeyDoesWhatBackDoesOnce) {
  openShipped("LevelSelection");
  const std::size_t before = clicks();
  InputSystem::get().queueBackKey();
  frames(1);
  EXPECT_EQ(requestedScene(), "MainMenu");
  // No snapshot hook is set in this test, so the entry carries no scene name.
  EXPECT_EQ(ads.calls, std::vector<std::string>{"AdmobOnly"});
  // Pressed again while the main menu loads: no second load, no second advertisement.
  frames(1);
  InputSystem::get().queueBackKey();
  frames(1);
  EXPECT_EQ(ads.calls.size(), 1u);
  frames(1);
  // Two key presses but one click: the second press must be ignored as a whole, sound included.
  EXPECT_EQ(clicks(), before + 1);
  for (int i = 0; i < 30 && engine.activeScene() != "MainMenu"; ++i) frames(1);
  EXPECT_EQ(engine.activeScene(), "MainMenu");
}

TEST_F(LevelSelectionTest, EachVisitStartsWithNextHiddenThoughTheChoiceStaysStored) {
  prefs().setInt(GameConstants::UnlockedLevels, 3);
  openShipped("LevelSelection");
  screen()->LevelDidSelected(2);
  ASSERT_TRUE(nextShown());
  ASSERT_EQ(screen()->sLevelNo, 2);
  // Loading the same scene again builds a new controller, so sLevelNo starts at 0 while the
  // preference keeps 2. The two must not be taken for copies of each other.
  ASSERT_TRUE(engine.loadScene("LevelSelection"));
  frames(1);
  EXPECT_FALSE(nextShown());
  EXPECT_EQ(screen()->sLevelNo, 0);
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedLevel), 2);
}

// ---- unlock all ----

struct UnlockAllCase {
  const char* name;
  int before;
  int after;
};

// Each case gives the stored count before the call and the one expected after it.
class UnlockAll : public LevelSelectionTest, public ::testing::WithParamInterface<UnlockAllCase> {};

// The count is raised to 15 but not reduced to it: 1 and 14 become 15, while 16, the value past
// the last level, stays.
TEST_P(UnlockAll, OpensEveryLevelAtOnceAndNeverLowersTheCount) {
  prefs().setInt(GameConstants::UnlockedLevels, GetParam().before);
  openShipped("LevelSelection");
  screen()->UnlockAllLevels();
  EXPECT_EQ(prefs().getInt(GameConstants::UnlockedLevels), GetParam().after);
  // No frame runs between the call and these checks, so the buttons have to change within
  // UnlockAllLevels itself.
  for (int k = 0; k < 15; ++k) {
    EXPECT_TRUE(unlocked(k)) << k;
    EXPECT_FALSE(padlock(k)) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, UnlockAll,
                         ::testing::Values(UnlockAllCase{"FromOne", 1, 15},
                                           UnlockAllCase{"FromFourteen", 14, 15},
                                           UnlockAllCase{"FromSixteen", 16, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the lock face and layouts, on code-built objects ----

class LevelButtonFixture : public MenuTest {
 protected:
  // A level button with the given controls and a padlock child.
  LevelSelectionButton* make(bool withButton, bool withToggle) {
    GameObject* o = engine.createObject("Level");
    // Kept inactive while it is put together, so that the component first becomes active with its
    // controls and its Lock in place.
    o->setActive(false);
    if (withButton) o->addComponent<UiButton>();
    if (withToggle) o->addComponent<UiToggle>();
    GameObject* lock = engine.createObject("Lock", o);
    auto* l = o->addComponent<LevelSelectionButton>();
    l->Lock = lock;
    o->setActive(true);
    return l;
  }
  // A controller over layouts with the given numbers of buttons (-1: an empty entry).
  SelectionSceneButtons* screenWith(std::vector<int> layouts, int chosen) {
    GameObject* s = engine.createObject("Screen");
    s->setActive(false);
    auto* c = s->addComponent<SelectionSceneButtons>();
    // Counts real layouts only, so names and indices can differ: {15, -1, 15} gives Layout0 at
    // index 0 and Layout1 at index 2.
    int n = 0;
    for (int count : layouts) {
      if (count < 0) {
        c->LevelButtonStyleParents.push_back(nullptr);
        continue;
      }
      GameObject* layout = engine.createObject("Layout" + std::to_string(n++));
      for (int k = 0; k < count; ++k) {
        // Buttons are created in level order, because the child's position decides which level it
        // stands for.
        GameObject* b = engine.createObject(std::string("L").append(std::to_string(k)), layout);
        b->addComponent<UiButton>();
        b->addComponent<LevelSelectionButton>();
      }
      c->LevelButtonStyleParents.push_back(layout);
    }
    c->SelectedLevelButtonStyle = chosen;
    s->setActive(true);
    // One frame lets the controller finish setting up before a test looks at it.
    frames(1);
    return c;
  }
};

struct FaceCase {
  const char* name;
  bool button;
  bool toggle;
};

// Either control may be absent, and with neither the padlock alone changes. The log check at the
// end makes sure that a missing control is not reported as an error.
TEST_F(LevelButtonFixture, LocksAndUnlocksWhicheverControlsItHas) {
  Log::clear();
  for (const FaceCase& c :
       {FaceCase{"button only", true, false}, FaceCase{"toggle only", false, true},
        FaceCase{"both", true, true}, FaceCase{"neither", false, false}}) {
    SCOPED_TRACE(c.name);
    LevelSelectionButton* l = make(c.button, c.toggle);
    auto* b = l->getComponent<UiButton>();
    auto* t = l->getComponent<UiToggle>();
    l->LockButton();
    EXPECT_TRUE(l->Lock->activeSelf());
    if (b) {
      EXPECT_FALSE(b->isInteractable());
    }
    if (t) {
      EXPECT_FALSE(t->isInteractable());
    }
    l->UnlockButton();
    EXPECT_FALSE(l->Lock->activeSelf());
    if (b) {
      EXPECT_TRUE(b->isInteractable());
    }
    if (t) {
      EXPECT_TRUE(t->isInteractable());
    }
  }
  for (const LogLine& l : Log::lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST_F(LevelButtonFixture, TheChosenLayoutIsShownAndTheOthersHidden) {
  // The chosen index counts the empty entry, so 2 means the second real layout. The null at index
  // 1 must be passed over while the others are hidden.
  SelectionSceneButtons* c = screenWith({15, -1, 15}, 2);
  EXPECT_FALSE(c->LevelButtonStyleParents[0]->activeSelf());
  EXPECT_TRUE(c->LevelButtonStyleParents[2]->activeSelf());
  EXPECT_EQ(c->LevelButtonsParent.get(), c->LevelButtonStyleParents[2].get());
  EXPECT_EQ(c->LevelButtons[14].get(), c->LevelButtonStyleParents[2]->children()[14]);
}

// LevelButtons keeps its 15 entries, with those from 4 on left empty, so code that walks it has to
// test each one. The four real buttons still get their locks: with no stored progress, level 0 is
// open and level 1 is locked.
TEST_F(LevelButtonFixture, AShortLayoutIsReportedAndTheButtonsItHasStillWork) {
  SelectionSceneButtons* c = screenWith({4}, 0);
  EXPECT_EQ(Log::count("level layout \"Layout0\" has 4 buttons; expected 15"), 1u);
  ASSERT_EQ(c->LevelButtons.size(), 15u);
  EXPECT_TRUE(c->LevelButtons[3]);
  EXPECT_FALSE(c->LevelButtons[4]);
  EXPECT_TRUE(c->LevelButtons[0]->getComponent<UiButton>()->isInteractable());
  EXPECT_FALSE(c->LevelButtons[1]->getComponent<UiButton>()->isInteractable());
}

TEST_F(LevelButtonFixture, ALayoutIndexThatNamesNothingIsReported) {
  // Index 1 is the empty entry, 5 lies past the end and -1 before the start; all three must end in
  // the same report.
  for (int chosen : {1, 5, -1}) {
    SCOPED_TRACE(chosen);
    // Cleared on each pass because the log is shared; otherwise the line from the pass before
    // would add to the count of one.
    Log::clear();
    SelectionSceneButtons* c = screenWith({15, -1}, chosen);
    EXPECT_FALSE(c->LevelButtonsParent);
    EXPECT_EQ(Log::lines().size(), 1u);
    EXPECT_NE(Log::lines()[0].text.find("names no layout"), std::string::npos);
  }
}

}  // namespace
}  // namespace elimia::test
