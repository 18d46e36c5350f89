// The scripted step of a level's point chain: the walking player enters its trigger volume (or
// presses its pick button), loses control while the step's camera shows her posed at a spot and
// its objective line is typed, then gets control back at the point, and the chain moves on to
// `NextPoint`, completes the level, or puts her in the car. Placed in scene data.
#pragma once

#include <string>
#include <vector>

#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/render/minimap.h"
#include "platform/ui/ui.h"

namespace elimia {

class Collider;

class LevelHandler : public Component {
 public:
  Ref<GameManager> GM;
  ObjectRef CharacterPos;
  std::string CharacterAnimator;  // the step's animation controller, by asset name
  ObjectRef Cam;
  std::string Objective;
  ObjectRef Obj;
  ObjectRef NextPoint;
  Ref<UiButton> PickItemButton;
  bool IsItemPicked = false;
  Ref<MinimapMarker> MapPoint;
  bool EnableCarControls = false;
  ObjectRef skipButton;
  ObjectRef CarPosition;

  // Where the step stands. Waiting and Starting accept the start; a started or finished step
  // ignores every later start, skip and completion.
  enum class Phase { Waiting, Starting, CutScene, Done };
  Phase phase() const { return phase_; }

  void onCreate() override;
  void onFirstFrame() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  void AnimationStart();
  void AnimationComplete();
  void SkipButtonPressed();
  void PickItem();
  Sequence DisplayText();

 private:
  void endOfLine();
  Phase phase_ = Phase::Waiting;
  bool playerInside_ = false;  // a "Player" body is in the volume (for the pick button's press)
  std::vector<Ref<Component>> disabledBehaviours_;
};

}  // namespace elimia
