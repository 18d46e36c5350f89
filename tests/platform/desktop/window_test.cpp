// The desktop window under a virtual X server: a scripted tour writes screenshots of the main
// menu, the level selection and a frame of play that are drawn (many colours, text in the
// labels' rectangles); a click of the X server's pointer on Play reaches the game through the
// window's own input path; without a display the game says so and points at --headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/desktop/display_fixture.h"
#include "support/read_file.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
 protected:
  // The game's window once `logLine` is in its log; fails the test naming what did not come.
  std::string waitForWindow(Child& g, const VirtualDisplay& x, const fs::path& log,
                            const std::string& logLine) {
    const std::string late = g.waitForLine(log, logLine, 60);
    if (!late.empty()) {
      ADD_FAILURE() << late << "\n" << readFile(log);
      return "";
    }
    const std::string window = findGameWindow(x.display(), 30);
    if (window.empty()) ADD_FAILURE() << "no window named Elimia\n" << readFile(log);
    return window;
  }
  void click(const VirtualDisplay& x, const std::string& window, int px, int py) {
    runCapture("xdotool mousemove --window " + window + " " + std::to_string(px) + " " +
                   std::to_string(py) + " click 1",
               x.display());
  }
  void SetUp() override {
    work = fs::temp_directory_path() /
           ("elimia-window-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "shots");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(work);
  }
  // The game starts in the test's folder, so its screenshots land in work/shots.
  ChildSetup inWork() const { return {work, {}}; }
  std::vector<std::string> game(const std::string& script) {
    return {ELIMIA_BINARY,
            "--script",
            std::string(ELIMIA_TEST_DIR) + "/platform/desktop/scripts/" + script,
            "--data-dir",
            (work / "data").string(),
            "--seed",
            "1"};
  }
  fs::path work;
};

// The labels' rectangles at 1280x720, from the scenes' layout (reference size 1280x720, so one
// layout unit is one pixel): Play is 360x90 at 60 above the centre; the level selection's title
// and the gameplay timer sit at the top.
TEST_F(WindowTest, TourScreenshotsShowDrawnScreensWithTheirText) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path log = work / "game.log";
  Child g(game("tour_screens.txt"), x.display(), log, inWork());
  ASSERT_EQ(g.wait(240), 0) << readFile(log);

  struct Shot {
    const char* file;
    int minColours;
    int x, y, w, h;  // a rectangle that holds text
  };
  const Shot shots[] = {
      {"main_menu.png", 40, 460, 255, 360, 90},
      {"level_selection.png", 40, 440, 20, 400, 60},
      {"gameplay.png", 300, 540, 20, 200, 64},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.file);
    Png png;
    ASSERT_TRUE(png.load(work / "shots" / s.file));
    EXPECT_EQ(png.width, 1280);
    EXPECT_EQ(png.height, 720);
    EXPECT_GE(distinctColours(png), s.minColours);
    const double ink = inkShare(png, s.x, s.y, s.w, s.h);
    EXPECT_GT(ink, 0.02) << "no text in the label's rectangle";
    EXPECT_LT(ink, 0.6) << "the label's rectangle is noise, not text on a background";
  }
  // The splash and menu scenes report no missing picture or font.
  EXPECT_EQ(readFile(log).find("cannot read"), std::string::npos) << readFile(log);
}

// Level 0's opening on a first play: each station's picture, between the letterbox bars, is
// the town drawn (no stretch of one colour, as the sky or a bare plane would be), and the
// two close stations have her in the middle of the picture.
TEST_F(WindowTest, TheOpeningCutSceneShowsHerAndHerTown) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path log = work / "game.log";
  Child g(game("opening_cutscene.txt"), x.display(), log, {work, {}});
  ASSERT_EQ(g.wait(240), 0) << readFile(log);
  struct Shot {
    const char* file;
    bool framesHer;
  };
  const Shot shots[] = {{"station0.png", true},
                        {"station1.png", false},
                        {"station2.png", false},
                        {"station3.png", true}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.file);
    Png png;
    ASSERT_TRUE(png.load(work / "shots" / s.file));
    ASSERT_EQ(png.height, 720);
    // The picture between the bars (90 pixels at the top, 160 at the bottom): below the
    // horizon the ground is broken up by what stands on it.
    const double below = inkShare(png, 0, 330, 1280, 230);
    EXPECT_GT(below, 0.1) << "the lower half of the picture is one colour " << below;
    EXPECT_GE(distinctColours(png), 400);
    if (s.framesHer) {
      const double middle = inkShare(png, 560, 200, 160, 300);
      EXPECT_GT(middle, 0.15) << "nothing stands in the middle of the picture " << middle;
    }
  }
}

// The measured run's statistics: the frame's parts over the gameplay scene, and its slowest
// second, which can be no faster than the mean and whose parts fit inside it.
TEST_F(WindowTest, FrameStatisticsGiveTheMeanAndTheSlowestSecond) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path log = work / "game.log";
  Child g(game("frame_stats.txt"), x.display(), log, {work, {"ELIMIA_FRAME_STATS=1"}});
  ASSERT_EQ(g.wait(240), 0) << readFile(log);
  const std::string out = readFile(log);
  long frames = 0, slowFrames = 0;
  int w = 0, h = 0;
  double mean = 0, game = 0, d3 = 0, ui = 0, present = 0;
  double slow = 0, sGame = 0, sD3 = 0, sUi = 0, sPresent = 0;
  const std::size_t at = out.find("frame stats: ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + at,
                        "frame stats: %ld frames at %dx%d, %lf ms a frame (game %lf, 3D %lf, UI "
                        "%lf, present %lf)\nslowest %ld frames: %lf ms a frame (game %lf, 3D %lf, "
                        "UI %lf, present %lf)",
                        &frames, &w, &h, &mean, &game, &d3, &ui, &present, &slowFrames, &slow,
                        &sGame, &sD3, &sUi, &sPresent),
            14)
      << out.substr(at);
  EXPECT_EQ(w, 1280);
  EXPECT_GE(frames, 590);
  EXPECT_EQ(slowFrames, 60);
  EXPECT_GT(mean, 0);
  EXPECT_GE(slow, mean - 1e-6);
  for (double part : {sGame, sD3, sUi, sPresent}) {
    EXPECT_GE(part, 0);
    EXPECT_LE(part, slow + 1e-6);
  }
  // The renderer's counts a frame follow: the gameplay view is one pass to the screen a frame,
  // with draws and vertices in it.
  const std::size_t counts = out.find("frame counts: ", at);
  ASSERT_NE(counts, std::string::npos) << out.substr(at);
  const std::size_t screen = out.find("screen ", counts);
  ASSERT_NE(screen, std::string::npos) << out.substr(counts);
  double passes = 0, draws = 0, vertices = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + screen, "screen %lf passes, %lf draws, %lfk vertices",
                        &passes, &draws, &vertices),
            3)
      << out.substr(counts);
  EXPECT_NEAR(passes, 1.0, 0.01);
  EXPECT_GT(draws, 5);
  EXPECT_GT(vertices, 1);
}

TEST_F(WindowTest, PointerClickOnPlayOpensTheLevelSelection) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path log = work / "game.log";
  Child g(game("wait_for_click.txt"), x.display(), log, inWork());
  // The script marks the moment the main menu is up and waits for the level selection.
  const std::string window = waitForWindow(g, x, log, "Ready for the pointer");
  ASSERT_FALSE(window.empty());
  // Click the middle of Play (1280x720: 640 across, 300 down) with the server's own pointer;
  // should a click be lost, click again once the game has had time to answer.
  std::string answer = "not clicked";
  for (int clicks = 0; clicks < 10 && !answer.empty() && g.running(); ++clicks) {
    click(x, window, 640, 300);
    answer = g.waitForLine(log, "Scene LevelSelection loaded", 3);
  }
  EXPECT_EQ(answer, "") << readFile(log);
  ASSERT_EQ(g.wait(60), 0) << readFile(log);
  EXPECT_NE(readFile(log).find("Scene LevelSelection loaded"), std::string::npos);
  Png png;
  ASSERT_TRUE(png.load(work / "shots" / "after_click.png"));
  EXPECT_GT(inkShare(png, 440, 20, 400, 60), 0.02) << "the level selection's title is not shown";
}

// The settings panel's graphics list (300x60 at 200 right of the centre, 80 below the middle
// of the screen: centre 840, 440) opens below itself; its first option, "Low", is the row
// under it (centre 840, 500).
TEST_F(WindowTest, PointerOpensADropDownListAndPicksAnOption) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path log = work / "game.log";
  Child g(game("wait_for_dropdown.txt"), x.display(), log, inWork());
  // The script marks the moment the settings panel has slid in.
  const std::string window = waitForWindow(g, x, log, "Ready for the pointer");
  ASSERT_FALSE(window.empty());
  // Open the list, then pick Low; the script ends the game once the value is Low. The open list
  // shows only in the window, so the pick waits a few frames' time after the opening click.
  for (int tries = 0; tries < 10 && g.running(); ++tries) {
    click(x, window, 840, 440);
    if (g.ended(0.4)) break;
    click(x, window, 840, 500);
    if (g.ended(2)) break;
  }
  EXPECT_EQ(g.wait(60), 0) << readFile(log);
}

TEST_F(WindowTest, ARewardedVideoCoversTheGameWithTheSimulatedAdvertisement) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path log = work / "game.log";
  Child g(game("advertisement.txt"), x.display(), log, inWork());
  ASSERT_EQ(g.wait(240), 0) << readFile(log);
  Png shop, ad;
  ASSERT_TRUE(shop.load(work / "shots" / "shop.png"));
  ASSERT_TRUE(ad.load(work / "shots" / "advertisement.png"));
  // The title "Simulated advertisement" across the upper quarter, over a dark cover.
  EXPECT_GT(inkShare(ad, 240, 140, 800, 80), 0.03);
  EXPECT_GE(distinctColours(shop), 300) << "the shop's 3D cars are not drawn";
  int dark = 0;
  for (int y = 0; y < 720; y += 8)
    for (int i = 0; i < 1280; i += 8)
      if ((ad.pixel(i, y) & 0xFFFFFF) == 0x120C22) ++dark;
  EXPECT_GT(dark, 1280 / 8 * 720 / 8 / 3) << "the advertisement does not cover the game";
}

// A person's session: the window's own frame loop runs from the splash to the main menu, and
// Ctrl+Q ends the game at once with exit 0 and the saved progress as it was.
TEST_F(WindowTest, CtrlQEndsThePlayedGameWithTheSavedDataIntact) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const std::string data = (work / "data").string();
  {
    Child seed({ELIMIA_BINARY, "--headless", "--script",
                std::string(ELIMIA_TEST_DIR) + "/platform/desktop/scripts/save_coins.txt",
                "--data-dir", data},
               "", work / "seed.log");
    ASSERT_EQ(seed.wait(60), 0) << readFile(work / "seed.log");
  }
  const fs::path log = work / "game.log";
  Child g({ELIMIA_BINARY, "--data-dir", data}, x.display(), log);
  const std::string window = waitForWindow(g, x, log, "Scene MainMenu loaded");
  ASSERT_FALSE(window.empty());
  // Should a key be lost, press again once the game has had time to end.
  for (int tries = 0; tries < 10 && g.running(); ++tries) {
    runCapture("xdotool key --window " + window + " ctrl+q", x.display());
    if (g.ended(1)) break;
  }
  ASSERT_EQ(g.wait(30), 0) << readFile(log);
  Child check({ELIMIA_BINARY, "--headless", "--script",
               std::string(ELIMIA_TEST_DIR) + "/platform/desktop/scripts/check_coins.txt",
               "--data-dir", data},
              "", work / "check.log");
  EXPECT_EQ(check.wait(60), 0) << readFile(work / "check.log");
}

TEST_F(WindowTest, WithoutADisplayItSaysSoInOneLineAndSuggestsHeadless) {
  const fs::path log = work / "game.log";
  Child g({ELIMIA_BINARY, "--data-dir", (work / "data").string()}, "", log);
  ASSERT_EQ(g.wait(60), 1);
  const std::string out = readFile(log);
  EXPECT_NE(out.find("--headless"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
}  // namespace elimia::test
