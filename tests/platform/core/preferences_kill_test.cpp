// Crash-safe saves: a child process earns coins and buys vehicles through the preferences store
// as fast as it can and is killed with SIGKILL at random moments, many times over. After every
// kill the store must pass SQLite's integrity check, hold only values that were written, keep
// values written together together, and have lost no write the child saw committed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

constexpr int kPrice = 100;
constexpr int kPay = 300;

// The child: keeps playing from whatever the store holds; reports each committed step number.
[[noreturn]] void play(const fs::path& file, int report) {
  Log::setEcho(false);
  auto p = Preferences::open(file);
  int seq = p->getInt("Seq"), earned = p->getInt("Earned"), spent = p->getInt("Spent");
  for (;;) {
    ++seq;
    if (seq % 3 == 0 && earned - spent >= kPrice) {
      // A purchase: the coins, the unlock and the books in one batch.
      const int bought = spent / kPrice;
      spent += kPrice;
      p->batch([&] {
        p->setInt("TotalCoins", earned - spent);
        p->setInt("Vehicle" + std::to_string(bought), 1);
        p->setInt("Spent", spent);
        p->setInt("Seq", seq);
      });
    } else {
      earned += kPay;
      p->batch([&] {
        p->setInt("Earned", earned);
        p->setInt("TotalCoins", earned - spent);
        p->setInt("Seq", seq);
      });
    }
    if (p->allSaved() && ::write(report, &seq, sizeof seq) != sizeof seq) ::_exit(3);
  }
}

std::string integrity(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  else
    out = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(PrefsKill, KilledAtRandomMomentsTheStoreStaysWholeAndLosesNoCommit) {
  Log::setEcho(false);
  const fs::path dir = fs::temp_directory_path() / ("elimia-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / Preferences::kFileName;
  std::mt19937 rng(20261224);
  std::uniform_int_distribution<int> pause(0, 12000);  // microseconds after the first commit
  int committed = 0;
  for (int round = 0; round < 40; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      play(file, fds[1]);
    }
    ::close(fds[1]);
    int seq = 0;
    ASSERT_EQ(::read(fds[0], &seq, sizeof seq), static_cast<ssize_t>(sizeof seq)) << round;
    committed = std::max(committed, seq);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
    while (::read(fds[0], &seq, sizeof seq) == static_cast<ssize_t>(sizeof seq))
      committed = std::max(committed, seq);
    ::close(fds[0]);

    ASSERT_EQ(integrity(file), "ok") << "round " << round;
    Log::clear();
    auto p = Preferences::open(file);
    ASSERT_TRUE(p->movedAside().empty()) << "round " << round;
    const int storedSeq = p->getInt("Seq"), earned = p->getInt("Earned"),
              spent = p->getInt("Spent"), coins = p->getInt("TotalCoins");
    EXPECT_GE(storedSeq, committed) << "a committed write was lost, round " << round;
    EXPECT_EQ(earned % kPay, 0) << earned;
    EXPECT_EQ(spent % kPrice, 0) << spent;
    EXPECT_EQ(coins, earned - spent) << "coins and the books parted, round " << round;
    int unlocked = 0;
    for (int v = 0; p->hasKey("Vehicle" + std::to_string(v)); ++v) {
      EXPECT_EQ(p->getInt("Vehicle" + std::to_string(v)), 1);
      ++unlocked;
    }
    EXPECT_EQ(unlocked * kPrice, spent) << "a purchase was half made, round " << round;
    EXPECT_FALSE(p->hasKey("Vehicle" + std::to_string(unlocked + 1)));
    committed = storedSeq;  // the next child continues from here
  }
  EXPECT_GT(committed, 40) << "the children hardly wrote anything";
  fs::remove_all(dir);
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia
