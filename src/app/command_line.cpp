// The executable's command line (parseCommandLine, usageText) and runGame, which reads and
// parses the script, opens the store, seeds the game and hands the frames to the driver.
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <random>
#include <thread>

#include "platform/ads/ad_platform.h"
#include "platform/automation/automation.h"
#include "platform/automation/replay.h"
#include "platform/core/file_read.h"
#include "platform/core/preferences.h"
#if ELIMIA_HAVE_DESKTOP
#include "platform/desktop/window.h"
#endif

namespace elimia {

const char* usageText() {
  return "usage: elimia [--headless] [--script FILE|-] [--record FILE] [--data-dir DIR] [--seed "
         "N]\n"
         "              [--fps N] [--window WxH] [--fullscreen]\n"
         "  --headless       run without a window or audio device\n"
         "  --window WxH     the window's size in pixels (default 1280x720)\n"
         "  --fullscreen     cover the whole screen\n"
         "  --script FILE    play from an automation script (- reads standard input)\n"
         "  --record FILE    write the play as a replay that --script plays back\n"
         "  --data-dir DIR   keep the saved data in DIR instead of the user's data folder\n"
         "  --seed N         seed the game's random generator (a whole number)\n"
         "  --fps N          frames per second of headless time (default 60)\n";
}

std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A flag's value is the next argument, unless that is another flag: "--data-dir --headless"
    // lacks its folder rather than keeping a folder named "--headless". (A folder that really
    // starts with two dashes can be written "./--name".)
    auto value = [&]() -> const std::string* {
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)
        return nullptr;
      return &args[++i];
    };
    if (a == "--headless") {
      out.headless = true;
    } else if (a == "--fullscreen") {
      out.fullscreen = true;
    } else if (a == "--window") {
      const std::string* v = value();
      if (!v) return "--window needs a size WIDTHxHEIGHT, for example 1280x720";
      int w = 0, h = 0;
      const char* b = v->data();
      const char* e = b + v->size();
      auto [p1, ec1] = std::from_chars(b, e, w);
      bool ok = ec1 == std::errc() && p1 < e && (*p1 == 'x' || *p1 == 'X');
      if (ok) {
        auto [p2, ec2] = std::from_chars(p1 + 1, e, h);
        ok = ec2 == std::errc() && p2 == e;
      }
      if (!ok || w < 320 || h < 240 || w > 16384 || h > 16384)
        return "--window needs a size WIDTHxHEIGHT from 320x240 to 16384x16384, found \"" + *v +
               "\"";
      out.windowWidth = w;
      out.windowHeight = h;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--script") {
      const std::string* v = value();
      if (!v) return "--script needs a file (or - for standard input)";
      out.script = *v;
    } else if (a == "--record") {
      const std::string* v = value();
      if (!v) return "--record needs a file to write the replay to";
      out.record = *v;
    } else if (a == "--data-dir") {
      const std::string* v = value();
      if (!v) return "--data-dir needs a folder";
      out.dataDir = *v;
    } else if (a == "--seed") {
      const std::string* v = value();
      std::uint64_t seed = 0;
      if (!v) return "--seed needs a whole number";
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), seed);
      if (ec != std::errc() || p != v->data() + v->size())
        return "--seed needs a whole number, found \"" + *v + "\"";
      out.seed = seed;
    } else if (a == "--fps") {
      const std::string* v = value();
      int fps = 0;
      if (!v) return "--fps needs a number of frames per second";
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), fps);
      if (ec != std::errc() || p != v->data() + v->size() || fps < 1 || fps > 1000)
        return "--fps needs a whole number from 1 to 1000, found \"" + *v + "\"";
      out.fps = fps;
    } else {
      return "unknown argument \"" + a + "\"";
    }
  }
  return "";
}

#if ELIMIA_HAVE_DESKTOP
namespace {

using Clock = std::chrono::steady_clock;

// The window's frame loop: fixed frames of `step` unscaled seconds (1/--fps), paced by vsync and
// the clock, so that a person's play is recorded frame by frame and replays the same; a machine
// that cannot keep up plays slower rather than in bigger steps. While the window is minimised or
// in the background no frame runs and the audio holds, as on a phone with the game sent to the
// background.
void runWindowLoop(Engine& engine, DesktopWindow& window, double step) {
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step));
  window.holdInBackground(true);
  while (!engine.quitRequested()) {
    if (window.suspended()) {
      window.waitWhileSuspended();
      continue;
    }
    const Clock::time_point start = Clock::now();
    engine.frame(step);
    if (Clock::now() < start + period) std::this_thread::sleep_until(start + period);
  }
}

// F8 in the window: the play since launch as a replay, beside a screenshot of the frame, in the
// data folder's "bug-reports"; the window's title and standard error say where.
void saveBugReport(DesktopWindow& window, const ReplayRecorder& recorder,
                   const std::filesystem::path& dataDir, std::ostream& err) {
  const std::filesystem::path dir = dataDir / "bug-reports";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::filesystem::path replay = dir / (std::string("replay-") + stamp + ".txt");
  const std::filesystem::path shot = dir / (std::string("replay-") + stamp + ".png");
  std::string text = recorder.text();
  // The last two minutes are where the report's trouble is: say where they begin.
  const std::int64_t frames = recorder.frames();
  const std::int64_t twoMinutes = 120 * static_cast<std::int64_t>(recorder.framesPerSecond());
  text += "# saved by F8 after " + std::to_string(frames) + " frames; the last two minutes begin " +
          "at frame " + std::to_string(std::max<std::int64_t>(0, frames - twoMinutes)) + "\n";
  std::ofstream out(replay, std::ios::binary);
  out << text;
  out.close();
  std::string error;
  const bool shotSaved = window.screenshot(shot, error);
  if (!out) {
    err << "elimia: cannot save the bug report in " << dir.string() << "\n";
    window.setTitle("Elimia - the bug report could not be saved");
    return;
  }
  err << "elimia: bug report saved: " << replay.string()
      << (shotSaved ? " and " + shot.string() : " (no screenshot: " + error + ")") << "\n";
  window.setTitle("Elimia - bug report saved in " + dir.string());
}

void printFrameStats(const DesktopWindow& window, std::ostream& err) {
  const FrameStats& s = window.stats();
  if (s.frames == 0) return;
  const double n = static_cast<double>(s.frames);
  const double total = s.total / n * 1000, d3 = s.draw3d / n * 1000, ui = s.ui / n * 1000,
               present = s.present / n * 1000;
  char line[256];
  std::snprintf(line, sizeof line,
                "frame stats: %ld frames at %dx%d, %.2f ms a frame (game %.2f, 3D %.2f, UI %.2f, "
                "present %.2f)\n",
                s.frames, window.width(), window.height(), total, total - d3 - ui - present, d3, ui,
                present);
  err << line;
  if (s.slowFrames == 0) {
    err << "frame counts: " << s.counts.describe(s.frames) << "\n";
    return;
  }
  const double m = 1000.0 / static_cast<double>(s.slowFrames);
  const double sTotal = s.slowTotal * m, sD3 = s.slowDraw3d * m, sUi = s.slowUi * m,
               sPresent = s.slowPresent * m;
  std::snprintf(line, sizeof line,
                "slowest %ld frames: %.2f ms a frame (game %.2f, 3D %.2f, UI %.2f, present %.2f)\n",
                s.slowFrames, sTotal, sTotal - sD3 - sUi - sPresent, sD3, sUi, sPresent);
  err << line;
  // What the renderer asked of the driver a frame, over all frames and over the slowest run.
  err << "frame counts: " << s.counts.describe(s.frames) << "\n";
  err << "slowest frames' counts: " << s.slowCounts.describe(s.slowFrames) << "\n";
}

}  // namespace
#endif

int runGame(const CommandLine& cmd, SceneSource scenes, std::ostream& err, std::istream& in) {
  // The script is read and parsed before the game starts, so a bad one runs nothing.
  std::optional<Script> script;
  if (cmd.script) {
    std::string text;
    std::string name = *cmd.script;
    if (name == "-") {
      name = "<stdin>";
      // At most a script's size: standard input may be a device that never ends.
      char buf[65536];
      while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        if (text.size() + static_cast<std::size_t>(in.gcount()) > kMaxScriptBytes) {
          err << "elimia: cannot read the script from standard input (larger than "
              << (kMaxScriptBytes >> 20) << " MiB)\n";
          return 2;
        }
        text.append(buf, static_cast<std::size_t>(in.gcount()));
      }
    } else {
      // A regular file or a pipe (`--script <(...)`) of at most a script's size: a folder, a
      // device (/dev/zero) or a file too large is refused before anything runs.
      FileReadLimits limits;
      limits.maxBytes = kMaxScriptBytes;
      limits.allowPipe = true;
      std::string why;
      if (!readWholeFileChecked(name, limits, text, why)) {
        err << "elimia: cannot read the script \"" << name << "\" (" << why << ")\n";
        return 2;
      }
    }
    if (text.size() > kMaxScriptBytes) {
      err << "elimia: the script \"" << name << "\" is larger than " << (kMaxScriptBytes >> 20)
          << " MiB\n";
      return 2;
    }
    script = Script::parse(text, name);
    if (script->error()) {
      err << script->error()->text() << "\n";
      return 1;
    }
  }
#if ELIMIA_HAVE_DESKTOP
  // The window outlives the engine: the engine's renderer and audio backends use it.
  std::unique_ptr<DesktopWindow> window;
  if (!cmd.headless) {
    std::string error;
    window = DesktopWindow::open(
        {cmd.windowWidth, cmd.windowHeight, cmd.fullscreen, "Elimia", true}, error);
    if (!window) {
      err << "elimia: " << error << "; run with --headless to play without a window\n";
      return 1;
    }
  }
#else
  if (!cmd.headless) err << "elimia: the desktop window is not built; running headless\n";
#endif

  Engine engine;
  bool inWindow = false;
#if ELIMIA_HAVE_DESKTOP
  if (window) window->attach(engine);
  inWindow = window != nullptr;
  // A script's screenshots and pixel checks see the same picture from run to run.
  if (window && script) window->keepFullRenderScale();
#endif
  const std::filesystem::path dir = cmd.dataDir ? *cmd.dataDir : Preferences::defaultDirectory();
  // A replay starts from the store it recorded. Without --data-dir it plays on a store in memory,
  // so that the player's own saved progress is never touched by someone else's play.
  if (script && script->isReplay() && !cmd.dataDir)
    engine.setPrefs(Preferences::inMemory());
  else
    engine.setPrefs(Preferences::open(dir / Preferences::kFileName));
  const std::uint64_t seed = cmd.seed ? *cmd.seed : std::random_device{}();
  engine.random().seed(seed);
  // The advertising networks exist from the start, so that a script's `ad` lines before
  // `launch` reach them.
  AdPlatform& ads = AdPlatform::get();
#if ELIMIA_HAVE_DESKTOP
  // A person at the window gets advertisements that load and close as a player sees them; a
  // script keeps the scripted networks its `ad` lines drive.
  if (window && !script) ads.useSimulated(SimulatedAdSettings::desktop(), desktopAdSeed(engine));
#else
  (void)ads;
#endif
  // The recorder writes the play for --record; a person's play in the window is recorded in
  // memory too, for the bug report F8 saves.
  ReplayRecorder* recorder = nullptr;
  if (cmd.record || (inWindow && !script)) {
    RecordingSetup setup;
    setup.frameStep = 1.0 / cmd.fps;
    setup.seed = seed;
    setup.window = inWindow;
    setup.desktopAds = inWindow && !script;
    recorder = &engine.addSystem<ReplayRecorder>(engine, setup);
    std::string error;
    if (cmd.record && !recorder->writeTo(*cmd.record, error)) {
      err << "elimia: " << error << "\n";
      return 2;
    }
    if (inWindow && !script) recorder->keepInMemory();
  }
  Automation driver(engine, std::move(scenes), {1.0 / cmd.fps, true});
  driver.setNoticeSink([&err](const std::string& t) { err << t << "\n"; });
  // The recording ends with the run, before the driver and the engine go.
  struct EndRecording {
    ReplayRecorder* r;
    ~EndRecording() {
      if (r) r->detach();
    }
  } endRecording{recorder};
  if (recorder) recorder->attach(driver);
#if ELIMIA_HAVE_DESKTOP
  if (window && recorder && !script) {
    DesktopWindow* w = window.get();
    window->onBugReportKey([w, recorder, dir, &err] { saveBugReport(*w, *recorder, dir, err); });
  }
#endif

  if (script) {
    std::optional<ScriptFailure> f = driver.run(*script);
#if ELIMIA_HAVE_DESKTOP
    if (window && window->measuring()) printFrameStats(*window, err);
#endif
    if (f) {
      err << f->text() << "\n";
      return 1;
    }
    return 0;
  }
  try {
    driver.launch();
  } catch (const AutomationFailure& f) {
    err << "elimia: " << f.what() << "\n";
    return 1;
  }
#if ELIMIA_HAVE_DESKTOP
  if (window) {
    runWindowLoop(engine, *window, 1.0 / cmd.fps);
    if (window->measuring()) printFrameStats(*window, err);
    return 0;
  }
#endif
  while (!engine.quitRequested()) driver.runFrame();
  return 0;
}

}  // namespace elimia
