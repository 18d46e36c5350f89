// Saved progress helpers.
#include "flow/progress.h"

#include <climits>

#include "flow/game_constants.h"
#include "platform/core/engine.h"
#include "platform/core/preferences.h"

namespace elimia::progress {

bool switchOn(std::string_view key) {
  return Engine::current().prefs().getInt(key, 1) == 1;
}

int coins() {
  return Engine::current().prefs().getInt(GameConstants::TotalCoins, 0);
}

void addCoins(int amount) {
  Engine::current().prefs().addInt(GameConstants::TotalCoins, amount);
}

void levelCompleted() {
  Preferences& p = Engine::current().prefs();
  // Level numbers start at 0 while the unlocked value starts at 1, so a fresh store reads as the
  // first level being open.
  int level = p.getInt(GameConstants::SelectedLevel, 0);
  // The reward and the unlock are stored together.
  p.batch([&] {
    addCoins(kLevelReward);
    int unlocked = p.getInt(GameConstants::UnlockedLevels, 1);
    // Finishing level 3 with 4 unlocked stores 5; replaying level 2 only pays coins. The sum is
    // widened so that a stored level of INT_MAX cannot overflow.
    if (static_cast<long long>(level) + 1 == unlocked && unlocked < INT_MAX)
      p.setInt(GameConstants::UnlockedLevels, unlocked + 1);
  });
}

}  // namespace elimia::progress
