// Replays at the driver's level: what the recorder writes for each kind of input (held input in
// one line, a hand's action between frames or at the input step), that a recording plays back to
// the same frames, inputs and random numbers, how the first step off the recorded path is told,
// and how damaged or hostile recordings are refused with FILE:LINE.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "platform/automation/replay.h"
#include "platform/core/preferences.h"
#include "platform/physics/character.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/script_checks.h"

namespace replay_test {

using namespace elimia;
using driver_test::add;
using driver_test::QuietLog;

// Writes, each frame, the frame number, the held keys, the pointer, the stick and a random
// number; and the frame at which a control's binding ran. Two runs with equal logs took in the
// same input at the same moments.
class ReplayTestProbe : public Component {
 public:
  void onFrame() override {
    const InputSystem& in = InputSystem::get();
    std::string keys;
    for (Key k : {Key::W, Key::A, Key::Escape})
      if (in.keyHeld(k)) keys += std::string(" ") + keyName(k);
    const Vec2 p = in.pointerPosition();
    const auto* walker = Engine::current().findObject("Pad/Walker")->getComponent<CharacterInput>();
    std::ostringstream line;
    line << "frame " << now() << keys << (in.pointerHeld() ? " held" : "") << " at " << p.x << ","
         << p.y << " stick " << walker->joystick.x << "," << walker->joystick.y << " roll "
         << Engine::current().random().range(0, 1000000);
    Log::info(line.str());
  }
  void Down(std::string name) { Log::info(name + " down at frame " + now()); }
  void Click(std::string name) { Log::info(name + " tapped at frame " + now()); }
  void Note(int n) { Log::info("note " + std::to_string(n) + " at frame " + now()); }
  static std::string now() { return std::to_string(Engine::current().time().frameCount); }
};

ELIMIA_COMPONENT(ReplayTestProbe, Component) {
  r.op("Down", &ReplayTestProbe::Down);
  r.op("Click", &ReplayTestProbe::Click);
  r.op("Note", &ReplayTestProbe::Note);
}

// "Pad": the probe, a walking character's input and two buttons of the same path.
SceneSource padScenes() {
  std::map<std::string, driver_test::SceneMaker> m;
  m["Pad"] = [](Engine& e, std::vector<GameObject*>& roots) {
    GameObject* pad = e.createStaged("Pad", nullptr);
    add<ReplayTestProbe>(pad);
    add<CharacterInput>(e.createStaged("Walker", pad));
    for (const char* name : {"first", "second"}) {
      auto* b = add<UiButton>(e.createStaged("Button", pad));
      b->onPointerDown.bind(pad, "ReplayTestProbe", "Down", OpArg{std::string(name)});
      b->onClick.bind(pad, "ReplayTestProbe", "Click", OpArg{std::string(name)});
    }
    roots = {pad};
  };
  return driver_test::sourceOf(m);
}

UiControl* button(Engine& e, std::size_t copy) {
  return replay::findByPath(e, "Pad/Button", copy)->getComponent<UiControl>();
}

// Stands for the window: at the next frame's input step, a key held on the keyboard holds an
// on-screen control down.
class WindowHands : public EngineSystem {
 public:
  UiControl* holdAtNextInput = nullptr;
  SystemPhase phase() const override { return SystemPhase::Device; }
  void input() override {
    if (UiControl* c = std::exchange(holdAtNextInput, nullptr)) handDown(*c);
  }
};

struct Recorded {
  std::string text;
  std::vector<std::string> log;
};

std::vector<std::string> logTexts() {
  std::vector<std::string> out;
  for (const auto& l : Log::lines()) out.push_back(l.text);
  return out;
}

// A play with every kind of input; returns the recording and the log it made.
Recorded recordPlay() {
  Engine engine;
  Automation driver{engine, padScenes(), {1.0 / 60, false}};
  driver.hooks().firstScene = "Pad";
  auto& hands = engine.addSystem<WindowHands>();
  RecordingSetup setup;
  setup.seed = 7;
  engine.random().seed(setup.seed);
  auto& rec = engine.addSystem<ReplayRecorder>(engine, setup);
  rec.keepInMemory();
  rec.attach(driver);
  EXPECT_PASSES(driver.run("set-pref Coins int 5\nlaunch\nframes 2\n", "play.txt"));
  InputSystem& in = InputSystem::get();
  in.queueKey(Key::W, true);
  in.queueKey(Key::A, true);
  for (int i = 0; i < 131; ++i) driver.runFrame();  // held: nothing more to write
  in.queuePointerPosition({100.5f, 200.25f});
  in.queuePointerButton(true);
  in.queueTouch(1, TouchPhase::Down, {30, 40.5f});  // a second thumb beside the pointer
  driver.runFrame();
  in.queuePointerMotion({3, -1});
  in.queuePointerButton(false);
  in.queueTouch(1, TouchPhase::Move, {32, 41});
  in.queueTouch(1, TouchPhase::Up, {32, 41});
  in.queueKey(Key::W, false);
  in.queueBackKey();
  driver.runFrame();
  handTap(*button(engine, 0));  // between frames, as the driver and the automated player tap
  driver.runFrame();
  hands.holdAtNextInput = button(engine, 1);  // inside the next frame, as the window's keys
  driver.runFrame();
  auto* walker = engine.findObject("Pad/Walker")->getComponent<CharacterInput>();
  walker->steerByHand(0.5f, -0.25f);
  driver.runFrame();
  walker->steerByHand(0.5f, -0.25f);  // held still: nothing to write
  driver.runFrame();
  walker->releaseByHand();
  EXPECT_PASSES(driver.run("call ReplayTestProbe.Note 3\nframes 3\n", "play.txt"));
  rec.detach();
  return {rec.text(), logTexts()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Replay, ARecordingWritesEachInputOnceAndPlaysBackToTheSameFrames) {
  QuietLog quiet;
  const Recorded r = recordPlay();
  // The lines after the set-up, checkpoints aside: held input writes nothing while held, the
  // frames in between are counted, a hand inside a frame is marked for its input step.
  std::vector<std::string> lines;
  std::vector<std::string> checkpoints;
  for (const std::string& l : linesOf(r.text)) {
    if (l.rfind("checkpoint ", 0) == 0)
      checkpoints.push_back(l);
    else if (l.rfind("#", 0) != 0 && l.rfind("replay ", 0) != 0)
      lines.push_back(l);
  }
  // The frames written between two lines are split where a checkpoint came: add them up.
  std::vector<std::string> merged;
  for (const std::string& l : lines) {
    if (l.rfind("frames ", 0) == 0 && !merged.empty() && merged.back().rfind("frames ", 0) == 0)
      merged.back() =
          "frames " + std::to_string(std::stoll(merged.back().substr(7)) + std::stoll(l.substr(7)));
    else
      merged.push_back(l);
  }
  const std::vector<std::string> expected = {
      "screen 1280 720",
      "set-pref Coins int 5",
      "launch",
      "frames 2",
      "keys down W A",
      "frames 131",
      "pointer 100.5 200.25 down",
      "touch 1 down 30 40.5",
      "frames 1",
      "pointer by 3 -1 up",
      "touch 1 32 41",
      "touch 1 up 32 41",
      "keys up W",
      "keys back",
      "frames 1",
      "hand tap Pad/Button",
      "frames 1",
      "hand down Pad/Button copy 1 at-input",
      "frames 1",
      "hand stick Pad/Walker 0.5 -0.25",
      "frames 2",
      "hand let-go Pad/Walker",
      "call ReplayTestProbe.Note 3",
      "frames 3",
  };
  EXPECT_EQ(merged, expected) << r.text;
  // Every second, where the game stood.
  ASSERT_EQ(checkpoints.size(), 2u) << r.text;
  EXPECT_EQ(checkpoints[0], "checkpoint 60 scene Pad player none clock 1.0000000521540642");
  EXPECT_EQ(r.text.find("replay \"" + std::string(buildVersion()) + "\" fps 60 seed 7\n"),
            r.text.find("replay "));

  // Played back by a driver of its own, from another seed: the same frames, inputs, taps at the
  // same frames (before one, or inside it) and random numbers.
  Engine engine;
  engine.random().seed(99);
  Automation driver{engine, padScenes(), {1.0 / 60, false}};
  driver.hooks().firstScene = "Pad";
  EXPECT_PASSES(driver.run(r.text, "rec.txt"));
  EXPECT_EQ(logTexts(), r.log);
  EXPECT_EQ(engine.prefs().getInt("Coins"), 5);
  const auto has = [&](const std::string& s) {
    return std::find(r.log.begin(), r.log.end(), s) != r.log.end();
  };
  EXPECT_TRUE(has("first tapped at frame 135")) << "a tap between frames 135 and 136";
  EXPECT_TRUE(has("second down at frame 137")) << "a hold inside frame 137";
}

// An edit of the recording, and what the replay says of it: the first place it leaves the path,
// by line and frame, and it plays on to the end.
TEST(Replay, TheFirstStepOffTheRecordedPathIsToldByNameAndFrame) {
  QuietLog quiet;
  const Recorded r = recordPlay();
  struct Case {
    std::string from, to;  // the edit
    std::string told;      // what the replay says (after "rec.txt:LINE: ")
  };
  const std::vector<Case> cases = {
      {"clock 1.0000000521540642", "clock 1.5",
       "the replay left the recorded path at frame 60: checkpoint 1 s: the game clock at "
       "1.0000000521540642 s, recorded 1.5 s"},
      {"checkpoint 60 scene Pad", "checkpoint 60 scene Menu",
       "the replay left the recorded path at frame 60: checkpoint 1 s: scene \"Pad\", recorded "
       "\"Menu\""},
      {"checkpoint 60 ", "checkpoint 61 ",
       "the replay left the recorded path at frame 60: checkpoint 1.01667 s was recorded at "
       "frame 61, reached at frame 60"},
      {"hand tap Pad/Button", "hand tap Pad/Knob",
       "the replay left the recorded path at frame 135: no control at \"Pad/Knob\" to tap"},
      {"hand let-go Pad/Walker", "hand let-go Pad/Button",
       "the replay left the recorded path at frame 139: no walking character at \"Pad/Button\" "
       "to let-go"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    std::string edited = r.text;
    const std::size_t at = edited.find(c.from);
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, c.from.size(), c.to);
    const int line = static_cast<int>(std::count(edited.begin(), edited.begin() + at, '\n')) + 1;

    Engine engine;
    Automation driver{engine, padScenes(), {1.0 / 60, false}};
    driver.hooks().firstScene = "Pad";
    std::vector<std::string> told;
    driver.setNoticeSink([&](const std::string& t) { told.push_back(t); });
    const std::optional<ScriptFailure> f = driver.run(edited, "rec.txt");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "rec.txt:" + std::to_string(line) + ": " + c.told);
    // It played on: the frames after the edit ran too.
    EXPECT_EQ(engine.time().frameCount, 142u);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->line, line);
    EXPECT_EQ(f->message.rfind("the replay left the recorded path at frame ", 0), 0u) << f->text();
  }
}

TEST(Replay, AnotherBuildOrFrameRateIsToldBeforeAnythingRuns) {
  QuietLog quiet;
  const Recorded r = recordPlay();
  std::string otherBuild = r.text;
  const std::string build = "\"" + std::string(buildVersion()) + "\"";
  otherBuild.replace(otherBuild.find(build), build.size(), "\"0.0 older\"");

  Engine engine;
  Automation driver{engine, padScenes(), {1.0 / 30, false}};
  driver.hooks().firstScene = "Pad";
  std::vector<std::string> told;
  std::uint64_t framesWhenTold = 1;
  driver.setNoticeSink([&](const std::string& t) {
    if (told.empty()) framesWhenTold = engine.time().frameCount;
    told.push_back(t);
  });
  EXPECT_TRUE(driver.run(otherBuild, "rec.txt"));
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(framesWhenTold, 0u) << "told only after frames ran";
  EXPECT_EQ(told[0], "rec.txt:3: recorded on build \"0.0 older\", playing on build " + build +
                         ": the replay may leave the recorded path");
  EXPECT_EQ(told[1],
            "rec.txt:3: recorded at 60 frames/s, playing at 30 frames/s: the replay will leave "
            "the recorded path");
  EXPECT_NE(told[2].find("the replay left the recorded path at frame 60: checkpoint 1 s: the "
                         "game clock at 2"),
            std::string::npos)
      << told[2];
}

// Damaged and hostile recordings: one FILE:LINE error each, and nothing runs.
TEST(ReplayParse, DamagedLinesNameTheFault) {
  struct Case {
    std::string line;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"keys down", "usage: keys down|up NAME..., or keys back"},
      {"keys sideways W", "keys: expected down, up or back, found \"sideways\""},
      {"keys down Wibble", "keys: unknown key \"Wibble\""},
      {"keys back W", "usage: keys down|up NAME..., or keys back"},
      {"pointer", "usage: pointer [X Y] [by DX DY] [down] [up]..."},
      {"pointer 10", "pointer: expected a position in pixels"},
      {"pointer 10 nan", "pointer: expected a position in pixels, found \"nan\""},
      {"pointer 1e39 0", "pointer: expected a position in pixels, by, down or up, found \"1e39\""},
      {"pointer by 3", "pointer: expected a motion in pixels"},
      {"release-all now", "usage: release-all"},
      {"touch 1 down 10", "touch: expected a position in pixels"},
      {"touch 0 10 20", "touch: a finger's number is 1 to 64, found 0"},
      {"touch 1 sideways 10 20", "touch: expected down or up, found \"sideways\""},
      {"touch x 10 20", "touch: expected a finger's number (1 and up), found \"x\""},
      {"hand tap",
       "usage: hand down|up|tap|let-go PATH [copy K] [at-input], or hand stick PATH X "
       "Y [copy K] [at-input]"},
      {"hand poke Pad/Button", "hand: expected down, up, tap, stick or let-go, found \"poke\""},
      {"hand tap \"\"", "hand: the object's path is empty"},
      {"hand tap Pad/Button copy -1", "hand: expected which copy (0 or more), found \"-1\""},
      {"hand tap Pad/Button copy 100001", "hand: copy 100001 is out of range"},
      {"hand stick Pad/Walker 0.5", "hand: expected the stick's y"},
      {"hand tap Pad/Button extra",
       "usage: hand down|up|tap|let-go PATH [copy K] [at-input], or hand stick PATH X Y [copy "
       "K] [at-input]"},
      {"app explode",
       "app: expected focus-lost, focus-gained, suspend, resume, ad-close or "
       "ad-skip, found \"explode\""},
      {"checkpoint 60 scene Pad player 1 2 clock 1",
       "checkpoint: expected the player's z, found \"clock\""},
      {"checkpoint 60 scene Pad player none clock",
       "usage: checkpoint FRAME scene NAME player X Y Z|none clock SECONDS"},
      {"checkpoint x scene Pad player none clock 1",
       "checkpoint: expected a frame number, found "
       "\"x\""},
      {"checkpoint 60 scene Pad player none clock soon",
       "checkpoint: \"soon\" is not a number of seconds"},
      {"screen 0 720", "screen: a screen from 1x1 to 16384x16384 pixels"},
      {"screen 1280", "usage: screen WIDTH HEIGHT"},
      {"replay \"0.1\" fps 60 seed 1", "replay: a recording's replay line comes first"},
  };
  for (const Case& c : cases) {
    Script s = Script::parse("launch\n# a comment\n" + c.line + "\nframes 1\n", "rec.txt");
    ASSERT_TRUE(s.error()) << c.line << " parsed as " << s.describe().back();
    EXPECT_EQ(s.error()->text(), "rec.txt:3: " + c.error) << c.line;
    EXPECT_TRUE(s.describe().empty()) << c.line;
  }
  // The set-up line itself.
  const std::vector<Case> heads = {
      {"replay 0.1 fps 60 seed 1", "replay: write the build in double quotes"},
      {"replay \"0.1\" fps 0 seed 1", "replay: frames per second from 1 to 1000, found \"0\""},
      {"replay \"0.1\" fps 60 seed -1", "replay: \"-1\" is not a seed (a whole number)"},
      {"replay \"0.1\" fps 60 seed 99999999999999999999",
       "replay: \"99999999999999999999\" is not a seed (a whole number)"},
      {"replay \"0.1\" fps 60 seed 1 window window",
       "replay: expected window or desktop-ads, found \"window\""},
      {"replay \"0.1\" rate 60 seed 1", "usage: replay BUILD fps N seed S [window] [desktop-ads]"},
  };
  for (const Case& c : heads) {
    Script s = Script::parse(c.line + "\nlaunch\n", "rec.txt");
    ASSERT_TRUE(s.error()) << c.line;
    EXPECT_EQ(s.error()->text(), "rec.txt:1: " + c.error) << c.line;
  }
}

TEST(ReplayParse, BoundsRefuseOversizedFilesLinesAndRuns) {
  const std::string head = "replay \"0.1\" fps 60 seed 1\nlaunch\n";
  // A line one byte too long, at line 3.
  Script longLine =
      Script::parse(head + "keys down W " + std::string(4096 - 12 + 1, 'A') + "\n", "r.txt");
  ASSERT_TRUE(longLine.error());
  EXPECT_EQ(longLine.error()->text(), "r.txt:3: the line is longer than 4096 bytes");
  Script longest =
      Script::parse(head + "keys down W" + std::string(4096 - 11, ' ') + "\n", "r.txt");
  EXPECT_FALSE(longest.error()) << longest.error()->text();

  // Commands piled up with no frame between them: with the two of the head, the 4097th is
  // refused; a frame between them lets them go on.
  std::string piled = head;
  for (int i = 0; i < 4094; ++i) piled += "keys down W\n";
  EXPECT_FALSE(Script::parse(piled, "r.txt").error());
  Script pile = Script::parse(piled + "keys up W\n", "r.txt");
  ASSERT_TRUE(pile.error());
  EXPECT_EQ(pile.error()->text(), "r.txt:4097: more than 4096 commands with no frame between them");
  Script spaced = Script::parse(piled + "frames 1\nkeys up W\n", "r.txt");
  EXPECT_FALSE(spaced.error()) << spaced.error()->text();

  // A replay's frames add up to at most a day at 60 frames/s, whatever the counts written.
  Script endless = Script::parse(head + "frames 5184000\nframes 1\n", "r.txt");
  ASSERT_TRUE(endless.error());
  EXPECT_EQ(endless.error()->text(),
            "r.txt:4: the replay runs more than 5184000 frames (a day at 60 frames/s)");
  Script huge =
      Script::parse(head + "frames 9223372036854775807\nframes 9223372036854775807\n", "r.txt");
  ASSERT_TRUE(huge.error());
  EXPECT_EQ(huge.error()->line, 3);
  EXPECT_EQ(Script::parse(head + "frames 5184000\n", "r.txt").framesCounted(), 5184000);
  // Waits count as the frames they may run.
  Script waiting = Script::parse(head + "wait 86400\nuntil 1e300 scene Pad\n", "r.txt");
  ASSERT_TRUE(waiting.error());
  EXPECT_EQ(waiting.error()->line, 4);

  // The whole file.
  Script big = Script::parse(std::string(kMaxScriptBytes + 1, '\n'), "r.txt");
  ASSERT_TRUE(big.error());
  EXPECT_EQ(big.error()->text(), "r.txt:0: the script is larger than 64 MiB");
}

// What the recorder writes reads back as the same commands, numbers exactly.
TEST(ReplayParse, RecordedLinesReadBackAsWritten) {
  const std::string text =
      "replay \"0.1 abc\" fps 60 seed 18446744073709551615 window desktop-ads\n"
      "screen 1920 1080\n"
      "launch\n"
      "keys down W LeftShift\n"
      "keys up W\n"
      "keys back\n"
      "pointer 0.1 719.99994 down by -3.5 1e-07 up\n"
      "release-all\n"
      "touch 2 down 12.5 700\n"
      "touch 2 13 699.5\n"
      "touch 2 up 13 699.5\n"
      "hand tap \"Canvas/Play Button\" copy 2 at-input\n"
      "hand stick GameplayObj/Player 0.70710677 -0.70710677\n"
      "hand let-go GameplayObj/Player\n"
      "app ad-close at-input\n"
      "checkpoint 600 scene Gameplay player -17.999727 0.2279133 -11.160602 clock "
      "10.000000521540642\n"
      "checkpoint 660 scene \"Main Menu\" player none clock 11\n"
      "frames 1\n";
  Script s = Script::parse(text, "rec.txt");
  ASSERT_FALSE(s.error()) << s.error()->text();
  std::string back;
  int n = 0;
  for (const std::string& d : s.describe()) {
    const std::string prefix = std::to_string(++n) + ": ";
    ASSERT_EQ(d.rfind(prefix, 0), 0u) << d;
    back += d.substr(prefix.size()) + "\n";
  }
  EXPECT_EQ(back, text);
  EXPECT_TRUE(s.isReplay());
}

}  // namespace replay_test
