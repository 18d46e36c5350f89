// Command-line faults: a flag that takes a value never swallows the next flag, and a script
// path that names a folder, a device or nothing readable (or standard input that never ends) is
// "cannot read", exit 2, before anything runs; a pipe is read.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <thread>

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

// Standard input that never ends, as /dev/zero does.
class EndlessZeros : public std::streambuf {
 protected:
  int_type underflow() override {
    std::fill(std::begin(buf_), std::end(buf_), '\0');
    setg(buf_, buf_, buf_ + sizeof buf_);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  char buf_[4096];
};

TEST(CommandLineFaults, AScriptThatCannotBeReadExitsTwoBeforeTheGameStarts) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("elimia-cmdline-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
  struct Row {
    std::string script;
    std::string why;
  };
  const Row rows[] = {
      {dir.string(), "a folder, not a file"},
      {(dir / "missing.txt").string(), "no such file"},
      {(dir / "zero.txt").string(), "not a regular file"},  // a device, read without end
      {"-", ""},                                            // standard input that never ends
  };
  for (const Row& r : rows) {
    CommandLine cmd;
    cmd.headless = true;
    cmd.script = r.script;
    cmd.dataDir = dir / "data";
    std::ostringstream err;
    EndlessZeros zeros;
    std::istream in(&zeros);
    bool scenesAsked = false;
    SceneSource scenes = [&](const std::string&, bool) -> std::unique_ptr<SceneBuild> {
      scenesAsked = true;
      return nullptr;
    };
    EXPECT_EQ(runGame(cmd, scenes, err, in), 2) << r.script;
    EXPECT_EQ(err.str(),
              r.script == "-"
                  ? "elimia: cannot read the script from standard input (larger "
                    "than 64 MiB)\n"
                  : "elimia: cannot read the script \"" + r.script + "\" (" + r.why + ")\n");
    EXPECT_FALSE(scenesAsked);
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing ran, nothing was saved";
  }
  std::filesystem::remove_all(dir);
}

// A script given through a pipe (`--script <(...)`) is still read: only devices and folders are
// refused.
TEST(CommandLineFaults, AScriptThroughAPipeIsRead) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("elimia-cmdpipe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path fifo = dir / "script.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer(
      [&] { std::ofstream(fifo) << "expect pref Coins missing\nset-pref Coins int 4\n"; });
  CommandLine cmd;
  cmd.headless = true;
  cmd.script = fifo.string();
  cmd.dataDir = dir / "data";
  std::ostringstream err;
  std::istringstream in;
  SceneSource scenes = [](const std::string&, bool) -> std::unique_ptr<SceneBuild> {
    return nullptr;
  };
  EXPECT_EQ(runGame(cmd, scenes, err, in), 0) << err.str();
  writer.join();
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "preferences.db")) << "the script ran";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace elimia::test
