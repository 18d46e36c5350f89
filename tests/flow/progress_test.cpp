// The completion rule and the coin balance.
#include "flow/progress.h"

#include <climits>

#include "flow/game_constants.h"
#include "flow_fixture.h"

namespace elimia::test {
namespace {

// Each case stores a starting state in the preferences, makes one call on the progress functions
// and checks what is stored or returned afterwards. A table row gives the stored level, unlock
// count and coins, then the coins and unlock count wanted after one completed level. Rows with -1
// leave a key unwritten, so they also check the defaults. Two plain tests follow, for the ends of
// the coin range and for reading an on/off switch.
struct CompletionCase {
  const char* what;
  int selected;  // -1: key missing
  int unlocked;  // -1: key missing
  int coins;     // -1: key missing
  int wantCoins;
  int wantUnlocked;  // -1: key stays missing
};

class Completion : public FlowTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, PaysAndUnlocksOnlyTheNextLevel) {
  const auto& c = GetParam();
  if (c.selected >= 0) prefs().setInt(GameConstants::SelectedLevel, c.selected);
  if (c.unlocked >= 0) prefs().setInt(GameConstants::UnlockedLevels, c.unlocked);
  if (c.coins >= 0) prefs().setInt(GameConstants::TotalCoins, c.coins);
  progress::levelCompleted();
  EXPECT_EQ(prefs().getInt(GameConstants::TotalCoins), c.wantCoins) << c.what;
  if (c.wantUnlocked < 0)
    EXPECT_FALSE(prefs().hasKey(GameConstants::UnlockedLevels)) << c.what;
  else
    EXPECT_EQ(prefs().getInt(GameConstants::UnlockedLevels), c.wantUnlocked) << c.what;
}

// Levels count from 0, and the unlock count rises by one only when the highest unlocked level is
// completed: level 4 with 5 unlocked gives 6, level 2 with 5 unlocked stays at 5. The coins are
// paid in either case.
INSTANTIATE_TEST_SUITE_P(
    Rule, Completion,
    ::testing::Values(CompletionCase{"fresh install, level 0", -1, -1, -1, 300, 2},
                      CompletionCase{"replay of level 0", 0, 2, 300, 600, 2},
                      CompletionCase{"earlier level", 2, 5, 0, 300, 5},
                      CompletionCase{"highest unlocked", 4, 5, 10, 310, 6},
                      CompletionCase{"last level, all unlocked", 14, 15, 0, 300, 16},
                      CompletionCase{"level 3 with only one unlocked", 3, -1, -1, 300, -1},
                      CompletionCase{"coins near the 32-bit limit", 0, 9, INT_MAX - 100, INT_MAX,
                                     9}));

TEST_F(FlowTest, CoinsNeverWrapRound) {
  prefs().setInt(GameConstants::TotalCoins, INT_MAX);
  progress::addCoins(300);
  EXPECT_EQ(progress::coins(), INT_MAX);
  // Taking 10 from INT_MIN + 5 would pass the lower end by 5, so the balance has to stop at
  // INT_MIN.
  prefs().setInt(GameConstants::TotalCoins, INT_MIN + 5);
  progress::addCoins(-10);
  EXPECT_EQ(progress::coins(), INT_MIN);
}

TEST_F(FlowTest, SwitchIsOnOnlyAtExactlyOne) {
  struct Case {
    int stored;  // -1: missing
    bool on;
  };
  // The missing case must come first, because the later ones store the key and nothing removes it.
  for (Case c : {Case{-1, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
    if (c.stored >= 0) prefs().setInt("Music", c.stored);
    EXPECT_EQ(progress::switchOn("Music"), c.on) << c.stored;
  }
}

}  // namespace
}  // namespace elimia::test
