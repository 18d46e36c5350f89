// The automation driver: plays the game from a script of commands and checks (the language is
// described in docs/AUTOMATION.md). It drives an Engine
// with fixed unscaled frame steps and reaches the user interface, input, physics, ads and the
// desktop window through hooks those systems install; a command whose hook is missing fails
// with "not available".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"

namespace elimia {

// A script line that cannot act, or a check that does not hold. Hooks throw it too: the
// message is what the driver prints after "FILE:LINE: ".
class AutomationFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a failed script reports: the line that failed and why.
struct ScriptFailure {
  std::string file;
  int line = 0;
  std::string message;
  std::string text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

// The keys a script can press.
enum class ScriptKey { Escape, Space, Return, E, W, A, S, D, Up, Down, Left, Right };
const char* scriptKeyName(ScriptKey k);

enum class AdOutcome { Finished, Skipped, Failed };

// What a REF designates once resolved: the object and, when the REF names an instance or a
// component reference, the component.
struct RefTarget {
  GameObject* object = nullptr;
  Component* component = nullptr;
  std::string ref;  // the REF as written, for messages
};

// A control that `press` / `pressable` look for: its click binding calls cls.op (with arg when
// one is given; any argument otherwise).
struct ControlQuery {
  const ClassInfo* cls = nullptr;
  const OpInfo* op = nullptr;
  std::optional<OpArg> arg;
  std::string text;  // "Class.Operation [ARG]"
};

class Automation;

// What `autoplay` is asked to do.
struct AutoplayRequest {
  double gameSeconds = 0;  // no result screen within this much game time: the command fails
  // The share of the level's time (0 to 1) the clock must still show on the complete screen.
  double minShareLeft = 0;
  // When set, the player only advises: it writes the keys and taps it would make to this
  // folder (guide.txt, with a screenshot of each step where the window can take one) and
  // carries out none of them, for a harness that plays through the real input devices.
  std::filesystem::path guide;
};

// The driver's connection points to systems outside the engine core. An empty hook makes the
// commands and conditions that need it fail with "not available: ...". Hooks run between frames
// (never inside Engine::frame) and may throw AutomationFailure; the lookups (label, fill,
// interactable, control) throw it when they find nothing, which `until` treats as "not yet".
struct AutomationHooks {
  // The game: the scene `launch` opens (an empty name: launch is not available).
  std::string firstScene;
  // The game: the player's current object, which `goto` moves onto `target` through
  // moveBodyOnto. Throws AutomationFailure naming what it looked for when there is none.
  std::function<GameObject&(Automation&, GameObject& target)> player;
  // The game: the player's current object, or nullptr (a replay's checkpoints place it).
  std::function<GameObject*(Engine&)> currentPlayer;
  // User interface.
  std::function<std::string(const RefTarget&)> labelText;  // condition text
  std::function<float(const RefTarget&)> fillAmount;       // condition fill
  std::function<bool(const RefTarget&)> interactable;      // condition interactable
  std::function<bool(const ControlQuery&)> controlShown;   // condition pressable
  // Taps the control (throws when none is shown); the driver then runs one frame.
  std::function<void(Automation&, const ControlQuery&)> press;
  // Input: the key's state from the next frame on.
  std::function<void(ScriptKey, bool down)> setKey;
  // Physics: puts the body that carries the player's object (the `player` hook) onto the
  // object.
  std::function<void(Automation&, GameObject& target)> moveBodyOnto;
  // Physics: every body's object path and position, active or not, in hierarchy order.
  std::function<std::vector<std::pair<std::string, Vec3>>(Engine&)> bodies;
  // Plays the current level to its end, running frames through Automation::runFrame; throws
  // when no result screen opens within the request's game time.
  std::function<void(Automation&, const AutoplayRequest&)> autoplay;
  // Simulated ad networks, named as the script names them (one of adNetworkNames()).
  std::function<void(const std::string& network, bool rewarded, bool ready)> setAdReady;
  std::function<void(AdOutcome)> setAdResult;
  // Desktop window: writes the current frame as PNG.
  std::function<void(const std::filesystem::path&)> screenshot;
  // Desktop window: stops feeding the keyboard, pointer and controllers to the game (a replay
  // plays what was recorded; the window still closes and resizes).
  std::function<void()> ignoreLiveInput;
};

class ReplayRecorder;

// What a replay being played keeps between its lines (replay.cpp).
struct ReplayPlayback {
  bool active = false;  // a `replay` line ran
  double recordedStep = 1.0 / 60;
  int recordedWidth = 0, recordedHeight = 0;  // the recording's screen, for pointer positions
  bool liveScreen = false;  // the screen is a window's, which the replay does not resize
  bool window = false;      // recorded in the window: its keys stand in for on-screen controls
  // The first place the replay left the recorded path (empty while it follows it): what was
  // found, the script line and the frame.
  std::string leftPath;
  int leftLine = 0;
  std::uint64_t leftFrame = 0;
  // A hand's action for the next frame's input step (the window's keys holding controls).
  std::vector<std::function<void()>> atInput;
};

// A system that can serve the driver registers a plugin once (a static in its .cpp); every
// driver created afterwards runs the plugins, which fill the hooks they serve. A plugin should
// look at the engine (for example Engine::system<T>()) and leave its hooks empty when its system
// is not attached.
using AutomationPlugin = std::function<void(AutomationHooks&, Engine&)>;
bool addAutomationPlugin(AutomationPlugin plugin);  // returns true, for static initialisers

// The advertising networks that the script's `ad` command may name. The game registers its
// networks' names once (a static in its .cpp), in the order messages list them; a name
// registered again is ignored. Returns true, for static initialisers.
bool addAdNetworkName(std::string name);
const std::vector<std::string>& adNetworkNames();

// A parsed script. Parsing reads every line before anything runs; the first bad line makes
// error() set and the script runs nothing.
class Script {
 public:
  struct Step;
  // `file` names the script in messages ("FILE:LINE: ...").
  static Script parse(std::string_view text, std::string file);

  Script();
  ~Script();
  Script(Script&&) noexcept;
  Script& operator=(Script&&) noexcept;

  const std::string& file() const { return file_; }
  const std::optional<ScriptFailure>& error() const { return error_; }
  // Whether it is a replay (its first command is `replay`).
  bool isReplay() const { return replay_; }
  // The frames its lines run or may run in all (a replay's length; waits count at 60 frames/s).
  long long framesCounted() const { return frames_; }
  // The parsed commands in a normal form, one per command, "LINE: command" (for tests).
  std::vector<std::string> describe() const;

 private:
  friend class Automation;
  std::string file_;
  std::optional<ScriptFailure> error_;
  std::vector<std::unique_ptr<Step>> steps_;
  bool replay_ = false;
  long long frames_ = 0;
};

class Automation {
 public:
  struct Options {
    double frameStep = 1.0 / 60;  // unscaled seconds per frame
    bool installPlugins = true;   // run the registered plugins (tests of bare hooks turn it off)
  };
  Automation(Engine& engine, SceneSource scenes, Options options);
  Automation(Engine& engine, SceneSource scenes) : Automation(engine, std::move(scenes), {}) {}

  AutomationHooks& hooks() { return hooks_; }
  Engine& engine() { return engine_; }
  double frameStep() const { return options_.frameStep; }

  // Runs the script from its first line; returns the failure, or nothing when it ran to its end.
  std::optional<ScriptFailure> run(const Script& script);
  std::optional<ScriptFailure> run(std::string_view text, std::string file) {
    return run(Script::parse(text, std::move(file)));
  }

  // ---- what the commands use; hooks may use them too ----
  // Starts the game at the game's first scene (hooks().firstScene); clears the in-memory log.
  void launch();
  bool launched() const { return launched_; }
  // Loads a scene at once (the surviving objects stay); pending loads are dropped. Throws when
  // the scene cannot be loaded.
  void openScene(const std::string& name);
  // One frame of frameStep() unscaled seconds. Throws once the game has quit.
  void runFrame();
  // Frames for this much unscaled time (the number of whole frames that covers it).
  void runFor(double seconds);
  std::int64_t framesFor(double seconds) const;

  // ---- recording and replays ----
  // While set, what the driver does to the game (launch, scenes opened, calls, prefs, ads) goes
  // into the recording as it happens.
  void setRecorder(ReplayRecorder* r) { recorder_ = r; }
  ReplayRecorder* recorder() const { return recorder_; }
  ReplayPlayback& playback() { return playback_; }
  void notice(const std::string& text);
  // Where notices go: told what a replay finds before and while it plays (another build or
  // frame rate, the first frame off the recorded path); the executable prints them on standard
  // error. Unset, the log gets them as warnings.
  void setNoticeSink(std::function<void(const std::string&)> sink) { notice_ = std::move(sink); }
  // "FILE:LINE" of the script line running now.
  std::string here() const { return runningFile_ + ":" + std::to_string(runningLine_); }
  // Records that the replay left its path at the line running now; only the first place is
  // kept and told.
  void leftPath(const std::string& what);

 private:
  void openScene(const std::string& name, bool record);
  Engine& engine_;
  SceneSource scenes_;
  Options options_;
  AutomationHooks hooks_;
  bool launched_ = false;
  ReplayRecorder* recorder_ = nullptr;
  ReplayPlayback playback_;
  std::function<void(const std::string&)> notice_;
  std::string runningFile_;
  int runningLine_ = 0;
};

}  // namespace elimia
