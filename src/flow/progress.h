// Saved progress helpers over the preferences store: the switches, the coin balance (32-bit,
// never overflowing) and the completion rule that pays and unlocks.
#pragma once

#include <string_view>

namespace elimia {

namespace progress {

// A switch is on only when it holds exactly 1 (missing reads as the default, 1).
bool switchOn(std::string_view key);
int coins();
// Adds (or with a negative amount, takes) coins; the balance saturates at the 32-bit limits
// instead of wrapping round.
void addCoins(int amount);
// The completion rule of a finished level: +300 coins, and the next level unlocked when the
// completed one was the highest unlocked.
void levelCompleted();
constexpr int kLevelReward = 300;

}  // namespace progress
}  // namespace elimia
