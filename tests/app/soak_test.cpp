// The soak: the whole game played through all fifteen levels several times in one `elimia`
// process (main menu, level selection, Next after each level, Home and back every fifth level),
// checking the coins and unlocks on the way, that no error line appears beyond the game's own
// diagnostics, that nothing leaks (AddressSanitizer's leak check, in the asan build) and, without
// the sanitizers, that the resident size stays flat after the first playthrough. Registered by
// tests/CMakeLists.txt as soak.* (two playthroughs by default, twenty under the "soak" label).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using elimia::test::readFile;

constexpr int kLevels = 15;
// Growth of the resident size allowed after the first playthrough: the allocator's free lists
// and the cooked-scene cache settle within it, a leak of a scene's worth per playthrough does not.
constexpr long kAllowedGrowthKiB = 4 * 1024;

// How a level is finished: as a player would (the driver's autoplay), or by the completion
// call a finished level makes (which runs without the autoplayer and still exercises every
// scene load, screen and store write of the loop).
enum class Finish { Autoplay, Call };

int playthroughs() {
  const char* n = std::getenv("ELIMIA_SOAK_PLAYTHROUGHS");
  const int v = n ? std::atoi(n) : 0;
  return v > 0 ? v : 2;
}

// The script of `count` playthroughs. A fresh data folder: the first one is a new player's.
std::string soakScript(int count, Finish finish) {
  std::ostringstream s;
  s << "# " << count
    << " playthroughs of the whole game in one process (written by the soak test)\n"
    << "log memory\nlaunch\nuntil 10 scene MainMenu\nlog memory\n";
  int completed = 0;
  for (int p = 0; p < count; ++p) {
    for (int k = 0; k < kLevels; ++k) {
      s << "# playthrough " << p + 1 << ", level " << k << "\n";
      if (k % 5 == 0) {
        s << "press MainMenuButtonsHandler.PlayButtonPressed\n"
          << "until 10 scene LevelSelection\n"
          << "press SelectionSceneButtons.LevelDidSelected " << k << "\n"
          << "press SelectionSceneButtons.NextButtonPressed\n"
          << "until 20 scene Gameplay\n";
      }
      // Next reloads the scene the old level is in; the new one holds the next level number.
      s << "until 20 field GameManager.levelNo = " << k << "\nframes 2\n";
      if (finish == Finish::Autoplay) {
        s << "autoplay 600\n";
      } else {
        if (k == 0) s << "call GameManager.SkipButtonPressed\n";
        s << "wait 1\ncall GameManager.LevelCompleted\n";
      }
      ++completed;
      s << "expect active GameplayButtonsHandler.gameCompleteScreen true\n"
        << "expect pref TotalCoins = " << 300 * completed << "\n"
        << "expect pref UnlockedLevels = " << (p == 0 ? k + 2 : kLevels + 1) << "\n";
      if (k % 5 == 4) {
        s << "until 5 pressable GameplayButtonsHandler.HomeButtonPressed true\n"
          << "press GameplayButtonsHandler.HomeButtonPressed\nuntil 20 scene MainMenu\n";
      } else {
        s << "until 5 pressable GameplayButtonsHandler.NextButtonPressed true\n"
          << "press GameplayButtonsHandler.NextButtonPressed\n";
      }
    }
    s << "log memory\n";
  }
  return s.str();
}

// The error-level lines that are the game's own diagnostics, not failures.
bool isGameDiagnostic(const std::string& text) {
  static const std::regex kDiagnostics(
      "Activating Character only|Activating Car only|[0-9]+|Toggle Status is (True|False)|"
      "DetectedthePlayerInDoorCollision|Player enter ho gaya ha |Ray cast aa gae ha |"
      "Moveable null nahi ha|Already Instance defined");
  return std::regex_match(text, kDiagnostics);
}

struct Run {
  int exitCode = -1;
  std::string out, err;
  fs::path work, script;
};

// Runs the game headless on the script in a fresh folder of its own (data and cooked scenes).
Run runGame(const std::string& name, const std::string& script) {
  const fs::path work =
      fs::temp_directory_path() / ("elimia-soak-" + std::to_string(getpid())) / name;
  fs::remove_all(work);
  fs::create_directories(work / "data");
  Run r;
  r.work = work;
  r.script = work / (name + ".txt");
  std::ofstream(r.script) << script;
  const std::string outFile = (work / "stdout.txt").string(),
                    errFile = (work / "stderr.txt").string();
  std::vector<std::string> argv = {ELIMIA_BINARY, "--headless",     "--seed",
                                   "1",           "--data-dir",     (work / "data").string(),
                                   "--script",    r.script.string()};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0) env.emplace_back(*e);
  env.push_back("XDG_CACHE_HOME=" + (work / "cache").string());
  auto cArgs = [](std::vector<std::string>& v) {
    std::vector<char*> c;
    for (std::string& s : v) c.push_back(s.data());
    c.push_back(nullptr);
    return c;
  };
  std::vector<char*> args = cArgs(argv), envp = cArgs(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) {
    r.err = "cannot start " + argv[0];
    return r;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readFile(outFile);
  r.err = readFile(errFile);
  return r;
}

// The last `lines` lines of the text, without its final line break.
std::string tail(std::string text, std::size_t lines) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t at = text.size();
  for (std::size_t n = 0; n < lines; ++n) {
    if (at == 0) return text;
    at = text.rfind('\n', at - 1);
    if (at == std::string::npos) return text;
  }
  return text.substr(at + 1);
}

// Removes a run's folder, and the process's folder once it is empty.
void removeWork(const fs::path& work) {
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::remove(work.parent_path(), ec);
}

// The levels that have no scenario of their own played by autoplay yet
// (tests/scenarios/level_K.txt): the levels' work proves each one there first.
std::string levelsWithoutAutoplayScenario() {
  std::string missing;
  for (int k = 0; k < kLevels; ++k)
    if (!fs::exists(fs::path(ELIMIA_TEST_DIR) / "scenarios" /
                    ("level_" + std::to_string(k) + ".txt")))
      missing += (missing.empty() ? "" : ", ") + std::to_string(k);
  return missing;
}

// Plays the soak and checks it (skipped while the build has no autoplayer; a level without its
// autoplay scenario fails it).
void soak(const std::string& name, Finish finish) {
  const int count = playthroughs();
  if (finish == Finish::Autoplay)
    if (const std::string missing = levelsWithoutAutoplayScenario(); !missing.empty())
      // Every level has its scenario; one gone would leave that level out of the soak unseen.
      FAIL() << "levels " << missing << " have no scenario played by autoplay "
             << "(tests/scenarios/level_K.txt); the soak by autoplay cannot play them";
  const Run r = runGame(name, soakScript(count, finish));
  if (finish == Finish::Autoplay && r.exitCode == 1 &&
      r.err.find("not available: autoplay") != std::string::npos) {
    removeWork(r.work);
    GTEST_SKIP() << "this build has no level autoplayer yet (" << tail(r.err, 1)
                 << "); the soak by autoplay waits for it";
  }
  ASSERT_EQ(r.exitCode, 0) << r.script << "\n--- stderr\n"
                           << r.err << "\n--- stdout (end)\n"
                           << tail(r.out, 30);
  EXPECT_EQ(r.err, "") << "standard error must stay empty";

  std::vector<std::string> unexpected;
  std::vector<long> resident;
  long peak = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[error] ", 0) == 0 && !isGameDiagnostic(line.substr(8)))
      unexpected.push_back(line);
    long kib = 0, top = 0;
    if (std::sscanf(line.c_str(), "[info] Resident memory: %ld KiB, peak %ld KiB", &kib, &top) ==
        2) {
      resident.push_back(kib);
      peak = top;
    }
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.size()
                                  << " error lines, the first: " << unexpected.front();

  // Readings: before launch, at the main menu, then after each playthrough.
  ASSERT_EQ(resident.size(), static_cast<std::size_t>(count) + 2)
      << "expected a \"Resident memory\" line before launch, at the main menu and after each "
         "playthrough";
  std::ostringstream figures;
  figures << "resident KiB: start " << resident[0] << ", main menu " << resident[1]
          << ", after each playthrough";
  for (int p = 0; p < count; ++p) figures << " " << resident[2 + p];
  figures << "; peak " << peak;
  std::printf("%s\n", figures.str().c_str());
  ::testing::Test::RecordProperty("resident", figures.str());
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's quarantine holds freed memory back, so the resident size says nothing
  // here; its leak check at exit (a leak fails the run above) stands in.
#else
  for (int p = 1; p < count; ++p)
    EXPECT_LE(resident[2 + p] - resident[2], kAllowedGrowthKiB)
        << "resident size after playthrough " << p + 1 << " grew past the first one's by more "
        << "than " << kAllowedGrowthKiB / 1024 << " MiB (" << figures.str() << ")";
#endif
  // A failed run keeps its folder (script, output, data) for a look; a passed one goes.
  if (!::testing::Test::HasFailure()) removeWork(r.work);
}

TEST(Soak, WholeGameLevelsFinishedByTheirCompletion) {
  soak("by-completion", Finish::Call);
}

TEST(Soak, WholeGamePlayedByAutoplay) {
  soak("by-autoplay", Finish::Autoplay);
}

// The script itself: a new player's first playthrough unlocks level by level, then stays at all
// unlocked; Home every fifth level goes back through the main menu.
TEST(SoakScript, VisitsEveryLevelWithNextAndHomeEveryFifth) {
  const std::string s = soakScript(2, Finish::Autoplay);
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("autoplay 600\n"), 30u);
  EXPECT_EQ(count("press GameplayButtonsHandler.NextButtonPressed\n"), 24u);
  EXPECT_EQ(count("press GameplayButtonsHandler.HomeButtonPressed\n"), 6u);
  EXPECT_EQ(count("press SelectionSceneButtons.LevelDidSelected 5\n"), 2u);
  EXPECT_EQ(count("expect pref UnlockedLevels = 16\n"), 16u);
  EXPECT_EQ(count("expect pref TotalCoins = 9000\n"), 1u);
  EXPECT_EQ(count("log memory\n"), 4u);
}

}  // namespace
