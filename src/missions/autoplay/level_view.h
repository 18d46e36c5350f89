// What the automated player sees of the level it plays: the mission points a player can make
// for (active, with their kind and whether the minimap marks them), the on-screen buttons that
// move the level on, the walking and driving controls, and the result screen. This is the game
// knowledge the autoplayer needs; it only reads the scene, never writes it. Used by autoplayer.cpp.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/ui/ui.h"

namespace elimia::autoplay {

// How the player finishes a point once she is in its volume.
enum class PointKind {
  Reach,  // entering is enough (a scripted step, a zone, a star, a vehicle point...)
  Park,   // stop the car inside and wait while the bay fills
};

struct Point {
  GameObject* object = nullptr;
  PointKind kind = PointKind::Reach;
  bool marked = false;  // its minimap marker is on the map
  Vec3 position;        // the centre of its trigger volume, at the object's height
};

// The mission points a player can make for now: active objects with a mission component and an
// enabled trigger volume, in hierarchy order. Failure zones are never among them.
std::vector<Point> activePoints(const Engine& engine);

// Whether `p` (a body's position) stands inside the point's trigger volume, `margin` metres in
// from its sides (the height is not looked at).
bool inside(const GameObject& point, Vec3 p, float margin);

// The shown, interactable button a player would tap next to move the level on (help pages, the
// objective screen, dialogue, a step's skip, the drive and start-engine buttons, a prop's
// prompt, the video level's moves and record button, the shared pick button), or nullptr.
UiControl* advancingButton(const Engine& engine);
// Every such button on screen, in the same order (the first is advancingButton's).
std::vector<UiControl*> advancingButtons(const Engine& engine);
// Whether a finger on the button's centre would reach it: false while something drawn in front
// (the black-out between two shots, a screen over it) catches the touch instead.
bool tapLands(const UiControl& c);
// The lines a player reads on screen now: the instruction box (when shown) and the objective
// label in the top-left box.
std::string linesOnScreen();
// How many words (of three letters or more, case aside) of the button's label those lines say.
int wordsInCommon(const UiControl& button, const std::string& lines);

// Hold-to-act controls a player has on screen, found by what their pointer-down binding calls.
UiControl* holdControl(const Engine& engine, const char* className, const char* op);

enum class Result { None, Complete, Failed, TimeUp };
Result levelResult();

// The player's current body: the walking character, or the car while she drives.
GameObject* playerBody(const Engine& engine);

// Seconds of game time left on the level's clock, or a negative value without a timer.
double secondsLeft();
// The level's whole time in seconds, or a negative value outside a level.
double levelSeconds();

}  // namespace elimia::autoplay
