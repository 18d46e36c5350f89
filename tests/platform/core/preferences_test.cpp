// The preferences store: defaults, persistence, recovery from damaged files, and the passing
// faults that must never cost saved progress (locks, a full disk, path trouble, read-only and
// unreadable folders, a symlinked journal), batches, and writers killed at random moments.
#include "platform/core/preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "platform/core/log.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, named after the process and the test, so tests running side
// by side in several processes never share a store. The log is shared by the whole process, so the
// constructor silences and clears it, and the destructor turns the echo back on.
class PrefsTest : public ::testing::Test {
 protected:
  PrefsTest() {
    Log::setEcho(false);
    // Tests count log lines exactly, so a line left by an earlier test in this process would break
    // them.
    Log::clear();
    dir_ = fs::temp_directory_path() /
           ("elimia-prefs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process numbers are reused, so a folder from a run that died could still be here with an old
    // store in it. Removing a path that does not exist does nothing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PrefsTest() override {
    // The test body has returned by now, so the stores it held in local variables are closed
    // before their folder goes.
    fs::remove_all(dir_);
    Log::setEcho(true);
  }
  fs::path file() const { return dir_ / Preferences::kFileName; }
  // A store holding these integers, closed again.
  void seed(const std::map<std::string, int>& values) {
    // The batch puts the whole map into one transaction, and the store closes when p leaves scope,
    // so the caller can then open or lock the file itself.
    auto p = Preferences::open(file());
    p->batch([&] {
      for (const auto& [k, v] : values) p->setInt(k, v);
    });
    // A failed ASSERT only leaves this helper: the test is marked failed, but its body goes on
    // after the call to seed.
    ASSERT_TRUE(p->allSaved());
  }
  // Reads the main file only, not a journal beside it. A file that cannot be opened gives an empty
  // string.
  static std::string bytes(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Picks out the Error lines, so a test can count faults without warnings changing the number.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const LogLine& l : Log::lines())
      if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
  }
  fs::path dir_;
};

// Another program's connection to the store, holding a lock until released.
class Holder {
 public:
  // kind: "write" (a pending write transaction: others may read, not write) or "all" (an
  // exclusive lock in exclusive locking mode: others may neither read nor write).
  Holder(const fs::path& f, const std::string& kind) {
    sqlite3_open(f.c_str(), &db_);
    // The UPDATE has a condition that is false for every row, so it takes part in the locked
    // transaction without changing a stored value. Tests can therefore compare the file's bytes
    // from before and after the lock.
    if (kind == "all")
      sqlite3_exec(db_,
                   "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                   " UPDATE prefs SET int_value=int_value WHERE 0",
                   nullptr, nullptr, nullptr);
    else
      sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  ~Holder() { release(); }
  // Closing matters as much as the COMMIT: in exclusive locking mode SQLite keeps its file lock
  // after a transaction ends. Clearing db_ makes a second call do nothing, so a test may release
  // early and leave the rest to the destructor.
  void release() {
    if (!db_) return;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(PrefsTest, MissingKeysReadTheirDefaults) {
  auto p = Preferences::open(file());
  // Without a second argument a missing integer reads as 0; with one, as on the next line, it
  // reads as that argument.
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
  // The first store was closed at the end of its block, so these values can only have come from
  // the file.
  auto p = Preferences::open(file());
  EXPECT_EQ(p->getInt("TotalCoins", 0), 600);
  EXPECT_EQ(p->getInt("Negative"), -5);
  EXPECT_EQ(p->getInt("Max"), INT32_MAX);
  EXPECT_FLOAT_EQ(p->getFloat("Volume"), 0.3f);
  EXPECT_TRUE(p->movedAside().empty());
}

TEST(PrefsAdd, AdditionsHoldAtTheIntegerLimits) {
  struct Row {
    bool stored;
    int before, amount, after;
  };
  // A sum that fits must come out exact even at the edges: INT_MAX + INT_MIN is -1. One that does
  // not fit stops at the nearer limit, so INT_MIN + INT_MIN stays INT_MIN instead of wrapping to
  // 0.
  const Row rows[] = {
      {true, 5, 7, 12},
      {false, 0, 7, 10},  // missing reads as the default, 3
      {true, INT_MAX - 1, 1, INT_MAX},
      {true, INT_MAX, 1, INT_MAX},
      {true, INT_MAX, INT_MAX, INT_MAX},
      {true, INT_MAX, INT_MIN, -1},
      {true, INT_MIN + 1, -1, INT_MIN},
      {true, INT_MIN, -1, INT_MIN},
      {true, INT_MIN, INT_MIN, INT_MIN},
      {true, -3, 3, 0},
  };
  for (const Row& r : rows) {
    // A new store for each row keeps the rows with stored set to false truly missing, whatever the
    // row before wrote.
    auto p = Preferences::inMemory();
    if (r.stored) p->setInt("N", r.before);
    // The last argument counts only where the key is missing: the second row gives 3 + 7 = 10,
    // while the first gives 5 + 7 = 12 and ignores the 3.
    p->addInt("N", r.amount, 3);
    EXPECT_EQ(p->getInt("N"), r.after) << r.before << " + " << r.amount;
    // The free function must agree with the store's own addition, with the default put in by hand
    // where nothing is stored.
    EXPECT_EQ(saturatingAdd(r.stored ? r.before : 3, r.amount), r.after);
  }
}

TEST_F(PrefsTest, IntAndFloatKeysKeepTheirType) {
  auto p = Preferences::open(file());
  p->setFloat("Volume", 0.5f);
  EXPECT_EQ(p->getInt("Volume", 9), 9) << "a float key does not read as an integer";
  // Setting an integer replaces the float under the same key, so from here the float reading falls
  // back to its default of -1. A key holds one type at a time.
  p->setInt("Volume", 2);
  EXPECT_EQ(p->getInt("Volume"), 2);
  EXPECT_FLOAT_EQ(p->getFloat("Volume", -1), -1);
}

// Files the store cannot read; each is moved aside untouched and the game starts fresh.
struct Unreadable {
  // The name becomes the end of the test's name, so it must be unique in the list and made of
  // letters, digits or underscores, as GoogleTest demands.
  const char* name;
  void (*make)(const fs::path&);
};

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before a store opens it.
void garbage(const fs::path& f) {
  std::ofstream(f, std::ios::binary) << "this is not a database at all, just text\n";
}
// The file starts with SQLite's genuine signature and then holds nonsense, so a look at the
// signature alone would accept it. The length 16 is spelled out because the signature ends in a
// zero byte, which a plain C string would lose.
void truncatedHeader(const fs::path& f) {
  std::ofstream(f, std::ios::binary)
      << std::string("SQLite format 3\0", 16) << std::string(200, '\x7f');
}
// One of our stores with a page in the middle overwritten: SQLite's check finds it.
void damagedPage(const fs::path& f) {
  {
    // The padding makes each key at least 44 characters long, so 400 of them take over 17,600
    // bytes and the table reaches past the place overwritten below. The block closes the store
    // before the file is changed from outside.
    auto p = Preferences::open(f);
    for (int i = 0; i < 400; ++i) p->setInt("Key" + std::to_string(i) + std::string(40, 'k'), i);
  }
  // Opening for both reading and writing keeps the present contents; opening for writing alone
  // would empty the file.
  std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
  // The offset is 12,388, and 2,000 bytes from there end at 14,388, before the next multiple of
  // 4,096. The damage stays inside one block of that size and leaves the start of the file intact.
  io.seekp(4096 * 3 + 100);
  io << std::string(2000, '\x5a');
}
// This is a sound SQLite database that belongs to something else. It has to be moved aside like a
// damaged one, so that its table is neither lost nor mixed with ours.
void otherApplication(const fs::path& f) {
  sqlite3* db = nullptr;
  sqlite3_open(f.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('mine')", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
}

// One of our stores, holding a coin balance, with something more in its schema.
void ourStoreWith(const fs::path& f, const char* sql) {
  // The store is a temporary, closed at the end of this statement, before the second connection
  // changes the schema. The 900 coins make it visible if a store that should be set aside is read
  // after all, since the recovery test expects 0.
  Preferences::open(f)->setInt("TotalCoins", 900);
  sqlite3* db = nullptr;
  sqlite3_open(f.c_str(), &db);
  // The failure is added without leaving the function, so the connection below is still closed.
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  sqlite3_close(db);
}
// With this trigger in place an update of one value would empty the whole table, so the store
// cannot be used as it stands even though its data is sound.
void withTrigger(const fs::path& f) {
  ourStoreWith(f, "CREATE TRIGGER wipe AFTER UPDATE ON prefs BEGIN DELETE FROM prefs; END");
}
// A view alters no stored value, yet it is still more than the store's own schema and leads to the
// same recovery.
void withView(const fs::path& f) {
  ourStoreWith(f, "CREATE VIEW coins AS SELECT int_value FROM prefs");
}
void withTable(const fs::path& f) {
  ourStoreWith(f, "CREATE TABLE extra(x)");
}
void withIndex(const fs::path& f) {
  ourStoreWith(f, "CREATE INDEX by_value ON prefs(int_value)");
}
// Unlike the other four changes this adds no object to the schema and only alters the definition
// of prefs, so counting the schema's objects would not reveal it.
void withColumn(const fs::path& f) {
  ourStoreWith(f, "ALTER TABLE prefs ADD COLUMN note TEXT");
}

// Joins the fixture's folder and log handling with one Unreadable for each run of the test.
class PrefsRecovery : public PrefsTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(PrefsRecovery, UnreadableStoreIsMovedAsideAndAFreshOneStarts) {
  GetParam().make(file());
  // The bytes must be read before the store opens, because opening moves the file away.
  std::ifstream in(file(), std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(in)), {});
  auto p = Preferences::open(file());
  ASSERT_FALSE(p->movedAside().empty()) << (Log::lines().empty() ? "" : Log::lines()[0].text);
  EXPECT_TRUE(fs::exists(p->movedAside()));
  std::ifstream moved(p->movedAside(), std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(moved)), {});
  EXPECT_EQ(before, after) << "the unreadable data is kept as it was";
  // Exactly one error line is allowed, and it must name both the original path and the new one, so
  // the old data can be found again.
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_EQ(Log::lines()[0].level, LogLevel::Error);
  EXPECT_NE(Log::lines()[0].text.find(file().string()), std::string::npos);
  EXPECT_NE(Log::lines()[0].text.find(p->movedAside().string()), std::string::npos);
  // The fresh store takes nothing over from the old file, not even from those where the 900 coins
  // could still be read.
  EXPECT_EQ(p->getInt("TotalCoins"), 0);
  p->setInt("TotalCoins", 5);
  // Closes the store first, so the next open reads the file and not a store still in use. That
  // open must find nothing to move, which shows that recovery happens once.
  p.reset();
  auto again = Preferences::open(file());
  EXPECT_EQ(again->getInt("TotalCoins"), 5) << "the fresh store works and persists";
  EXPECT_TRUE(again->movedAside().empty());
}

// The lambda turns each entry's name into the test's suffix, so a failure names the kind of file
// and not just an index.
INSTANTIATE_TEST_SUITE_P(
    Files, PrefsRecovery,
    ::testing::Values(Unreadable{"garbage", garbage}, Unreadable{"truncated", truncatedHeader},
                      Unreadable{"damaged", damagedPage}, Unreadable{"other", otherApplication},
                      Unreadable{"trigger", withTrigger}, Unreadable{"view", withView},
                      Unreadable{"table", withTable}, Unreadable{"index", withIndex},
                      Unreadable{"column", withColumn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, ALockHeldAtStartUpIsWaitedForAndNeverMovesTheStore) {
  seed({{"TotalCoins", 5000}});
  {
    // Released well within the wait: the store opens normally.
    auto h = std::make_unique<Holder>(file(), "all");
    // The thread uses h by reference, so it has to be joined before the block ends. The join also
    // comes before the log is checked.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      h->release();
    });
    auto p = Preferences::open(file());
    later.join();
    EXPECT_EQ(p->getInt("TotalCoins"), 5000);
    EXPECT_TRUE(errors().empty()) << errors()[0];
  }
  Log::clear();
  // Held past the wait: the file stays where it is, untouched; once the lock is gone, the next
  // write reads the saved values back (they win over this run's) and saves.
  const std::string before = bytes(file());
  auto h = std::make_unique<Holder>(file(), "all");
  auto p = Preferences::open(file());
  EXPECT_TRUE(p->movedAside().empty());
  // Opening past the wait still returns a usable store, but one that runs in memory and admits
  // that it cannot save.
  EXPECT_FALSE(p->canSave());
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("database is locked"), std::string::npos) << errors()[0];
  EXPECT_NE(errors()[0].find(file().string()), std::string::npos) << errors()[0];
  // The coins could not be read, so the game sees the default. Writing that 0 back later would
  // wipe out 5000, which is why values in the file win once it can be read.
  EXPECT_EQ(p->getInt("TotalCoins"), 0);
  p->setInt("Music", 0);
  EXPECT_FALSE(p->allSaved());
  EXPECT_EQ(errors().size(), 1u) << "the same fault is reported once";
  h->release();
  // The holder's own UPDATE matched no row, so a difference here could only come from the store.
  EXPECT_EQ(bytes(file()), before) << "nothing wrote to the store while it was locked";
  // Nothing tells the store that the lock has gone; this write makes it try the file again.
  p->setInt("Sound", 0);
  EXPECT_TRUE(p->allSaved());
  EXPECT_TRUE(p->canSave());
  EXPECT_EQ(p->getInt("TotalCoins"), 5000) << "the saved coins came back";
  p.reset();
  auto again = Preferences::open(file());
  EXPECT_EQ(again->getInt("TotalCoins"), 5000);
  // Music was set while the file was locked and was not in it, so nothing there overrides it and
  // it is saved too. The default of 1 differs from the stored 0, so a lost write would show.
  EXPECT_EQ(again->getInt("Music", 1), 0);
  EXPECT_EQ(again->getInt("Sound", 1), 0);
}

// A lock at start-up that goes while the game runs on: the save at exit reads the store and
// saves with the exit's own wait, not the short one of a write during play.
TEST_F(PrefsTest, TheExitSaveAfterALockAtStartUpWaitsTheExitsTime) {
  seed({{"TotalCoins", 5000}});
  auto h = std::make_unique<Holder>(file(), "all");
  auto p = Preferences::open(file());
  ASSERT_FALSE(p->canSave());
  p->setInt("Music", 0);
  ASSERT_FALSE(p->allSaved());
  // Drops the expected error about the lock, so whatever is logged from here on comes from the
  // save at exit.
  Log::clear();
  // Released after the game thread's wait but well within the exit's.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h->release();
  });
  // Destroying the store makes the last save, which must still be waiting when the thread lets go
  // of the lock after 300 milliseconds.
  p.reset();
  later.join();
  EXPECT_TRUE(errors().empty()) << errors()[0];
  auto again = Preferences::open(file());
  EXPECT_EQ(again->getInt("Music", 1), 0) << "the change made under the lock was saved at exit";
  EXPECT_EQ(again->getInt("TotalCoins"), 5000);
}

TEST_F(PrefsTest, AWriteUnderAnotherProgramsLockIsKeptAndRetriedWithoutStalling) {
  seed({{"TotalCoins", 100}});
  auto p = Preferences::open(file());
  {
    Holder h(file(), "write");
    // Opening may have made attempts of its own, so only the difference is checked: two writes,
    // two attempts.
    const int attempts = p->saveAttempts();
    p->setInt("TotalCoins", 400);
    p->setInt("UnlockedLevels", 2);
    // The frame never stalls: each write tries the file once and waits for the lock at most
    // the short write wait (bench/preferences_bench.cpp has what a locked write costs).
    EXPECT_EQ(p->saveAttempts() - attempts, 2) << "a locked write retried in place";
    EXPECT_EQ(p->longestSaveWaitMs(), Preferences::kWriteWaitMs);
    EXPECT_FALSE(p->allSaved());
    EXPECT_EQ(p->getInt("TotalCoins"), 400) << "the game goes on with the value in memory";
    // Two writes failed under the same lock, yet only one error is logged.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("database is locked"), std::string::npos) << errors()[0];
    // Reading the notice also uses it up, so the caller can ask as often as it likes and show the
    // message one time.
    EXPECT_TRUE(p->takeCannotSaveNotice());
    EXPECT_FALSE(p->takeCannotSaveNotice()) << "the player is told once";
  }
  p->setInt("Music", 1);  // the next write carries the earlier ones
  EXPECT_TRUE(p->allSaved());
  {
    // No write follows the end of this lock, so 700 can reach the file only through the save made
    // when the store is destroyed.
    Holder h(file(), "write");
    p->setInt("TotalCoins", 700);
    EXPECT_FALSE(p->allSaved());
  }
  p.reset();  // and the last attempt at exit saves the rest
  auto again = Preferences::open(file());
  EXPECT_EQ(again->getInt("TotalCoins"), 700);
  EXPECT_EQ(again->getInt("UnlockedLevels"), 2);
  EXPECT_EQ(again->getInt("Music"), 1);
}

TEST_F(PrefsTest, ABatchCommitsOnceAndOtherReadersSeeAllOrNothing) {
  auto p = Preferences::open(file());
  const int commits = p->commits();
  // Counts the two keys through a connection of its own, because the store's own connection would
  // also see changes it has not committed. Only 0 and 2 are right answers; 1 would mean that half
  // a batch got out.
  auto seen = [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs WHERE key IN ('TotalCoins','Vehicle1')", -1,
                       &st, nullptr);
    sqlite3_step(st);
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  };
  p->batch([&] {
    p->setInt("TotalCoins", 0);
    EXPECT_EQ(seen(), 0) << "half a batch reached the file";
    // The end of the inner batch must not commit, or the count after it would already be 2 while
    // the outer batch is still open.
    p->batch([&] { p->setInt("Vehicle1", 1); });  // nested: still one transaction
    EXPECT_EQ(seen(), 0);
  });
  EXPECT_EQ(seen(), 2);
  EXPECT_EQ(p->commits(), commits + 1);
}

TEST_F(PrefsTest, ASymlinkedJournalLeavesTheStoreWhereItIs) {
  seed({{"TotalCoins", 5000}});
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::path wal = file();
  wal += "-wal";
  // The link's target does not exist but its folder does, so a write through the link would create
  // the file. Its absence at the end proves that none happened.
  fs::create_symlink(elsewhere / "journal", wal);
  const std::string before = bytes(file());
  auto p = Preferences::open(file());
  EXPECT_TRUE(p->movedAside().empty());
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_EQ(bytes(file()), before);
  EXPECT_TRUE(fs::is_symlink(wal));
  EXPECT_EQ(errors().size(), 1u);
  p->setInt("TotalCoins", 5300);  // in memory; never written through the link
  EXPECT_EQ(p->getInt("TotalCoins"), 5300);
  p.reset();
  EXPECT_FALSE(fs::exists(elsewhere / "journal"));
  // With the link gone the store opens normally again. The 5300 lived only in memory, so the file
  // still says 5000.
  fs::remove(wal);
  EXPECT_EQ(Preferences::open(file())->getInt("TotalCoins"), 5000) << "the saved coins survive";
}

TEST_F(PrefsTest, PathTroubleNeverThrowsAndRunsInMemory) {
  struct Case {
    const char* what;
    fs::path file;
  };
  const fs::path loop = dir_ / "loop.db";
  // A link to itself can never be resolved, so a file system call on it fails, and the throwing
  // std::filesystem functions would turn that into an exception.
  fs::create_symlink(loop, loop);
  const fs::path loopDir = dir_ / "loopdir";
  fs::create_directory_symlink(loopDir, loopDir);
  std::ofstream(dir_ / "plainfile") << "x";
  // The long names exceed Linux's limits: 303 characters against 255 for one name, and 5,000
  // against 4,096 for a path. The last case passes the test's own folder, which exists but cannot
  // be opened as a file.
  const Case cases[] = {
      {"self-referencing symlink", loop},
      {"folder that loops on itself", loopDir / Preferences::kFileName},
      {"over-long name", dir_ / (std::string(300, 'n') + ".db")},
      {"over-long path", dir_ / fs::path(std::string(5000, 'p')) / Preferences::kFileName},
      {"folder that is a file", dir_ / "plainfile" / Preferences::kFileName},
      {"store that is a folder", dir_},
  };
  for (const Case& c : cases) {
    Log::clear();
    std::unique_ptr<Preferences> p;
    // Stops the test if opening throws, since p would stay null and the lines below use it.
    ASSERT_NO_THROW(p = Preferences::open(c.file)) << c.what;
    EXPECT_FALSE(p->canSave()) << c.what;
    EXPECT_TRUE(p->movedAside().empty()) << c.what;
    ASSERT_EQ(errors().size(), 1u) << c.what;
    p->setInt("TotalCoins", 300);
    EXPECT_EQ(p->getInt("TotalCoins"), 300) << c.what;
    EXPECT_FALSE(p->allSaved()) << c.what;
    // The destructor tries to save and has nowhere to do so. It must take that quietly, as an
    // exception leaving a destructor would end the program.
    EXPECT_NO_THROW(p.reset()) << c.what;
  }
  // The looping link must still be there: path trouble is no reason to remove or replace what the
  // path names.
  EXPECT_TRUE(fs::is_symlink(loop));
}

TEST_F(PrefsTest, TextWhereANumberBelongsIsLoggedAndReadsAsMissing) {
  seed({{"TotalCoins", 5000}, {"UnlockedLevels", 3}});
  sqlite3* db = nullptr;
  sqlite3_open(file().c_str(), &db);
  // SQLite lets an ordinary column hold a value of another type, so text that is no number stays
  // text in the integer column. The second row does the same in the float column.
  sqlite3_exec(db,
               "UPDATE prefs SET int_value='lots' WHERE key='TotalCoins';"
               "INSERT INTO prefs VALUES('Volume', NULL, 'loud')",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto p = Preferences::open(file());
  EXPECT_FALSE(p->hasKey("TotalCoins"));
  EXPECT_FALSE(p->hasKey("Volume"));
  EXPECT_EQ(p->getInt("UnlockedLevels"), 3);
  // One warning for each bad value and none for UnlockedLevels; the line about TotalCoins is
  // expected first.
  ASSERT_EQ(Log::lines().size(), 2u);
  for (const LogLine& l : Log::lines()) {
    EXPECT_EQ(l.level, LogLevel::Warning);
    EXPECT_NE(l.text.find(file().string()), std::string::npos) << l.text;
  }
  EXPECT_NE(Log::lines()[0].text.find("\"TotalCoins\""), std::string::npos);
  EXPECT_NE(Log::lines()[0].text.find("\"lots\" where an integer belongs"), std::string::npos)
      << Log::lines()[0].text;
  EXPECT_TRUE(p->movedAside().empty()) << "one bad value does not make the store unreadable";
}

TEST_F(PrefsTest, AFullDiskKeepsTheStoreAndSavesOnceThereIsRoom) {
  const fs::path mnt = dir_ / "small";
  fs::create_directories(mnt);
  // Mounting needs rights that an ordinary user lacks, so the test skips itself where the call is
  // refused.
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the full-disk case is not checked";
  // Unmounts however the test ends, also when an ASSERT leaves it early. It is declared before the
  // stores that stay open to the end, so it runs after they close, and before the fixture deletes
  // the folder around the mount. MNT_DETACH lets it work even if something there is still in use.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const fs::path f = mnt / Preferences::kFileName;
  {
    auto p = Preferences::open(f);
    p->batch([&] {
      p->setInt("TotalCoins", 5000);
      p->setInt("UnlockedLevels", 4);
    });
    ASSERT_TRUE(p->allSaved());
  }
  // Fill every byte that is left.
  {
    std::FILE* fill = std::fopen((mnt / "filler").c_str(), "wb");
    ASSERT_NE(fill, nullptr);
    const std::string block(4096, 'f');
    // A short count means that the disk has no room for the block.
    while (std::fwrite(block.data(), 1, block.size(), fill) == block.size()) {
    }
    std::fclose(fill);
    // A last block may have failed with a few bytes still free, so a second file takes those one
    // by one. Each byte is flushed because fputc alone only fills a buffer and would not notice a
    // full disk. If the file cannot even be created, the loop is skipped.
    std::FILE* tail = std::fopen((mnt / "filler2").c_str(), "wb");
    while (tail && std::fputc('f', tail) != EOF && std::fflush(tail) == 0) {
    }
    if (tail) std::fclose(tail);
  }
  const std::string before = bytes(f);
  // The open itself happens on the full disk, which must count neither as damage nor as a reason
  // to start fresh.
  auto p = Preferences::open(f);
  EXPECT_TRUE(p->movedAside().empty());
  EXPECT_EQ(p->getInt("TotalCoins"), 5000) << "the saved values are read on a full disk";
  EXPECT_EQ(p->getInt("UnlockedLevels"), 4);
  EXPECT_EQ(bytes(f), before);
  p->setInt("TotalCoins", 5300);
  EXPECT_FALSE(p->allSaved());
  EXPECT_FALSE(p->canSave());
  EXPECT_EQ(errors().size(), 1u) << (errors().empty() ? "" : errors()[0]);
  fs::remove(mnt / "filler");
  fs::remove(mnt / "filler2");
  // This write finds room again and has to carry the 5300 that failed before it, which the
  // reopened store confirms.
  p->setInt("Music", 0);
  EXPECT_TRUE(p->allSaved()) << (errors().empty() ? "" : errors().back());
  p.reset();
  auto again = Preferences::open(f);
  EXPECT_EQ(again->getInt("TotalCoins"), 5300);
  EXPECT_EQ(again->getInt("UnlockedLevels"), 4);
  EXPECT_EQ(again->getInt("Music", 1), 0);
}

// The page copies the store's folder to the browser's storage after each commit: the hook sees
// every commit once, after the values are in the file, and nothing that did not commit. A
// refusal of that storage is a passing fault: told once, nothing dropped, and over once a copy
// works again.
TEST_F(PrefsTest, TheCommitHookFollowsEachCommitAndAStorageRefusalIsAPassingFault) {
  auto p = Preferences::open(file());
  std::vector<int> seenInFile;
  // The hook looks through a separate connection, so it counts only what has been committed. The
  // first write leaves 1 row and the batch of two makes it 3; a call from inside the batch would
  // have counted fewer or come twice.
  p->setCommitHook([&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &st, nullptr);
    sqlite3_step(st);
    seenInFile.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
  });
  p->setInt("TotalCoins", 300);
  p->batch([&] {
    p->setInt("UnlockedLevels", 2);
    p->setInt("SelectedLevel", 1);
  });
  EXPECT_EQ(seenInFile, (std::vector<int>{1, 3})) << "one call per commit, after it is in the file";
  {
    Holder lock(file(), "write");
    p->setInt("Music", 0);  // waits for the lock, fails and stays in memory: no commit, no call
  }
  EXPECT_EQ(seenInFile.size(), 2u);
  EXPECT_FALSE(p->allSaved());

  Log::clear();
  // The lock has gone, so this saves Music. The store must be free of faults here, so that the
  // refusal below is the only one being tested.
  p->flush();
  ASSERT_TRUE(p->allSaved());
  p->storageFailed("QuotaExceededError");
  p->storageFailed("QuotaExceededError");
  EXPECT_FALSE(p->canSave());
  ASSERT_EQ(errors().size(), 1u) << "a refusal that repeats is logged once";
  EXPECT_NE(errors()[0].find("QuotaExceededError"), std::string::npos) << errors()[0];
  EXPECT_TRUE(p->takeCannotSaveNotice()) << "the player is told";
  EXPECT_FALSE(p->takeCannotSaveNotice()) << "once";
  p->setInt("TotalCoins", 600);  // the game goes on; SQLite still takes the commit
  EXPECT_EQ(p->getInt("TotalCoins"), 600);
  EXPECT_FALSE(p->canSave()) << "a commit to the file does not undo the storage's refusal";
  // Only this call ends the refusal; the successful commit above did not.
  p->storageWorks();
  EXPECT_TRUE(p->canSave());
  p->storageFailed("QuotaExceededError");
  EXPECT_EQ(errors().size(), 2u) << "a refusal after a recovery is news again";
  EXPECT_FALSE(p->takeCannotSaveNotice()) << "but the player was told already";
  p.reset();
  EXPECT_EQ(Preferences::open(file())->getInt("TotalCoins"), 600) << "nothing was dropped";
}

TEST_F(PrefsTest, KilledWriterLosesAtMostTheWriteInProgress) {
  // A child writes 1, 2, 3... under one key and a counter key, and is killed mid-stream.
  int fds[2];
  // The pipe lets the parent wait until the child has really written something, with no guess at
  // how long that takes.
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    Log::setEcho(false);
    auto p = Preferences::open(file());
    // The loop has no end, so only the kill stops the child. No destructor runs and no save at
    // exit can tidy up.
    for (int i = 1;; ++i) {
      // Each call commits by itself, with Seq first. A kill between the two leaves Copy one step
      // behind, for example 250 and 249.
      p->setInt("Seq", i);
      p->setInt("Copy", i);
      // The byte goes out only after both values of step 200 are set, which is why the parent may
      // expect Seq to be at least 200.
      if (i == 200) (void)!::write(fds[1], "x", 1);  // tell the parent we are under way
    }
  }
  ::close(fds[1]);
  char c;
  // Waits for the child's byte. The parent has closed its own writing end, so if the child dies
  // early the read returns 0 and fails the test instead of waiting forever.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  // The child has been waited for, so its locks and open files are gone before the parent opens
  // the store.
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
  // An empty path is how a store without a file shows itself.
  EXPECT_TRUE(p->file().empty());
}

TEST(PrefsDirectory, FollowsXdgDataHomeThenHome) {
  // The environment belongs to the whole process, so the old value has to be put back for the
  // tests that follow.
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(Preferences::defaultDirectory(), fs::path("/tmp/xdg-test/elimia"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Preferences::defaultDirectory(),
            fs::path(std::getenv("HOME")) / ".local" / "share" / "elimia");
  // If the variable was not set at the start, leaving it unset is already the right state; setting
  // it to the empty string would not be the same.
  if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace elimia
