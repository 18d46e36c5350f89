// The help pages on the fixture levels of test/MissionHelp (level 0 opens them with the clock
// held, level 3 never), and the instruction line that mission points write when they become
// active (test/MissionSteps).
#include "missions/help_controller.h"

#include "level_scene_fixture.h"
#include "missions/level_handler.h"

namespace elimia::test {
namespace {

class HelpTest : public LevelSceneTest {
 protected:
  void openLevel(int level) {
    open("MissionHelp", level);
    if (level == 0) {
      gm().SkipButtonPressed();  // the opening, cut short
      frames(1);
    }
    help = at<HelpController>("Level" + std::to_string(level) + "/HelpCanvas");
    ASSERT_NE(help, nullptr);
  }
  // Which pages are shown, as a string of 0 and 1.
  std::string pages() const {
    std::string s;
    for (const ObjectRef& p : help->helpScreens) s += p->activeSelf() ? '1' : '0';
    return s;
  }
  bool panel() const { return shown(help->helpScreenMainGO); }

  HelpController* help = nullptr;
};

TEST_F(HelpTest, LevelZeroOpensOnTheFirstPageWithTheClockHeld) {
  openLevel(0);
  EXPECT_TRUE(panel());
  EXPECT_EQ(pages(), "100");
  EXPECT_FALSE(timer().isRunning);
  const float left = timer().CurrentTime;
  frames(180);
  EXPECT_FLOAT_EQ(timer().CurrentTime, left);
}

TEST_F(HelpTest, LevelThreeShowsNothingAndLeavesTheClockRunning) {
  openLevel(3);
  EXPECT_FALSE(panel());
  EXPECT_EQ(pages(), "000");
  EXPECT_TRUE(timer().isRunning);
}

TEST_F(HelpTest, NextPagesForwardAndPastTheLastPageLeavesThePanelEmpty) {
  openLevel(0);
  const std::string expected[] = {"010", "001", "000", "000"};
  for (const std::string& e : expected) {
    help->ShowNextHelpScreen();
    EXPECT_EQ(pages(), e);
    EXPECT_TRUE(panel());
  }
}

class HelpSkipTest : public HelpTest, public ::testing::WithParamInterface<int> {};

TEST_P(HelpSkipTest, SkipFromAnyPageClosesAllAtOnceAndTheObjectiveFollowsOneSecondLater) {
  openLevel(0);
  for (int i = 0; i < GetParam(); ++i) help->ShowNextHelpScreen();
  help->ShowSpecificIndexHelpScreen(2);
  help->SkipButtonPressed();
  EXPECT_EQ(pages(), "000");
  EXPECT_FALSE(panel());
  frames(57);
  EXPECT_FALSE(shown(screens().levelObjectiveScreen));
  help->SkipButtonPressed();  // a second press does not move the screen on
  frames(4);
  EXPECT_TRUE(shown(screens().levelObjectiveScreen));
  EXPECT_FALSE(timer().isRunning) << "the help itself never lets the clock go";
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpSkipTest, ::testing::Values(0, 1, 2, 3));

TEST_F(HelpTest, APageOpenedDirectlyIsTheOneHiddenAndABadIndexIsRefused) {
  openLevel(3);
  help->ShowSpecificIndexHelpScreen(1);
  EXPECT_EQ(pages(), "010");
  help->ShowSpecificIndexHelpScreen(7);
  EXPECT_EQ(Log::count("HelpController: no help page 7"), 1u);
  help->HideSpecificHelpIndexScreen();
  EXPECT_EQ(pages(), "000");
}

TEST_F(LevelSceneTest, EachActivatedPointWritesItsInstructionAndTheNewestStays) {
  open("MissionSteps", 1);
  EXPECT_TRUE(shown(gm().InstructionBox));
  EXPECT_EQ(gm().InstructionText->text, "Walk to the fountain");
  obj("Level1/Parcel")->setActive(true);
  obj("Level1/Car")->setActive(true);
  EXPECT_EQ(gm().InstructionText->text, "Get to the car");
  // A cut-scene hides the box; the next point's activation brings it back.
  at<LevelHandler>("Level1/Fountain")->AnimationStart();
  EXPECT_FALSE(shown(gm().InstructionBox));
  obj("Level1/Parcel")->setActive(false);
  obj("Level1/Parcel")->setActive(true);
  EXPECT_TRUE(shown(gm().InstructionBox));
  EXPECT_EQ(gm().InstructionText->text, "Pick up the parcel");
}

}  // namespace
}  // namespace elimia::test
