// The executable's command line and runGame against the driver tests' in-memory scenes, and the
// built executable's exit codes.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/driver_fixture.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace driver_test {

TEST(DriverCommandLine, ParsesOptions) {
  CommandLine c;
  // The seed is 2^64 - 1, the largest unsigned 64-bit value; read through a signed type or a
  // double, it would not come back exactly.
  EXPECT_EQ(parseCommandLine({"--headless", "--script", "-", "--data-dir", "d", "--seed",
                              "18446744073709551615", "--fps", "30"},
                             c),
            "");
  EXPECT_TRUE(c.headless);
  EXPECT_EQ(c.script, "-");
  EXPECT_EQ(c.dataDir, std::filesystem::path("d"));
  EXPECT_EQ(c.seed, 18446744073709551615ull);
  EXPECT_EQ(c.fps, 30);

  CommandLine d;
  EXPECT_EQ(parseCommandLine({}, d), "");
  EXPECT_FALSE(d.headless);
  // An unset script is different from "-": unset, the game plays on until it quits; "-" reads
  // commands from standard input.
  EXPECT_FALSE(d.script);
  EXPECT_EQ(d.fps, 60);
}

TEST(DriverCommandLine, RejectsBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Messages are compared whole. An absent or empty value is reported without a "found" part,
  // while a value that is present but wrong is quoted. "-3" counts as a value, a bad one, in spite
  // of its leading dash.
  const Case cases[] = {
      {{"--windowed"}, "unknown argument \"--windowed\""},
      {{"game.txt"}, "unknown argument \"game.txt\""},
      {{"--script"}, "--script needs a file (or - for standard input)"},
      {{"--data-dir", ""}, "--data-dir needs a folder"},
      {{"--seed", "-3"}, "--seed needs a whole number, found \"-3\""},
      {{"--seed", "12x"}, "--seed needs a whole number, found \"12x\""},
      {{"--seed"}, "--seed needs a whole number"},
      {{"--fps", "0"}, "--fps needs a whole number from 1 to 1000, found \"0\""},
      {{"--fps", "60.5"}, "--fps needs a whole number from 1 to 1000, found \"60.5\""},
  };
  for (const Case& c : cases) {
    CommandLine out;
    EXPECT_EQ(parseCommandLine(c.args, out), c.error);
  }
}

// The process id keeps test processes running side by side apart. A second call with the same name
// wipes what the first folder held, so data that must survive needs a name of its own.
std::filesystem::path freshDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("elimia-driver-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct GameRun {
  int code = 0;
  std::string err;
};

// Calls runGame inside the test process, with strings for standard input and the error stream.
// `cmd` is a copy the caller can reuse, but its data folder is not reset, so a later call with the
// same `cmd` finds what the earlier one saved.
GameRun playGame(CommandLine cmd, const std::string& input, SceneSource scenes = testScenes()) {
  std::ostringstream err;
  std::istringstream in(input);
  GameRun r;
  r.code = runGame(cmd, std::move(scenes), err, in);
  r.err = err.str();
  return r;
}

TEST(DriverRunGame, ScriptFromStandardInputReportsFileAndLine) {
  QuietLog quiet;
  CommandLine cmd;
  cmd.headless = true;
  cmd.script = "-";
  cmd.dataDir = freshDir("stdin");
  GameRun ok = playGame(cmd, "set-pref Coins int 4\nlaunch\nwait 0.1\n");
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  // The 4 coins come from the run above, through the shared data folder.
  GameRun bad = playGame(cmd, "launch\nexpect pref Coins = 5\n");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "<stdin>:2: expected pref Coins = 5, found 4 (int)\n");
}

TEST(DriverRunGame, SavedDataLivesInTheDataDirectory) {
  QuietLog quiet;
  CommandLine cmd;
  cmd.headless = true;
  cmd.script = "-";
  cmd.dataDir = freshDir("data");
  EXPECT_EQ(playGame(cmd, "set-pref Coins int 9\nset-pref Volume float 0.5").code, 0);
  EXPECT_TRUE(std::filesystem::exists(*cmd.dataDir / Preferences::kFileName));
  GameRun again = playGame(cmd, "expect pref Coins = 9\nexpect pref Volume = 0.5");
  EXPECT_EQ(again.code, 0) << again.err;
}

TEST(DriverRunGame, ABadOrMissingScriptRunsNothing) {
  QuietLog quiet;
  CommandLine cmd;
  cmd.headless = true;
  cmd.dataDir = freshDir("bad");
  cmd.script = (*cmd.dataDir / "missing.txt").string();
  GameRun missing = playGame(cmd, "");
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "elimia: cannot read the script \"" + *cmd.script + "\" (no such file)\n");

  std::filesystem::path file = *cmd.dataDir / "broken.txt";
  // Only the last line is malformed. That the splash is never logged shows the whole script is
  // checked before `launch` runs. A script that is read but wrong gives exit code 1, one that
  // cannot be read gives 2.
  std::ofstream(file) << "launch\nwait 1\nexpect pref\n";
  cmd.script = file.string();
  GameRun broken = playGame(cmd, "");
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.err,
            file.string() + ":3: usage: expect pref KEY = VALUE, or pref KEY missing\n");
  EXPECT_EQ(Log::count("splash first frame"), 0u);
}

TEST(DriverRunGame, WithoutAScriptPlaysUntilTheGameQuits) {
  QuietLog quiet;
  auto scenes = testSceneMakers();
  // Play starts at "Splash", so that name is given the scene that ends the game; without a script
  // nothing else would end the run.
  scenes["Splash"] = scenes["Quitting"];
  CommandLine cmd;
  cmd.headless = true;  // the window's own loop is tested in tests/platform/desktop
  cmd.dataDir = freshDir("loop");
  GameRun r = playGame(cmd, "", sourceOf(scenes));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");

  scenes.erase("Splash");
  GameRun noSplash = playGame(cmd, "", sourceOf(scenes));
  EXPECT_EQ(noSplash.code, 1);
  EXPECT_EQ(noSplash.err, "elimia: cannot open scene \"Splash\": no scene \"Splash\"\n");
}

TEST(DriverRunGame, SeedAndFrameRateComeFromTheCommandLine) {
  QuietLog quiet;
  auto logOf = [](std::uint64_t seed) {
    CommandLine cmd;
    cmd.headless = true;
    cmd.script = "-";
    cmd.seed = seed;
    cmd.fps = 20;
    // The folder is emptied on each call, so every run starts from the same store and only the
    // seed can make their logs differ.
    cmd.dataDir = freshDir("seed");
    GameRun r = playGame(cmd, "open Play\nwait 1\n");
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> texts;
    // Exactly 20 rolls on every call also needs the log to hold this run's lines alone, without
    // those of earlier calls.
    for (const LogLine& l : Log::lines()) texts.push_back(l.text);
    // One splash frame, then Play for a second at 20 frames per second.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("roll ", 0) == 0; }),
              20);
    return texts;
  };
  EXPECT_EQ(logOf(5), logOf(5));
  EXPECT_NE(logOf(5), logOf(6));
}

// ---- the executable ----

struct ProcessRun {
  // Stays -1 when the command did not end by a normal exit, which no expected code matches.
  int code = -1;
  std::string out, err;
};

// Runs the built program through the shell, with its three standard streams tied to files in the
// "exe" folder. That folder is wiped on each call, so saved data must live elsewhere. `args` is
// pasted in as it is: callers quote their own paths.
ProcessRun runElimia(const std::string& args, const std::string& input = "") {
  std::filesystem::path dir = freshDir("exe");
  // The unnamed stream closes at the end of this statement, so the input is on disk before the
  // shell opens it.
  std::ofstream(dir / "in.txt") << input;
  std::string cmd = std::string("'") + ELIMIA_BINARY + "' " + args + " <'" +
                    (dir / "in.txt").string() + "' >'" + (dir / "out.txt").string() + "' 2>'" +
                    (dir / "err.txt").string() + "'";
  int status = std::system(cmd.c_str());
  ProcessRun r;
  // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512 and
  // has to be unpacked.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  r.out = slurp(dir / "out.txt");
  r.err = slurp(dir / "err.txt");
  return r;
}

TEST(DriverExecutable, BadArgumentsPrintUsageAndExitTwo) {
  ProcessRun r = runElimia("--headless --fps fast");
  EXPECT_EQ(r.code, 2);
  // Searching backwards from position 0 can only match at the start, so 0 means "begins with" and
  // the rest of the usage text is free to change.
  EXPECT_EQ(r.err.rfind("elimia: --fps needs a whole number from 1 to 1000, found \"fast\"\n"
                        "usage: elimia [--headless]",
                        0),
            0u)
      << r.err;
}

TEST(DriverExecutable, ScriptFailuresExitOneWithFileAndLine) {
  std::filesystem::path data = freshDir("exe-data");
  std::string common = "--headless --seed 1 --data-dir '" + data.string() + "' --script -";
  ProcessRun set = runElimia(common, "set-pref Coins int 3\n");
  EXPECT_EQ(set.code, 0) << set.err;
  ProcessRun check = runElimia(common, "# saved by the previous run\nexpect pref Coins = 3\n");
  EXPECT_EQ(check.code, 0) << check.err;
  ProcessRun failing = runElimia(common, "\nexpect pref Coins = 4\n");
  EXPECT_EQ(failing.code, 1);
  EXPECT_EQ(failing.err, "<stdin>:2: expected pref Coins = 4, found 3 (int)\n");
  ProcessRun badLine = runElimia(common, "expect pref Coins = 3\nfly away\n");
  EXPECT_EQ(badLine.code, 1);
  EXPECT_EQ(badLine.err, "<stdin>:2: unknown command \"fly\"\n");
}

}  // namespace driver_test
