// The parking bay of a driving level: while the player's car stays in its trigger volume the
// parking indicator fills over 5 seconds; when full the bay's marking goes and the bay hands
// over to the vehicle point or scripted step on its object, or freezes the car and completes the
// level. Placed in scene data on the bay's object.
#pragma once

#include "flow/game_manager.h"
#include "platform/core/engine.h"

namespace elimia {

class Collider;

class ParkingHandler : public Component {
 public:
  Ref<GameManager> GM;

  float fill() const { return value; }
  bool counting() const { return TimeStarted; }
  float countedTime() const { return TimeValue; }

  void onFirstFrame() override;
  void onFrame() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  void ParkingComplete();
  void LevelComplete();

 private:
  // The vehicle point and the scripted step that may share the bay's object.
  Component* sharedComponent(const char* className) const;
  void enableShared(bool on);

  float value = 0;
  bool TimeStarted = false;
  float TimeValue = 0;
  float maxValue = 1;
  bool levelEnding_ = false;  // the level's end is scheduled: the bay counts no more
};

}  // namespace elimia
