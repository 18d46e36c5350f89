// Fuzzes the replay reader: any text parses into a replay or into one error naming its file and
// line, and a replay that parses plays against a small scene (a walking character and a button)
// without crashing, hanging or leaving the engine in a state it cannot tear down. Commands that
// could run for long (wait, until, autoplay, hold) keep a replay from being played.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/ui/ui.h"

namespace {

using namespace elimia;

// "Pad": a button and a walking character's input, built at once.
class PadBuild : public SceneBuild {
 public:
  PadBuild() {
    Engine& e = Engine::current();
    GameObject* pad = e.createStaged("Pad", nullptr);
    e.createStaged("Button", pad)->addComponent(classOf<UiButton>());
    e.createStaged("Walker", pad)->addComponent(classOf<CharacterInput>());
    roots_ = {pad};
  }
  ~PadBuild() override {
    for (GameObject* r : roots_) Engine::current().discardStaged(r);
  }
  bool step() override { return true; }
  float progress() const override { return 1; }
  bool failed() const override { return false; }
  const std::string& error() const override { return error_; }
  std::vector<GameObject*> takeRoots() override { return std::exchange(roots_, {}); }

 private:
  std::vector<GameObject*> roots_;
  std::string error_;
};

// Only commands that end quickly: a replay's own lines, frames (bounded by the reader), the
// store, scenes, checks and calls.
bool quick(const Script& s) {
  static const char* const kQuick[] = {"replay", "screen",   "keys",       "pointer", "release-all",
                                       "hand",   "app",      "checkpoint", "frames",  "launch",
                                       "open",   "set-pref", "expect"};
  for (const std::string& d : s.describe()) {
    std::istringstream in(d);
    std::string line, word;
    in >> line >> word;
    bool ok = false;
    for (const char* q : kQuick) ok = ok || word == q;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (Log::setEcho(false), true);
  (void)quiet;
  Log::clear();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Script s = Script::parse(text, "fuzz.txt");
  if (s.error()) {
    if (s.error()->file != "fuzz.txt" || s.error()->line < 0) __builtin_trap();
    return 0;
  }
  if (!s.isReplay() || s.framesCounted() > 600 || !quick(s)) return 0;
  Engine engine;
  Automation driver(engine, [](const std::string&, bool) { return std::make_unique<PadBuild>(); },
                    {1.0 / 60, false});
  driver.hooks().firstScene = "Pad";
  driver.setNoticeSink([](const std::string&) {});
  std::optional<ScriptFailure> f = driver.run(s);
  if (f && (f->file != "fuzz.txt" || f->line < 1)) __builtin_trap();
  CharacterInput::keyState = nullptr;
  return 0;
}
