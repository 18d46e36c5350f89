// The automation driver: runs a parsed script against an engine with fixed unscaled frame steps,
// and holds the hooks that the plugins of other systems fill. The language itself is in
// script_language.{h,cpp}, the commands and conditions in steps.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/automation/replay.h"
#include "platform/automation/script_language.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

using scriptlang::quote;

namespace {

std::vector<AutomationPlugin>& plugins() {
  static std::vector<AutomationPlugin> p;
  return p;
}

std::vector<std::string>& networkNames() {
  static std::vector<std::string> n;
  return n;
}

}  // namespace

bool addAutomationPlugin(AutomationPlugin plugin) {
  plugins().push_back(std::move(plugin));
  return true;
}

bool addAdNetworkName(std::string name) {
  std::vector<std::string>& names = networkNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  return true;
}

const std::vector<std::string>& adNetworkNames() {
  return networkNames();
}

// ---- the driver ----

Automation::Automation(Engine& engine, SceneSource scenes, Options options)
    : engine_(engine), options_(options) {
  if (!(options_.frameStep > 0)) throw std::invalid_argument("the frame step must be positive");
  engine_.setSceneSource(std::move(scenes));
  if (options_.installPlugins)
    for (const AutomationPlugin& p : plugins()) p(hooks_, engine_);
}

std::optional<ScriptFailure> Automation::run(const Script& script) {
  if (script.error()) return script.error();
  // Before anything runs: every command that needs the game must come after it started.
  bool running = launched_;
  int startedAt = 0;
  for (const auto& step : script.steps_) {
    auto failAt = [&](const std::string& why) {
      return ScriptFailure{script.file(), step->line, why};
    };
    if (step->start() == Script::Step::Start::Launch && running)
      return failAt("launch: the game is already running (" +
                    (startedAt ? "started at line " + std::to_string(startedAt)
                               : std::string("started before this script")) +
                    "); use open SCENE to change scenes");
    if (step->needsGame() && !running)
      return failAt(step->command +
                    " needs the game running: start it first with launch or open SCENE");
    if (step->start() != Script::Step::Start::None && !running) {
      running = true;
      startedAt = step->line;
    }
  }
  runningFile_ = script.file();
  std::optional<ScriptFailure> failure;
  for (const auto& step : script.steps_) {
    runningLine_ = step->line;
    try {
      if (recorder_ && step->recorded(*this)) recorder_->command(step->describe());
      step->run(*this);
    } catch (const AutomationFailure& f) {
      failure = ScriptFailure{script.file(), step->line, f.what()};
    } catch (const std::exception& e) {
      failure =
          ScriptFailure{script.file(), step->line, std::string("internal error: ") + e.what()};
    }
    if (failure) break;
  }
  // A replay that left its path fails, so that a recording is a regression test by itself.
  if (!failure && playback_.active && !playback_.leftPath.empty())
    failure = ScriptFailure{script.file(), playback_.leftLine,
                            "the replay left the recorded path at frame " +
                                std::to_string(playback_.leftFrame) + " and played on to its end"};
  return failure;
}

void Automation::notice(const std::string& text) {
  if (notice_)
    notice_(text);
  else
    Log::warning(text);
}

void Automation::leftPath(const std::string& what) {
  if (!playback_.leftPath.empty()) return;
  playback_.leftPath = what;
  playback_.leftLine = runningLine_;
  playback_.leftFrame = engine_.time().frameCount;
  notice(runningFile_ + ":" + std::to_string(runningLine_) +
         ": the replay left the recorded path at frame " +
         std::to_string(engine_.time().frameCount) + ": " + what);
}

void Automation::launch() {
  if (launched_) throw AutomationFailure("the game is already running");
  if (hooks_.firstScene.empty())
    throw AutomationFailure("not available: launch needs the game's first scene");
  if (recorder_) recorder_->launching(engine_.prefs());
  Log::clear();
  launched_ = true;
  openScene(hooks_.firstScene, false);
}

void Automation::openScene(const std::string& name) {
  openScene(name, true);
}

void Automation::openScene(const std::string& name, bool record) {
  if (record && recorder_) recorder_->command("open " + scriptlang::asWord(name));
  engine_.cancelSceneLoads();
  const std::uint64_t before = Log::written();
  if (engine_.loadScene(name)) return;
  // The last error among the lines the load wrote (as far as the log's ring still holds them).
  std::string why;
  const auto& lines = Log::lines();
  const std::uint64_t fresh = std::min<std::uint64_t>(Log::written() - before, lines.size());
  for (std::uint64_t k = 0; k < fresh; ++k) {
    const LogLine& l = lines[lines.size() - 1 - k];
    if (l.level == LogLevel::Error) {
      why = l.text;
      break;
    }
  }
  throw AutomationFailure("cannot open scene " + quote(name) + (why.empty() ? "" : ": " + why));
}

void Automation::runFrame() {
  if (engine_.quitRequested()) throw AutomationFailure("the game has quit; no more frames run");
  engine_.frame(options_.frameStep);
}

std::int64_t Automation::framesFor(double seconds) const {
  if (!(seconds > 0)) return 0;
  // Whole frames covering the time; the epsilon keeps 1 s at 60 fps at 60 frames.
  double n = std::ceil(seconds / options_.frameStep - 1e-9);
  return n > 9e18 ? INT64_MAX : static_cast<std::int64_t>(n);
}

void Automation::runFor(double seconds) {
  const std::int64_t n = framesFor(seconds);
  // A quit during the wait ends it: the game is over.
  for (std::int64_t i = 0; i < n && !(i > 0 && engine_.quitRequested()); ++i) runFrame();
}

}  // namespace elimia
