// Audio: clips (named assets whose length is known without playing them), audio sources on
// objects, the global listener volume, and the narrow backend interface that plays sound. The
// model decides what is playing and for how long, so headless runs and tests see the same
// timeline as the desktop build; the default backend is headless and records each call, and
// the system keeps a log of what played for tests and automation scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace elimia {

struct AudioClip {
  std::string name;
  double length = 0;           // seconds
  std::filesystem::path file;  // empty for a clip declared without a file
  int channels = 0;            // 0 when unknown
  int sampleRate = 0;
};

// Reads the length and format of a WAV (RIFF/WAVE) or Ogg (Vorbis or Opus) file from its
// headers, without decoding. Returns nullopt and sets `error` to "FILE: what is wrong"; only a
// regular file of at most 1 GiB is read, and a WAV of more than 256 chunks is refused.
std::optional<AudioClip> readAudioClipFile(const std::filesystem::path& file, std::string& error);

// Identifies one playing sound (a source's clip or a one-shot) towards the backend.
using VoiceId = std::uint32_t;

// What the desktop backend implements (SDL2_mixer); every call comes from the frame loop's
// thread. The model ends voices itself when their clip length has passed and then calls
// stop(), which must accept a voice that already finished on its own.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // volume: the source's volume times the one-shot scale, 0..1 (the listener volume apart).
  virtual void start(VoiceId voice, const AudioClip& clip, float volume, bool loop) = 0;
  virtual void stop(VoiceId voice) = 0;
  virtual void setVolume(VoiceId voice, float volume) = 0;
  virtual void setListenerVolume(float volume) = 0;  // 0..1
  virtual void setPaused(bool paused) = 0;
};

// Plays nothing; records each call with the real time it came at, the newest kKeptCalls of them
// (a long run's record stays bounded).
class HeadlessAudioBackend : public AudioBackend {
 public:
  static constexpr std::size_t kKeptCalls = 4096;  // older calls are dropped
  enum class CallKind { Start, Stop, Volume, ListenerVolume, Pause };
  struct Call {
    CallKind kind;
    VoiceId voice = 0;
    std::string clip;   // Start
    float volume = 0;   // Start, Volume, ListenerVolume
    bool flag = false;  // Start: loop; Pause: paused
    double realTime = 0;
  };
  const std::deque<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

  void start(VoiceId voice, const AudioClip& clip, float volume, bool loop) override;
  void stop(VoiceId voice) override;
  void setVolume(VoiceId voice, float volume) override;
  void setListenerVolume(float volume) override;
  void setPaused(bool paused) override;

 private:
  void add(Call c);
  std::deque<Call> calls_;
};

// One entry of the log of what played.
struct AudioPlay {
  std::string clip;
  std::string source;  // the object's path; "" for a sound without a source
  double realTime = 0;
  double gameTime = 0;
  bool oneShot = false;
  bool loop = false;
  float volume = 1;
};

class AudioSource;

class AudioSystem : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Audio; }
  static constexpr std::size_t kPlayLogSize = 4096;  // older entries are dropped

  // The current engine's audio system, attached on first use.
  static AudioSystem& get();
  static AudioSystem* find();
  AudioSystem();
  ~AudioSystem() override;

  // ---- clips ----
  // Declares (or redeclares) a clip. With a file and no length (<= 0) the length is read from
  // the file (relative paths: inside clipDirectory()); returns false and logs on failure.
  bool declareClip(const std::string& name, double length, const std::filesystem::path& file = {});
  // A declared clip, or one read on first use from clipDirectory()/NAME (or NAME.wav,
  // NAME.ogg). An unknown name, and one that leaves the folder (absolute, or with ".."), logs
  // one error per name and returns nullptr.
  const AudioClip* clip(std::string_view name);
  // Default: the assets folder's "audio" (the assets folder is ELIMIA_ASSETS when set).
  const std::filesystem::path& clipDirectory() const { return clipDir_; }
  void setClipDirectory(std::filesystem::path dir) { clipDir_ = std::move(dir); }

  // ---- listener ----
  float listenerVolume() const { return listenerVolume_; }
  void setListenerVolume(float v);  // clamped to 0..1; NaN reads 0
  // While paused no voice advances (and the backend pauses).
  bool paused() const { return paused_; }
  void setPaused(bool p);

  // ---- backend ----
  void setBackend(std::unique_ptr<AudioBackend> b);
  AudioBackend& backend() { return *backend_; }
  HeadlessAudioBackend* headless() { return dynamic_cast<HeadlessAudioBackend*>(backend_.get()); }

  // ---- what played ----
  const std::deque<AudioPlay>& plays() const { return plays_; }
  std::size_t countPlays(std::string_view clip) const;
  void clearPlays() { plays_.clear(); }

  // ---- voices ----
  // A sound not tied to a source (interface clicks): plays the clip once.
  VoiceId playOneShot(std::string_view clip, float volume = 1);
  VoiceId startVoice(const AudioClip& clip, const AudioSource* source, float volume, bool loop,
                     bool oneShot);
  void stopVoice(VoiceId v);
  bool voicePlaying(VoiceId v) const;
  double voiceTime(VoiceId v) const;  // seconds played; 0 when not playing
  void setVoiceVolume(VoiceId v, float volume);
  std::size_t playingCount() const { return playing_; }

  // Advances every voice started before this frame by the frame's real (unscaled) time and
  // ends those whose clip has played through.
  void input() override;
  // The sound stands still while the frame loop is held (in the background, under an
  // advertisement) and goes on where it was when the hold ends.
  void holdChanged(bool held) override { setPaused(held); }

 private:
  // Voices sit in start order in one array; a stopped one is left as a gap (clip null) that the
  // next input() squeezes out. The index finds a voice's place from its id in constant time.
  struct Voice {
    VoiceId id = 0;
    const AudioClip* clip = nullptr;  // null: stopped, awaiting removal
    double elapsed = 0;
    bool loop = false;
    std::uint64_t startFrame = 0;
  };
  // Open addressing (linear probing, backward-shift removal) from voice id to array place.
  class VoiceIndex {
   public:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::uint32_t find(VoiceId id) const;
    void set(VoiceId id, std::uint32_t place);  // adds or moves
    void erase(VoiceId id);
    void clear();

   private:
    struct Cell {
      VoiceId id = 0;  // 0: empty
      std::uint32_t place = 0;
    };
    std::size_t home(VoiceId id) const { return (id * 0x9E3779B1u) & (cells_.size() - 1); }
    void grow();
    std::vector<Cell> cells_;
    std::size_t count_ = 0;
  };
  Voice* findVoice(VoiceId v);
  const Voice* findVoice(VoiceId v) const;
  std::map<std::string, AudioClip, std::less<>> clips_;
  std::set<std::string, std::less<>> missing_;  // names already reported
  std::filesystem::path clipDir_;
  float listenerVolume_ = 1;
  bool paused_ = false;
  std::unique_ptr<AudioBackend> backend_;
  std::vector<Voice> voices_;
  VoiceIndex voiceIndex_;
  std::size_t playing_ = 0;
  VoiceId nextVoice_ = 1;
  std::deque<AudioPlay> plays_;
};

// A clip declaration in scene data: name and length, or name and file (length read from it).
struct AudioClipInfo {
  std::string name;
  float length = 0;
  std::string file;
  static void reflect(RecordBuilder<AudioClipInfo>& r);
};

// Declares its clips to the audio system when created.
class AudioClipBank : public Component {
 public:
  std::vector<AudioClipInfo> clips;
  void onCreate() override;
};

// Plays clips at an object. The main clip plays through play() / stop(); one-shots play over
// it and do not interrupt it. Disabling the source or its object stops everything it plays.
class AudioSource : public Component {
 public:
  std::string clip;  // the clip's name
  bool loop = false;
  float volume = 1;           // 0..1 (clamped when used)
  bool playOnCreate = false;  // plays the clip the first time the source becomes enabled

  // Plays the clip from its start (restarting it when it plays already).
  void play();
  // Stops the clip and every one-shot of this source.
  void stop();
  // Plays another clip once over whatever plays; `volumeScale` multiplies the volume.
  void playOneShot(const std::string& clipName, float volumeScale = 1);
  void playOneShotByName(const std::string& clipName) { playOneShot(clipName); }
  // Whether the main clip plays: until its length of real time has passed, unless looping.
  bool isPlaying() const;
  double time() const;  // seconds of the main clip played
  void setVolume(float v);

  void onEnable() override;
  void onDisable() override;

 private:
  VoiceId voice_ = 0;
  // One-shots started and maybe still playing; ended ones are pruned in bulk once the list has
  // doubled since the last prune, so starting one is constant time (amortised).
  std::vector<VoiceId> oneShots_;
  std::size_t pruneAt_ = 8;
  bool autoPlayed_ = false;
};

}  // namespace elimia
