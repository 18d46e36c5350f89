// The preferences store: defaults, persistence, recovery from unreadable files, killed writers.
#include "platform/core/preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "platform/core/log.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  PrefsTest() {
    Log::setEcho(false);
    Log::clear();
    dir_ = fs::temp_directory_path() /
           ("elimia-prefs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PrefsTest() override {
    fs::remove_all(dir_);
    Log::setEcho(true);
  }
  fs::path file() const { return dir_ / Preferences::kFileName; }
  fs::path dir_;
};

TEST_F(PrefsTest, MissingKeysReadTheirDefaults) {
  auto p = Preferences::open(file());
  EXPECT_EQ(p->getInt("TotalCoins"), 0);
  EXPECT_EQ(p->getInt("UnlockedLevels", 1), 1);
  EXPECT_FALSE(p->hasKey("StartAnim"));
  EXPECT_FLOAT_EQ(p->getFloat("Volume", 0.7f), 0.7f);
  p->setInt("StartAnim", 1);
  EXPECT_TRUE(p->hasKey("StartAnim"));
}

TEST_F(PrefsTest, ValuesPersistAcrossTwoRuns) {
  {
    auto p = Preferences::open(file());
    p->setInt("TotalCoins", 300);
    p->setInt("TotalCoins", 600);  // overwrite
    p->setInt("Negative", -5);
    p->setInt("Max", INT32_MAX);
    p->setFloat("Volume", 0.3f);
  }
  auto p = Preferences::open(file());
  EXPECT_EQ(p->getInt("TotalCoins", 0), 600);
  EXPECT_EQ(p->getInt("Negative"), -5);
  EXPECT_EQ(p->getInt("Max"), INT32_MAX);
  EXPECT_FLOAT_EQ(p->getFloat("Volume"), 0.3f);
  EXPECT_TRUE(p->movedAside().empty());
}

TEST_F(PrefsTest, IntAndFloatKeysKeepTheirType) {
  auto p = Preferences::open(file());
  p->setFloat("Volume", 0.5f);
  EXPECT_EQ(p->getInt("Volume", 9), 9) << "a float key does not read as an integer";
  p->setInt("Volume", 2);
  EXPECT_EQ(p->getInt("Volume"), 2);
  EXPECT_FLOAT_EQ(p->getFloat("Volume", -1), -1);
}

// Files the store cannot read; each is moved aside untouched and the game starts fresh.
struct Unreadable {
  const char* name;
  void (*make)(const fs::path&);
};

void garbage(const fs::path& f) {
  std::ofstream(f, std::ios::binary) << "this is not a database at all, just text\n";
}
void truncatedHeader(const fs::path& f) {
  std::ofstream(f, std::ios::binary)
      << std::string("SQLite format 3\0", 16) << std::string(200, '\x7f');
}
void otherApplication(const fs::path& f) {
  sqlite3* db = nullptr;
  sqlite3_open(f.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('mine')", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
}

class PrefsRecovery : public PrefsTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(PrefsRecovery, UnreadableStoreIsMovedAsideAndAFreshOneStarts) {
  GetParam().make(file());
  std::ifstream in(file(), std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(in)), {});
  auto p = Preferences::open(file());
  ASSERT_FALSE(p->movedAside().empty());
  EXPECT_TRUE(fs::exists(p->movedAside()));
  std::ifstream moved(p->movedAside(), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(moved)), {});
  EXPECT_EQ(before, after) << "the unreadable data is kept as it was";
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_EQ(Log::lines()[0].level, LogLevel::Error);
  EXPECT_NE(Log::lines()[0].text.find(file().string()), std::string::npos);
  EXPECT_NE(Log::lines()[0].text.find(p->movedAside().string()), std::string::npos);
  EXPECT_EQ(p->getInt("TotalCoins"), 0);
  p->setInt("TotalCoins", 5);
  p.reset();
  auto again = Preferences::open(file());
  EXPECT_EQ(again->getInt("TotalCoins"), 5) << "the fresh store works and persists";
  EXPECT_TRUE(again->movedAside().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, PrefsRecovery,
                         ::testing::Values(Unreadable{"garbage", garbage},
                                           Unreadable{"truncated", truncatedHeader},
                                           Unreadable{"other", otherApplication}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, KilledWriterLosesAtMostTheWriteInProgress) {
  // A child writes 1, 2, 3... under one key and a counter key, and is killed mid-stream.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    Log::setEcho(false);
    auto p = Preferences::open(file());
    for (int i = 1;; ++i) {
      p->setInt("Seq", i);
      p->setInt("Copy", i);
      if (i == 200) (void)!::write(fds[1], "x", 1);  // tell the parent we are under way
    }
  }
  ::close(fds[1]);
  char c;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  auto p = Preferences::open(file());
  EXPECT_TRUE(p->movedAside().empty()) << "a killed writer leaves a readable store";
  int seq = p->getInt("Seq"), copy = p->getInt("Copy");
  EXPECT_GE(seq, 200);
  EXPECT_TRUE(copy == seq || copy == seq - 1) << "seq " << seq << " copy " << copy;
}

TEST_F(PrefsTest, InMemoryStoreWorksWithoutAFile) {
  auto p = Preferences::inMemory();
  p->setInt("A", 1);
  EXPECT_EQ(p->getInt("A"), 1);
  EXPECT_TRUE(p->file().empty());
}

TEST(PrefsDirectory, FollowsXdgDataHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(Preferences::defaultDirectory(), fs::path("/tmp/xdg-test/elimia"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Preferences::defaultDirectory(),
            fs::path(std::getenv("HOME")) / ".local" / "share" / "elimia");
  if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace elimia
