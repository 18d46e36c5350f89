// The small points of a level's chain: the vehicle point where the player gets into or out of
// the car, the point that starts a scene animation as she passes, the success and failure zones,
// and a one-shot forwarder of a tagged entry or collision to scene-bound calls. Placed by the
// level scene data; physics trigger events and the pick button drive them.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/core/scene_event.h"
#include "platform/render/minimap.h"
#include "platform/ui/ui.h"

namespace elimia {

class GameManager;
class Collider;

class CarControls : public Component {
 public:
  Ref<GameManager> GM;
  ObjectRef Position;
  ObjectRef NextPoint;
  Ref<UiButton> PickItemButton;
  Ref<MinimapMarker> MapPoint;

  void onCreate() override;
  void onEnable() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void ButtonPressed();
};

class AnimHandler : public Component {
 public:
  ObjectRef Anim;
  ObjectRef Obj;
  ObjectRef NextPoint;
  Ref<MinimapMarker> MapPoint;

  void onFirstFrame() override;
  void onTriggerEnter(Collider& other) override;
};

// Completes the level when the player enters; once the level shows its result, later entries
// report nothing (a second report would pay the reward again).
class LevelCompleteonTrigger : public Component {
 public:
  void onTriggerEnter(Collider& other) override;
};

// Fails the level when the player enters, unless the level already shows its result.
class LevelfailOnTrigger : public Component {
 public:
  // What happened, in the player's words: written into ReasonText (the fail screen's message)
  // when this zone fails the level, so the screen says why. Either empty: the screen's own.
  std::string Reason;
  Ref<UiText> ReasonText;
  void onTriggerEnter(Collider& other) override;
};

class CollisionAndTriggerHandler : public Component {
 public:
  std::string comparingTag = "PlayerCar";
  bool isCollisionToBeCalled = false;
  bool isDestroyAfterCollision = false;
  SceneEvent collisionCallBack;
  bool isTriggerToBeCalled = false;
  bool isDestroyAfterTrigger = false;
  SceneEvent triggerCallBack;

  void onTriggerEnter(Collider& other) override;
  void onCollisionEnter(Collider& other) override;
};

}  // namespace elimia
