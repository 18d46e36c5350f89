// Tests of the automation driver: the script parser, each command and condition against small
// in-memory scenes (driver_fixture.h), the hooks that other systems plug in, and repeatability.
#include "platform/automation/automation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "driver_fixture.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "support/script_checks.h"

namespace driver_test {

// ---- parsing ----

TEST(DriverParse, GoodLinesInNormalForm) {
  // One script line and the text that describe() must give for it.
  struct Case {
    // The line as a script author would type it, without its line end; the loop below adds that.
    const char* line;
    // The expected normal form without the "3: " in front, since the check adds the line number
    // itself.
    const char* parsed;
  };
  // The normal form settles what may be written in several ways: "[#2]" becomes "#2", "+3" becomes
  // "3", "1e-2" becomes "0.01", and a bare scene name gains quotes. It also spells out defaults,
  // so a position without a distance reads back "within 0.01". An instance is printed just where
  // the script gave one: "DriverTestCounter.Add" stays without "#0".
  const Case cases[] = {
      {"launch", "launch"},
      {"set-pref Coins int -5", "set-pref Coins int -5"},
      {"set-pref Volume float 0.25", "set-pref Volume float 0.25"},
      {"set-pref \"Music Volume\" float 1", "set-pref \"Music Volume\" float 1"},
      {"  wait   1.5   # half a second more", "wait 1.5"},
      {"wait 2\r", "wait 2"},
      {"\tframes 0", "frames 0"},
      {"open Gameplay", "open Gameplay"},
      {"log memory", "log memory"},
      {"log \"memory\"", "log \"memory\""},  // quoted: a text to write, not the command
      {"log \"Ready for the pointer\"", "log \"Ready for the pointer\""},
      {"until 2 scene Menu", "until 2 scene \"Menu\""},
      {"call DriverTestCounter[#2].Add 3", "call DriverTestCounter#2.Add 3"},
      {"call DriverTestCounter#0.Add +3", "call DriverTestCounter#0.Add 3"},
      {"call DriverTestCounter.SetLabel \"two words\"",
       "call DriverTestCounter.SetLabel \"two words\""},
      {"call DriverTestCounter.SetLabel plain", "call DriverTestCounter.SetLabel \"plain\""},
      {"call DriverTestCounter.SetFlag false", "call DriverTestCounter.SetFlag false"},
      {"call DriverTestCounter.CountUp 2", "call DriverTestCounter.CountUp 2"},
      {"expect field DriverTestCounter#1.records[1].laps = 2",
       "expect field DriverTestCounter#1.records[1].laps = 2"},
      {"expect field DriverTestCounter.mode = Running",
       "expect field DriverTestCounter.mode = Running"},
      {"expect field DriverTestCounter.label = \"say \\\"hi\\\" \\\\ bye\"",
       "expect field DriverTestCounter.label = \"say \\\"hi\\\" \\\\ bye\""},
      {"expect field DriverTestCounter.rate = 1e-2", "expect field DriverTestCounter.rate = 0.01"},
      {"expect log \"a # b\" 2 # the first # is quoted", "expect log \"a # b\" 2"},
      {"expect log \"\"", "expect log \"\""},
      {"expect log error \"7\" 1", "expect log error \"7\" 1"},
      {"expect log warning \"w\"", "expect log warning \"w\""},
      {"expect active DriverTestCounter.targets[0] false",
       "expect active DriverTestCounter.targets[0] false"},
      {"expect active DriverTestCounter#3 true", "expect active DriverTestCounter#3 true"},
      {"expect pref Coins missing", "expect pref Coins missing"},
      {"expect pref Coins = 2.50", "expect pref Coins = 2.5"},
      {"expect timescale = 0", "expect timescale = 0"},
      {"expect position Hero/Root/Hand = 1 2.5 -3",
       "expect position Hero/Root/Hand = 1 2.5 -3 within 0.01"},
      {"expect position Hero = 0 0 0 within 0.5", "expect position Hero = 0 0 0 within 0.5"},
      {"expect scene \"Main Menu\"", "expect scene \"Main Menu\""},
      {"press DriverTestCounter.Add 1", "press DriverTestCounter.Add 1"},
      {"press DriverTestCounter.Add", "press DriverTestCounter.Add"},
      {"expect pressable DriverTestCounter.Reset true",
       "expect pressable DriverTestCounter.Reset true"},
      {"expect pressable DriverTestCounter.Add 2 false",
       "expect pressable DriverTestCounter.Add 2 false"},
      {"expect text DriverTestCounter.target = \"Go\"",
       "expect text DriverTestCounter.target = \"Go\""},
      {"expect fill DriverTestCounter#1.peer = 0.5", "expect fill DriverTestCounter#1.peer = 0.5"},
      {"expect interactable DriverTestCounter false",
       "expect interactable DriverTestCounter false"},
      {"key Escape", "key Escape"},
      {"hold W 0.5", "hold W 0.5"},
      {"goto DriverTestCounter#1", "goto DriverTestCounter#1"},
      {"autoplay 60", "autoplay 60"},
      {"autoplay 60 guide out leaving 25%", "autoplay 60 leaving 25% guide \"out\""},
      {"ad admob ready", "ad admob ready"},
      {"ad rewarded applovin unready", "ad rewarded applovin unready"},
      {"ad result skipped", "ad result skipped"},
      {"screenshot shots/menu.png", "screenshot \"shots/menu.png\""},
  };
  // The cases are independent, and each failure message carries c.line because the table gives no
  // other sign of which row failed.
  for (const Case& c : cases) {
    Script s = Script::parse(std::string("# a comment line\n\n") + c.line + "\n", "good.txt");
    // This asserts rather than expects, so the first line that does not parse ends the test. The
    // text after it is evaluated only on failure, when error() does hold a value.
    ASSERT_FALSE(s.error()) << c.line << " -> " << s.error()->text();
    // Comparing with a vector of one element also checks that the line gave exactly one command.
    EXPECT_EQ(s.describe(), std::vector<std::string>{"3: " + std::string(c.parsed)}) << c.line;
  }
}

// The text starts with the UTF-8 byte order mark, ends its lines with CR LF and has no line end
// after the last one. The "\xBF" escape stops at the "l" of launch because that is no hexadecimal
// digit; a first command starting with a letter from a to f would be read as part of the escape.
TEST(DriverParse, LinesCountFromOneWhateverTheLineEnds) {
  Script s = Script::parse("\xEF\xBB\xBFlaunch\r\n\r\n  # note\r\nwait 1\r\nframes 2", "crlf.txt");
  ASSERT_FALSE(s.error()) << s.error()->text();
  EXPECT_EQ(s.describe(), (std::vector<std::string>{"1: launch", "4: wait 1", "5: frames 2"}));
}

TEST(DriverParse, BadLinesNameTheFault) {
  // One faulty line and the message it must give.
  struct Case {
    const char* line;
    // The message without the "bad.txt:3: " in front, which the check below adds.
    const char* error;
  };
  // The messages are compared in full, so they are part of what the parser promises. Those that
  // list choices, such as the conditions, the keys and the ad networks, must be changed here when
  // a choice is added. Names, argument types and field types are checked while parsing, against
  // the registered classes: "Add many" is refused because Add takes int, and "count = 1.5" because
  // count is an int, both without a game running.
  const Case cases[] = {
      {"jump 3", "unknown command \"jump\""},
      {"\"wait\" 1", "unknown command \"wait\""},
      {"launch now", "usage: launch"},
      {"log", "usage: log memory|bodies|\"TEXT\""},
      {"log time", "log: expected memory, bodies or a quoted text, found \"time\""},
      {"log Ready for the pointer", "usage: log memory|bodies|\"TEXT\""},
      {"wait", "usage: wait SECONDS"},
      {"wait 1 2", "usage: wait SECONDS"},
      {"wait -1", "wait: \"-1\" is not a number of seconds"},
      {"wait soon", "wait: \"soon\" is not a number of seconds"},
      {"wait inf", "wait: \"inf\" is not a number of seconds"},
      {"wait \"1\"", "wait: \"1\" is not a number of seconds"},
      {"wait a\"b", "a double quote inside the word \"a\""},
      {"frames 2.5", "frames: \"2.5\" is not a number of frames (0 or more)"},
      {"autoplay 90 leaving", "autoplay: leaving needs a value"},
      {"autoplay 90 leaving 25", "autoplay: \"25\" is not a share of the time from 0% to 100%"},
      {"autoplay 90 leaving 140%", "autoplay: \"140%\" is not a share of the time from 0% to 100%"},
      {"autoplay 90 slowly", "autoplay: expected leaving PERCENT% or guide FOLDER, not \"slowly\""},
      {"until 2", "usage: until SECONDS CONDITION"},
      {"until x scene A", "until: \"x\" is not a number of seconds"},
      {"until 2 scene", "usage: until 2 scene NAME"},
      {"expect", "usage: expect CONDITION"},
      {"expect weather sunny",
       "unknown condition \"weather\" (one of: active, field, fill, interactable, log, position, "
       "pref, pressable, scene, text, timescale)"},
      {"expect position Hero/Hand = 1 2",
       "usage: expect position OBJECT/PATH = X Y Z [within METRES]"},
      {"expect position Hero/Hand = 1 2 x", "position: \"x\" is not a number"},
      {"expect position Hero/Hand = 1 2 3 near 1",
       "usage: expect position OBJECT/PATH = X Y Z [within METRES]"},
      {"expect position Hero/Hand = 1 2 3 within -1", "position: \"-1\" is not a distance"},
      {"expect scene", "usage: expect scene NAME"},
      {"expect scene A B", "usage: expect scene NAME"},
      {"expect pref Coins = lots", "pref: \"lots\" is not a number"},
      {"expect pref Coins maybe", "usage: expect pref KEY = VALUE, or pref KEY missing"},
      {"expect timescale 1", "usage: expect timescale = VALUE"},
      {"call NoSuchClass.Op", "unknown class \"NoSuchClass\" (no registered component has it)"},
      {"call DriverTestCounter.Nope", "class DriverTestCounter has no operation \"Nope\""},
      {"call DriverTestCounter.Add", "call: DriverTestCounter.Add needs an argument (int)"},
      {"call DriverTestCounter.Add many",
       "call: \"many\" does not fit DriverTestCounter.Add (takes int)"},
      {"call DriverTestCounter.SetFlag yes!",
       "call: \"yes!\" does not fit DriverTestCounter.SetFlag (takes bool)"},
      {"call DriverTestCounter.Reset 3", "call: DriverTestCounter.Reset takes no argument"},
      {"call DriverTestCounter.Add 1 2", "usage: call Class[#K].Operation [ARG]"},
      {"call DriverTestCounter", "call: expected Class[#K].Operation, found \"DriverTestCounter\""},
      {"call DriverTestCounter.count.Add 1",
       "call: expected Class[#K].Operation, found \"DriverTestCounter.count.Add\""},
      {"call DriverTestCounter#x.Add 1",
       "expected an instance number after # in \"DriverTestCounter#x.Add\""},
      {"call DriverTestCounter[#1.Add 1", "expected ] in \"DriverTestCounter[#1.Add\""},
      {"call DriverTestCounter-1.Add 1", "unexpected \"-\" in \"DriverTestCounter-1.Add\""},
      {"expect field DriverTestCounter.nope = 1", "class DriverTestCounter has no field \"nope\""},
      {"expect field DriverTestCounter.record.nope = 1",
       "DriverTestCounter.record has no field \"nope\""},
      {"expect field DriverTestCounter.count.x = 1",
       "DriverTestCounter.count is an int; it has no field \"x\""},
      {"expect field DriverTestCounter.count[0] = 1",
       "DriverTestCounter.count is an int, not an array"},
      {"expect field DriverTestCounter.values[x] = 1",
       "expected an index in \"DriverTestCounter.values[x]\""},
      {"expect field DriverTestCounter = 1", "field: name a field: DriverTestCounter.FIELD"},
      {"expect field DriverTestCounter.count 1", "usage: expect field REF = VALUE"},
      {"expect field DriverTestCounter.count = 1.5",
       "field: DriverTestCounter.count is an int; \"1.5\" is not a whole number"},
      {"expect field DriverTestCounter.rate = fast",
       "field: DriverTestCounter.rate is a float; \"fast\" is not a number"},
      {"expect field DriverTestCounter.flag = yes", "field: expected true or false, found \"yes\""},
      {"expect field DriverTestCounter.label = start",
       "field: DriverTestCounter.label is text; write the value in double quotes"},
      {"expect field DriverTestCounter.count = \"1\"",
       "field: DriverTestCounter.count is an int; write the value without quotes"},
      {"expect field DriverTestCounter.mode = Sideways",
       "field: DriverTestCounter.mode is a driver_test::Mode; \"Sideways\" is not one of its "
       "values (Idle, Running, Done)"},
      {"expect field DriverTestCounter.values = 1",
       "field: DriverTestCounter.values is an array of int; field compares int, float, bool, "
       "text and enum values"},
      {"expect field DriverTestCounter.where = 1",
       "field: DriverTestCounter.where is a vector3; field compares int, float, bool, text and "
       "enum values"},
      {"expect active DriverTestCounter.count true",
       "active: DriverTestCounter.count is an int, not a reference to an object or component"},
      {"expect active DriverTestCounter maybe", "active: expected true or false, found \"maybe\""},
      {"expect text DriverTestCounter.count = \"x\"",
       "text: DriverTestCounter.count is an int; name a component, or a reference to an object "
       "or component"},
      {"expect text DriverTestCounter = x", "text: write the text in double quotes"},
      {"expect fill DriverTestCounter = full", "fill: \"full\" is not a number"},
      {"expect interactable DriverTestCounter", "usage: expect interactable REF true|false"},
      {"expect pressable DriverTestCounter.Add 2 maybe",
       "pressable: expected true or false, found \"maybe\""},
      {"expect pressable DriverTestCounter.Reset 2 true",
       "pressable: DriverTestCounter.Reset takes no argument"},
      {"expect log hello", "log: write the text in double quotes"},
      {"expect log \"unterminated", "unterminated quoted text"},
      {"expect log \"a\"b", "quoted text must end at a space"},
      {"expect log \"x\" -1", "log: \"-1\" is not a count (0 or more)"},
      {"expect log fatal \"x\"", "log: write the text in double quotes"},
      {"expect log error 2", "log: write the text in double quotes"},
      {"expect log \"x\" 1 2", "log: log takes a level, the text and a count"},
      {"expect log error \"x\" 1 2", "usage: expect log [info|warning|error] \"TEXT\" [COUNT]"},
      {"set-pref Coins double 1", "set-pref: expected int or float, found \"double\""},
      {"set-pref Coins int 1.5", "set-pref: \"1.5\" is not an int"},
      {"set-pref Coins float x", "set-pref: \"x\" is not a float"},
      {"set-pref Coins int", "usage: set-pref KEY int|float VALUE"},
      {"press DriverTestCounter#1.Add 2",
       "press: name Class.Operation without an instance; a control is found by its binding"},
      {"press DriverTestCounter", "press: expected Class.Operation, found \"DriverTestCounter\""},
      {"key F5",
       "key: unknown key \"F5\" (one of: Escape, Space, Return, E, W, A, S, D, Up, Down, Left, "
       "Right)"},
      {"key escape",
       "key: unknown key \"escape\" (one of: Escape, Space, Return, E, W, A, S, D, Up, Down, "
       "Left, Right)"},
      {"hold W", "usage: hold NAME SECONDS"},
      {"hold W long", "hold: \"long\" is not a number of seconds"},
      {"goto DriverTestCounter.target",
       "goto: expected Class[#K], found \"DriverTestCounter.target\""},
      {"autoplay", "usage: autoplay SECONDS [leaving PERCENT%] [guide FOLDER]"},
      {"ad facebook ready", "ad: unknown ad network \"facebook\" (one of: admob, video, applovin)"},
      {"ad admob maybe", "ad: expected ready or unready, found \"maybe\""},
      {"ad rewarded admob",
       "usage: ad NETWORK ready|unready, ad rewarded NETWORK ready|unready, "
       "or ad result finished|skipped|failed"},
      {"ad result won", "ad: unknown ad result \"won\" (one of: finished, skipped, failed)"},
      {"screenshot", "usage: screenshot FILE"},
  };
  for (const Case& c : cases) {
    Script s = Script::parse(std::string("launch\n# comment\n") + c.line + "\nwait 1\n", "bad.txt");
    // Without an error there is nothing for error()-> to read below, so the test has to stop here.
    // The back() in the message is reached only when parsing succeeded, and then the launch line
    // at least is in the list.
    ASSERT_TRUE(s.error()) << c.line << " parsed as " << s.describe().back();
    // The text of a failure starts with the script's name as given to parse(), then the line, then
    // the message.
    EXPECT_EQ(s.error()->text(), std::string("bad.txt:3: ") + c.error) << c.line;
    // The good launch and wait around the fault are dropped too, so a caller cannot run half of a
    // script by mistake.
    EXPECT_TRUE(s.describe().empty()) << "a bad script keeps no commands: " << c.line;
  }
}

TEST(DriverParse, ABadLineStopsTheScriptBeforeAnythingRuns) {
  QuietLog quiet;
  Engine engine;
  // The driver works on the engine it is given, so the engine is declared first and is destroyed
  // after it. The settings are the length of a frame in seconds and whether plugins are installed;
  // with false, the test fills the hooks it needs, as the next line does.
  Automation driver(engine, testScenes(), {1.0 / 60, false});
  driver.hooks().firstScene = "Splash";
  std::optional<ScriptFailure> f = driver.run("set-pref Coins int 3\nlaunch\nwait 1\nbogus\n", "x");
  expectFailure(f, 4, "unknown command \"bogus\"");
  EXPECT_FALSE(engine.prefs().hasKey("Coins"));
  EXPECT_FALSE(driver.launched());
  EXPECT_EQ(engine.time().frameCount, 0u);
}

// ---- starting the game ----

TEST_F(Driver, LaunchPlaysFromTheSplashAsAPlayerWould) {
  EXPECT_PASSES(run(R"(
launch
expect scene Splash
expect log "splash first frame" 0
frames 1
expect log "splash first frame" 1
until 3 scene Menu
expect field DriverTestCounter#1.count = 10
expect field DriverTestCounter#0.label = "keeper"
)"));
  // The menu was asked for one second after the splash's first frame, and its load took
  // five frames.
  EXPECT_GT(engine.time().realTime, 1.0);
  // At 60 frames a second that is about 1/60 + 1 + 5/60, or 1.1 seconds, so the bounds leave
  // roughly a tenth of a second on either side. A change to the splash's delay or to the length of
  // the load needs new bounds.
  EXPECT_LT(engine.time().realTime, 1.2);
}

// Open on a game that has not started plays the first scene for one frame and then changes scene,
// so what the splash sets up in that frame is there in the opened scene.
TEST_F(Driver, OpenBeforeLaunchGivesTheSplashOneFrame) {
  EXPECT_PASSES(run("open Play"));
  // The single frame is the splash's; loading Play adds none.
  EXPECT_EQ(engine.time().frameCount, 1u);
  EXPECT_EQ(engine.activeScene(), "Play");
  // This second script goes on with the game the first one started. Its two seconds are longer
  // than the splash needs to ask for the menu, so a splash still running would show as "menu
  // requested" or as a change of scene.
  EXPECT_PASSES(run(R"(
expect scene Play
expect log "splash first frame" 1
expect active DriverTestKeeper true
expect active DriverTestSplash false
wait 2
expect scene Play
expect log "menu requested" 0
)"));
}

// The script opens Play right after the request for the menu, while that load still needs some
// frames. The following second is 60 frames, far more than the load takes, so a load that was not
// dropped would have replaced Play by the time of the check.
TEST_F(Driver, OpenWhileRunningDropsALoadTheGameAskedForEarlier) {
  EXPECT_PASSES(run(R"(
launch
until 2 log "menu requested"
open Play
wait 1
expect scene Play
expect active DriverTestKeeper true
)"));
}

// The failed open stops the script with the loader's own message, and the scene that was active
// stays active.
TEST_F(Driver, OpenReportsASceneThatWillNotLoad) {
  expectFailure(run("launch\nopen Nowhere"), 2,
                "cannot open scene \"Nowhere\": no scene \"Nowhere\"");
  EXPECT_EQ(engine.activeScene(), "Splash");
}

// With the log's ring already full, the error the failed load wrote is still the one named.
TEST_F(Driver, OpenNamesTheLoadsErrorWhenTheLogIsFull) {
  // Launch has its own run so that the log can be filled between it and the failing open.
  EXPECT_PASSES(run("launch"));
  // Twice the number of kept lines replaces whatever launch wrote. From then on the number of kept
  // lines no longer grows, so it cannot show that a new error came in.
  for (std::size_t i = 0; i < 2 * Log::kKeptLines; ++i) Log::error("an older error");
  expectFailure(run("open Nowhere"), 1, "cannot open scene \"Nowhere\": no scene \"Nowhere\"");
}

TEST(DriverLaunch, FailsWhenThereIsNoSplash) {
  QuietLog quiet;
  Engine engine;
  auto scenes = testSceneMakers();
  // The hook still names Splash while the source no longer has it, so launch gets as far as
  // loading and fails there.
  scenes.erase("Splash");
  Automation driver(engine, sourceOf(scenes), {1.0 / 60, false});
  driver.hooks().firstScene = "Splash";
  expectFailure(driver.run("\nlaunch", "x"), 2,
                "cannot open scene \"Splash\": no scene \"Splash\"");
}

// Without plugins firstScene is left unset, and launch is refused before a scene is loaded. This
// differs from the test above, where the scene has a name but cannot be loaded.
TEST(DriverLaunch, NeedsTheGamesFirstScene) {
  QuietLog quiet;
  Engine engine;
  Automation driver(engine, testScenes(), {1.0 / 60, false});
  expectFailure(driver.run("launch", "x"), 1, "not available: launch needs the game's first scene");
  EXPECT_FALSE(driver.launched());
  // The game's plugin names it.
  Automation plugged(engine, testScenes());
  // With the default settings the plugins are installed while the driver is made, so the name can
  // be read before a script has run.
  EXPECT_EQ(plugged.hooks().firstScene, "Splash");
}

// Whether the game will be running at each command is worked out for the whole script first, by
// following its launch and open lines. A misplaced command is therefore reported while nothing has
// happened yet.
TEST_F(Driver, CommandsNeedingTheGameFailBeforeAnythingRuns) {
  struct Case {
    const char* script;
    int line;
    const char* error;
  };
  // Preferences can be set and checked without a game, so the second case fails at its third line
  // and not earlier. The condition in "until 1 pref A missing" would need no game either, but
  // until itself does, since it waits by running frames.
  const Case cases[] = {
      {"wait 1", 1, "wait needs the game running: start it first with launch or open SCENE"},
      {"set-pref A int 1\nexpect pref A = 1\nexpect scene Splash\nlaunch", 3,
       "expect scene needs the game running: start it first with launch or open SCENE"},
      {"call DriverTestCounter.Reset\nlaunch", 1,
       "call needs the game running: start it first with launch or open SCENE"},
      {"until 1 pref A missing", 1,
       "until needs the game running: start it first with launch or open SCENE"},
      {"launch\nwait 1\nlaunch", 3,
       "launch: the game is already running (started at line 1); use open SCENE to change "
       "scenes"},
      {"open Play\nlaunch", 2,
       "launch: the game is already running (started at line 1); use open SCENE to change "
       "scenes"},
  };
  for (const Case& c : cases) {
    // The same driver serves the whole table. That works only because no case starts the game; one
    // that did would change the result of those after it.
    expectFailure(run(c.script), c.line, c.error);
    // The second case sets A at its first line, so a check made command by command would leave the
    // key behind.
    EXPECT_FALSE(engine.prefs().hasKey("A")) << c.script;
    // The fifth case has a good launch and a wait of one second before its fault; 0 frames shows
    // that neither had an effect.
    EXPECT_EQ(engine.time().frameCount, 0u) << c.script;
    EXPECT_FALSE(driver.launched());
  }
  // A later script on a running game may skip launch, and may not repeat it.
  EXPECT_PASSES(run("launch"));
  EXPECT_PASSES(run("wait 0.1"));
  // The message gives no line here because the start belongs to an earlier script; the table above
  // has the form that names the line.
  expectFailure(run("launch"), 1,
                "launch: the game is already running (started before this script); use open "
                "SCENE to change scenes");
}

// ---- time ----

TEST_F(Driver, WaitRunsWholeFramesOfUnscaledTime) {
  // Launch runs by itself so that the frame counts below belong to the waits alone.
  EXPECT_PASSES(run("launch"));
  struct Case {
    const char* command;
    std::uint64_t frames;
  };
  // A wait is rounded up to whole frames of 1/60 second: 0.001 s is 0.06 of a frame and gives 1,
  // 0.51 s is 30.6 frames and gives 31. A wait that comes out even must not gain a frame, so 0.5 s
  // gives 30 and not 31. Zero runs none.
  const Case cases[] = {{"wait 0", 0},     {"wait 0.001", 1}, {"wait 0.5", 30}, {"wait 1", 60},
                        {"wait 0.51", 31}, {"frames 0", 0},   {"frames 7", 7}};
  for (const Case& c : cases) {
    // The count goes on from case to case on the same game, so the check uses the difference.
    std::uint64_t before = engine.time().frameCount;
    EXPECT_PASSES(run(c.command));
    EXPECT_EQ(engine.time().frameCount - before, c.frames) << c.command;
  }
  // Waits are unscaled: with the game paused they still run their frames.
  EXPECT_PASSES(run("call DriverTestCounter.SlowDown 0\nexpect timescale = 0"));
  // Game time is taken after the time scale has become 0, so from here on it must not move.
  double gameTime = engine.time().time;
  std::uint64_t before = engine.time().frameCount;
  EXPECT_PASSES(run("wait 1"));
  EXPECT_EQ(engine.time().frameCount - before, 60u);
  // Exact equality is right for these doubles: with a scale of 0 nothing is added to game time,
  // while 60 frames pass.
  EXPECT_EQ(engine.time().time, gameTime);
  expectFailure(run("expect timescale = 1"), 1, "expected timescale = 1, found 0");
}

TEST(DriverTime, FrameStepFollowsTheFrameRate) {
  QuietLog quiet;
  Engine engine;
  // With a step of 1/30 second the same "wait 1" takes 30 frames, half as many as in the tests
  // above, and the ticker in the scene counts them.
  Automation driver(engine, testScenes(), {1.0 / 30, false});
  driver.hooks().firstScene = "Splash";
  EXPECT_PASSES(driver.run("launch\nwait 1\nexpect field DriverTestTicker.frames = 30", "x"));
  // The step is set as a double and read here as a float, hence the comparison with some room for
  // rounding.
  EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime, 1.0f / 30);
}

TEST_F(Driver, UntilTimesOutWithWhatItFound) {
  // The splash needs more than a second to bring up the menu, so half a second has to run out. The
  // message gives both the condition and the last value found, which is often enough to see why a
  // script stalled.
  expectFailure(run("launch\nuntil 0.5 scene Menu"), 2,
                "timed out after 0.5 s waiting for scene \"Menu\"; found \"Splash\"");
  // Half a second is 30 frames at 1/60, and launch adds none.
  EXPECT_EQ(engine.time().frameCount, 30u);
}

// The condition is tested before the first frame, so an until that already holds costs no time and
// does not shift the frames of what follows.
TEST_F(Driver, UntilThatAlreadyHoldsRunsNoFrame) {
  EXPECT_PASSES(run("launch\nuntil 5 scene Splash"));
  EXPECT_EQ(engine.time().frameCount, 0u);
}

TEST_F(Driver, AQuitEndsTheFrames) {
  // Quitting during a wait ends the wait; a later command that needs frames fails.
  EXPECT_PASSES(run("open Quitting\nwait 1"));
  // One frame comes from open and five from the wait, which would have run 60 had the game not
  // quit. Ending a wait early this way is no failure.
  EXPECT_EQ(engine.time().frameCount, 6u);
  expectFailure(run("expect scene Quitting\nframes 1"), 2, "the game has quit; no more frames run");
}

// The quit is reported at once and in its own words, not as a timeout, although most of the second
// is still left.
TEST_F(Driver, UntilFailsWhenTheGameQuitsFirst) {
  expectFailure(run("open Quitting\nuntil 1 scene Menu"), 2,
                "the game quit before scene \"Menu\" held; found \"Quitting\"");
}

// ---- preferences ----

TEST_F(Driver, PrefsAreWrittenAndCompared) {
  // Numbers are compared with a small tolerance: 0.25004 and 0.24996 match a stored 0.25, while
  // 0.2502 below does not. No launch is needed, as preferences belong to the engine and not to a
  // scene.
  EXPECT_PASSES(run(R"(
set-pref Coins int 7
set-pref Volume float 0.25
expect pref Coins = 7
expect pref Volume = 0.25004
expect pref Volume = 0.24996
expect pref Missing missing
)"));
  // Reading the store directly checks set-pref without relying on expect pref, which could hide a
  // fault the two share.
  EXPECT_EQ(engine.prefs().getInt("Coins"), 7);
  EXPECT_FLOAT_EQ(engine.prefs().getFloat("Volume"), 0.25f);
  struct Case {
    const char* line;
    const char* error;
  };
  // These run against the values stored above. A found value is shown with its type; an int is not
  // rounded to fit 7.5, and a key that was not set is "missing", which does not equal 0.
  const Case cases[] = {
      {"expect pref Coins = 8", "expected pref Coins = 8, found 7 (int)"},
      {"expect pref Coins = 7.5", "expected pref Coins = 7.5, found 7 (int)"},
      {"expect pref Volume = 0.2502", "expected pref Volume = 0.2502, found 0.25 (float)"},
      {"expect pref Coins missing", "expected pref Coins missing, found 7 (int)"},
      {"expect pref Nope = 0", "expected pref Nope = 0, found missing"},
  };
  for (const Case& c : cases) expectFailure(run(c.line), 1, c.error);
}

// ---- call ----

TEST_F(Driver, CallReachesTheKthInstanceWithItsArgument) {
  // In Play the counters are #0 on Keeper, #1 on Board and #2 on Second. Second starts at 2, so
  // adding 5 gives 7, while Board's 1 stays as it was. Both ways of writing an instance reach the
  // same counter.
  EXPECT_PASSES(run(R"(
open Play
call DriverTestCounter#2.Add 5
expect field DriverTestCounter#2.count = 7
expect field DriverTestCounter#1.count = 1
call DriverTestCounter[#1].SetLabel "two words"
call DriverTestCounter#1.SetRate 0.75
call DriverTestCounter#1.SetFlag true
)"));
  // The objects are looked up by name here, which checks the numbering of the instances apart from
  // the driver's own lookup.
  DriverTestCounter* board = counterOn("Board");
  EXPECT_EQ(board->label, "two words");
  EXPECT_FLOAT_EQ(board->rate, 0.75f);
  EXPECT_TRUE(board->flag);
  EXPECT_EQ(counterOn("Second")->count, 7);
  // The keeper is the first instance, so a call that ignored its number would show here.
  EXPECT_EQ(counterOn("Keeper")->count, 0);
}

TEST_F(Driver, CallStartsSequenceOperations) {
  // Board's count starts at 1. The call takes the sequence through its first step at once, giving
  // 2; the next frame gives 3. After five more frames the count is 4, as CountUp 3 makes three
  // steps and then ends.
  EXPECT_PASSES(run(R"(
open Play
call DriverTestCounter#1.CountUp 3
expect field DriverTestCounter#1.count = 2
frames 1
expect field DriverTestCounter#1.count = 3
frames 5
expect field DriverTestCounter#1.count = 4
)"));
}

TEST_F(Driver, InstancesCountOnlyActiveObjects) {
  // Menu holds a counter on an inactive object: only the keeper's and the menu's count.
  expectFailure(run("open Menu\ncall DriverTestCounter#2.Add 1"), 2,
                "no active DriverTestCounter#2 (2 active)");
  // The menu's counter still stands at 10 after the refused call, so adding 1 gives 11.
  EXPECT_PASSES(run("call DriverTestCounter#1.Add 1\nexpect field DriverTestCounter#1.count = 11"));
}

// ---- conditions on the scene ----

TEST_F(Driver, ActiveReadsInstancesAndReferences) {
  // Asking whether an instance beyond the last is active gives false and no error, so #3 of three
  // counters can be expected false. A reference that is empty and one to an inactive object read
  // as false in the same way.
  EXPECT_PASSES(run(R"(
open Play
expect active DriverTestCounter#2 true
expect active DriverTestCounter#3 false
expect active DriverTestCounter#1.target true
expect active DriverTestCounter#2.target false
expect active DriverTestCounter#2.peer true
expect active DriverTestCounter#1.peer false
expect active DriverTestCounter#1.targets[0] true
expect active DriverTestCounter#1.targets[1] false
call DriverTestCounter#1.HideTarget
expect active DriverTestCounter#1.target false
)"));
  struct Case {
    const char* line;
    const char* error;
  };
  // The part in brackets tells the reasons for false apart: an empty reference, an inactive object
  // named by its path, or too few instances. A lookup that cannot be made has no true or false to
  // show, so a bad index or the target of #9 is reported in its place.
  const Case cases[] = {
      {"expect active DriverTestCounter#1.peer true",
       "expected active DriverTestCounter#1.peer true, found false (empty reference)"},
      {"expect active DriverTestCounter#2.target true",
       "expected active DriverTestCounter#2.target true, found false (\"Board/Off\" is inactive)"},
      {"expect active DriverTestCounter#1.targets[5] true",
       "expected active DriverTestCounter#1.targets[5] true, found DriverTestCounter#1.targets[5] "
       "is out of range (DriverTestCounter#1.targets has 2 elements)"},
      {"expect active DriverTestCounter#3 true",
       "expected active DriverTestCounter#3 true, found false (3 active DriverTestCounter)"},
      {"expect active DriverTestCounter#2 false",
       "expected active DriverTestCounter#2 false, found true"},
      {"expect active DriverTestCounter#9.target true",
       "expected active DriverTestCounter#9.target true, found no active DriverTestCounter#9 (3 "
       "active)"},
  };
  for (const Case& c : cases) expectFailure(run(c.line), 1, c.error);
  // A reference to a destroyed object reads as empty.
  EXPECT_PASSES(run("call DriverTestCounter#1.DestroyTarget\nframes 1"));
  // The result is worded exactly as for peer above, so a script cannot tell a destroyed object
  // from a reference that was empty from the start.
  expectFailure(run("expect active DriverTestCounter#1.target true"), 1,
                "expected active DriverTestCounter#1.target true, found false (empty reference)");
}

TEST_F(Driver, FieldComparesByType) {
  // A float field matches within a small tolerance: 0.5009 passes for 0.5 and 0.502 below fails,
  // which is looser than for preferences. Ints, bools, text and enum names must match exactly.
  EXPECT_PASSES(run(R"(
open Play
expect field DriverTestCounter#1.count = 1
expect field DriverTestCounter#1.rate = 0.5009
expect field DriverTestCounter#1.flag = false
expect field DriverTestCounter#1.label = "board"
expect field DriverTestCounter#1.mode = Running
expect field DriverTestCounter#1.record.speed = 2.5
expect field DriverTestCounter#1.records[1].laps = 2
expect field DriverTestCounter#1.values[2] = 3
)"));
  struct Case {
    const char* line;
    const char* error;
  };
  // Text is compared with regard to case, so "Board" is not "board". An index past the end is a
  // failed check with its own explanation, and the message names the array and its size.
  const Case cases[] = {
      {"expect field DriverTestCounter#1.count = 2",
       "expected field DriverTestCounter#1.count = 2, found 1"},
      {"expect field DriverTestCounter#1.rate = 0.502",
       "expected field DriverTestCounter#1.rate = 0.502, found 0.5"},
      {"expect field DriverTestCounter#1.flag = true",
       "expected field DriverTestCounter#1.flag = true, found false"},
      {"expect field DriverTestCounter#1.label = \"Board\"",
       "expected field DriverTestCounter#1.label = \"Board\", found \"board\""},
      {"expect field DriverTestCounter#1.mode = Done",
       "expected field DriverTestCounter#1.mode = Done, found Running"},
      {"expect field DriverTestCounter#1.records[2].laps = 2",
       "expected field DriverTestCounter#1.records[2].laps = 2, found "
       "DriverTestCounter#1.records[2] is out of range (DriverTestCounter#1.records has 2 "
       "elements)"},
  };
  for (const Case& c : cases) expectFailure(run(c.line), 1, c.error);
}

TEST_F(Driver, LogCountsLinesSinceLaunch) {
  // This line is written before launch and must not be counted afterwards, even though the log
  // itself goes on.
  Log::info("said before launch");
  EXPECT_PASSES(run(R"(
launch
expect log "said before launch" 0
call DriverTestCounter.Say "hello there"
call DriverTestCounter.Say "hello there"
expect log "hello there"
expect log "hello there" 2
)"));
  // With a number the count must match exactly, so 3 fails against 2. Without one a single line is
  // enough, which is why the plain check passed above with two.
  expectFailure(run("expect log \"hello there\" 3"), 1,
                "expected log \"hello there\" 3, found 2 times");
  expectFailure(run("expect log \"never\""), 1, "expected log \"never\", found 0 times");
  // Named with its level, a line counts only at that level.
  EXPECT_PASSES(run("expect log info \"hello there\" 2\nexpect log error \"hello there\" 0\n"));
  // The count of 0 errors also shows that the failed checks above, whose messages quote the same
  // text, are not counted as lines of the game.
  expectFailure(run("expect log error \"hello there\""), 1,
                "expected log error \"hello there\", found 0 times");
}

// A script's own mark reaches the log as written, before the game starts as after, once per
// run of the line (the counts start again at launch).
TEST_F(Driver, LogTextWritesTheMarkAsAnInformationLine) {
  // The mark is written three times. The first comes before launch and is left out, so the counts
  // are 1 and then 2. The expect lines contain the same text and do not add to it.
  EXPECT_PASSES(
      run("log \"Ready for the pointer\"\nlaunch\nlog \"Ready for the pointer\"\n"
          "expect log info \"Ready for the pointer\" 1\n"
          "log \"Ready for the pointer\"\nexpect log info \"Ready for the pointer\" 2\n"));
}

// The resident size that "log memory" writes follows memory the process touches.
TEST_F(Driver, LogMemoryWritesTheResidentSizeAndItsPeak) {
  // Reads the log from oldest to newest and lets each matching line overwrite the pair, so the
  // newest reading remains. Other lines fail at the fixed words in front and leave the pair alone.
  // With no reading at all, both stay at -1.
  auto lastReading = [] {
    std::pair<long, long> kib{-1, -1};
    for (const LogLine& l : Log::lines())
      std::sscanf(l.text.c_str(), "Resident memory: %ld KiB, peak %ld KiB", &kib.first,
                  &kib.second);
    return kib;
  };
  // No launch is needed: the command reports on the process and not on the game.
  EXPECT_PASSES(run("log memory"));
  const auto before = lastReading();
  // The test stops here if nothing was found, since the differences below would mean nothing with
  // -1.
  ASSERT_GT(before.first, 0) << "no \"Resident memory: N KiB, peak M KiB\" line";
  EXPECT_LE(before.first, before.second);
  // Filling with 1 writes to the whole block. Memory that is only reserved need not become
  // resident and would not show in the reading.
  std::vector<char> block(64u << 20, 1);  // 64 MiB, every page written
  EXPECT_PASSES(run("log memory"));
  const auto after = lastReading();
  // The block is 65536 KiB and 48L << 10 is 49152 KiB, so a quarter of it may be offset by memory
  // the process gives back between the readings.
  EXPECT_GE(after.first - before.first, 48L << 10) << "64 MiB touched did not show";
  EXPECT_GE(after.second, after.first);
  // Reading the block after the second measurement gives it a use, so the compiler has less
  // freedom to drop the allocation.
  EXPECT_EQ(block[block.size() / 2], 1);
}

// ---- what other systems serve ----

TEST_F(Driver, CommandsWithoutTheirSystemAreNotAvailable) {
  struct Case {
    const char* line;
    const char* error;
  };
  auto expectNotAvailable = [&](Automation& d, const Case& c) {
    std::uint64_t before = engine.time().frameCount;
    expectFailure(d.run(std::string("wait 0\n") + c.line, "t.txt"), 2, c.error);
    EXPECT_EQ(engine.time().frameCount, before) << c.line;
  };
  // With the plugins installed, as the executable makes its driver: the hooks no system fills.
  Automation plugged(engine, testScenes());
  EXPECT_PASSES(plugged.run("open Play", "t.txt"));
  // For autoplay the hook is filled and answers for itself, that there is no GameManager, so its
  // message lacks the "not available" of the others.
  const Case unserved[] = {
      {"autoplay 30", "autoplay: no level is being played (no GameManager)"},
      {"ad video ready", "not available: ad needs the simulated ad networks"},
      {"ad result finished", "not available: ad result needs the simulated ad networks"},
      {"screenshot a.png", "not available: screenshot needs the desktop window"},
  };
  for (const Case& c : unserved) expectNotAvailable(plugged, c);
  // Without plugins the user-interface and input hooks are empty too.
  EXPECT_PASSES(run("open Play"));
  // The until line matters most here: a condition without its system fails at once and is not
  // tried again until the time is up, since waiting cannot bring the system.
  const Case bare[] = {
      {"goto DriverTestCounter", "not available: goto needs the physics system and the player"},
      {"press DriverTestCounter.Reset", "not available: press needs the user interface system"},
      {"expect pressable DriverTestCounter.Reset true",
       "not available: pressable needs the user interface system"},
      {"expect text DriverTestCounter = \"x\"",
       "not available: text needs the user interface system"},
      {"until 1 fill DriverTestCounter = 1", "not available: fill needs the user interface system"},
      {"expect interactable DriverTestCounter true",
       "not available: interactable needs the user interface system"},
      {"key Escape", "not available: key needs the input system"},
      {"hold W 1", "not available: hold needs the input system"},
  };
  for (const Case& c : bare) expectNotAvailable(driver, c);
}

TEST_F(Driver, UiHooksReceiveWhatTheReferenceDesignates) {
  // Filled by the label hook only, so it shows how each reference was resolved and in which order
  // the checks ran.
  std::vector<std::string> seen;
  // A reference to a component brings both the component and its object, and one to an object
  // leaves the component null. Returning the object's name lets the script check which object was
  // found.
  driver.hooks().labelText = [&](const RefTarget& t) {
    seen.push_back(t.ref + " -> " + t.object->path() + (t.component ? " (component)" : ""));
    return t.object->name;
  };
  driver.hooks().interactable = [](const RefTarget& t) { return t.object->name == "Board"; };
  EXPECT_PASSES(run(R"(
open Play
expect text DriverTestCounter#1 = "Board"
expect text DriverTestCounter#1.target = "Lamp"
expect text DriverTestCounter#2.peer = "Board"
expect interactable DriverTestCounter#2.peer true
expect interactable DriverTestCounter#2 false
)"));
  // The two interactable checks use another hook and leave no entry. Only Lamp lacks
  // "(component)", because target refers to an object.
  EXPECT_EQ(seen, (std::vector<std::string>{"DriverTestCounter#1 -> Board (component)",
                                            "DriverTestCounter#1.target -> Board/Lamp",
                                            "DriverTestCounter#2.peer -> Board (component)"}));
  // The empty reference is reported by the driver before the hook is called. A hook can therefore
  // use t.object without testing it first, as the ones above do.
  expectFailure(run("expect text DriverTestCounter#1.peer = \"x\""), 1,
                "expected text DriverTestCounter#1.peer = \"x\", found DriverTestCounter#1.peer is "
                "an empty reference");
  expectFailure(run("expect text DriverTestCounter#1 = \"Lamp\""), 1,
                "expected text DriverTestCounter#1 = \"Lamp\", found \"Board\"");
}

TEST_F(Driver, UntilRetriesALookupThatFindsNothingYet) {
  // Stands for a control that appears later: until frame 10 the lookup throws, and after that it
  // gives a value.
  driver.hooks().fillAmount = [&](const RefTarget&) -> float {
    if (engine.time().frameCount < 10) throw AutomationFailure("no image yet");
    return 0.5f;
  };
  // An AutomationFailure thrown by the hook counts as "does not hold yet" and is tried again after
  // the next frame. When the time is up, its text becomes the "found" part of the message.
  expectFailure(run("launch\nuntil 0.05 fill DriverTestCounter = 0.5004"), 2,
                "timed out after 0.05 s waiting for fill DriverTestCounter = 0.5004; found no "
                "image yet");
  // 0.05 s is three frames of 1/60 second.
  EXPECT_EQ(engine.time().frameCount, 3u);
  EXPECT_PASSES(run("until 1 fill DriverTestCounter = 0.5004"));
  // Counting goes on from frame 3, so this until runs seven frames and stops at the first one
  // where the hook answers. The 0.5 it gives matches 0.5004 within the tolerance, while 0.502
  // below is too far off.
  EXPECT_EQ(engine.time().frameCount, 10u);
  expectFailure(run("expect fill DriverTestCounter = 0.502"), 1,
                "expected fill DriverTestCounter = 0.502, found 0.5");
}

TEST_F(Driver, PressTapsThroughTheHookThenRunsAFrame) {
  std::vector<std::string> taps;
  std::uint64_t tappedAt = 0;
  // Records each tap and the frame it came in. The failure thrown for Reset ends the script, with
  // its text as the message.
  driver.hooks().press = [&](Automation& a, const ControlQuery& q) {
    if (q.op->name == "Reset")
      throw AutomationFailure("no control calling " + q.text + " is shown");
    taps.push_back(q.text + (q.arg ? " with an argument" : ""));
    tappedAt = a.engine().time().frameCount;
  };
  // Looks at the class alone, so Reset counts as shown here although the press hook refuses it.
  // Pressable and press ask different hooks.
  driver.hooks().controlShown = [](const ControlQuery& q) {
    return q.cls->name == "DriverTestCounter";
  };
  EXPECT_PASSES(run(R"(
launch
frames 2
press DriverTestCounter.Add 4
press DriverTestCounter.Add
expect pressable DriverTestCounter.Add true
)"));
  // A press may leave out the argument that Add needs in a call; the query then has an empty arg,
  // and any control bound to Add will do.
  EXPECT_EQ(taps, (std::vector<std::string>{"DriverTestCounter.Add 4 with an argument",
                                            "DriverTestCounter.Add"}));
  // The first tap comes at frame 2 and runs one frame, so the second, which is the one kept here,
  // comes at frame 3. Its own frame makes 4, and the pressable check adds none.
  EXPECT_EQ(tappedAt, 3u);
  EXPECT_EQ(engine.time().frameCount, 4u);
  expectFailure(run("press DriverTestCounter.Reset"), 1,
                "no control calling DriverTestCounter.Reset is shown");
  expectFailure(run("expect pressable DriverTestCounter.Reset false"), 1,
                "expected pressable DriverTestCounter.Reset false, found true");
}

TEST_F(Driver, KeysGoDownForAFrameOrForTheHoldThenUp) {
  std::vector<std::string> events;
  // The frame is recorded with each event, as the length of a press is what this test is about.
  driver.hooks().setKey = [&](ScriptKey k, bool down) {
    events.push_back(std::string(scriptKeyName(k)) + (down ? " down @" : " up @") +
                     std::to_string(engine.time().frameCount));
  };
  EXPECT_PASSES(run("launch\nkey Escape\nhold W 0.5\nhold Space 0"));
  // After each release one more frame runs, so the game sees the key up before the next one goes
  // down: Escape is up at 1 and W goes down at 2. Half a second is 30 frames, from 2 to 32. A hold
  // of 0 still lasts one frame, from 33 to 34, since a key that goes down and up between frames
  // could pass unseen.
  EXPECT_EQ(events, (std::vector<std::string>{"Escape down @0", "Escape up @1", "W down @2",
                                              "W up @32", "Space down @33", "Space up @34"}));
  // The last frame is the one after Space is released.
  EXPECT_EQ(engine.time().frameCount, 35u);
}

TEST_F(Driver, GotoAutoplayAdsAndScreenshotReachTheirHooks) {
  std::vector<std::string> calls;
  driver.hooks().moveBodyOnto = [&](Automation&, GameObject& o) {
    calls.push_back("goto " + o.name);
  };
  // The hook runs the frames of the autoplay itself through the driver; here it runs one. The
  // share arrives as a fraction, 25% as 0.25, which is exact in binary, so the cast gives 25. A
  // share that is not exact could come out one lower.
  driver.hooks().autoplay = [&](Automation& a, const AutoplayRequest& r) {
    calls.push_back("autoplay " + std::to_string(static_cast<int>(r.gameSeconds)) + " " +
                    std::to_string(static_cast<int>(r.minShareLeft * 100)) + " " +
                    r.guide.string());
    a.runFrame();
  };
  driver.hooks().setAdReady = [&](const std::string& n, bool rewarded, bool ready) {
    calls.push_back("ad " + n + (rewarded ? " rewarded" : "") + (ready ? " ready" : " unready"));
  };
  // The outcome is recorded as its number, so the 2 expected for "failed" depends on the order of
  // the enumerators.
  driver.hooks().setAdResult = [&](AdOutcome o) {
    calls.push_back("result " + std::to_string(static_cast<int>(o)));
  };
  driver.hooks().screenshot = [&](const std::filesystem::path& p) {
    calls.push_back("shot " + p.string());
  };
  // The ad commands stand before open to show that they need no running game.
  EXPECT_PASSES(run(R"(
ad applovin ready
ad rewarded video unready
ad result failed
open Play
goto DriverTestCounter#2
autoplay 90 leaving 25% guide out/steps
screenshot "out/one shot.png"
)"));
  EXPECT_EQ(calls, (std::vector<std::string>{"ad applovin ready", "ad video rewarded unready",
                                             "result 2", "goto Second", "autoplay 90 25 out/steps",
                                             "shot out/one shot.png"}));
  // One frame is the splash's from open and the other is the autoplay hook's. Goto, the ad
  // commands and screenshot run none.
  EXPECT_EQ(engine.time().frameCount, 2u);
  // The instance is looked up before the hook is called, so the hook gets an object that exists.
  expectFailure(run("goto DriverTestCounter#7"), 1, "no active DriverTestCounter#7 (3 active)");
}

TEST(DriverPlugins, InstallWhenTheirSystemIsAttached) {
  QuietLog quiet;
  Engine engine;
  {
    // Plugins are on by default, yet no ad system is attached at this point, so the hook stays
    // empty and the command is not available.
    Automation bare(engine, testScenes());
    expectFailure(bare.run("ad admob ready", "x"), 1,
                  "not available: ad needs the simulated ad networks");
  }
  // The engine makes the system and owns it; the reference is kept to read what the plugin passed
  // on.
  auto& ads = engine.addSystem<DriverTestAdSystem>();
  // Made after the system was attached, so this driver has its ad hooks filled.
  Automation plugged(engine, testScenes());
  EXPECT_PASSES(plugged.run("ad admob ready\nad rewarded applovin unready", "x"));
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"admob ready", "applovin rewarded unready"}));
  Automation unplugged(engine, testScenes(), {1.0 / 60, false});
  // The system is attached here too, so it is the false in the settings that keeps the hook empty.
  EXPECT_FALSE(unplugged.hooks().setAdReady);
}

// ---- repeatability ----

std::vector<std::string> playOnce(std::uint64_t seed) {
  // The log is shared by the whole process and outlives the engine, so lines of an earlier play
  // would otherwise be part of this one.
  Log::clear();
  {
    Engine engine;
    // The seed is set before the driver starts a scene, so that random numbers drawn from the
    // first frame on depend on it.
    engine.random().seed(seed);
    Automation driver(engine, testScenes(), {1.0 / 60, false});
    driver.hooks().firstScene = "Splash";
    EXPECT_PASSES(driver.run(
        "open Play\nwait 0.2\ncall DriverTestCounter#1.Say \"midway\"\nframes 3", "repeat.txt"));
  }
  // Only the texts are copied, and by value, because the next play clears the log.
  std::vector<std::string> texts;
  for (const LogLine& l : Log::lines()) texts.push_back(l.text);
  return texts;
}

TEST(DriverRepeat, SameScriptAndSeedGiveTheSameLog) {
  QuietLog quiet;
  // The first play is kept and serves as the measure for both comparisons below.
  std::vector<std::string> first = playOnce(7);
  // Two empty logs would be equal as well; asking for more than ten lines makes sure there is
  // something to compare.
  ASSERT_GT(first.size(), 10u);
  EXPECT_EQ(playOnce(7), first);
  // Without this check the test would also pass if the log held nothing random. It relies on seeds
  // 7 and 8 giving different lines in this scene.
  EXPECT_NE(playOnce(8), first) << "the seed must reach the game's random generator";
}

}  // namespace driver_test
