// The automated player on the fixture levels of assets/scenes/test/Autoplay.yaml, through the
// driver's `autoplay` command: walking round a wall, a step taken with the pick button, driving
// past a wall into a bay with the pedals and arrows, round a wall across the road, and the levels
// no one can finish (a closed pen, too little time, a bay walled in across its road, a failure zone
// on the way) failing with the point they could not reach; a barrier that lifts late is waited for,
// one that never lifts is named. Seeded runs log the same.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "missions/autoplay/guide.h"
#include "platform/automation/automation.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/scene/scene_loader.h"
#include "support/script_checks.h"

namespace elimia::test {
namespace {

struct Played {
  std::optional<ScriptFailure> failure;
  std::string log;
};

Played play(int level, const std::string& checks = "", const std::string& options = "") {
  Log::clear();
  Engine engine;
  engine.setPrefs(Preferences::inMemory());
  engine.random().seed(7);
  Automation driver(engine, fileSceneSource(assetDirectory() / "scenes"));
  const std::string script = "set-pref SelectedLevel int " + std::to_string(level) +
                             "\nset-pref UnlockedLevels int " + std::to_string(level + 1) +
                             "\nopen test/Autoplay\nautoplay 60" + options + "\n" + checks;
  Played r;
  r.failure = driver.run(script, "autoplay.txt");
  for (const LogLine& l : Log::lines()) r.log += l.text + "\n";
  return r;
}

constexpr const char* kPaid = R"(expect active GameplayButtonsHandler.gameCompleteScreen true
expect pref TotalCoins = 300
)";

TEST(Autoplay, FinishesTheLevelsAPersonCouldFinishWithTheInputsAPlayerHas) {
  struct Case {
    int level;
    const char* what;
  };
  const Case cases[] = {
      {0, "walks round the end of a wall"},
      {1, "taps the pick button inside the step"},
      {2, "starts the engine and parks past a wall"},
      {5, "drives along the roads' waypoints round a block into a bay"},
      {9, "waits for a barrier to lift, then parks past it"},
      {6, "drives round a wall across the road, off the roads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Played r = play(c.level, kPaid);
    EXPECT_PASSES(r.failure);
    EXPECT_NE(r.log.find("Autoplay: level complete in "), std::string::npos) << r.log;
  }
}

TEST(Autoplay, ALevelNoOneCanFinishFailsNamingThePoint) {
  expectFailure(play(3).failure, 4,
                "autoplay: cannot reach \"Rig/Level3/InThePen\": no way there on foot");
  expectFailure(play(4).failure, 4,
                "autoplay: time ran out before reaching \"Rig/Level4/FarAway\"");
  expectFailure(play(11).failure, 4,
                "autoplay: cannot reach \"Rig/Level11/Bay\": \"Rig/Level11/Pen/West\" stands "
                "across the road at (35.8, 40.9) and no way leads round it");
  expectFailure(play(7).failure, 4,
                "autoplay: the level failed while making for \"Rig/Level7/Goal\"");
  expectFailure(play(10).failure, 4,
                "autoplay: cannot reach \"Rig/Level10/Bay\": \"Rig/Level10/Barrier/Hinge/Arm\" "
                "stayed closed across the way for 12.0 s");
}

TEST(Autoplay, TheCarWaitsForAClosedBarrierToLiftRatherThanRammingIt) {
  // The arm lifts only once the car is 4 m from it: she brakes and waits rather than ramming it,
  // and the waiting is in the log.
  Played r = play(9, kPaid);
  EXPECT_PASSES(r.failure);
  EXPECT_NE(r.log.find("Autoplay: waiting for \"Rig/Level9/Barrier/Hinge/Arm\" to open"),
            std::string::npos)
      << r.log;
}

// The clock at the end: a level finished with too little of its time left fails the command.
TEST(Autoplay, LeavingChecksTheShareOfTheTimeLeftAtTheEnd) {
  EXPECT_PASSES(play(0, kPaid, " leaving 25%").failure);
  const Played slow = play(0, "", " leaving 99%");
  ASSERT_TRUE(slow.failure);
  EXPECT_NE(slow.failure->message.find("autoplay: the level was complete with "), std::string::npos)
      << slow.failure->message;
  EXPECT_NE(slow.failure->message.find(" s left, less than 99.0%"), std::string::npos)
      << slow.failure->message;
}

// In advice mode nothing is carried out: the keys and taps go to the guide, the character
// stays where she is, and the run ends without a result, its last step saying why.
TEST(Autoplay, AGuideOnlyAdvisesAndMovesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("elimia-guide-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Log::clear();
  Engine engine;
  engine.setPrefs(Preferences::inMemory());
  Automation driver(engine, fileSceneSource(assetDirectory() / "scenes"));
  const auto failure = driver.run(
      "set-pref SelectedLevel int 1\nset-pref UnlockedLevels int 2\n"
      "open test/Autoplay\nautoplay 8 guide \"" +
          dir.string() + "\"\n",
      "guide.txt");
  expectFailure(failure, 4,
                "autoplay: no result screen after 8.0 s of game time; making for "
                "\"Rig/Level1/Parcel\"");
  std::ifstream in(dir / "guide.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string g = text.str();
  EXPECT_NE(g.find("step next shot - \"Rig/Level1/Parcel\""), std::string::npos) << g;
  EXPECT_NE(g.find("keys "), std::string::npos) << "no walking keys advised\n" << g;
  EXPECT_EQ(g.find("step reached"), std::string::npos) << "she moved without the keys\n" << g;
  EXPECT_NE(g.find("step failed shot - \"no result screen"), std::string::npos) << g;
  fs::remove_all(dir);
}

TEST(AutoplayGuide, WalkKeysPointAlongTheStick) {
  struct Case {
    float x, y;
    std::set<std::string> keys;
  };
  const Case cases[] = {
      {0, 1, {"W"}},        {0, -1, {"S"}},           {1, 0, {"D"}},
      {-1, 0, {"A"}},       {0.7f, 0.7f, {"D", "W"}}, {-0.7f, -0.7f, {"A", "S"}},
      {0.3f, 0.95f, {"W"}}, {0.05f, 0.05f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(autoplay::walkKeys(c.x, c.y), c.keys);
  }
}

TEST(Autoplay, SeededRunsPlayTheSame) {
  const Played a = play(2), b = play(2);
  EXPECT_PASSES(a.failure);
  EXPECT_EQ(a.log, b.log);
}

}  // namespace
}  // namespace elimia::test
