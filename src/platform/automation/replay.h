// Replays: the recorder that writes a play, from launch to exit, as a script of the driver's
// language (everything that reaches the game from outside, frame by frame, with a checkpoint
// every second), and what the replay's own commands share. The recorder watches the input's
// intake (InputObserver) and the driver; replay_steps.cpp plays the lines back. The format is
// described in docs/AUTOMATION.md, "Replays".
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/automation/automation.h"
#include "platform/ui/input.h"

namespace elimia {

class Preferences;

// This build's identity as a replay names it ("0.1 3f2a9c1d7e0b").
const char* buildVersion();
// The seed of the window's simulated advertising networks, drawn from the game's generator (a
// replay draws it again at the same place).
std::uint64_t desktopAdSeed(Engine& engine);

// Limits a replay's reader holds any script to, so that a damaged or hostile file is an error
// and never a crash or an endless run.
inline constexpr std::size_t kMaxScriptBytes = 64u << 20;           // the whole file
inline constexpr std::size_t kMaxScriptLineBytes = 4096;            // one line
inline constexpr std::size_t kMaxEventsPerFrame = 4096;             // lines between two frames
inline constexpr long long kMaxReplayFrames = 60LL * 60 * 60 * 24;  // a day at 60 frames/s

// How a recorded run was set up; the first lines of a recording.
struct RecordingSetup {
  double frameStep = 1.0 / 60;
  std::uint64_t seed = 0;
  bool window = false;             // played in the desktop window (its keys walk the character)
  bool desktopAds = false;         // the window's advertisements, seeded from the game's generator
  int width = 1280, height = 720;  // the screen the pointer positions are measured on
};

// Writes what reaches the game as replay lines. Attach it to an engine (as a system, so that it
// sees each frame) and to the driver; lines go to a file as they are made (each batch flushed,
// so that a crash keeps every input up to the last frame) and, when asked, are kept in memory
// for a bug report.
class ReplayRecorder : public EngineSystem, public InputObserver {
 public:
  ReplayRecorder(Engine& engine, const RecordingSetup& setup);
  ~ReplayRecorder() override;

  // Starts writing to `file` (also what was recorded before). False with `error` when it cannot.
  bool writeTo(const std::filesystem::path& file, std::string& error);
  void keepInMemory() { memory_ = true; }
  // Becomes the driver's recorder and the input's observer.
  void attach(Automation& driver);

  // ---- what the driver tells it ----
  // The store's starting values, then `launch`.
  void launching(const Preferences& prefs);
  // A driver command that acts on the game, written as it is (before the frame it precedes).
  void command(const std::string& line);

  // Everything recorded so far, with the frames run since the last line (a bug report).
  std::string text() const;
  // Writes the frames still pending and the closing comment; later frames are not recorded.
  void finish();
  // finish(), and no longer the driver's recorder nor the input's observer.
  void detach();
  std::int64_t frames() const { return frames_; }
  int framesPerSecond() const { return checkpointEvery_; }

  // ---- EngineSystem / InputObserver ----
  void input() override;
  void endFrame() override;
  void deviceEvent(const InputEvent& e) override;
  void handAction(HandAction a, const GameObject& target, Vec2 v) override;
  void lifecycle(const char* what) override;

 private:
  enum class Open { None, Keys, Pointer };
  void line(const std::string& text);
  void flushFrames();
  void closeOpenLine();
  void emit(const std::string& text);
  void checkpoint();
  std::string targetWords(const GameObject& o);

  Engine& engine_;
  RecordingSetup setup_;
  Automation* driver_ = nullptr;
  std::FILE* file_ = nullptr;
  bool memory_ = false;
  bool finished_ = false;
  std::string kept_;         // every line so far (memory, or until a file is opened)
  std::string pending_;      // lines not yet written to the file
  std::int64_t idle_ = 0;    // frames run since the last `frames` line
  std::int64_t frames_ = 0;  // frames recorded
  int checkpointEvery_ = 60;
  int screenW_ = 0, screenH_ = 0;
  // The device events of the current frame are gathered into one line per kind.
  Open open_ = Open::None;
  bool openDown_ = false;
  std::string openLine_;
  std::size_t linesThisFrame_ = 0;
  // The last stick written per object, so that a stick held still writes nothing.
  std::int64_t stickObject_ = 0;
  Vec2 stickValue_;
  // The last target's words, so that a hand held on one control does not search every frame.
  std::int64_t wordsObject_ = 0;
  std::string words_;
};

namespace replay {
// A number as a replay writes it: the shortest text that reads back as the same float.
std::string number(float v);
std::string number(double v);
// The object `path` names, the `copy`-th (from 0) of the objects with that path in hierarchy
// order, active or not; nullptr when there is none.
GameObject* findByPath(Engine& e, const std::string& path, std::size_t copy);
}  // namespace replay

}  // namespace elimia
