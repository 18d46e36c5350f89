// The script's commands: what each one does against the running game, and the table that parses
// them (their usage texts and argument checks). The conditions that `expect` and `until` test
// are in conditions.cpp; the words and references come from script_language.h; the driver runs
// the parsed steps.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/automation/replay.h"
#include "platform/automation/script_language.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {
namespace scriptlang {

namespace {

// Frames of SECONDS at 60 frames/s, for the bound on a replay's length (a ceiling, never an
// overflow).
long long framesAt60(double seconds) {
  // The limit comes before the cast because converting a double beyond the range of long long is
  // undefined behaviour. 2.5 seconds gives 150 frames; anything above 1e12 seconds gives 6e13.
  return seconds > 1e12 ? static_cast<long long>(1e12 * 60) : static_cast<long long>(seconds * 60);
}

// Turns a name that finds nothing into "does not hold", with the failure's message in `found`.
// This lets `until` go on polling for an object that does not exist yet, and lets `expect` report
// the reason. Other exceptions pass through.
bool evaluate(const Condition& c, Automation& a, std::string& found) {
  try {
    return c.holds(a, found);
  } catch (const AutomationFailure& f) {
    found = f.what();
    return false;
  }
}

// `isFloat` chooses which of `f` and `i` counts; the other keeps its zero and is not read.
struct SetPrefStep : Script::Step {
  std::string key;
  bool isFloat = false;
  int i = 0;
  float f = 0;
  // Before launch the store's starting values in the recording hold it.
  bool recorded(const Automation& a) const override { return a.launched(); }
  std::string describe() const override {
    return "set-pref " + asWord(key) +
           (isFloat ? " float " + fmtNumber(f) : " int " + std::to_string(i));
  }
  // The store is reached through the engine, so a script may set preferences before it launches
  // the game.
  bool needsGame() const override { return false; }
  void run(Automation& a) const override {
    if (isFloat)
      a.engine().prefs().setFloat(key, f);
    else
      a.engine().prefs().setInt(key, i);
  }
};

struct LaunchStep : Script::Step {
  std::string describe() const override { return "launch"; }
  bool needsGame() const override { return false; }
  Start start() const override { return Start::Launch; }
  void run(Automation& a) const override { a.launch(); }
};

// Needs no running game because run() launches one itself when none has been launched.
struct OpenStep : Script::Step {
  std::string scene;
  bool runsFrames() const override { return true; }
  std::string describe() const override { return "open " + asWord(scene); }
  bool needsGame() const override { return false; }
  Start start() const override { return Start::Open; }
  void run(Automation& a) const override {
    if (!a.launched()) {
      a.launch();
      a.runFrame();  // the splash scene's objects have their first frame
    }
    // With the game already launched this is the whole command: no second launch and no extra
    // frame before the scene is opened.
    a.openScene(scene);
  }
};

struct WaitStep : Script::Step {
  double seconds = 0;
  bool runsFrames() const override { return true; }
  long long fixedFrames() const override { return framesAt60(seconds); }
  std::string describe() const override { return "wait " + fmtNumber(seconds); }
  void run(Automation& a) const override { a.runFor(seconds); }
};

struct FramesStep : Script::Step {
  long long frames = 0;
  bool runsFrames() const override { return true; }
  long long fixedFrames() const override { return frames; }
  std::string describe() const override { return "frames " + std::to_string(frames); }
  void run(Automation& a) const override {
    // The quit test is skipped for the first frame, so `frames 1` runs its frame even when a quit
    // is already requested. If the second frame of `frames 5` asks to quit, the loop stops after
    // two. `frames 0` runs none.
    for (long long i = 0; i < frames && !(i > 0 && a.engine().quitRequested()); ++i) a.runFrame();
  }
};

// Tests the condition once before any frame and again after each one, so n frames allow up to n +
// 1 tests. It ends at the first test that holds and throws when the frames run out.
struct UntilStep : Script::Step {
  double seconds = 0;
  ConditionPtr condition;
  bool runsFrames() const override { return true; }
  long long fixedFrames() const override { return framesAt60(seconds); }
  std::string describe() const override {
    return "until " + fmtNumber(seconds) + " " + condition->describe();
  }
  void run(Automation& a) const override {
    // Called outside evaluate(), which would catch the failure and take a missing system for a
    // condition that does not hold yet; the command would then wait out its whole time.
    condition->requireAvailable(a);
    std::string found;
    // A condition that already holds costs no frame. Otherwise this test fills `found`, so the
    // messages below have something to show.
    if (evaluate(*condition, a, found)) return;
    const std::int64_t n = a.framesFor(seconds);
    for (std::int64_t i = 0; i < n; ++i) {
      // Reached after the last frame's test has failed, so a condition that comes true in the very
      // frame that quits still passes. As in `frames`, the first frame runs even if a quit was
      // requested earlier.
      if (i > 0 && a.engine().quitRequested())
        throw AutomationFailure("the game quit before " + condition->describe() + " held; found " +
                                found);
      a.runFrame();
      if (evaluate(*condition, a, found)) return;
    }
    throw AutomationFailure("timed out after " + fmtNumber(seconds) + " s waiting for " +
                            condition->describe() + "; found " + found);
  }
};

// Tests the condition once, at the moment the step runs, and runs no frame; `until` is the command
// that waits.
struct ExpectStep : Script::Step {
  ConditionPtr condition;
  std::string describe() const override { return "expect " + condition->describe(); }
  // The condition decides, so an `expect` whose condition can be tested without the game may stand
  // before the launch.
  bool needsGame() const override { return condition->needsGame(); }
  void run(Automation& a) const override {
    // As in `until`, this stays outside evaluate() so that a missing system is reported as such
    // and not as a failed expectation.
    condition->requireAvailable(a);
    std::string found;
    if (!evaluate(*condition, a, found))
      throw AutomationFailure("expected " + condition->describe() + ", found " + found);
  }
};

// Calls an operation directly on a component, without going through input. It runs no frame, so
// whatever the operation leaves to later frames happens during the steps that follow.
struct CallStep : Script::Step {
  BoundOp call;
  bool recorded(const Automation&) const override { return true; }
  std::string describe() const override { return "call " + call.text; }
  void run(Automation& a) const override {
    // The class and number were fixed at parse time, but the component is looked up on each run,
    // since instances exist only in the running game.
    Component* c = findInstance(a.engine(), *call.cls, call.instance);
    // A subclass may register the operation again; call what the instance's class binds.
    const OpInfo* op = c->classInfo().op(call.op->name);
    // The argument was checked at parse time against `call.op`. An operation of the same name that
    // takes another kind of argument could not accept it, so the one bound at parse time is used
    // then, as it is when the name is not found.
    if (!op || op->arg != call.op->arg) op = call.op;
    // An operation called without an argument still receives an OpArg, a default one.
    Sequence s = op->call(*c, call.arg ? *call.arg : OpArg{});
    // An operation may return a sequence that goes on over later frames; the component takes it
    // over here. An invalid one means there is nothing left to run.
    if (s.valid()) c->startSequence(std::move(s));
  }
};

// Presses a control through the user interface hook, then runs one frame so that the game can
// react before the next command.
struct PressStep : Script::Step {
  ControlQuery query;
  bool runsFrames() const override { return true; }
  std::string describe() const override { return "press " + query.text; }
  void run(Automation& a) const override {
    if (!a.hooks().press) notAvailable("press " + std::string(kNeedsUi));
    a.hooks().press(a, query);
    // A tap that quits the game (an exit dialogue's Yes) ends the command there.
    if (!a.engine().quitRequested()) a.runFrame();
  }
};

// Serves both `key` and `hold`: an empty `holdSeconds` means a plain `key`, which changes the
// description, the frame count and how long the key stays down.
struct KeyStep : Script::Step {
  ScriptKey key = ScriptKey::Escape;
  std::optional<double> holdSeconds;  // hold NAME SECONDS
  bool runsFrames() const override { return true; }
  // The 2 for a plain `key` is one frame with the key down and one after its release, as run()
  // does it.
  long long fixedFrames() const override { return holdSeconds ? framesAt60(*holdSeconds) : 2; }
  std::string describe() const override {
    return holdSeconds ? "hold " + std::string(scriptKeyName(key)) + " " + fmtNumber(*holdSeconds)
                       : "key " + std::string(scriptKeyName(key));
  }
  void run(Automation& a) const override {
    if (!a.hooks().setKey)
      notAvailable(std::string(holdSeconds ? "hold" : "key") + " needs the input system");
    a.hooks().setKey(key, true);
    // Down for at least one frame.
    if (holdSeconds && a.framesFor(*holdSeconds) > 1)
      a.runFor(*holdSeconds);
    else
      a.runFrame();
    a.hooks().setKey(key, false);
    // A frame with the key up. Without it, two `key` commands in a row would release and press
    // again between the same two frames, and the game could take them for one long press.
    a.runFrame();
  }
};

// Moves the player's body onto the object that holds the target component. The target is a class
// and a number, resolved when the step runs.
struct GotoStep : Script::Step {
  BoundRef target;
  bool recorded(const Automation&) const override { return true; }
  std::string describe() const override { return "goto " + target.text; }
  void run(Automation& a) const override {
    if (!a.hooks().moveBodyOnto) notAvailable("goto needs the physics system and the player");
    Component* c = findInstance(a.engine(), *target.cls, target.instance);
    a.hooks().moveBodyOnto(a, c->object());
  }
};

struct AutoplayStep : Script::Step {
  AutoplayRequest request;
  bool runsFrames() const override { return true; }
  long long fixedFrames() const override { return framesAt60(request.gameSeconds); }
  std::string describe() const override {
    std::string d = "autoplay " + fmtNumber(request.gameSeconds);
    // The share is kept as a fraction and written as a percentage: 0.25 gives "leaving 25%". A
    // share of 0 is the default, so `leaving 0%` is described like a command without that option.
    if (request.minShareLeft > 0) d += " leaving " + fmtNumber(request.minShareLeft * 100) + "%";
    if (!request.guide.empty()) d += " guide " + quote(request.guide.string());
    return d;
  }
  void run(Automation& a) const override {
    if (!a.hooks().autoplay) notAvailable("autoplay needs the level autoplayer");
    a.hooks().autoplay(a, request);
  }
};

// Indexed by the value of AdOutcome, both when parsing and in describe(), so the order must match
// the enumerators, counted from 0.
const char* kOutcomeNames[] = {"finished", "skipped", "failed"};

// Holds two forms of the command. When `outcome` is set it is an `ad result` and the other fields
// are ignored; otherwise `network`, `rewarded` and `ready` apply.
struct AdStep : Script::Step {
  std::optional<AdOutcome> outcome;  // ad result ...
  std::string network;
  bool rewarded = false;
  bool ready = false;
  bool recorded(const Automation&) const override { return true; }
  std::string describe() const override {
    if (outcome) return std::string("ad result ") + kOutcomeNames[static_cast<int>(*outcome)];
    return std::string("ad ") + (rewarded ? "rewarded " : "") + network +
           (ready ? " ready" : " unready");
  }
  bool needsGame() const override { return false; }
  void run(Automation& a) const override {
    if (outcome) {
      if (!a.hooks().setAdResult) notAvailable("ad result needs the simulated ad networks");
      a.hooks().setAdResult(*outcome);
    } else {
      if (!a.hooks().setAdReady) notAvailable("ad needs the simulated ad networks");
      a.hooks().setAdReady(network, rewarded, ready);
    }
  }
};

struct ScreenshotStep : Script::Step {
  std::string file;
  std::string describe() const override { return "screenshot " + quote(file); }
  void run(Automation& a) const override {
    if (!a.hooks().screenshot) notAvailable("screenshot needs the desktop window");
    a.hooks().screenshot(file);
  }
};

// log memory: the process's resident size now and its peak, from the kernel's accounting, so
// that a long run can show whether memory stays flat.
struct LogMemoryStep : Script::Step {
  std::string describe() const override { return "log memory"; }
  bool needsGame() const override { return false; }
  void run(Automation&) const override {
    // -1 marks a figure that was not found. It also covers a system without this file: the stream
    // fails to open, the loop does not run and the size is logged as unknown.
    long resident = -1, peak = -1;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      // rfind with position 0 tests only the start of the line. The 6 skips "VmRSS:" (and "VmHWM:"
      // below); atol then passes over the blanks and stops at the unit, so "VmRSS:    5120 kB"
      // gives 5120.
      if (line.rfind("VmRSS:", 0) == 0) resident = std::atol(line.c_str() + 6);
      if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    }
    if (resident < 0 || peak < 0) {
      Log::info("Resident memory: unknown");
      return;
    }
    Log::info("Resident memory: " + std::to_string(resident) + " KiB, peak " +
              std::to_string(peak) + " KiB");
  }
};

// log bodies: every body's position, exactly (the shortest text that reads back as the same
// float), so that two runs can be compared bit for bit.
struct LogBodiesStep : Script::Step {
  std::string describe() const override { return "log bodies"; }
  void run(Automation& a) const override {
    if (!a.hooks().bodies) notAvailable("log bodies needs the physics system");
    // Uses replay::number, not the fmtNumber of the messages, because the coordinates must read
    // back as the same floats.
    for (const auto& [path, at] : a.hooks().bodies(a.engine()))
      Log::info("Body " + quote(path) + " at " + replay::number(at.x) + " " + replay::number(at.y) +
                " " + replay::number(at.z));
  }
};

// log "TEXT": TEXT as an information line, a mark that someone watching the log from outside
// the game (a test driving the window with the X server's pointer) waits for.
struct LogTextStep : Script::Step {
  std::string text;
  std::string describe() const override { return "log " + quote(text); }
  bool needsGame() const override { return false; }
  void run(Automation&) const override { Log::info(text); }
};

// ---- the parser tables ----

const char* kKeyNames[] = {"Escape", "Space", "Return", "E",    "W",    "A",
                           "S",      "D",     "Up",     "Down", "Left", "Right"};

// The position in kKeyNames becomes the ScriptKey, so "S", at index 6, gives the value 6; the
// array must keep the order of the enumerators. A quoted word matches no key. The names collected
// on the way serve the error message, and fail() does not return.
ScriptKey parseKey(const Args& a, const Word& w) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kKeyNames); ++i) {
    if (!w.quoted && w.text == kKeyNames[i]) return static_cast<ScriptKey>(i);
    names += (i ? ", " : "") + std::string(kKeyNames[i]);
  }
  a.fail("unknown key " + quote(w.text) + " (one of: " + names + ")");
}

// The general form of parseKey: the index of the matching name is cast to E, so `names` must list
// the enumerators in order from 0. N is deduced from the array, which therefore cannot be passed
// as a plain pointer.
template <class E, std::size_t N>
E parseName(const Args& a, const Word& w, const char* (&names)[N], const char* what) {
  std::string all;
  for (std::size_t i = 0; i < N; ++i) {
    if (!w.quoted && w.text == names[i]) return static_cast<E>(i);
    all += (i ? ", " : "") + std::string(names[i]);
  }
  a.fail("unknown " + std::string(what) + " " + quote(w.text) + " (one of: " + all + ")");
}

// One of the networks the game registered (addAdNetworkName).
std::string parseNetwork(const Args& a, const Word& w) {
  // The names are read from the registry at parse time, so the game must have registered its
  // networks before a script that uses `ad` is parsed.
  std::string all;
  for (const std::string& n : adNetworkNames()) {
    if (!w.quoted && w.text == n) return n;
    all += (all.empty() ? "" : ", ") + n;
  }
  a.fail("unknown ad network " + quote(w.text) + " (one of: " + all + ")");
}

bool parseReady(const Args& a, const Word& w) {
  if (!w.quoted && w.text == "ready") return true;
  if (!w.quoted && w.text == "unready") return false;
  a.fail("expected ready or unready, found " + quote(w.text));
}

}  // namespace

// Built on the first call and shared by later ones. Each parser checks its words, binds what it
// can without a running game and returns a step ready to run; a fault is thrown as a ParseError.
// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// CommandSpec.
const std::map<std::string, CommandSpec, std::less<>>& commandTable() {
  static const std::map<std::string, CommandSpec, std::less<>> t = [] {
    std::map<std::string, CommandSpec, std::less<>> table = {
        {"set-pref",
         {"set-pref KEY int|float VALUE",
          [](const Args& a) -> StepPtr {
            // The count comes first here and in the other parsers because Args::operator[] does
            // not check its index.
            a.count(3, 3);
            auto s = std::make_unique<SetPrefStep>();
            s->key = a[0].text;
            const std::string& type = a.bare(1, "the type");
            OpArg v;
            if (type == "int") {
              // parseOpArg is asked for an int, so the std::get<int> below finds that alternative;
              // asking for another kind would make it throw.
              if (a[2].quoted || !parseOpArg(ArgKind::Int, a[2].text, v))
                a.fail(quote(a[2].text) + " is not an int");
              s->i = std::get<int>(v);
            } else if (type == "float") {
              if (a[2].quoted || !parseOpArg(ArgKind::Float, a[2].text, v))
                a.fail(quote(a[2].text) + " is not a float");
              s->isFloat = true;
              s->f = std::get<float>(v);
            } else {
              a.fail("expected int or float, found \"" + type + "\"");
            }
            return s;
          }}},
        {"launch",
         {"launch",
          [](const Args& a) -> StepPtr {
            a.count(0, 0);
            return std::make_unique<LaunchStep>();
          }}},
        {"open",
         {"open SCENE",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            auto s = std::make_unique<OpenStep>();
            // The name is taken as written, quoted or bare, and is not checked here; a wrong one
            // shows up when the step runs.
            s->scene = a[0].text;
            return s;
          }}},
        {"wait",
         {"wait SECONDS",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            auto s = std::make_unique<WaitStep>();
            s->seconds = a.seconds(0);
            return s;
          }}},
        {"frames",
         {"frames N",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            auto s = std::make_unique<FramesStep>();
            if (a[0].quoted || !parseCount(a[0].text, s->frames))
              a.fail(quote(a[0].text) + " is not a number of frames (0 or more)");
            return s;
          }}},
        {"until",
         {"until SECONDS CONDITION",
          [](const Args& a) -> StepPtr {
            // There is no upper limit because the length depends on the condition, which checks
            // its own words.
            a.count(2, SIZE_MAX);
            auto s = std::make_unique<UntilStep>();
            s->seconds = a.seconds(0);
            // Passes on the words after the time. For `until 5 scene Menu` the condition gets
            // `scene` and `Menu`, and the prefix "until 5 " lets its usage message show the whole
            // command.
            s->condition =
                parseCondition({a.words.begin() + 1, a.words.end()}, "until " + a[0].text + " ");
            return s;
          }}},
        {"expect",
         {"expect CONDITION",
          [](const Args& a) -> StepPtr {
            a.count(1, SIZE_MAX);
            auto s = std::make_unique<ExpectStep>();
            s->condition = parseCondition(a.words, "expect ");
            return s;
          }}},
        {"call",
         {"call Class[#K].Operation [ARG]",
          [](const Args& a) -> StepPtr {
            a.count(1, 2);
            auto s = std::make_unique<CallStep>();
            // A null pointer stands for a missing argument. The pointer leads into the words of
            // `a`, so it is good only while this line is being parsed.
            s->call = bindOp(a, a[0], a.size() == 2 ? &a[1] : nullptr, true);
            return s;
          }}},
        {"press",
         {"press Class.Operation [ARG]",
          [](const Args& a) -> StepPtr {
            a.count(1, 2);
            auto s = std::make_unique<PressStep>();
            s->query = controlQuery(a, a[0], a.size() == 2 ? &a[1] : nullptr);
            return s;
          }}},
        {"key",
         {"key NAME",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            auto s = std::make_unique<KeyStep>();
            // `holdSeconds` stays empty, and that is what makes this step a `key` and not a
            // `hold`.
            s->key = parseKey(a, a[0]);
            return s;
          }}},
        {"hold",
         {"hold NAME SECONDS",
          [](const Args& a) -> StepPtr {
            a.count(2, 2);
            auto s = std::make_unique<KeyStep>();
            s->key = parseKey(a, a[0]);
            s->holdSeconds = a.seconds(1);
            return s;
          }}},
        {"goto",
         {"goto Class[#K]",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            auto s = std::make_unique<GotoStep>();
            s->target = bindInstance(a, a[0]);
            return s;
          }}},
        {"autoplay",
         {"autoplay SECONDS [leaving PERCENT%] [guide FOLDER]",
          [](const Args& a) -> StepPtr {
            // Five words at most: the time and two options of two words each.
            a.count(1, 5);
            auto s = std::make_unique<AutoplayStep>();
            s->request.gameSeconds = a.seconds(0);
            // Goes through the options in pairs, the keyword at i and its value at i + 1, in
            // either order. If one keyword is given twice, the later value replaces the earlier.
            for (std::size_t i = 1; i < a.size(); i += 2) {
              const std::string& word = a[i].text;
              if (a[i].quoted || (word != "leaving" && word != "guide"))
                a.fail("expected leaving PERCENT% or guide FOLDER, not " + quote(word));
              // Must come before the value is read: in `autoplay 60 leaving` i is 1 and the size
              // is 2, so there is no word at i + 1.
              if (i + 1 >= a.size()) a.fail(word + " needs a value");
              const std::string& value = a[i + 1].text;
              if (word == "guide") {
                s->request.guide = value;
                continue;
              }
              double percent = 0;
              // The size test refuses an empty word, on which back() would be undefined, and a
              // lone "%". For "25%" the number parsed is "25", stored below as 0.25.
              if (value.size() < 2 || value.back() != '%' ||
                  !parseNumber(value.substr(0, value.size() - 1), percent) || percent < 0 ||
                  percent > 100)
                a.fail(quote(value) + " is not a share of the time from 0% to 100%");
              s->request.minShareLeft = percent / 100;
            }
            return s;
          }}},
        {"ad",
         {"ad NETWORK ready|unready, ad rewarded NETWORK ready|unready, or "
          "ad result finished|skipped|failed",
          [](const Args& a) -> StepPtr {
            // A first, loose check that makes a[0] readable; each form then requires its exact
            // number of words.
            a.count(2, 3);
            auto s = std::make_unique<AdStep>();
            if (!a[0].quoted && a[0].text == "result") {
              a.count(2, 2);
              s->outcome = parseName<AdOutcome>(a, a[1], kOutcomeNames, "ad result");
              return s;
            }
            // The index of the network's name: 0 in the plain form, 1 after `rewarded`. The ready
            // word follows it in both.
            std::size_t i = 0;
            if (!a[0].quoted && a[0].text == "rewarded") {
              a.count(3, 3);
              s->rewarded = true;
              i = 1;
            } else {
              a.count(2, 2);
            }
            s->network = parseNetwork(a, a[i]);
            s->ready = parseReady(a, a[i + 1]);
            return s;
          }}},
        {"log",
         {"log memory|bodies|\"TEXT\"",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            // The quotes decide: `log "memory"` writes the word memory, while `log memory` writes
            // the process's size.
            if (a[0].quoted) {
              auto s = std::make_unique<LogTextStep>();
              s->text = a[0].text;
              return s;
            }
            if (!a[0].quoted && a[0].text == "bodies") return std::make_unique<LogBodiesStep>();
            if (a[0].text != "memory")
              a.fail("expected memory, bodies or a quoted text, found " + quote(a[0].text));
            return std::make_unique<LogMemoryStep>();
          }}},
        {"screenshot",
         {"screenshot FILE",
          [](const Args& a) -> StepPtr {
            a.count(1, 1);
            auto s = std::make_unique<ScreenshotStep>();
            s->file = a[0].text;
            return s;
          }}},
    };
    // The replay's commands must be added here, while the table can still be changed; the static
    // it is copied or moved into is const.
    addReplayCommands(table);
    return table;
  }();
  return t;
}

}  // namespace scriptlang

// The reverse of parseKey, reading the same array. The index is not checked, so `k` must be one of
// the keys listed there.
const char* scriptKeyName(ScriptKey k) {
  return scriptlang::kKeyNames[static_cast<int>(k)];
}

}  // namespace elimia
