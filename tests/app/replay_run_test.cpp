// Replays through the executable, headless: a level the automated player drives, recorded with
// --record and played back with --script to the same log, store and bodies; at another frame
// rate; cut short by a kill while it was being written; without --data-dir (the player's own
// store untouched); and the whole game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/preferences.h"
#include "support/read_file.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

struct GameRun {
  int code = -1;
  std::string out, err;
};

// Runs the game in `dir` with `args` (a shell command line's arguments), optionally under a
// prefix (an environment, or `timeout`).
GameRun elimia(const fs::path& dir, const std::string& args, const std::string& prefix = "") {
  const std::string cmd = "cd '" + dir.string() + "' && " + prefix + " '" + ELIMIA_BINARY + "' " +
                          args + " </dev/null >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  GameRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(dir / "out.txt");
  r.err = readFile(dir / "err.txt");
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The game's log, without the automated player's own lines (a replay has no player of its own).
std::vector<std::string> gameLog(const std::string& out) {
  std::vector<std::string> kept;
  for (const std::string& l : lines(out))
    if (l.rfind("[info] Autoplay: ", 0) != 0) kept.push_back(l);
  return kept;
}

std::string storeText(const fs::path& dataDir) {
  std::string out;
  for (const Preferences::Entry& e : Preferences::open(dataDir / "preferences.db")->entries())
    out += e.key + (e.isFloat ? " float " + std::to_string(e.f) : " int " + std::to_string(e.i)) +
           "\n";
  return out;
}

const char* kLevel2 =
    "set-pref SelectedLevel int 2\n"
    "set-pref UnlockedLevels int 3\n"
    "open Gameplay\n"
    "autoplay 200 leaving 25%\n"
    "wait 1\n"
    "log bodies\n";

// One recorded drive through level 2, shared by the tests below.
class ReplayRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work = fs::temp_directory_path() / ("elimia-replay-run-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "play.txt") << kLevel2;
    played = elimia(work,
                    "--headless --script play.txt --record recorded.txt --data-dir played "
                    "--seed 4");
    recorded = readFile(work / "recorded.txt");
    std::ofstream(work / "replay.txt") << recorded << "log bodies\n";
  }
  static void TearDownTestSuite() { fs::remove_all(work); }
  static fs::path fresh(const std::string& name) {
    fs::remove_all(work / name);
    fs::create_directories(work / name);
    return work / name;
  }

  static inline fs::path work;
  static inline GameRun played;
  static inline std::string recorded;
};

TEST_F(ReplayRun, ALevelDrivenByTheAutomatedPlayerReplaysToTheSameLogStoreAndBodies) {
  ASSERT_EQ(played.code, 0) << played.err;
  ASSERT_EQ(recorded.rfind("# Elimia replay", 0), 0u) << recorded.substr(0, 200);
  EXPECT_NE(recorded.find("\nhand down GameplayObj/VeloxCanvas/CarControls/AccelerateButton\n"),
            std::string::npos)
      << "the automated player's pedal is not recorded";
  EXPECT_NE(recorded.find("\ncheckpoint 600 scene Gameplay player "), std::string::npos);

  const GameRun replayed = elimia(work, "--headless --script replay.txt --data-dir replayed");
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(gameLog(replayed.out), gameLog(played.out));
  EXPECT_NE(played.out.find("[info] Body \"GameplayObj/"), std::string::npos);
  EXPECT_EQ(storeText(work / "replayed"), storeText(work / "played"));
  EXPECT_NE(storeText(work / "played").find("TotalCoins int 300"), std::string::npos);

  // With expect lines appended, the recording is a regression test.
  std::ofstream(work / "checked.txt") << recorded << "expect pref TotalCoins = 300\n";
  EXPECT_EQ(elimia(work, "--headless --script checked.txt --data-dir " + fresh("c1").string()).code,
            0);
  std::ofstream(work / "wrong.txt") << recorded << "expect pref TotalCoins = 301\n";
  const GameRun wrong =
      elimia(work, "--headless --script wrong.txt --data-dir " + fresh("c2").string());
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("wrong.txt:" + std::to_string(lines(recorded).size() + 1) +
                           ": expected pref TotalCoins = 301, found 300 (int)"),
            std::string::npos)
      << wrong.err;
}

TEST_F(ReplayRun, WithoutADataFolderTheReplayLeavesThePlayersStoreAlone) {
  const fs::path home = fresh("home");
  const GameRun r = elimia(work, "--headless --script replay.txt",
                           "XDG_DATA_HOME='" + home.string() + "' HOME='" + home.string() + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      gameLog(r.out),
      gameLog(
          elimia(work, "--headless --script replay.txt --data-dir " + fresh("d").string()).out));
  EXPECT_FALSE(fs::exists(home / "elimia" / "preferences.db"));
}

TEST_F(ReplayRun, AtAnotherFrameRateItSaysSoFirstThenWhereItLeftThePath) {
  const GameRun r =
      elimia(work, "--headless --script replay.txt --fps 30 --data-dir " + fresh("slow").string());
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> told = lines(r.err);
  ASSERT_GE(told.size(), 3u) << r.err;
  EXPECT_EQ(told[0],
            "replay.txt:3: recorded at 60 frames/s, playing at 30 frames/s: the replay will "
            "leave the recorded path");
  EXPECT_NE(told[1].find(": the replay left the recorded path at frame 60: checkpoint 1 s: "),
            std::string::npos)
      << told[1];
  EXPECT_NE(told.back().find("the replay left the recorded path at frame 60 and played on to "
                             "its end"),
            std::string::npos)
      << told.back();
}

// Killed while it wrote: the file holds whole lines, every frame but the last, and plays them.
TEST_F(ReplayRun, ARecordingCutByAKillPlaysWhatItKept) {
  const fs::path dir = fresh("killed");
  std::ofstream(dir / "play.txt") << kLevel2;
  // Killed once the recording holds a few seconds of play, wherever the game is then.
  const std::string cmd = "cd '" + dir.string() + "' && ('" + ELIMIA_BINARY +
                          "' --headless --script play.txt --record cut.txt --data-dir data "
                          "--seed 4 >out.txt 2>&1 & pid=$!; "
                          "while [ $(stat -c%s cut.txt 2>/dev/null || echo 0) -lt 6000 ] && "
                          "kill -0 $pid 2>/dev/null; do sleep 0.02; done; kill -9 $pid)";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string cut = readFile(dir / "cut.txt");
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.back(), '\n') << "a line cut in half";
  EXPECT_EQ(cut.find("# end of the recording"), std::string::npos) << "the run was not cut";
  EXPECT_EQ(recorded.rfind(cut.substr(0, cut.rfind("\nframes ")), 0), 0u)
      << "not the recording's beginning";
  std::ofstream(dir / "cut.txt", std::ios::app) << "log bodies\n";
  const GameRun r = elimia(dir, "--headless --script cut.txt --data-dir replayed");
  EXPECT_EQ(r.code, 0) << r.err;
  // It followed the recorded path through every checkpoint it kept (or it would fail), and its
  // log is the recorded run's as far as it went: only the bodies, logged at the cut, differ.
  std::size_t checkpoints = 0;
  for (const std::string& l : lines(cut)) checkpoints += l.rfind("checkpoint ", 0) == 0;
  EXPECT_GE(checkpoints, 2u);
  const std::vector<std::string> full = gameLog(played.out), part = gameLog(r.out);
  std::size_t same = 0;
  while (same < part.size() && same < full.size() && part[same] == full[same]) ++same;
  EXPECT_GE(same, 4u);
  for (std::size_t i = same; i < part.size(); ++i)
    EXPECT_EQ(part[i].rfind("[info] Body ", 0), 0u)
        << "only the bodies at the cut differ: " << part[i];

  // Cut inside a line: refused with its line, and nothing runs.
  std::ofstream(dir / "torn.txt") << recorded.substr(0, recorded.find("\nframes 1\n") + 5);
  const GameRun torn = elimia(dir, "--headless --script torn.txt --data-dir torn");
  EXPECT_EQ(torn.code, 1);
  EXPECT_NE(torn.err.find("torn.txt:" + std::to_string(lines(readFile(dir / "torn.txt")).size()) +
                          ": unknown command \"fram\""),
            std::string::npos)
      << torn.err;
  EXPECT_EQ(torn.out, "");
}

// The whole game, played by the automated player from the main menu: the replay ends where the
// recording did (its own ctest, replay.whole_game, for its length).
TEST(ReplayWholeGame, AnAutoplayRunOfTheWholeGameReplaysToTheSameEndState) {
  const fs::path work =
      fs::temp_directory_path() / ("elimia-replay-whole-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  {
    std::ofstream play(work / "play.txt");
    play << readFile(fs::path(ELIMIA_TEST_DIR) / "scenarios" / "whole_game.txt")
         << "\nlog bodies\n";
  }
  const GameRun played =
      elimia(work, "--headless --script play.txt --record recorded.txt --data-dir played");
  ASSERT_EQ(played.code, 0) << played.err;
  std::ofstream(work / "replay.txt") << readFile(work / "recorded.txt") << "log bodies\n";
  const GameRun replayed = elimia(work, "--headless --script replay.txt --data-dir replayed");
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(gameLog(replayed.out), gameLog(played.out));
  EXPECT_EQ(storeText(work / "replayed"), storeText(work / "played"));
  EXPECT_NE(storeText(work / "played").find("TotalCoins int 4500"), std::string::npos)
      << storeText(work / "played");
  if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace elimia::test
