// The automated player on the fixture levels of assets/scenes/test/Autoplay.yaml, through the
// driver's `autoplay` command: walking round a wall, a step taken with the pick button, driving
// past a wall into a bay with the pedals and arrows, and the levels no one can finish (a closed
// pen, too little time, a wall across the road, a failure zone on the way) failing with the
// point they could not reach. Seeded runs log the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

Played play(int level, const std::string& checks = "") {
  Log::clear();
  Engine engine;
  engine.setPrefs(Preferences::inMemory());
  engine.random().seed(7);
  Automation driver(engine, fileSceneSource(assetDirectory() / "scenes"));
  const std::string script = "set-pref SelectedLevel int " + std::to_string(level) +
                             "\nset-pref UnlockedLevels int " + std::to_string(level + 1) +
                             "\nopen test/Autoplay\nautoplay 60\n" + checks;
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
  expectFailure(play(6).failure, 4,
                "autoplay: cannot reach \"Rig/Level6/Bay\": stuck at (13.1, 40.0) after 12.0 s "
                "without getting closer");
  expectFailure(play(7).failure, 4,
                "autoplay: the level failed while making for \"Rig/Level7/Goal\"");
}

TEST(Autoplay, SeededRunsPlayTheSame) {
  const Played a = play(2), b = play(2);
  EXPECT_PASSES(a.failure);
  EXPECT_EQ(a.log, b.log);
}

}  // namespace
}  // namespace elimia::test
