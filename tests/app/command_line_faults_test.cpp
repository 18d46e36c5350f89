// Command-line faults: a flag that takes a value never swallows the next flag, and a script
// path that names a folder (or nothing readable) is "cannot read", exit 2, before anything runs.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace elimia::test {
namespace {

// Checks bad input at two levels: parseCommandLine returns its error text, empty on success, and
// runGame returns an exit code and writes to the stream it is given. The second test passes a
// scene source that records being asked and a data folder that must not appear, which shows that
// the script is read before the game starts.
TEST(CommandLineFaults, AFlagsValueIsNeverTheNextFlag) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--data-dir", "--headless"}, "--data-dir needs a folder"},
      {{"--script", "--data-dir", "d"}, "--script needs a file (or - for standard input)"},
      {{"--seed", "--fps", "30"}, "--seed needs a whole number"},
      {{"--fps", "--headless"}, "--fps needs a number of frames per second"},
  };
  for (const Case& c : cases) {
    CommandLine out;
    EXPECT_EQ(parseCommandLine(c.args, out), c.error) << c.args[0] << " " << c.args[1];
  }
  CommandLine ok;
  // Neither value starts with two dashes, so both are accepted: "./" is the way to name a folder
  // called "--odd", and a lone "-" means standard input.
  EXPECT_EQ(parseCommandLine({"--data-dir", "./--odd", "--script", "-", "--headless"}, ok), "");
  EXPECT_EQ(ok.dataDir, std::filesystem::path("./--odd"));
  EXPECT_EQ(ok.script, "-");
  EXPECT_TRUE(ok.headless);
}

TEST(CommandLineFaults, AScriptThatCannotBeReadExitsTwoBeforeTheGameStarts) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("elimia-cmdline-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The folder needs its own case because opening a directory as a file can succeed, with only the
  // read failing.
  for (const std::filesystem::path& p : {dir, dir / "missing.txt"}) {
    CommandLine cmd;
    cmd.headless = true;
    cmd.script = p.string();
    cmd.dataDir = dir / "data";
    std::ostringstream err;
    std::istringstream in;
    bool scenesAsked = false;
    SceneSource scenes = [&](const std::string&, bool) -> std::unique_ptr<SceneBuild> {
      scenesAsked = true;
      return nullptr;
    };
    EXPECT_EQ(runGame(cmd, scenes, err, in), 2) << p;
    EXPECT_EQ(err.str(), "elimia: cannot read the script \"" + p.string() + "\"\n");
    EXPECT_FALSE(scenesAsked);
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing ran, nothing was saved";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace elimia::test
