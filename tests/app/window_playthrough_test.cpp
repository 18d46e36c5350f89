// A person's playthrough in the desktop window: the game runs on a virtual X server with the
// automated player in its advice mode (`autoplay ... guide`), which plays nothing itself and
// says which keys to hold and where to click; this harness carries that out with the X server's
// own keyboard and pointer (xdotool), so every input reaches the game through the window, as a
// player's would. Each step's screenshot is checked for the screen it should show: the button
// about to be clicked drawn where it is, the town drawn when a point is reached, the complete
// screen at the end. Level 0 (cut-scene, help pages, objective, the pick button, a door), a
// driving level with parking, and a shopping level. The driving level's play, recorded, replays
// headless and in the window bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/preferences.h"
#include "platform/desktop/display_fixture.h"
#include "support/read_file.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

// The X key names of the window's keys.
std::string xKey(const std::string& key) {
  if (key == "Shift") return "shift";
  if (key.size() == 1) return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  return key;  // Up Down Left Right
}

struct Step {
  std::string kind;                // tap, reached, complete, failed
  std::string shot;                // file in the guide folder, "-" for none
  int x = 0, y = 0, w = 0, h = 0;  // a tap's button rectangle (top-left origin)
  std::string what;                // the button's path or the point's
};

// The quoted text at the end of a guide line.
std::string quotedTail(const std::string& line) {
  const std::size_t q = line.find('"');
  if (q == std::string::npos || line.size() < q + 2) return "";
  return line.substr(q + 1, line.size() - q - 2);
}

// Follows the guide until the game exits: key lines become key presses and releases, tap
// lines pointer clicks. Returns the steps, in order.
std::vector<Step> followGuide(Child& g, const VirtualDisplay& x, const std::string& window,
                              const fs::path& work) {
  std::vector<Step> steps;
  std::set<std::string> down;
  std::size_t done = 0;
  const fs::path guide = work / "guide" / "guide.txt";
  auto follow = [&] {
    const std::string text = readFile(guide);
    std::size_t at = done;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
      const std::string line = text.substr(at, nl - at);
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word == "keys") {
        std::set<std::string> want;
        for (std::string k; in >> k;) want.insert(k);
        std::string cmd;
        for (const std::string& k : down)
          if (!want.count(k)) cmd += " keyup " + xKey(k);
        for (const std::string& k : want)
          if (!down.count(k)) cmd += " keydown " + xKey(k);
        if (!cmd.empty()) runCapture("xdotool" + cmd, x.display());
        down = want;
      } else if (word == "tap") {
        Step s;
        int px = 0, py = 0;
        std::string rect, shot;
        in >> px >> py >> rect >> s.x >> s.y >> s.w >> s.h >> shot >> s.shot;
        s.kind = "tap";
        s.what = quotedTail(line);
        steps.push_back(s);
        runCapture("xdotool mousemove --window " + window + " " + std::to_string(px) + " " +
                       std::to_string(py) + " click 1",
                   x.display());
      } else if (word == "step") {
        Step s;
        std::string shot;
        in >> s.kind >> shot >> s.shot;
        s.what = quotedTail(line);
        steps.push_back(s);
      }
    }
    done = at;
  };
  // Each new line of the guide wakes the harness (the game writes it as the advice changes);
  // the folder is made first so that its changes can be watched from the start.
  std::error_code made;
  fs::create_directories(guide.parent_path(), made);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(8);
  std::uintmax_t seen = 0;
  while (g.running() && std::chrono::steady_clock::now() < until) {
    follow();
    std::error_code e;
    seen = fs::file_size(guide, e);
    if (e) seen = 0;
    g.waitForMore(guide, seen, 1);
  }
  follow();
  return steps;
}

// The game's window, given the focus (no window manager runs), so that keys reach it; "" when
// none opened.
std::string gameWindow(Child&, const VirtualDisplay& x) {
  return findGameWindow(x.display(), 60);
}

class WindowPlaythrough : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    work = fs::temp_directory_path() /
           ("elimia-playthrough-" + std::to_string(GetParam()) + "-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
  }
  // ELIMIA_KEEP_PLAYTHROUGH=1 keeps the guide and the screenshots to look at.
  void TearDown() override {
    if (HasFailure() || std::getenv("ELIMIA_KEEP_PLAYTHROUGH"))
      std::printf("screenshots and log in %s\n", work.c_str());
    else
      fs::remove_all(work);
  }

  fs::path work;
};

TEST_P(WindowPlaythrough, APersonFinishesTheLevelWithKeyboardAndMouse) {
  const int level = GetParam();
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path script = work / "play.txt";
  {
    std::ofstream s(script);
    s << "set-pref SelectedLevel int " << level << "\n"
      << "set-pref UnlockedLevels int " << level + 1 << "\n"
      << "open Gameplay\n"
      << "autoplay 300 leaving 25% guide guide\n"
      << "wait 1\n"
      << "screenshot guide/result.png\n"
      << "expect active GameplayButtonsHandler.gameCompleteScreen true\n"
      << "expect pref TotalCoins = 300\n"
      << "expect pref UnlockedLevels = " << level + 2 << "\n";
  }
  const fs::path log = work / "game.log";
  // In the test's folder, where the script's guide folder and screenshots land.
  Child g({ELIMIA_BINARY, "--script", script.string(), "--data-dir", (work / "data").string(),
           "--seed", "1"},
          x.display(), log, {work, {"XDG_CACHE_HOME=" + (work / "cache").string()}});

  const std::string window = gameWindow(g, x);
  ASSERT_FALSE(window.empty()) << "no window named Elimia\n" << readFile(log);

  const std::vector<Step> steps = followGuide(g, x, window, work);
  ASSERT_EQ(g.wait(30), 0) << readFile(log) << readFile(work / "guide" / "guide.txt");

  // Every step's screenshot shows what that step was about.
  int taps = 0, reached = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.kind + " " + s.shot + " " + s.what);
    ASSERT_NE(s.shot, "-");
    Png png;
    ASSERT_TRUE(png.load(work / "guide" / s.shot));
    if (s.kind == "tap") {
      ++taps;
      // The button is drawn where the click goes: a label or an icon on its face.
      const double ink = inkShare(png, s.x, s.y, s.w, s.h);
      EXPECT_GT(ink, 0.02) << "nothing drawn on the button";
      EXPECT_LT(ink, 0.8) << "the button's rectangle is noise, not a drawn button";
    } else if (s.kind == "reached" || s.kind == "next") {
      // The town, or the black-out a mission step shows at its cut.
      const bool town = distinctColours(png) >= 300;
      const bool blackOut = distinctColours(png) == 1 && (png.pixel(0, 0) & 0xFFFFFF) == 0;
      EXPECT_TRUE(town || blackOut) << "neither the town nor a cut's black-out is drawn";
      if (town) ++reached;
    }
  }
  EXPECT_GE(taps, 1);
  EXPECT_GE(reached, 1) << "no step showed the town";
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().kind, "complete");

  // The complete screen: its Next and Home buttons with their labels where the layout puts them.
  Png result;
  ASSERT_TRUE(result.load(work / "guide" / "result.png"));
  EXPECT_GT(inkShare(result, 490, 364, 300, 72), 0.02) << "no Next button";
  EXPECT_GT(inkShare(result, 320, 474, 300, 72), 0.02) << "no Home button";

  // What each level's steps must include.
  auto tapped = [&](const std::string& part) {
    return std::any_of(steps.begin(), steps.end(), [&](const Step& s) {
      return s.kind == "tap" && s.what.find(part) != std::string::npos;
    });
  };
  if (level == 0) {
    EXPECT_TRUE(tapped("HelpCanvas")) << "the help pages were not paged through";
    EXPECT_TRUE(tapped("Objective")) << "the objective screen was not closed";
  }
}

// Level 0, a driving level that ends in a parking bay (2), a shopping level (3).
INSTANTIATE_TEST_SUITE_P(Levels, WindowPlaythrough, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "level_" + std::to_string(info.param); });

// The game's own log lines of a run: what the window and the audio device said when they opened
// and the advising player's lines (the harness's, not the game's) are left out.
std::vector<std::string> gameLog(const fs::path& log) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(log));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[", 0) != 0) continue;
    if (line.rfind("[info] window: ", 0) == 0 || line.rfind("[info] audio: ", 0) == 0 ||
        line.rfind("[info] Autoplay: ", 0) == 0)
      continue;
    lines.push_back(line);
  }
  return lines;
}

std::string storeText(const fs::path& dataDir) {
  std::string out;
  for (const Preferences::Entry& e : Preferences::open(dataDir / "preferences.db")->entries())
    out += e.key + (e.isFloat ? " float " + std::to_string(e.f) : " int " + std::to_string(e.i)) +
           "\n";
  return out;
}

// A person's drive through level 2 on the X server's keyboard, recorded with --record, plays
// back headless and in the window to the same log, store and body positions, bit for bit.
TEST(WindowReplay, ALevelPlayedOnTheKeyboardReplaysHeadlessAndInTheWindowBitForBit) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path work =
      fs::temp_directory_path() / ("elimia-window-replay-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  {
    std::ofstream s(work / "play.txt");
    s << "set-pref SelectedLevel int 2\n"
      << "set-pref UnlockedLevels int 3\n"
      << "open Gameplay\n"
      << "autoplay 300 leaving 25% guide guide\n"
      << "wait 1\n"
      << "log bodies\n"
      << "expect pref TotalCoins = 300\n";
  }
  const ChildSetup inWork{work, {"XDG_CACHE_HOME=" + (work / "cache").string()}};
  {
    Child g({ELIMIA_BINARY, "--script", "play.txt", "--record", "recorded.txt", "--data-dir",
             (work / "played").string(), "--seed", "1"},
            x.display(), work / "played.log", inWork);
    const std::string window = gameWindow(g, x);
    ASSERT_FALSE(window.empty()) << "no window named Elimia\n" << readFile(work / "played.log");
    followGuide(g, x, window, work);
    ASSERT_EQ(g.wait(30), 0) << readFile(work / "played.log");
  }
  // The recording holds the keys as the window took them in.
  const std::string recorded = readFile(work / "recorded.txt");
  EXPECT_NE(recorded.find(" window"), std::string::npos) << "not marked as the window's";
  EXPECT_NE(recorded.find("keys down Up"), std::string::npos);
  // The pedals and arrows the keys held are pressed again from the keys: no line of their own.
  EXPECT_EQ(recorded.find("\nhand "), std::string::npos);
  EXPECT_NE(recorded.find("pointer "), std::string::npos) << "no click recorded";
  {
    std::ofstream r(work / "replay.txt");
    r << recorded << "log bodies\n";
  }
  {
    Child headless({ELIMIA_BINARY, "--headless", "--script", "replay.txt", "--data-dir",
                    (work / "headless").string()},
                   x.display(), work / "headless.log", inWork);
    ASSERT_EQ(headless.wait(120), 0) << readFile(work / "headless.log");
    // The window replays every recorded frame, however slowly the software renderer draws
    // them on a busy machine: the limit only guards against a replay that never ends.
    Child windowed(
        {ELIMIA_BINARY, "--script", "replay.txt", "--data-dir", (work / "windowed").string()},
        x.display(), work / "windowed.log", inWork);
    ASSERT_EQ(windowed.wait(420), 0) << readFile(work / "windowed.log");
  }

  const std::vector<std::string> played = gameLog(work / "played.log");
  ASSERT_GT(std::count_if(played.begin(), played.end(),
                          [](const std::string& l) { return l.rfind("[info] Body ", 0) == 0; }),
            2)
      << "the bodies' positions are not in the log";
  EXPECT_EQ(gameLog(work / "headless.log"), played);
  EXPECT_EQ(gameLog(work / "windowed.log"), played);
  const std::string store = storeText(work / "played");
  EXPECT_NE(store.find("TotalCoins int 300"), std::string::npos) << store;
  EXPECT_EQ(storeText(work / "headless"), store);
  EXPECT_EQ(storeText(work / "windowed"), store);
  if (!HasFailure() && !std::getenv("ELIMIA_KEEP_PLAYTHROUGH")) fs::remove_all(work);
}

// A person at the window presses F8: the play so far is saved as a replay beside a screenshot in
// the data folder, and the replay plays back headless along its recorded path.
TEST(WindowReplay, F8SavesThePlayAsAReplayBesideAScreenshot) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path work =
      fs::temp_directory_path() / ("elimia-bug-report-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  {
    const fs::path log = work / "played.log";
    Child g({ELIMIA_BINARY, "--data-dir", (work / "data").string(), "--seed", "5"}, x.display(),
            log, {work, {}});
    // On to the main menu (the splash asks for it after a second), a click on it, then F8 once
    // the click has had a few frames to reach the game; Ctrl+Q once the report is saved.
    const std::string late = g.waitForLine(log, "Scene MainMenu loaded", 60);
    ASSERT_EQ(late, "") << readFile(log);
    const std::string window = gameWindow(g, x);
    ASSERT_FALSE(window.empty()) << readFile(log);
    runCapture("xdotool mousemove --window " + window + " 200 200 click 1", x.display());
    ASSERT_FALSE(g.ended(0.5)) << readFile(log);
    runCapture("xdotool key --window " + window + " F8", x.display());
    ASSERT_EQ(g.waitForLine(log, "elimia: bug report saved: ", 30), "") << readFile(log);
    runCapture("xdotool key --window " + window + " ctrl+q", x.display());
    ASSERT_EQ(g.wait(30), 0) << readFile(log);
  }
  std::vector<fs::path> replays, shots;
  for (const auto& e : fs::directory_iterator(work / "data" / "bug-reports"))
    (e.path().extension() == ".png" ? shots : replays).push_back(e.path());
  ASSERT_EQ(replays.size(), 1u);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].stem(), replays[0].stem());
  EXPECT_NE(readFile(work / "played.log").find("elimia: bug report saved: " + replays[0].string()),
            std::string::npos)
      << readFile(work / "played.log");
  Png png;
  ASSERT_TRUE(png.load(shots[0]));
  EXPECT_GE(distinctColours(png), 100) << "the screenshot shows no menu";
  const std::string replay = readFile(replays[0]);
  EXPECT_NE(replay.find(" window desktop-ads\n"), std::string::npos) << replay.substr(0, 300);
  EXPECT_NE(replay.find("\npointer "), std::string::npos) << "the click is not in it";
  EXPECT_NE(replay.find("the last two minutes begin at frame 0"), std::string::npos);
  // It plays to the moment of F8 along its path, checkpoints included.
  Child headless({ELIMIA_BINARY, "--headless", "--script", replays[0].string()}, x.display(),
                 work / "replayed.log", {work, {}});
  EXPECT_EQ(headless.wait(60), 0) << readFile(work / "replayed.log");
  if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace elimia::test
