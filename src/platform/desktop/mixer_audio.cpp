// SDL2_mixer playback of the audio model's voices.
#include "platform/desktop/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/core/log.h"

namespace elimia {

namespace {
// Voices play on mixer channels through two parallel per-channel tables, one naming the owning
// voice and one holding its own volume, so a voice is reached by searching for its channel.
// Opening comes first because it sizes those tables; starting a voice then loads or reuses the
// clip, claims an idle channel and sets its level before playing. A sound that ends by itself
// leaves its owner entry behind, so whether a channel is idle is asked of the mixer, not of the
// table.
constexpr int kInitialChannels = 32;

bool openMixer() {
  return Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
}

// The sound libraries print their own complaints about a missing device on standard error; the
// game says it once, in its log, so they are held back while the device is tried.
class QuietStderr {
 public:
  QuietStderr() {
#if defined(__unix__)
    // Flushing before the swap sends text that is already buffered to the real standard error, not
    // to the null device.
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
#endif
  }
  ~QuietStderr() {
#if defined(__unix__)
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
#endif
  }

 private:
  int saved_ = -1;
};
}  // namespace

std::unique_ptr<MixerAudio> MixerAudio::open(std::string& error) {
  std::unique_ptr<MixerAudio> m(new MixerAudio());
  bool ok = false;
  {
    QuietStderr quiet;
    ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && openMixer();
  }
  if (!ok) {
    // The reason is copied now because the SDL calls that follow can replace the error text.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL picks its driver during initialisation, so the hint has to be set before the second
    // attempt.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && openMixer();
    if (!ok) {
      error = std::string("no audio at all: ") + SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    m->dummy_ = true;
    Log::info("audio: no sound device (" + why + "); playing silently on SDL's dummy driver");
  }
  Mix_AllocateChannels(kInitialChannels);
  m->owner_.assign(kInitialChannels, 0);
  m->volume_.assign(kInitialChannels, 1);
  return m;
}

MixerAudio::~MixerAudio() {
  // Channels are halted first so that none is still reading a chunk when it is freed.
  Mix_HaltChannel(-1);
  for (auto& [file, c] : chunks_)
    if (c) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunk(const AudioClip& clip) {
  if (clip.file.empty()) return nullptr;
  const std::string key = clip.file.string();
  auto it = chunks_.find(key);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* c = Mix_LoadWAV(key.c_str());
  if (!c)
    Log::error("audio \"" + clip.name + "\": cannot play " + key + " (" + Mix_GetError() + ")");
  // A failed load is stored as null too, so a bad file is tried and logged once.
  chunks_[key] = c;
  return c;
}

int MixerAudio::channelOf(VoiceId voice) const {
  for (std::size_t i = 0; i < owner_.size(); ++i)
    if (owner_[i] == voice) return static_cast<int>(i);
  return -1;
}

void MixerAudio::applyVolume(int channel) {
  // A voice at 0.5 under a listener at 0.5 gives 0.25, which is 32 on the mixer's scale of 128.
  const float v = volume_[static_cast<std::size_t>(channel)] * listener_;
  Mix_Volume(channel, static_cast<int>(std::lround(clamp01(v) * MIX_MAX_VOLUME)));
}

void MixerAudio::start(VoiceId voice, const AudioClip& clip, float volume, bool loop) {
  Mix_Chunk* c = chunk(clip);
  if (!c) return;
  int ch = -1;
  for (std::size_t i = 0; i < owner_.size(); ++i)
    if (!Mix_Playing(static_cast<int>(i))) {
      ch = static_cast<int>(i);
      break;
    }
  if (ch < 0) {  // every channel busy: add some
    // The old size is the first new index: with 32 busy channels the voice takes channel 32 and
    // the tables grow to 64 along with the mixer.
    ch = static_cast<int>(owner_.size());
    Mix_AllocateChannels(ch * 2);
    owner_.resize(static_cast<std::size_t>(ch) * 2, 0);
    volume_.resize(static_cast<std::size_t>(ch) * 2, 1);
  }
  owner_[static_cast<std::size_t>(ch)] = voice;
  volume_[static_cast<std::size_t>(ch)] = volume;
  applyVolume(ch);
  if (Mix_PlayChannel(ch, c, loop ? -1 : 0) < 0) {
    owner_[static_cast<std::size_t>(ch)] = 0;
    return;
  }
  // A voice started during a pause is held at once, and resumes with the others.
  if (paused_) Mix_Pause(ch);
}

void MixerAudio::stop(VoiceId voice) {
  const int ch = channelOf(voice);
  if (ch < 0) return;
  owner_[static_cast<std::size_t>(ch)] = 0;
  Mix_HaltChannel(ch);
}

void MixerAudio::setVolume(VoiceId voice, float volume) {
  const int ch = channelOf(voice);
  if (ch < 0) return;
  volume_[static_cast<std::size_t>(ch)] = volume;
  applyVolume(ch);
}

void MixerAudio::setListenerVolume(float volume) {
  listener_ = clamp01(volume);
  for (std::size_t i = 0; i < owner_.size(); ++i)
    if (owner_[i]) applyVolume(static_cast<int>(i));
}

void MixerAudio::setPaused(bool paused) {
  paused_ = paused;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

int MixerAudio::voicesPlaying() const {
  int n = 0;
  // Both tests are needed, since a finished sound keeps its owner entry and a paused channel still
  // counts as playing.
  for (std::size_t i = 0; i < owner_.size(); ++i)
    if (owner_[i] && Mix_Playing(static_cast<int>(i))) ++n;
  return n;
}

}  // namespace elimia
