// SQLite-backed preferences store. Opening checks an existing file read-only first and moves it
// aside only when SQLite calls it not a database or corrupt (or it is another program's
// database); every other fault leaves the file alone and keeps the values in memory, with the
// unsaved keys retried on the next write and at exit. Filesystem calls never throw here.
#include "platform/core/preferences.h"

#include <algorithm>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/core/log.h"
#include "platform/core/main_thread.h"

namespace elimia {

namespace fs = std::filesystem;

namespace {
// Marks a database as ours; a database with tables but another id is another program's.
constexpr int kApplicationId = 0x456c6d61;  // "Elma"

// Formats the current UTC time as date, hyphen, time of day, which fits a file name. Two calls
// within one second give the same text, so moveAside cannot rely on it alone for a free name.
std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// SQLite's own verdict that the bytes are not a (sound) database.
bool damaged(int rc) {
  // An extended result code keeps its primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) &
  // 0xff is 11, SQLITE_CORRUPT, so every variant of corruption counts as damage.
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    // SQLite can fail without giving a message, hence the fallback. A message it does give was
    // allocated by SQLite and must go back through sqlite3_free, which accepts null.
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// The first column of the first row of `sql`, as text; returns the SQLite result code.
int scalar(sqlite3* db, const char* sql, std::string& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // A NULL column and a query without rows both come back as empty text with SQLITE_OK, so
      // callers cannot tell them apart.
      out = t ? reinterpret_cast<const char*>(t) : "";
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      out.clear();
      rc = SQLITE_OK;
    }
  }
  // Taken before finalising, because a later call on the connection can replace its last error.
  if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db);
  sqlite3_finalize(st);
  return rc;
}

// Runs a prepared statement that returns no rows (BEGIN, COMMIT) and readies it for the next
// use. Prepared once per connection: parsing "BEGIN IMMEDIATE" and "COMMIT" on every write was
// most of the CPU a write spent above SQLite's own work.
bool run(sqlite3* db, sqlite3_stmt* st, std::string& error) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc == SQLITE_DONE) return true;
  error = sqlite3_errmsg(db);
  return false;
}

// Keeps a log line short: a value of 50 bytes is cut to its first 40 plus three dots, and null
// becomes empty text.
std::string shortText(const unsigned char* t) {
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  if (s.size() > 40) s = s.substr(0, 40) + "...";
  return s;
}

// Whether this process may write the file and create the journal files beside it.
bool writableHere(const fs::path& file) {
  // A bare file name has an empty parent path, which access() would refuse; it means the current
  // directory.
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // Only refusals of permission count as not writable. A file that does not exist yet fails with
  // ENOENT and still passes, since opening may create it.
  if (::access(dir.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    return false;
  if (::access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    return false;
  return true;
}
}  // namespace

fs::path Preferences::defaultDirectory() {
  // A variable that is set but empty counts as unset, so the next choice is tried; without either
  // variable the store goes under the current directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "elimia";
  if (const char* h = std::getenv("HOME"); h && *h)
    return fs::path(h) / ".local" / "share" / "elimia";
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return (ec ? fs::path(".") : here) / "elimia-data";
}

std::unique_ptr<Preferences> Preferences::inMemory() {
  // The constructor is private, so std::make_unique cannot reach it. The path stays empty, and
  // that is what save() takes as the mark of an in-memory store.
  return std::unique_ptr<Preferences>(new Preferences());
}

std::unique_ptr<Preferences> Preferences::open(const fs::path& file) {
  std::unique_ptr<Preferences> p(new Preferences());
  p->file_ = file;
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);  // opening reports
  if (!p->load(true, kOpenWaitMs)) return p;
  std::string error;
  if (!p->openWritable(error)) {
    p->closeDatabase();
    p->failed("cannot write", error);
  }
  return p;
}

// Reads the file through a read-only connection, which changes nothing in it.
Preferences::Check Preferences::readCheck(Values& out, std::string& error, int waitMs) const {
  std::error_code ec;
  const fs::file_status st = fs::status(file_, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    error = ec.message();
    return Check::Failed;
  }
  if (ec || st.type() == fs::file_type::not_found) return Check::Missing;
  if (st.type() != fs::file_type::regular) {
    error = "not a regular file";
    return Check::Failed;
  }
  // A reader of a WAL store sets up its journal and shared-memory index beside the file. A
  // reader that may not write the file leaves them behind, made with the file's read-only mode,
  // and a later writer (the file's mode fixed) could not use them: remove those this read made.
  // The journal goes only while empty (a journal with pages is another writer's, never ours).
  const bool readOnlyFile = ::access(file_.c_str(), W_OK) != 0;
  const fs::path sideFiles[] = {fs::path(file_.string() + "-wal"),
                                fs::path(file_.string() + "-shm")};
  bool hadSide[2];
  for (int k = 0; k < 2; ++k)
    hadSide[k] = fs::symlink_status(sideFiles[k], ec).type() != fs::file_type::not_found;
  Check c = readWith(file_.string(), out, error, waitMs);
  if (readOnlyFile) {
    for (int k = 0; k < 2; ++k) {
      std::error_code sec;
      if (hadSide[k] || fs::symlink_status(sideFiles[k], sec).type() != fs::file_type::regular)
        continue;
      if (k == 0 && fs::file_size(sideFiles[k], sec) != 0) continue;
      fs::remove(sideFiles[k], sec);
    }
  }
  const int primary = readFailure_ & 0xff;
  if (c != Check::Failed ||
      (primary != SQLITE_IOERR && primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN))
    return c;
  // A full disk or a read-only folder fails the shared-memory index that a WAL reader sets up
  // beside the file. With no journal beside it, the main file holds every committed value, and
  // a reader that takes the file as unchanging needs no index.
  std::error_code wec;
  fs::path wal = file_;
  wal += "-wal";
  const auto walSize = fs::file_size(wal, wec);
  if (!wec && walSize > 0) return c;
  std::string uri = "file:";
  for (char ch : file_.string()) {
    if (ch == '%' || ch == '?' || ch == '#') {
      char hexed[4];
      std::snprintf(hexed, sizeof hexed, "%%%02X", static_cast<unsigned char>(ch));
      uri += hexed;
    } else {
      uri += ch;
    }
  }
  std::string again;
  Values read;
  if (readWith(uri + "?immutable=1", read, again, waitMs) != Check::Read) return c;
  out = std::move(read);
  return Check::Read;
}

Preferences::Check Preferences::readWith(const std::string& name, Values& out, std::string& error,
                                         int waitMs) const {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  auto verdict = [&](int code) {
    error = db ? sqlite3_errmsg(db) : "out of memory";
    readFailure_ = code;
    sqlite3_close(db);
    return damaged(code) ? Check::Rejected : Check::Failed;
  };
  if (rc != SQLITE_OK) return verdict(db ? sqlite3_extended_errcode(db) : rc);
  sqlite3_busy_timeout(db, waitMs);
  std::string tables, appId, check, hasPrefs;
  if ((rc = scalar(db, "SELECT count(*) FROM sqlite_master", tables)) != SQLITE_OK ||
      (rc = scalar(db, "PRAGMA application_id", appId)) != SQLITE_OK ||
      (rc = scalar(db, "PRAGMA quick_check", check)) != SQLITE_OK ||
      (rc = scalar(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='prefs'",
                   hasPrefs)) != SQLITE_OK)
    return verdict(rc);
  if (check != "ok") {
    error = "integrity check failed: " + check;
    sqlite3_close(db);
    return Check::Rejected;
  }
  if (tables != "0" && appId != std::to_string(kApplicationId)) {
    error = "not a preferences store of this game";
    sqlite3_close(db);
    return Check::Rejected;
  }
  if (tables != "0") {
    // Exactly the game's schema: the prefs table with its three columns and its key's index,
    // nothing else. A trigger, a view, another table or index, or other columns (a hostile or
    // damaged file: a trigger could empty the table on each write) make it another program's.
    std::string other, columns;
    if ((rc = scalar(db,
                     "SELECT type || ' \"' || name || '\"' FROM sqlite_master WHERE NOT ("
                     "(type = 'table' AND name = 'prefs') OR (type = 'index' AND"
                     " name = 'sqlite_autoindex_prefs_1' AND tbl_name = 'prefs')) LIMIT 1",
                     other)) != SQLITE_OK ||
        (rc = scalar(db,
                     "SELECT group_concat(c, ', ') FROM (SELECT name || ' ' || type ||"
                     " CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE '' END ||"
                     " CASE WHEN pk THEN ' KEY' ELSE '' END AS c"
                     " FROM pragma_table_info('prefs') ORDER BY cid)",
                     columns)) != SQLITE_OK)
      return verdict(rc);
    const char* kColumns = "key TEXT NOT NULL KEY, int_value INTEGER, float_value REAL";
    if (!other.empty() || (hasPrefs != "0" && columns != kColumns)) {
      error = "not a preferences store of this game: " +
              (other.empty() ? "its prefs table has the columns " + columns
                             : "it also holds the " + other);
      sqlite3_close(db);
      return Check::Rejected;
    }
  }
  if (hasPrefs == "0") {
    sqlite3_close(db);
    return Check::Read;
  }
  sqlite3_stmt* q = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT key, int_value, float_value FROM prefs", -1, &q, nullptr);
  if (rc != SQLITE_OK) return verdict(sqlite3_extended_errcode(db));
  const std::string where = " in \"" + file_.string() + "\"";
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(q, 0);
    if (!k) continue;
    const std::string key = reinterpret_cast<const char*>(k);
    const int t1 = sqlite3_column_type(q, 1), t2 = sqlite3_column_type(q, 2);
    Value v;
    if (t1 == SQLITE_INTEGER) {
      const sqlite3_int64 i = sqlite3_column_int64(q, 1);
      if (i < INT_MIN || i > INT_MAX) {
        Log::warning("Preferences: value of \"" + key + "\"" + where +
                     " is out of the 32-bit range; it reads as missing");
        continue;
      }
      v.i = static_cast<int>(i);
    } else if (t1 != SQLITE_NULL) {
      Log::warning("Preferences: \"" + key + "\"" + where + " holds \"" +
                   shortText(sqlite3_column_text(q, 1)) +
                   "\" where an integer belongs; it reads as missing");
      continue;
    } else if (t2 == SQLITE_FLOAT || t2 == SQLITE_INTEGER) {
      const double d = sqlite3_column_double(q, 2);
      if (!std::isfinite(d)) {
        Log::warning("Preferences: \"" + key + "\"" + where +
                     " holds a number that is not finite; it reads as missing");
        continue;
      }
      v.isFloat = true;
      v.f = static_cast<float>(d);
    } else if (t2 != SQLITE_NULL) {
      Log::warning("Preferences: \"" + key + "\"" + where + " holds \"" +
                   shortText(sqlite3_column_text(q, 2)) +
                   "\" where a number belongs; it reads as missing");
      continue;
    } else {
      continue;
    }
    out[key] = v;
  }
  sqlite3_finalize(q);
  if (rc != SQLITE_DONE) return verdict(sqlite3_extended_errcode(db));
  sqlite3_close(db);
  return Check::Read;
}

bool Preferences::load(bool atOpen, int waitMs) {
  Values read;
  std::string error;
  switch (readCheck(read, error, waitMs)) {
    case Check::Missing:
      break;
    case Check::Rejected:
      if (!moveAside(error)) {
        loaded_ = false;
        return false;
      }
      break;
    case Check::Failed:
      loaded_ = false;
      failed("cannot read", error);
      return false;
    case Check::Read:
      if (!atOpen && !read.empty())
        Log::info("Preferences: \"" + file_.string() +
                  "\" can be read again; its saved values replace this run's changes to them");
      for (auto& [k, v] : read) {
        if (auto d = dirty_.find(k); d != dirty_.end()) dirty_.erase(d);
        values_[k] = v;
      }
      break;
  }
  loaded_ = true;
  return true;
}

bool Preferences::moveAside(const std::string& why) {
  std::error_code ec;
  fs::path aside = file_;
  aside += ".unreadable-" + timestamp();
  // rename() would silently replace an existing file, so a free name is sought first.
  // symlink_status does not follow links, so a dangling link also counts as taken.
  for (int n = 1; n < 1000; ++n) {
    const fs::file_status st = fs::symlink_status(aside, ec);
    if (ec || st.type() == fs::file_type::not_found) break;
    aside = file_;
    aside += ".unreadable-" + timestamp() + "-" + std::to_string(n);
  }
  fs::rename(file_, aside, ec);
  if (ec) {
    failed("cannot move aside", why + "; " + ec.message());
    return false;
  }
  // The journal files belong to the moved database. Left behind, they would lie beside the new
  // store under its name. A failure here is not reported, as the main file has already moved.
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path from = file_, to = aside;
    from += suffix;
    to += suffix;
    if (fs::symlink_status(from, ec).type() != fs::file_type::not_found && !ec)
      fs::rename(from, to, ec);
  }
  movedAside_ = aside;
  Log::error("Preferences: \"" + file_.string() + "\" could not be read (" + why +
             "); moved it to \"" + aside.string() + "\" and started a new store");
  return true;
}

bool Preferences::openWritable(std::string& error) {
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    readOnly_ = !writableHere(file_);
    return false;
  }
  sqlite3_busy_timeout(db_, kOpenWaitMs);
  busyWaitMs_ = kOpenWaitMs;
  if (sqlite3_db_readonly(db_, "main") == 1 || !writableHere(file_)) {
    error = "the file or its folder is read-only";
    readOnly_ = true;
    return false;
  }
  std::string mode, hasPrefs;
  if (int rc = scalar(db_, "PRAGMA journal_mode=WAL", mode); rc != SQLITE_OK || mode != "wal") {
    error = rc != SQLITE_OK ? sqlite3_errmsg(db_) : "cannot use the WAL journal";
    return false;
  }
  if (!exec(db_, "PRAGMA synchronous=NORMAL", error)) return false;
  if (scalar(db_, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='prefs'",
             hasPrefs) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  if (hasPrefs == "0") {
    const std::string sql =
        "BEGIN IMMEDIATE; PRAGMA application_id=" + std::to_string(kApplicationId) +
        "; CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL,"
        " int_value INTEGER, float_value REAL); COMMIT";
    if (!exec(db_, sql.c_str(), error)) {
      std::string ignored;
      if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK", ignored);
      return false;
    }
  }
  if (sqlite3_prepare_v2(db_,
                         "INSERT INTO prefs(key, int_value, float_value) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(key) DO UPDATE SET int_value=?2, float_value=?3",
                         -1, &upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  readOnly_ = false;
  return true;
}

void Preferences::closeDatabase() {
  for (sqlite3_stmt** st : {&upsert_, &begin_, &commit_}) {
    if (*st) sqlite3_finalize(*st);
    *st = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  busyWaitMs_ = -1;
}

void Preferences::failed(const std::string& what, const std::string& error) {
  canSave_ = false;
  if (!noticeGiven_) noticeDue_ = true;
  std::string line;
  if (readOnly_)
    line = "Preferences: \"" + file_.string() + "\" is read-only (" + error +
           "); opened it read-only, and progress made now cannot be saved";
  else if (what == "cannot read")
    line = "Preferences: cannot read \"" + file_.string() + "\" (" + error +
           "); left it as it is, and this run's progress stays in memory until it can be read";
  else
    line = "Preferences: " + what + " \"" + file_.string() + "\" (" + error +
           "); left it as it is, and changes stay in memory until they can be saved";
  // Writes retry often, so an identical message is logged once. A successful save clears
  // lastError_, and the same fault is then logged again if it returns.
  if (line != lastError_) Log::error(line);
  lastError_ = line;
}

void Preferences::storageFailed(const std::string& why) {
  if (!noticeGiven_) noticeDue_ = true;
  const std::string line = "Preferences: the storage beneath \"" + file_.string() +
                           "\" refused the saved values (" + why +
                           "); the game goes on, and progress made now may be lost when it closes";
  if (!storageRefused_ || line != lastError_) Log::error(line);
  lastError_ = line;
  storageRefused_ = true;
}

void Preferences::storageWorks() {
  if (!storageRefused_) return;
  storageRefused_ = false;
  lastError_.clear();
  Log::info("Preferences: the storage beneath \"" + file_.string() + "\" keeps the values again");
}

bool Preferences::takeCannotSaveNotice() {
  if (!noticeDue_) return false;
  noticeDue_ = false;
  noticeGiven_ = true;
  return true;
}

Preferences::~Preferences() {
  // The last attempt may wait 2000 ms instead of 5. On failure the keys stay in dirty_, which
  // gives the count for the message.
  if (!dirty_.empty() && !save(kOpenWaitMs))
    Log::error("Preferences: " + std::to_string(dirty_.size()) +
               " changed values could not be saved to \"" + file_.string() + "\" before exit");
  closeDatabase();
}

int Preferences::getInt(std::string_view key, int def) const {
  requireMainThread("Preferences::getInt");
  auto it = values_.find(key);
  return it == values_.end() || it->second.isFloat ? def : it->second.i;
}

float Preferences::getFloat(std::string_view key, float def) const {
  requireMainThread("Preferences::getFloat");
  auto it = values_.find(key);
  return it == values_.end() || !it->second.isFloat ? def : it->second.f;
}

bool Preferences::hasKey(std::string_view key) const {
  requireMainThread("Preferences::hasKey");
  return values_.find(key) != values_.end();
}

std::vector<Preferences::Entry> Preferences::entries() const {
  std::vector<Entry> out;
  out.reserve(values_.size());
  for (const auto& [key, v] : values_) out.push_back({key, v.isFloat, v.i, v.f});
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return out;
}

void Preferences::setInt(std::string_view key, int value) {
  write(key, Value{false, value, 0});
}

void Preferences::addInt(std::string_view key, int amount, int defaultValue) {
  setInt(key, saturatingAdd(getInt(key, defaultValue), amount));
}

void Preferences::setFloat(std::string_view key, float value) {
  write(key, Value{true, 0, value});
}

void Preferences::batch(const std::function<void()>& changes) {
  requireMainThread("Preferences::batch");
  ++batchDepth_;
  struct Close {
    Preferences& p;
    ~Close() {
      if (--p.batchDepth_ == 0) p.save(kWriteWaitMs);
    }
  } close{*this};
  changes();
}

void Preferences::write(std::string_view key, const Value& v) {
  requireMainThread("Preferences::set");
  auto it = values_.find(key);
  if (it == values_.end())
    it = values_.emplace(std::string(key), v).first;
  else
    it->second = v;
  // A lone write to an open store with nothing else unsaved (nearly every write) is saved
  // straight from its entry; it joins the unsaved keys only when that fails.
  if (batchDepth_ == 0 && dirty_.empty() && db_ && loaded_ && !file_.empty()) {
    if (!save(kWriteWaitMs, &*it)) dirty_.emplace(key);
    return;
  }
  dirty_.emplace(key);
  if (batchDepth_ == 0) save(kWriteWaitMs);
}

// Writes every unsaved key in one transaction. Values written together (a batch, or writes
// that failed together) therefore land together or not at all.
bool Preferences::save(int waitMs, const Values::value_type* lone) {
  if (!lone && dirty_.empty()) return true;
  if (file_.empty()) {  // an in-memory store
    dirty_.clear();
    ++commits_;
    return true;
  }
  // Not read yet (a lock or a fault at start-up): read it first, waiting as long as this save
  // may (the exit's save waits longer than a write on the game thread).
  if (!loaded_ && !load(false, waitMs)) return false;
  if (!lone && dirty_.empty()) return true;
  std::string error;
  if (!db_ && !openWritable(error)) {
    closeDatabase();
    failed("cannot write", error);
    return false;
  }
  if (busyWaitMs_ != waitMs) {
    sqlite3_busy_timeout(db_, waitMs);
    busyWaitMs_ = waitMs;
  }
  ++saveAttempts_;
  longestSaveWaitMs_ = std::max(longestSaveWaitMs_, waitMs);
  // One value needs no explicit transaction: a statement on its own commits atomically, and
  // skipping BEGIN and COMMIT saves two steps through SQLite per write.
  const bool single = lone || dirty_.size() == 1;
  bool ok = single || run(db_, begin_, error);
  auto upsert = [&](const std::string& key, const Value& v) {
    // The key outlives the step (it stays in dirty_ or values_ until after the reset below):
    // no copy.
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (v.isFloat) {
      sqlite3_bind_null(upsert_, 2);
      sqlite3_bind_double(upsert_, 3, v.f);
    } else {
      sqlite3_bind_int(upsert_, 2, v.i);
      sqlite3_bind_null(upsert_, 3);
    }
    if (sqlite3_step(upsert_) != SQLITE_DONE) {
      error = sqlite3_errmsg(db_);
      ok = false;
    }
    sqlite3_reset(upsert_);
  };
  if (lone)
    upsert(lone->first, lone->second);
  else
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) upsert(*it, values_[*it]);
  if (ok && !single) ok = run(db_, commit_, error);
  if (!ok) {
    const bool busy = (sqlite3_extended_errcode(db_) & 0xff) == SQLITE_BUSY;
    std::string ignored;
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK", ignored);
    // A lock passes; anything else gets a fresh connection on the next attempt.
    if (!busy) closeDatabase();
    failed("cannot save to", error);
    return false;
  }
  dirty_.clear();
  ++commits_;
  if (commitHook_) commitHook_();
  if (!canSave_) {
    Log::info("Preferences: saving to \"" + file_.string() + "\" works again");
    canSave_ = true;
    readOnly_ = false;
    lastError_.clear();
  }
  return true;
}

}  // namespace elimia
