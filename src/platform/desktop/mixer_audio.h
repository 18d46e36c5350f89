// The SDL2_mixer audio backend: the audio model's voices play as mixer channels, each clip
// loaded once from its file. The listener volume scales every channel at once; pausing holds
// every channel. Without a sound device it falls back to SDL's dummy driver and plays on.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

struct Mix_Chunk;

namespace elimia {

class MixerAudio : public AudioBackend {
 public:
  // Opens the mixer; with no sound device, the dummy driver (one info line). Returns false
  // (with `error`) only when even that fails; the game then keeps the headless backend.
  static std::unique_ptr<MixerAudio> open(std::string& error);
  ~MixerAudio() override;

  void start(VoiceId voice, const AudioClip& clip, float volume, bool loop) override;
  void stop(VoiceId voice) override;
  void setVolume(VoiceId voice, float volume) override;
  void setListenerVolume(float volume) override;
  void setPaused(bool paused) override;

  bool dummyDriver() const { return dummy_; }
  // Channels currently owned by a voice (for tests).
  int voicesPlaying() const;

 private:
  MixerAudio() = default;
  Mix_Chunk* chunk(const AudioClip& clip);
  int channelOf(VoiceId voice) const;
  void applyVolume(int channel);

  std::map<std::string, Mix_Chunk*> chunks_;  // by file
  std::vector<VoiceId> owner_;                // per channel: the voice playing there (0: none)
  std::vector<float> volume_;                 // per channel: the voice's own volume
  float listener_ = 1;
  bool paused_ = false;
  bool dummy_ = false;
};

}  // namespace elimia
