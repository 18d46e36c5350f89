// Small shared pieces of the pickup, zone, prop and recording components: the "Player" tag test
// of a trigger's other body, the black-out of a cut, and whether the level already shows its
// result, so that a second report cannot pay the reward again.
#pragma once

#include "platform/core/refs.h"

namespace elimia {

class Collider;
class GameManager;

namespace missions {

// Whether the other body of a trigger or collision is the player's current body.
bool isPlayer(const Collider& other);
// True once the complete, failed or time-up screen is shown: the level has its result, and a
// further completion or failure report would pay or fail it twice.
bool levelResultShown();
// Shows the black-out overlay of a cut and, when it carries a Deactivate, hides it again
// kBlackOutSeconds of real time later, so that it never stays over the controls, nor over the
// pause or a result screen that nearly stop game time.
constexpr double kBlackOutSeconds = 0.5;
void flashBlackOut(GameManager& gm);

}  // namespace missions
}  // namespace elimia
