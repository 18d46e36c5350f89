// The world's sounds (see world_sounds.h).
#include "flow/world_sounds.h"

#include <algorithm>
#include <cmath>

#include "flow/game_constants.h"
#include "flow/progress.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace elimia {

namespace {
// The world holds still while the pause and result screens slow the clock to a crawl; its
// loops fall silent then, as the footsteps do by themselves.
bool worldRunning() {
  return Engine::current().time().timeScale >= 0.01f;
}
}  // namespace

namespace worldsound {

bool soundOn() {
  return progress::switchOn(GameConstants::Sound);
}

bool play(std::string_view clip, float volume) {
  if (!soundOn()) return false;
  return AudioSystem::get().playOneShot(clip, volume) != 0;
}

}  // namespace worldsound

// ---- footsteps ----

void Footsteps::onEnable() {
  phase_ = 0.5f;  // the first step lands half a step after she sets off
}

void Footsteps::onFrame() {
  auto* cc = object().getComponent<CharacterController>();
  if (!cc) return;
  const float speed = cc->speed();
  if (auto* rb = object().getComponent<Rigidbody>(); rb && std::fabs(rb->velocity().y) > 1.5f) {
    return;  // falling or thrown: no steps
  }
  if (!(speed > moveAbove)) {
    phase_ = 0.5f;
    return;
  }
  const bool running = speed > runAbove;
  const float stepTime = std::max(0.05f, (running ? runCycle : walkCycle) / 2);
  phase_ += Engine::current().time().deltaTime / stepTime;
  if (phase_ < 1) return;
  phase_ -= std::floor(phase_);
  ++steps_;
  worldsound::play(running ? runClip : walkClip, volume);
}

// ---- engine and tyres ----

void EngineSound::engineWeights(float kmh, float top, float out[3]) {
  // Three triangles over 0 .. top: idle peaks at rest, mid at 40 %, high from top on.
  const float s = top > 0 ? clamp01(std::fabs(kmh) / top) : 1.0f;
  constexpr float kMid = 0.4f;
  if (s <= kMid) {
    out[0] = 1 - s / kMid;
    out[1] = s / kMid;
    out[2] = 0;
  } else {
    out[0] = 0;
    out[1] = 1 - (s - kMid) / (1 - kMid);
    out[2] = (s - kMid) / (1 - kMid);
  }
}

void EngineSound::onEnable() {
  std::fill(std::begin(mix_), std::end(mix_), 0.0f);
}

void EngineSound::stopAll() {
  if (AudioSystem* a = AudioSystem::find()) {
    for (VoiceId& v : voices_) {
      if (v) a->stopVoice(v);
      v = 0;
    }
  }
  std::fill(std::begin(mix_), std::end(mix_), 0.0f);
}

void EngineSound::onDisable() {
  stopAll();
}

void EngineSound::onFrame() {
  auto* car = object().getComponent<VehicleController>();
  auto* body = object().getComponent<Rigidbody>();
  // A parked car is kinematic until she takes the wheel.
  const bool driven = car && car->enabled() && !(body && body->isKinematic);
  if (!driven || !worldsound::soundOn() || !worldRunning()) {
    stopAll();
    return;
  }
  const float kmh = car->currentSpeed();
  engineWeights(kmh, topSpeed, mix_);
  // How hard she turns: the steering against the lock the keys allow at this speed (it eases
  // with speed), so that a turn at full lock squeals at any speed that is fast enough.
  const float lock = std::max(keySteerLock(kmh, car->keyHalfLockSpeed), 0.05f);
  const float turn = clamp01((std::fabs(car->steering()) / lock - squealSteer) / (1 - squealSteer));
  const float fast = clamp01((std::fabs(kmh) - squealSpeed) / 15);
  mix_[3] = turn * fast;
  AudioSystem& audio = AudioSystem::get();
  const std::string* clips[4] = {&idleClip, &midClip, &highClip, &tyreClip};
  for (int i = 0; i < 4; ++i) {
    const float v = mix_[i] * clamp01(volume);
    if (v > 0.001f && !voices_[i]) {
      if (const AudioClip* c = audio.clip(*clips[i]))
        voices_[i] = audio.startVoice(*c, nullptr, v, true, false);
    } else if (v <= 0.001f && voices_[i]) {
      audio.stopVoice(voices_[i]);
      voices_[i] = 0;
    } else if (voices_[i]) {
      audio.setVoiceVolume(voices_[i], v);
    }
  }
}

// ---- ambience ----

void AmbienceSpot::reflect(RecordBuilder<AmbienceSpot>& r) {
  ELIMIA_FIELD(r, clip);
  ELIMIA_FIELD(r, position);
  ELIMIA_FIELD(r, radius);
  ELIMIA_FIELD(r, volume);
}

float Ambience::spotVolume(const AmbienceSpot& s, Vec3 at) {
  if (!(s.radius > 0)) return 0;
  const float dx = at.x - s.position.x;
  const float dz = at.z - s.position.z;
  const float near = clamp01(1 - std::sqrt(dx * dx + dz * dz) / s.radius);
  return near * near * clamp01(s.volume);  // falls off gently near the edge
}

std::size_t Ambience::playing() const {
  return static_cast<std::size_t>(
      std::count_if(voices_.begin(), voices_.end(), [](VoiceId v) { return v != 0; }));
}

void Ambience::onDisable() {
  if (AudioSystem* a = AudioSystem::find()) {
    for (VoiceId v : voices_)
      if (v) a->stopVoice(v);
  }
  voices_.clear();
}

void Ambience::onFrame() {
  voices_.resize(spots.size(), 0);
  GameObject* ear = listener.get();
  if (!ear) ear = Engine::current().findObjectByTag("Player");
  const bool on = ear && worldsound::soundOn() && worldRunning();
  AudioSystem& audio = AudioSystem::get();
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const float v = on ? spotVolume(spots[i], ear->transform.position()) * clamp01(volume) : 0.0f;
    VoiceId& voice = voices_[i];
    if (v > 0.001f && !voice) {
      if (const AudioClip* c = audio.clip(spots[i].clip))
        voice = audio.startVoice(*c, nullptr, v, true, false);
    } else if (v <= 0.001f && voice) {
      audio.stopVoice(voice);
      voice = 0;
    } else if (voice) {
      audio.setVoiceVolume(voice, v);
    }
  }
}

// ---- coins on the complete screen ----

UiText* CoinCountUp::target() {
  if (UiText* t = text.get()) return t;
  return object().getComponent<UiText>();
}

void CoinCountUp::onEnable() {
  UiText* t = target();
  if (!t) return;
  if (final_.empty()) final_ = t->text;
  counting_ = amount > 0 && ticks > 0;
  started_ = Engine::current().time().realTime;
  shown_ = 0;
  if (counting_) t->setText("+0 coins");
}

void CoinCountUp::onDisable() {
  if (UiText* t = target(); t && !final_.empty()) t->setText(final_);
  counting_ = false;
}

void CoinCountUp::onFrame() {
  if (!counting_) return;
  UiText* t = target();
  if (!t) return;
  // Real time: the complete screen slows the game clock almost to a stop.
  const double elapsed = Engine::current().time().realTime - started_;
  const int due =
      duration > 0 ? std::min(ticks, static_cast<int>(elapsed / duration * ticks) + 1) : ticks;
  if (due <= shown_) return;
  shown_ = due;
  worldsound::play(clip, 0.8f);
  if (shown_ >= ticks) {
    counting_ = false;
    t->setText(final_);
    return;
  }
  t->setText("+" + std::to_string(amount * shown_ / ticks) + " coins");
}

ELIMIA_COMPONENT(Footsteps, Component) {
  ELIMIA_FIELD(r, walkClip);
  ELIMIA_FIELD(r, runClip);
  ELIMIA_FIELD(r, walkCycle);
  ELIMIA_FIELD(r, runCycle);
  ELIMIA_FIELD(r, runAbove);
  ELIMIA_FIELD(r, moveAbove);
  ELIMIA_FIELD(r, volume);
}

ELIMIA_COMPONENT(EngineSound, Component) {
  ELIMIA_FIELD(r, idleClip);
  ELIMIA_FIELD(r, midClip);
  ELIMIA_FIELD(r, highClip);
  ELIMIA_FIELD(r, tyreClip);
  ELIMIA_FIELD(r, topSpeed);
  ELIMIA_FIELD(r, squealSpeed);
  ELIMIA_FIELD(r, squealSteer);
  ELIMIA_FIELD(r, volume);
}

ELIMIA_COMPONENT(Ambience, Component) {
  ELIMIA_FIELD(r, spots);
  ELIMIA_FIELD(r, listener);
  ELIMIA_FIELD(r, volume);
}

ELIMIA_COMPONENT(CoinCountUp, Component) {
  ELIMIA_FIELD(r, text);
  ELIMIA_FIELD(r, amount);
  ELIMIA_FIELD(r, ticks);
  ELIMIA_FIELD(r, duration);
  ELIMIA_FIELD(r, clip);
}

}  // namespace elimia
