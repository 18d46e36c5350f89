// The world's sounds beyond the interface clips: a one-shot helper for props and pick-ups,
// footsteps in time with the walk and run, the car's engine and tyres, the places' ambience and
// the coins counting up on the complete screen. Every one of them obeys the sound switch
// ("Sound"), read each time a sound would start and every frame for the loops.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

namespace worldsound {
// Plays a clip once, without a source, when the sound switch is on. Returns whether it started.
bool play(std::string_view clip, float volume = 1);
// The sound switch; the loops below fade to silence while it is off.
bool soundOn();
}  // namespace worldsound

// On the walking character: one footstep per half cycle of her walk or run clip, from her
// CharacterController's speed (on the same object). Standing still, or airborne above
// `maxStepHeight` of vertical speed, is silent.
class Footsteps : public Component {
 public:
  std::string walkClip = "footstep_walk";
  std::string runClip = "footstep_run";
  float walkCycle = 1.1f;  // seconds per walk cycle (two steps), as the Walk clip
  float runCycle = 0.7f;   // as the Run clip
  float runAbove = 3.8f;   // m/s: faster than this is a run
  float moveAbove = 0.3f;  // m/s: slower than this is standing
  float volume = 0.7f;

  void onEnable() override;
  void onFrame() override;
  int steps() const { return steps_; }

 private:
  float phase_ = 0;  // 0..1 of the time to the next step
  int steps_ = 0;
};

// On a car with a VehicleController: three engine loops (idle, cruising, high revs) cross-faded
// by the forward speed so the pitch seems to rise with it, and the tyres' squeal on hard turns
// at speed. Sounds only while she drives it: the controller enabled and the body not kinematic.
class EngineSound : public Component {
 public:
  std::string idleClip = "engine_idle";
  std::string midClip = "engine_mid";
  std::string highClip = "engine_high";
  std::string tyreClip = "tyre_squeal";
  float topSpeed = 70;     // km/h at which only the high loop sounds
  float squealSpeed = 25;  // km/h above which a hard turn squeals
  float squealSteer = 0.6f;
  float volume = 0.5f;

  void onEnable() override;
  void onDisable() override;
  void onFrame() override;
  // The mix of the last frame: idle, mid, high and tyre volumes (before the master volume).
  const float* mix() const { return mix_; }

  // The cross-fade weights for a speed (km/h, either direction), summing to 1.
  static void engineWeights(float kmh, float topSpeed, float out[3]);

 private:
  void stopAll();
  VoiceId voices_[4] = {0, 0, 0, 0};
  float mix_[4] = {0, 0, 0, 0};
};

// One looping bed of sound heard near a place.
struct AmbienceSpot {
  std::string clip;
  Vec3 position;
  float radius = 30;  // heard fully at the centre, fading to nothing at this distance
  float volume = 1;
  static void reflect(RecordBuilder<AmbienceSpot>& r);
};

// The places' ambience: each spot loops while the listener (the object tagged "Player", or
// `listener` when set) is within its radius, at a volume that falls with distance.
class Ambience : public Component {
 public:
  std::vector<AmbienceSpot> spots;
  ObjectRef listener;
  float volume = 0.8f;

  void onDisable() override;
  void onFrame() override;
  // The volume a spot plays at with the listener at `at`.
  static float spotVolume(const AmbienceSpot& s, Vec3 at);
  std::size_t playing() const;

 private:
  std::vector<VoiceId> voices_;
};

// On the complete screen's coin text: counts from 0 up to `amount` in `ticks` steps over
// `duration` seconds of real time when shown, a coin sound at each step, and ends on the
// text the scene gave it ("+300 coins"), so what it shows at rest never changes.
class CoinCountUp : public Component {
 public:
  Ref<UiText> text;  // the text to count on; the object's own when empty
  int amount = 300;
  int ticks = 10;
  float duration = 1.0f;
  std::string clip = "coin";

  void onEnable() override;
  void onDisable() override;
  void onFrame() override;
  bool counting() const { return counting_; }

 private:
  UiText* target();
  std::string final_;
  bool counting_ = false;
  double started_ = 0;
  int shown_ = 0;
};

}  // namespace elimia
