// The executable's command line (parseCommandLine, usageText) and runGame, which reads and
// parses the script, opens the store, seeds the game and hands the frames to the driver.
#include "app/command_line.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <random>

#include "platform/automation/automation.h"
#include "platform/core/preferences.h"

namespace elimia {

const char* usageText() {
  return "usage: elimia [--headless] [--script FILE|-] [--data-dir DIR] [--seed N] [--fps N]\n"
         "  --headless       run without a window or audio device\n"
         "  --script FILE    play from an automation script (- reads standard input)\n"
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
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--script") {
      const std::string* v = value();
      if (!v) return "--script needs a file (or - for standard input)";
      out.script = *v;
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

int runGame(const CommandLine& cmd, SceneSource scenes, std::ostream& err, std::istream& in) {
  // The script is read and parsed before the game starts, so a bad one runs nothing.
  std::optional<Script> script;
  if (cmd.script) {
    std::string text;
    std::string name = *cmd.script;
    if (name == "-") {
      name = "<stdin>";
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      // A folder opens as a stream on Linux and fails only when read: check both.
      std::error_code ec;
      std::ifstream f;
      if (!std::filesystem::is_directory(name, ec)) f.open(name, std::ios::binary);
      if (f.is_open()) {
        try {
          text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
          f.setstate(std::ios::badbit);
        }
      }
      if (!f.is_open() || f.bad()) {
        err << "elimia: cannot read the script \"" << name << "\"\n";
        return 2;
      }
    }
    script = Script::parse(text, name);
    if (script->error()) {
      err << script->error()->text() << "\n";
      return 1;
    }
  }
  if (!cmd.headless) err << "elimia: the desktop window is not built yet; running headless\n";

  Engine engine;
  const std::filesystem::path dir = cmd.dataDir ? *cmd.dataDir : Preferences::defaultDirectory();
  engine.setPrefs(Preferences::open(dir / Preferences::kFileName));
  engine.random().seed(cmd.seed ? *cmd.seed : std::random_device{}());
  Automation driver(engine, std::move(scenes), {1.0 / cmd.fps, true});

  if (script) {
    if (std::optional<ScriptFailure> f = driver.run(*script)) {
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
  while (!engine.quitRequested()) driver.runFrame();
  return 0;
}

}  // namespace elimia
