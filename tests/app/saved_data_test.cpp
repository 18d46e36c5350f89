// The game run as a player would run it, against data folders it may not write or read. CI
// runs as root, which may read and write anything, so these runs drop to an unprivileged user
// with setpriv; a machine that cannot do that reports the cases as skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/preferences.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

struct GameRun {
  int code = -1;
  std::string output;  // standard output and error together
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class SavedDataTest : public ::testing::Test {
 protected:
  SavedDataTest() {
    root_ = fs::temp_directory_path() /
            ("elimia-saved-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ~SavedDataTest() override {
    std::error_code ec;
    for (const auto& e :
         fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  // A data folder whose store holds these coins.
  fs::path dataWithCoins(const std::string& name, int coins) {
    const fs::path d = root_ / name;
    fs::create_directories(d);
    {
      auto p = Preferences::open(d / Preferences::kFileName);
      p->setInt("TotalCoins", coins);
    }
    return d;
  }
  // Runs the game headless with `script` on `dataDir`, as an unprivileged user when asked.
  GameRun run(const fs::path& dataDir, const std::string& script, bool unprivileged) {
    const fs::path s = root_ / "script.txt", out = root_ / "out.txt";
    std::ofstream(s) << script;
    std::string prefix;
    if (unprivileged && ::geteuid() == 0)
      prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string cmd = prefix + "'" + ELIMIA_BINARY + "' --headless --seed 1 --data-dir '" +
                            dataDir.string() + "' --script '" + s.string() + "' >'" + out.string() +
                            "' 2>&1";
    const int status = std::system(cmd.c_str());
    GameRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = slurp(out);
    return r;
  }
  // Whether runs can be made as a user the folders' modes apply to.
  bool canDropPrivileges() {
    if (::geteuid() != 0) return true;
    return std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") == 0;
  }
  fs::path root_;
};

constexpr const char* kNoticeShownOnce = R"(launch
frames 3
expect active SaveNotice.panel true
expect text SaveNotice.message = "Progress cannot be saved"
wait 7
expect active SaveNotice.panel false
)";

TEST_F(SavedDataTest, AReadOnlyFolderKeepsTheCoinsShownAndTellsThePlayer) {
  if (!canDropPrivileges()) GTEST_SKIP() << "cannot run the game as an unprivileged user here";
  const fs::path d = dataWithCoins("readonly", 5000);
  const fs::path f = d / Preferences::kFileName;
  const std::string before = slurp(f);
  fs::permissions(d, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const GameRun r = run(d, std::string("expect pref TotalCoins = 5000\n") + kNoticeShownOnce, true);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("[error] Preferences: \"" + f.string() + "\" is read-only"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(slurp(f), before) << "the store was changed";
  EXPECT_FALSE(fs::exists(fs::path(f.string() + "-wal")));
}

// A run on a store file it may not write leaves nothing beside it that would stop a later
// writer: once the file's mode is fixed, the next run saves, and the one after reads it back.
TEST_F(SavedDataTest, AReadOnlyRunLeavesTheStoreWritableOnceItsModeIsFixed) {
  if (!canDropPrivileges()) GTEST_SKIP() << "cannot run the game as an unprivileged user here";
  const fs::path d = dataWithCoins("rofile", 700);
  const fs::path f = d / Preferences::kFileName;
  fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (::geteuid() == 0) fs::permissions(d, fs::perms::all);  // the folder open to the runs' user
  GameRun r = run(d, "expect pref TotalCoins = 700\n", true);
  ASSERT_EQ(r.code, 0) << r.output;
  ASSERT_NE(r.output.find("is read-only"), std::string::npos) << r.output;
  // The player fixes the file's mode (for the runs' user when that is another one).
  const fs::perms writable = ::geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::group_write |
                                                    fs::perms::others_read | fs::perms::others_write
                                              : fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read;
  fs::permissions(f, writable);
  r = run(d, "set-pref TotalCoins int 900\n", true);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output.find("[error] Preferences"), std::string::npos) << r.output;
  r = run(d, "expect pref TotalCoins = 900\n", true);
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(SavedDataTest, FoldersThatCannotBeUsedLeaveTheGameRunning) {
  const bool drop = canDropPrivileges();
  // A store the game may not look into: its folder is the owner's alone.
  const fs::path closed = dataWithCoins("closed", 5000);
  const std::string closedBefore = slurp(closed / Preferences::kFileName);
  // A read-only store file in a writable folder.
  const fs::path roFile = dataWithCoins("rofile", 700);
  fs::permissions(roFile / Preferences::kFileName,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (::geteuid() == 0) {
    fs::permissions(roFile, fs::perms::all);  // the folder writable for everyone
    fs::permissions(closed, fs::perms::owner_all);
  } else {
    fs::permissions(closed, fs::perms::none);
  }
  // A data folder that is a symbolic link to itself, and one whose path is too long.
  const fs::path loop = root_ / "loop";
  fs::create_directory_symlink(loop, loop);
  const fs::path longPath = root_ / std::string(300, 'x');
  struct Row {
    const char* what;
    fs::path dir;
    bool unprivileged;
    std::string line;
    std::string check;
  };
  const Row rows[] = {
      {"unreadable folder", closed, true, "[error] Preferences: cannot read",
       "expect pref TotalCoins missing\n"},
      {"read-only store file", roFile, true, "is read-only", "expect pref TotalCoins = 700\n"},
      {"self-referencing folder", loop, false, "[error] Preferences: cannot read",
       "expect pref TotalCoins missing\n"},
      {"over-long path", longPath, false, "[error] Preferences: cannot read",
       "expect pref TotalCoins missing\n"},
  };
  std::string notChecked;
  for (const Row& row : rows) {
    if (row.unprivileged && !drop) {
      notChecked += std::string(notChecked.empty() ? "" : ", ") + row.what;
      continue;
    }
    const GameRun r = run(row.dir, row.check + kNoticeShownOnce, row.unprivileged);
    EXPECT_EQ(r.code, 0) << row.what << "\n" << r.output;
    EXPECT_EQ(r.output.find("internal error"), std::string::npos) << row.what << "\n" << r.output;
    EXPECT_NE(r.output.find(row.line), std::string::npos) << row.what << "\n" << r.output;
  }
  if (::geteuid() != 0) fs::permissions(closed, fs::perms::owner_all);
  EXPECT_EQ(slurp(closed / Preferences::kFileName), closedBefore);
  EXPECT_TRUE(fs::is_symlink(loop));
  // The rows that need an unprivileged user were not checked: say so rather than pass.
  if (!notChecked.empty())
    GTEST_SKIP() << "cannot run the game as an unprivileged user here; not checked: " << notChecked;
}

}  // namespace
}  // namespace elimia::test
