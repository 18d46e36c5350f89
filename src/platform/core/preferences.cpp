// SQLite-backed preferences store with recovery from unreadable files.
#include "platform/core/preferences.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/core/log.h"

namespace elimia {

namespace {
// Marks a database as ours; a database with tables but another id is "wrong format".
constexpr int kApplicationId = 0x456c6d61;  // "Elma"

std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
  }
  return true;
}
}  // namespace

std::filesystem::path Preferences::defaultDirectory() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    return std::filesystem::path(x) / "elimia";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".local" / "share" / "elimia";
  return std::filesystem::current_path() / "elimia-data";
}

std::unique_ptr<Preferences> Preferences::inMemory() {
  return std::unique_ptr<Preferences>(new Preferences());
}

std::unique_ptr<Preferences> Preferences::open(const std::filesystem::path& file) {
  std::unique_ptr<Preferences> p(new Preferences());
  p->file_ = file;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::string error;
  if (p->openDatabase(error)) return p;
  p->closeDatabase();
  p->values_.clear();
  // Move the unreadable store (and its journal files) aside, then start fresh.
  std::filesystem::path aside = file;
  aside += ".unreadable-" + timestamp();
  for (int n = 1; std::filesystem::exists(aside); ++n) {
    aside = file;
    aside += ".unreadable-" + timestamp() + "-" + std::to_string(n);
  }
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    Log::error("Preferences: cannot read \"" + file.string() + "\" (" + error +
               ") and cannot move it aside (" + ec.message() + "); using a temporary store");
    p->file_.clear();
    return p;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    std::filesystem::path from = file, to = aside;
    from += suffix;
    to += suffix;
    if (std::filesystem::exists(from)) std::filesystem::rename(from, to, ec);
  }
  p->movedAside_ = aside;
  Log::error("Preferences: \"" + file.string() + "\" could not be read (" + error +
             "); moved it to \"" + aside.string() + "\" and started a new store");
  std::string error2;
  if (!p->openDatabase(error2)) {
    Log::error("Preferences: cannot create \"" + file.string() + "\" (" + error2 +
               "); using a temporary store");
    p->closeDatabase();
    p->file_.clear();
  }
  return p;
}

bool Preferences::openDatabase(std::string& error) {
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // Reading the schema is the first access that touches the file's contents.
  sqlite3_stmt* st = nullptr;
  int tables = -1, appId = -1;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    tables = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  if (tables < 0) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  if (sqlite3_prepare_v2(db_, "PRAGMA application_id", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    appId = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  if (tables > 0 && appId != kApplicationId) {
    error = "not a preferences store of this game";
    return false;
  }
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK ||
      sqlite3_step(st) != SQLITE_ROW ||
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "ok") {
    error = "integrity check failed";
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_finalize(st);
  if (!exec(db_, "PRAGMA journal_mode=WAL", error) ||
      !exec(db_, "PRAGMA synchronous=NORMAL", error))
    return false;
  if (tables == 0) {
    std::string sql = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                      "; CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL,"
                      " int_value INTEGER, float_value REAL)";
    if (!exec(db_, sql.c_str(), error)) return false;
  }
  if (sqlite3_prepare_v2(db_, "SELECT key, int_value, float_value FROM prefs", -1, &st, nullptr) !=
      SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(st, 0);
    if (!k) continue;
    Value v;
    if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
      sqlite3_int64 i = sqlite3_column_int64(st, 1);
      if (i < INT_MIN || i > INT_MAX) {
        Log::warning("Preferences: value of \"" + std::string(reinterpret_cast<const char*>(k)) +
                     "\" is out of the 32-bit range; it reads as missing");
        continue;
      }
      v.i = static_cast<int>(i);
    } else if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
      v.isFloat = true;
      v.f = static_cast<float>(sqlite3_column_double(st, 2));
    } else {
      continue;
    }
    values_[reinterpret_cast<const char*>(k)] = v;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  if (sqlite3_prepare_v2(db_,
                         "INSERT INTO prefs(key, int_value, float_value) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(key) DO UPDATE SET int_value=?2, float_value=?3",
                         -1, &upsert_, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

void Preferences::closeDatabase() {
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

Preferences::~Preferences() {
  closeDatabase();
}

int Preferences::getInt(std::string_view key, int def) const {
  auto it = values_.find(key);
  return it == values_.end() || it->second.isFloat ? def : it->second.i;
}

float Preferences::getFloat(std::string_view key, float def) const {
  auto it = values_.find(key);
  return it == values_.end() || !it->second.isFloat ? def : it->second.f;
}

bool Preferences::hasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void Preferences::setInt(std::string_view key, int value) {
  write(key, Value{false, value, 0});
}

void Preferences::setFloat(std::string_view key, float value) {
  write(key, Value{true, 0, value});
}

void Preferences::write(std::string_view key, const Value& v) {
  values_[std::string(key)] = v;
  if (!upsert_) return;
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (v.isFloat) {
    sqlite3_bind_null(upsert_, 2);
    sqlite3_bind_double(upsert_, 3, v.f);
  } else {
    sqlite3_bind_int(upsert_, 2, v.i);
    sqlite3_bind_null(upsert_, 3);
  }
  int rc = sqlite3_step(upsert_);
  sqlite3_reset(upsert_);
  if (rc != SQLITE_DONE)
    Log::error("Preferences: could not save \"" + std::string(key) + "\": " + sqlite3_errmsg(db_));
}

}  // namespace elimia
