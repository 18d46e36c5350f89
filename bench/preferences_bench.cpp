// Preferences: one committed write (WAL journal, synchronous NORMAL) through Preferences::setInt
// on a store file in the temporary directory, beside the same upsert issued straight through
// SQLite with the same settings (the floor of any SQLite-backed store), and beside the
// in-memory store (the cost of the bookkeeping alone). Disk work makes wall-clock time the
// figure that counts, so the file-backed ones report real time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace {

using namespace elimia;

// A store file that is removed (with its journal files) when the benchmark ends.
struct TempStore {
  std::filesystem::path file;
  explicit TempStore(const char* tag) {
    static int counter = 0;
    file =
        std::filesystem::temp_directory_path() / ("elimia-bench-" + std::to_string(getpid()) + "-" +
                                                  tag + "-" + std::to_string(counter++) + ".db");
  }
  ~TempStore() {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::path p = file;
      p += suffix;
      std::filesystem::remove(p, ec);
    }
  }
};

constexpr const char* kKeys[] = {"level",      "coins",      "music",     "sound",
                                 "unlocked_1", "unlocked_2", "best_time", "vibration"};
constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

void setPerWrite(benchmark::State& state) {
  state.counters["per_write"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PrefsSetInt(benchmark::State& state) {
  Log::setEcho(false);
  TempStore tmp("prefs");
  auto prefs = Preferences::open(tmp.file);
  if (prefs->file().empty()) {
    state.SkipWithError("could not open a store in the temporary directory");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    prefs->setInt(kKeys[i % kKeyCount], i);
    ++i;
  }
  setPerWrite(state);
}

// Baseline: the same statement on a database with the same journal settings, no wrapper.
void BM_PrefsRawSqliteUpsert(benchmark::State& state) {
  TempStore tmp("raw");
  sqlite3* db = nullptr;
  sqlite3_open(tmp.file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER,"
               " float_value REAL)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO prefs(key, int_value, float_value) VALUES(?1, ?2, ?3)"
                     " ON CONFLICT(key) DO UPDATE SET int_value=?2, float_value=?3",
                     -1, &st, nullptr);
  int i = 0;
  for (auto _ : state) {
    const char* key = kKeys[i % kKeyCount];
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 2, i);
    sqlite3_bind_null(st, 3);
    if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(st);
    ++i;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  setPerWrite(state);
}

// The in-memory store: what the write costs before it reaches the database.
void BM_PrefsInMemorySetInt(benchmark::State& state) {
  auto prefs = Preferences::inMemory();
  int i = 0;
  for (auto _ : state) {
    prefs->setInt(kKeys[i % kKeyCount], i);
    ++i;
  }
  setPerWrite(state);
}

}  // namespace

// A write while another program holds the store's write lock: the write waits at most
// Preferences::kWriteWaitMs, keeps the value in memory and returns, so this is about that wait
// and never the two seconds of opening (the figure the no-stall promise rests on).
void BM_PrefsSetIntUnderAnotherProgramsLock(benchmark::State& state) {
  Log::setEcho(false);
  TempStore tmp("locked");
  auto prefs = Preferences::open(tmp.file);
  prefs->setInt("coins", 1);
  sqlite3* holder = nullptr;
  if (prefs->file().empty() || sqlite3_open(tmp.file.c_str(), &holder) != SQLITE_OK ||
      sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    state.SkipWithError("could not hold a lock on a store in the temporary directory");
    sqlite3_close(holder);
    return;
  }
  int i = 0;
  for (auto _ : state) {
    prefs->setInt(kKeys[i % kKeyCount], i);
    ++i;
  }
  setPerWrite(state);
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  Log::clear();
}

BENCHMARK(BM_PrefsSetInt)->UseRealTime();
BENCHMARK(BM_PrefsSetIntUnderAnotherProgramsLock)->UseRealTime()->Iterations(50);
BENCHMARK(BM_PrefsRawSqliteUpsert)->UseRealTime();
BENCHMARK(BM_PrefsInMemorySetInt);
