// The replay's commands: the recording's set-up (`replay`, `screen`), what reached the game from
// outside (`keys`, `pointer`, `release-all`, `hand`, `app`) and the recorded path (`checkpoint`).
// The recorder (replay.cpp) writes them; docs/AUTOMATION.md, "Replays", describes them.
#include <charconv>
#include <cmath>

#include "platform/ads/ad_platform.h"
#include "platform/automation/replay.h"
#include "platform/automation/script_language.h"
#include "platform/core/game_object.h"
#include "platform/physics/character.h"
#include "platform/ui/input.h"
#include "platform/ui/key_controls.h"
#include "platform/ui/ui.h"

namespace elimia {

// Turns the lines of a replay into steps and plays them back through the driver. addReplayCommands
// enters a usage text and a parser for each command; a parser checks its words and builds a step,
// whose describe writes the line again and whose run acts on the game. The steps share the
// driver's playback state: `replay` sets it up and has to run before launch, `screen` adds the
// recorded size, and later steps read both. Input goes to the input system's queues, or as a
// closure into the playback's atInput list, which ReplayInputStep empties at the next input step.
// Checkpoints only compare and report.
std::uint64_t desktopAdSeed(Engine& engine) {
  // The draw moves the generator on, so one call more or less here shifts the random numbers that
  // follow. A draw of 0.25 gives the seed 250000000; any fraction left after the multiplication is
  // cut off.
  return static_cast<std::uint64_t>(engine.random().value() * 1e9);
}

namespace scriptlang {

namespace {

// Runs what the window did at a frame's input step at the same place in the replay, before every
// other system's input, as the window's own events came first: the hands' actions, and the keys
// standing in for on-screen controls (a replay of the window's play presses them again from the
// recorded keys, as the window did).
class ReplayInputStep final : public EngineSystem {
 public:
  explicit ReplayInputStep(ReplayPlayback& p) : playback(p) {}
  // With the platform's own events: before the input snapshot and the user interface read the
  // frame's input.
  SystemPhase phase() const override { return SystemPhase::Device; }
  void input() override {
    // The list is swapped out before it runs, so each action runs once, and one that adds another
    // action neither disturbs this loop nor runs in the same frame: the new one waits for the next
    // input step.
    std::vector<std::function<void()>> due;
    due.swap(playback.atInput);
    for (auto& f : due) f();
    // After the due actions, so that the key changes KeysStep left in atInput have reached the
    // controls by the time they are refreshed.
    if (playback.window) keys.refresh();
  }
  // Held by reference: the driver's playback has to outlive this system, and steps that run later
  // change what is seen here.
  ReplayPlayback& playback;
  KeyControls keys;
};

KeyControls* windowKeys(Automation& a) {
  if (!a.playback().window) return nullptr;
  auto* step = a.engine().system<ReplayInputStep>();
  return step ? &step->keys : nullptr;
}

// Reads straight into a float rather than through a double, so that the text replay::number wrote
// gives back the same value. The leading plus is skipped because from_chars does not take one. The
// whole word has to be used up, so "1.5x" is refused, and so are "inf" and "nan", which from_chars
// itself would read.
bool parseFloat(const Word& w, float& out) {
  if (w.quoted || w.text.empty()) return false;
  const char* b = w.text.data();
  const char* e = b + w.text.size();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e && std::isfinite(out);
}

// For values kept in double precision, such as the checkpoint's clock, which is later compared for
// equality and would not survive a float.
bool parseDouble(const Word& w, double& out) {
  return !w.quoted && parseNumber(w.text, out);
}

// The number at word `i`. An index past the end counts as a missing word, so parsers may ask for
// a[i + 1] without checking the size first; the message then leaves out its "found" part.
float floatAt(const Args& a, std::size_t i, const char* what) {
  float v = 0;
  if (i >= a.size() || !parseFloat(a[i], v))
    a.fail(std::string("expected ") + what + (i < a.size() ? ", found " + quote(a[i].text) : ""));
  return v;
}

// The whole-number counterpart of floatAt: a missing, quoted, negative or too large word is
// refused. The result is still only bounded by long long, so callers check their own range before
// narrowing it.
long long countAt(const Args& a, std::size_t i, const char* what) {
  long long v = 0;
  if (i >= a.size() || a[i].quoted || !parseCount(a[i].text, v))
    a.fail(std::string("expected ") + what + (i < a.size() ? ", found " + quote(a[i].text) : ""));
  return v;
}

// ---- set-up ----

struct ReplayStep : Script::Step {
  std::string build;
  long long fps = 60;
  std::uint64_t seed = 0;
  bool window = false, desktopAds = false;
  // Writes the flags in a fixed order, though the parser takes them in either.
  std::string describe() const override {
    return "replay " + quote(build) + " fps " + std::to_string(fps) + " seed " +
           std::to_string(seed) + (window ? " window" : "") + (desktopAds ? " desktop-ads" : "");
  }
  bool needsGame() const override { return false; }
  void run(Automation& a) const override {
    // The generator's seed and the choice of advertising networks below have to be in place before
    // the game starts, so a late `replay` line is an error.
    if (a.launched()) throw AutomationFailure("replay: the game is already running");
    ReplayPlayback& p = a.playback();
    p.active = true;
    // CheckpointStep uses this to name a frame by its time: at 60 frames/s, frame 120 is reported
    // as 2 s. The parser has made sure that fps is at least 1.
    p.recordedStep = 1.0 / static_cast<double>(fps);
    // Said up front, and the replay plays on: it may well follow the path anyway.
    if (build != buildVersion())
      a.notice(a.here() + ": recorded on build " + quote(build) + ", playing on build " +
               quote(buildVersion()) + ": the replay may leave the recorded path");
    // Rounded because the step is a fraction that seldom inverts exactly; a step of 1/60 has to
    // compare equal to a recorded 60.
    const long long playing = std::lround(1.0 / a.frameStep());
    if (playing != fps)
      a.notice(a.here() + ": recorded at " + std::to_string(fps) + " frames/s, playing at " +
               std::to_string(playing) + " frames/s: the replay will leave the recorded path");
    Engine& e = a.engine();
    // Seeded before desktopAdSeed draws from the same generator: the advertisements get the first
    // value of the sequence and the game the ones after it. Without desktop-ads nothing is drawn
    // here, and the game starts at the first value.
    e.random().seed(seed);
    if (desktopAds)
      AdPlatform::get().useSimulated(SimulatedAdSettings::desktop(), desktopAdSeed(e));
    // The window's keys walk the character; a headless recording had no such poll.
    p.window = window;
    if (window)
      CharacterInput::pollKeyboard();
    else
      CharacterInput::keyState = nullptr;
    // The hook is optional. Where it is set, live input is shut out and the screen size is left to
    // the window, which ScreenStep learns from liveScreen; that is why `replay` has to run before
    // `screen`.
    if (a.hooks().ignoreLiveInput) {
      a.hooks().ignoreLiveInput();
      p.liveScreen = true;
    }
    if (!e.system<ReplayInputStep>()) e.addSystem<ReplayInputStep>(p);
  }
};

struct ScreenStep : Script::Step {
  int width = 0, height = 0;
  std::string describe() const override {
    return "screen " + std::to_string(width) + " " + std::to_string(height);
  }
  bool needsGame() const override { return false; }
  void run(Automation& a) const override {
    ReplayPlayback& p = a.playback();
    // The recorded size is kept even when the screen can be set to it, since PointerStep and
    // TouchStep compare it with the actual size at each event. With equal sizes they pass the
    // positions on unscaled.
    p.recordedWidth = width;
    p.recordedHeight = height;
    // In the window the screen is the window's: the positions are scaled to it instead.
    if (!p.liveScreen) UiSystem::get().setScreenSize(width, height);
  }
};

// ---- what reached the game ----

struct KeysStep : Script::Step {
  enum class Mode { Down, Up, Back } mode = Mode::Down;
  // Empty for `keys back`, which names no key.
  std::vector<Key> keys;
  std::string describe() const override {
    std::string d = mode == Mode::Back ? "keys back" : mode == Mode::Down ? "keys down" : "keys up";
    for (Key k : keys) d += std::string(" ") + keyName(k);
    return d;
  }
  void run(Automation& a) const override {
    InputSystem& in = InputSystem::get();
    if (mode == Mode::Back) return in.queueBackKey();
    for (Key k : keys) in.queueKey(k, mode == Mode::Down);
    // In the window each key also worked its on-screen stand-ins as it came in.
    if (KeyControls* controls = windowKeys(a)) {
      const bool down = mode == Mode::Down;
      for (Key k : keys)
        a.playback().atInput.push_back([controls, k, down] { controls->key(k, down); });
    }
  }
};

struct PointerStep : Script::Step {
  struct Item {
    enum class Kind { Position, Motion, Down, Up } kind;
    Vec2 v;
  };
  // In the order written, which run keeps: a position before `down` says where the press lands,
  // and one after it is a drag.
  std::vector<Item> items;
  std::string describe() const override {
    std::string d = "pointer";
    for (const Item& i : items) {
      if (i.kind == Item::Kind::Down || i.kind == Item::Kind::Up) {
        d += i.kind == Item::Kind::Down ? " down" : " up";
        continue;
      }
      // Numbers go through replay::number so that a described line reads back to the same floats.
      d.append(i.kind == Item::Kind::Motion ? " by " : " ").append(replay::number(i.v.x));
      d.append(" ").append(replay::number(i.v.y));
    }
    return d;
  }
  void run(Automation& a) const override {
    // Positions are the recorded screen's; another screen size scales them to the same place.
    const ReplayPlayback& p = a.playback();
    const UiSystem& ui = UiSystem::get();
    // Stays at 1 while no recorded size is known, which also keeps the division away from zero. A
    // recording made at 1280x720 and played at 1920x1080 gives 1.5 on both axes, so the position
    // 640 360 is queued as 960 540. The axes are scaled separately, so another aspect ratio
    // stretches the path.
    Vec2 k{1, 1};
    if (p.recordedWidth > 0 && p.recordedHeight > 0 &&
        (ui.screenWidth() != p.recordedWidth || ui.screenHeight() != p.recordedHeight))
      k = {static_cast<float>(ui.screenWidth()) / static_cast<float>(p.recordedWidth),
           static_cast<float>(ui.screenHeight()) / static_cast<float>(p.recordedHeight)};
    InputSystem& in = InputSystem::get();
    for (const Item& i : items) {
      switch (i.kind) {
        case Item::Kind::Position:
          in.queuePointerPosition(k.x == 1 && k.y == 1 ? i.v : Vec2{i.v.x * k.x, i.v.y * k.y});
          break;
        case Item::Kind::Motion:
          // A motion is a difference between two positions, so the same factors fit it: at 1.5,
          // `by 10 0` becomes 15 0.
          in.queuePointerMotion(k.x == 1 && k.y == 1 ? i.v : Vec2{i.v.x * k.x, i.v.y * k.y});
          break;
        case Item::Kind::Down:
          in.queuePointerButton(true);
          break;
        case Item::Kind::Up:
          in.queuePointerButton(false);
          break;
      }
    }
  }
};

// A finger beside the pointer going down, moving or lifting at the next input step.
struct TouchStep : Script::Step {
  int finger = 1;
  TouchPhase phase = TouchPhase::Move;
  Vec2 at;
  std::string describe() const override {
    const char* word = phase == TouchPhase::Down ? " down "
                       : phase == TouchPhase::Up ? " up "
                                                 : " ";
    return "touch " + std::to_string(finger) + word + replay::number(at.x) + " " +
           replay::number(at.y);
  }
  // The scale is worked out when the step runs, from the screen size at that moment. With a
  // recorded height of 720 and an actual one of 1080, a y of 100 becomes 150.
  void run(Automation& a) const override {
    const ReplayPlayback& p = a.playback();
    const UiSystem& ui = UiSystem::get();
    Vec2 v = at;  // the recorded screen's place, scaled as the pointer's is
    if (p.recordedWidth > 0 && p.recordedHeight > 0 &&
        (ui.screenWidth() != p.recordedWidth || ui.screenHeight() != p.recordedHeight))
      v = {at.x * static_cast<float>(ui.screenWidth()) / static_cast<float>(p.recordedWidth),
           at.y * static_cast<float>(ui.screenHeight()) / static_cast<float>(p.recordedHeight)};
    InputSystem::get().queueTouch(finger, phase, v);
  }
};

// Reaches the input system only. Controls that the window's keys were holding are let go by
// AppStep, on `focus-lost` or `suspend`.
struct ReleaseAllStep : Script::Step {
  std::string describe() const override { return "release-all"; }
  void run(Automation&) const override { InputSystem::get().queueReleaseAll(); }
};

// Indexed by HandAction in both directions: describe casts the action to an index, and the parser
// casts the index of the matching word back. The order here has to follow the enum, or a line
// would be read as a different action.
const char* kHandWords[] = {"down", "up", "tap", "stick", "let-go"};

struct HandStep : Script::Step {
  HandAction action = HandAction::Tap;
  std::string path;
  // Tells apart objects that share a path, counted from 0.
  std::size_t copy = 0;
  Vec2 stick;
  bool atInput = false;
  std::string describe() const override {
    std::string d =
        std::string("hand ") + kHandWords[static_cast<int>(action)] + " " + asWord(path);
    // Copy 0 is the parser's default and is left out.
    if (copy) d += " copy " + std::to_string(copy);
    if (action == HandAction::Stick)
      d.append(" ").append(replay::number(stick.x)).append(" ").append(replay::number(stick.y));
    return d + (atInput ? " at-input" : "");
  }
  // Carries it out now; what it acts on missing means the replay left its path.
  void act(Automation& a) const {
    // Looked up when the action is carried out, not when the line is read, since the object may
    // only come into being during the run. A missing object and one without the needed component
    // are reported alike.
    GameObject* o = replay::findByPath(a.engine(), path, copy);
    const char* what = kHandWords[static_cast<int>(action)];
    // The two stick actions need a CharacterInput on the object; the other three need a UiControl.
    if (action == HandAction::Stick || action == HandAction::StickRelease) {
      auto* in = o ? o->getComponent<CharacterInput>() : nullptr;
      if (!in) return a.leftPath("no walking character at " + quote(path) + " to " + what);
      if (action == HandAction::Stick)
        in->steerByHand(stick.x, stick.y);
      else
        in->releaseByHand();
      return;
    }
    auto* c = o ? o->getComponent<UiControl>() : nullptr;
    if (!c) return a.leftPath("no control at " + quote(path) + " to " + what);
    // handDown and handTap tell whether the control took the action. handUp gives no answer, so
    // letting go counts as done.
    bool acted = true;
    if (action == HandAction::Down)
      acted = handDown(*c);
    else if (action == HandAction::Up)
      handUp(*c);
    else
      acted = handTap(*c);
    if (!acted) a.leftPath("the control at " + quote(path) + " did not take the " + what);
  }
  void run(Automation& a) const override {
    if (!atInput) return act(a);
    Automation* driver = &a;
    // The closure keeps pointers to this step and to the driver, so both have to exist until the
    // next input step has run it.
    a.playback().atInput.push_back([this, driver] { act(*driver); });
  }
};

struct AppStep : Script::Step {
  std::string what;
  bool atInput = false;
  std::string describe() const override { return "app " + what + (atInput ? " at-input" : ""); }
  // `focus-gained` and `resume` match none of the branches: they are accepted and described, but
  // change nothing here.
  void act(Automation& a) const {
    // Focus and suspension ran no frame; the window let go of the controls its keys held then
    // (the keys themselves have a release-all line). The player's close or skip of an
    // advertisement goes to the networks.
    if (what == "focus-lost" || what == "suspend")
      if (KeyControls* controls = windowKeys(a)) controls->releaseAll();
    AdPlatform* ads = AdPlatform::find();
    SimulatedAds* sim = ads ? ads->simulated() : nullptr;
    // Without simulated networks there is no advertisement to act on, so `ad-close` and `ad-skip`
    // pass without a report.
    if (!sim) return;
    if (what == "ad-close") sim->close();
    if (what == "ad-skip") sim->skip();
  }
  void run(Automation& a) const override {
    if (!atInput) return act(a);
    Automation* driver = &a;
    a.playback().atInput.push_back([this, driver] { act(*driver); });
  }
};

// ---- the recorded path ----

struct CheckpointStep : Script::Step {
  long long frame = 0;
  std::string scene;
  bool hasPlayer = false;
  Vec3 player;
  // Compared exactly, as the player's position is: the recorded text reads back to the same value,
  // so even a difference in the last bit shows that the runs have parted.
  double clock = 0;
  std::string describe() const override {
    // Appended piece by piece: " " + a temporary string trips a false -Wrestrict of GCC 12 -O3.
    std::string d = "checkpoint ";
    d.append(std::to_string(frame)).append(" scene ").append(asWord(scene)).append(" player");
    if (hasPlayer)
      for (float c : {player.x, player.y, player.z}) d.append(" ").append(replay::number(c));
    else
      d.append(" none");
    return d.append(" clock ").append(replay::number(clock));
  }
  void run(Automation& a) const override {
    Engine& e = a.engine();
    const long long now = static_cast<long long>(e.time().frameCount);
    // Built by appending: "literal" + a temporary string trips a false -Wrestrict of GCC 12 -O3.
    std::string head = "checkpoint ";
    head.append(fmtNumber(static_cast<double>(frame) * a.playback().recordedStep)).append(" s");
    // Checked first because at another frame the scene, position and clock belong to a different
    // moment, and comparing them would say nothing.
    if (now != frame)
      return a.leftPath(head.append(" was recorded at frame ")
                            .append(std::to_string(frame))
                            .append(", reached at frame ")
                            .append(std::to_string(now)));
    head.append(": ");
    if (e.activeScene() != scene)
      return a.leftPath(head.append("scene ")
                            .append(quote(e.activeScene()))
                            .append(", recorded ")
                            .append(quote(scene)));
    // The hook may be unset; that counts as having no player, which agrees with a checkpoint
    // recorded with `none`.
    GameObject* p = a.hooks().currentPlayer ? a.hooks().currentPlayer(e) : nullptr;
    auto shown = [](Vec3 v) {
      std::string t = "(";
      t.append(replay::number(v.x)).append(", ").append(replay::number(v.y)).append(", ");
      return t.append(replay::number(v.z)).append(")");
    };
    // One side has a player and the other has none. Past this test `p` is set exactly when
    // hasPlayer is, so the position is compared only when both exist.
    if (hasPlayer != (p != nullptr))
      return a.leftPath(p ? head.append("a player at ")
                                .append(shown(p->transform.position()))
                                .append(", recorded none")
                          : head.append("no player, recorded one at ").append(shown(player)));
    if (p) {
      const Vec3 found = p->transform.position();
      if (found.x != player.x || found.y != player.y || found.z != player.z)
        return a.leftPath(head.append("the player at ")
                              .append(shown(found))
                              .append(", recorded ")
                              .append(shown(player)));
    }
    if (e.time().time != clock)
      return a.leftPath(head.append("the game clock at ")
                            .append(replay::number(e.time().time))
                            .append(" s, recorded ")
                            .append(replay::number(clock))
                            .append(" s"));
  }
};

// Trailing `at-input`: the action waits for the next frame's input step.
bool takeAtInput(Args& a) {
  // A quoted "at-input" is left alone as an ordinary word. The word is removed from `a`, so the
  // parser's own count and index checks do not see it, and callers pass a copy of their arguments.
  if (a.size() > 0 && !a.words.back().quoted && a.words.back().text == "at-input") {
    a.words.pop_back();
    return true;
  }
  return false;
}

}  // namespace

// Parsers get the words after the command's name, so a[0] is the first argument. They only check
// and build; the game is not touched until the step runs.
void addReplayCommands(std::map<std::string, CommandSpec, std::less<>>& t) {
  t["replay"] = {"replay BUILD fps N seed S [window] [desktop-ads]", [](const Args& a) -> StepPtr {
                   // Five words are fixed (BUILD, fps, N, seed, S) and two are optional flags.
                   a.count(5, 7);
                   auto s = std::make_unique<ReplayStep>();
                   if (!a[0].quoted) a.fail("write the build in double quotes");
                   s->build = a[0].text;
                   a.literal(1, "fps");
                   // At least 1, because ReplayStep divides by it.
                   s->fps = countAt(a, 2, "frames per second");
                   if (s->fps < 1 || s->fps > 1000)
                     a.fail("frames per second from 1 to 1000, found " + quote(a[2].text));
                   a.literal(3, "seed");
                   const std::string& seed = a.bare(4, "the seed");
                   // Read directly as an unsigned 64-bit number, because countAt stops at the
                   // largest long long and would refuse the upper half of the seeds. A minus sign
                   // is refused, as from_chars takes none for an unsigned type.
                   auto [p, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), s->seed);
                   if (ec != std::errc() || p != seed.data() + seed.size())
                     a.fail(quote(seed) + " is not a seed (a whole number)");
                   // The flags may come in either order, but each only once: a repeated `window`
                   // fails its test and falls through to the error.
                   for (std::size_t i = 5; i < a.size(); ++i) {
                     if (!a[i].quoted && a[i].text == "window" && !s->window)
                       s->window = true;
                     else if (!a[i].quoted && a[i].text == "desktop-ads" && !s->desktopAds)
                       s->desktopAds = true;
                     else
                       a.fail("expected window or desktop-ads, found " + quote(a[i].text));
                   }
                   return s;
                 }};
  t["screen"] = {"screen WIDTH HEIGHT", [](const Args& a) -> StepPtr {
                   a.count(2, 2);
                   auto s = std::make_unique<ScreenStep>();
                   const long long w = countAt(a, 0, "a width in pixels");
                   const long long h = countAt(a, 1, "a height in pixels");
                   // The lower bound keeps the recorded size usable as a divisor when positions
                   // are scaled; the upper one makes the casts to int below lossless.
                   if (w < 1 || h < 1 || w > 16384 || h > 16384)
                     a.fail("a screen from 1x1 to 16384x16384 pixels");
                   s->width = static_cast<int>(w);
                   s->height = static_cast<int>(h);
                   return s;
                 }};
  t["keys"] = {"keys down|up NAME..., or keys back", [](const Args& a) -> StepPtr {
                 a.count(1, 64);
                 auto s = std::make_unique<KeysStep>();
                 const std::string& mode = a.bare(0, "down, up or back");
                 if (mode == "back") {
                   a.count(1, 1);
                   s->mode = KeysStep::Mode::Back;
                   return s;
                 }
                 if (mode != "down" && mode != "up")
                   a.fail("expected down, up or back, found " + quote(mode));
                 // Counted again now that the mode is known: `down` and `up` need at least one
                 // key, while `back` stood alone.
                 a.count(2, 64);
                 s->mode = mode == "down" ? KeysStep::Mode::Down : KeysStep::Mode::Up;
                 for (std::size_t i = 1; i < a.size(); ++i) {
                   std::optional<Key> k = a[i].quoted ? std::nullopt : keyFromName(a[i].text);
                   if (!k) a.fail("unknown key " + quote(a[i].text));
                   s->keys.push_back(*k);
                 }
                 return s;
               }};
  t["pointer"] = {"pointer [X Y] [by DX DY] [down] [up]...", [](const Args& a) -> StepPtr {
                    a.count(1, 256);
                    auto s = std::make_unique<PointerStep>();
                    using Kind = PointerStep::Item::Kind;
                    // Each turn moves on by the words it used. `pointer 10 20 down by 5 0 up` goes
                    // through the indexes 0, 2, 3 and 6 and gives a position, a press, a motion
                    // and a release. A number missing at the end is caught by floatAt.
                    for (std::size_t i = 0; i < a.size();) {
                      const Word& w = a[i];
                      if (!w.quoted && (w.text == "down" || w.text == "up")) {
                        s->items.push_back({w.text == "down" ? Kind::Down : Kind::Up, {}});
                        ++i;
                      } else if (!w.quoted && w.text == "by") {
                        const float x = floatAt(a, i + 1, "a motion in pixels");
                        const float y = floatAt(a, i + 2, "a motion in pixels");
                        s->items.push_back({Kind::Motion, {x, y}});
                        i += 3;
                      } else {
                        const float x = floatAt(a, i, "a position in pixels, by, down or up");
                        const float y = floatAt(a, i + 1, "a position in pixels");
                        s->items.push_back({Kind::Position, {x, y}});
                        i += 2;
                      }
                    }
                    return s;
                  }};
  t["touch"] = {
      "touch FINGER [down|up] X Y", [](const Args& a) -> StepPtr {
        a.count(3, 4);
        auto s = std::make_unique<TouchStep>();
        const long long n = countAt(a, 0, "a finger's number (1 and up)");
        if (n < 1 || n > 64) a.fail("a finger's number is 1 to 64, found " + a[0].text);
        s->finger = static_cast<int>(n);
        // The place of X: 1 without a phase word, 2 with one. Four words have to include a phase,
        // while `touch 2 down 5` has only three and fails in floatAt for want of a y.
        std::size_t i = 1;
        const Word& w = a[1];
        if (!w.quoted && (w.text == "down" || w.text == "up")) {
          s->phase = w.text == "down" ? TouchPhase::Down : TouchPhase::Up;
          i = 2;
        } else if (a.size() == 4) {
          a.fail("expected down or up, found " + quote(w.text));
        }
        // A braced list is evaluated from left to right, so a bad x is reported before a bad y.
        s->at = {floatAt(a, i, "a position in pixels"), floatAt(a, i + 1, "a position in pixels")};
        return s;
      }};
  t["release-all"] = {"release-all", [](const Args& a) -> StepPtr {
                        a.count(0, 0);
                        return std::make_unique<ReleaseAllStep>();
                      }};
  t["hand"] = {
      "hand down|up|tap|let-go PATH [copy K] [at-input], or hand stick PATH X Y "
      "[copy K] [at-input]",
      [](const Args& args) -> StepPtr {
        // A copy, because takeAtInput removes a word and the arguments come in as const.
        Args a = args;
        auto s = std::make_unique<HandStep>();
        s->atInput = takeAtInput(a);
        // At most the action, the path, `copy K` and the stick's two numbers; `at-input` is
        // already gone.
        a.count(2, 6);
        const std::string& what = a.bare(0, "the action");
        bool known = false;
        for (std::size_t i = 0; i < std::size(kHandWords); ++i)
          if (what == kHandWords[i]) {
            s->action = static_cast<HandAction>(i);
            known = true;
          }
        if (!known) a.fail("expected down, up, tap, stick or let-go, found " + quote(what));
        s->path = a[1].text;
        if (s->path.empty()) a.fail("the object's path is empty");
        std::size_t i = 2;
        if (i < a.size() && !a[i].quoted && a[i].text == "copy") {
          const long long k = countAt(a, i + 1, "which copy (0 or more)");
          if (k > 100000) a.fail("copy " + std::to_string(k) + " is out of range");
          s->copy = static_cast<std::size_t>(k);
          i += 2;
        }
        if (s->action == HandAction::Stick) {
          s->stick = {floatAt(a, i, "the stick's x"), floatAt(a, i + 1, "the stick's y")};
          i += 2;
        }
        // Words left over are an error: `hand tap PATH 5` stops at index 2 of 3.
        if (i != a.size()) throw ParseError("usage: " + a.usage);
        return s;
      }};
  t["app"] = {"app focus-lost|focus-gained|suspend|resume|ad-close|ad-skip [at-input]",
              [](const Args& args) -> StepPtr {
                Args a = args;
                auto s = std::make_unique<AppStep>();
                s->atInput = takeAtInput(a);
                a.count(1, 1);
                s->what = a.bare(0, "what happened");
                // A known word returns from inside the loop, so reaching the call after it means
                // that none matched.
                for (const char* w :
                     {"focus-lost", "focus-gained", "suspend", "resume", "ad-close", "ad-skip"})
                  if (s->what == w) return s;
                a.fail(
                    "expected focus-lost, focus-gained, suspend, resume, ad-close or ad-skip, "
                    "found " +
                    quote(s->what));
              }};
  t["checkpoint"] = {
      "checkpoint FRAME scene NAME player X Y Z|none clock SECONDS", [](const Args& a) -> StepPtr {
        // Seven words when the player is `none`, nine with three coordinates. Eight pass this
        // count but fail the check for exactly two words after the player.
        a.count(7, 9);
        auto s = std::make_unique<CheckpointStep>();
        s->frame = countAt(a, 0, "a frame number");
        a.literal(1, "scene");
        s->scene = a[2].text;
        a.literal(3, "player");
        std::size_t i = 4;
        if (!a[i].quoted && a[i].text == "none") {
          ++i;
        } else {
          s->hasPlayer = true;
          s->player = {floatAt(a, i, "the player's x"), floatAt(a, i + 1, "the player's y"),
                       floatAt(a, i + 2, "the player's z")};
          i += 3;
        }
        // Comes before the two reads below, which need both `clock` and its value to be there: i
        // is 5 of 7 words after `none`, or 7 of 9 after coordinates.
        if (i + 2 != a.size()) throw ParseError("usage: " + a.usage);
        a.literal(i, "clock");
        if (!parseDouble(a[i + 1], s->clock))
          a.fail(quote(a[i + 1].text) + " is not a number of seconds");
        return s;
      }};
}

}  // namespace scriptlang
}  // namespace elimia
