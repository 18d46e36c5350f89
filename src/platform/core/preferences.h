// The preferences store: 32-bit integers and floats under text keys, persisted in SQLite (WAL
// journal, synchronous NORMAL). Reads come from an in-memory copy; every write commits at once,
// and writes that belong together commit in one transaction (batch). The engine owns the store
// (Engine::prefs); game code reads and writes it by key. docs/PREFERENCES.md states what the store
// promises when the file is damaged, locked, read-only or on a full disk.
#pragma once

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace elimia {

// a + b, held at INT_MAX or INT_MIN instead of wrapping round.
constexpr int saturatingAdd(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

class Preferences {
 public:
  // The store file inside `dir` (created when missing).
  static constexpr const char* kFileName = "preferences.db";
  // How long a write on the game thread waits for another program's lock before it gives up and
  // is retried later (milliseconds): short, so that a frame never stalls.
  static constexpr int kWriteWaitMs = 5;
  // How long opening and the last save at exit wait for a lock.
  static constexpr int kOpenWaitMs = 2000;

  // $XDG_DATA_HOME/elimia, or ~/.local/share/elimia.
  static std::filesystem::path defaultDirectory();
  // Never throws. Only a file SQLite reports as not a database or corrupt (or a database of
  // another program) is moved aside; any other failure leaves the file as it is and the store
  // runs on its values in memory, saving when it can.
  static std::unique_ptr<Preferences> open(const std::filesystem::path& file);
  static std::unique_ptr<Preferences> inMemory();
  // Tries once more to save what is not saved yet.
  ~Preferences();

  int getInt(std::string_view key, int defaultValue) const;
  int getInt(std::string_view key) const { return getInt(key, 0); }
  float getFloat(std::string_view key, float defaultValue = 0) const;
  void setInt(std::string_view key, int value);
  // Adds `amount` (or takes, when negative) to the stored integer (missing reads as
  // `defaultValue`); the sum is held at the 32-bit limits (saturatingAdd). Every addition to a
  // stored number goes through here, so that none wraps round.
  void addInt(std::string_view key, int amount, int defaultValue = 0);
  void setFloat(std::string_view key, float value);
  bool hasKey(std::string_view key) const;
  // Every entry, ordered by key (a recording writes the store's starting values from it).
  struct Entry {
    std::string key;
    bool isFloat = false;
    int i = 0;
    float f = 0;
  };
  std::vector<Entry> entries() const;

  // Runs `changes`; the writes it makes are stored together in one transaction, or (when the
  // file cannot be written now) kept together for a later attempt. Batches may nest.
  void batch(const std::function<void()>& changes);
  // Saves what is not saved yet (writes retry this themselves). True when everything is stored.
  bool flush() { return save(kWriteWaitMs); }
  // Whether every write so far is in the file.
  bool allSaved() const { return dirty_.empty(); }
  // How many times changes were committed (one per write outside a batch, one per batch).
  int commits() const { return commits_; }
  // How many times a save tried the file, and the longest wait for a lock any of them was
  // allowed (milliseconds): a write on the game thread tries once and waits kWriteWaitMs at most.
  int saveAttempts() const { return saveAttempts_; }
  int longestSaveWaitMs() const { return longestSaveWaitMs_; }
  // False while the file cannot take writes (read-only, unreadable, full, locked...).
  bool canSave() const { return canSave_ && !storageRefused_; }
  bool readOnly() const { return readOnly_; }
  // True once, the first time the store finds that the player's progress cannot be saved (the
  // game tells the player on screen).
  bool takeCannotSaveNotice();

  // Runs after every commit to the file (not for an in-memory store, not for a failed save).
  // The page sets it to copy the folder to the browser's storage, so a commit lasts as soon as
  // that copy is written.
  void setCommitHook(std::function<void()> hook) { commitHook_ = std::move(hook); }
  // The storage beneath the file (the browser's) refused what was committed: a passing fault.
  // The game goes on, canSave() reads false and the player is told once; nothing in memory or in
  // the file is dropped. storageWorks() clears it when a later copy succeeds.
  void storageFailed(const std::string& why);
  void storageWorks();

  const std::filesystem::path& file() const { return file_; }
  // Where an unreadable store was moved this run (empty if none).
  const std::filesystem::path& movedAside() const { return movedAside_; }

 private:
  struct Value {
    bool isFloat = false;
    int i = 0;
    float f = 0;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Values = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;
  enum class Check { Read, Missing, Rejected, Failed };

  Preferences() = default;
  Check readCheck(Values& out, std::string& error, int waitMs) const;
  Check readWith(const std::string& name, Values& out, std::string& error, int waitMs) const;
  // Reads the file into the values; `waitMs` is how long a lock is waited for.
  bool load(bool atOpen, int waitMs);
  bool moveAside(const std::string& why);
  bool openWritable(std::string& error);
  void closeDatabase();
  void write(std::string_view key, const Value& v);
  // Writes every unsaved key, or only `lone` (an entry of values_) when it is given.
  bool save(int waitMs, const Values::value_type* lone = nullptr);
  void failed(const std::string& what, const std::string& error);

  std::filesystem::path file_;
  std::filesystem::path movedAside_;
  sqlite3* db_ = nullptr;
  int busyWaitMs_ = -1;  // the lock wait db_ was last given (-1: none yet)
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;   // BEGIN IMMEDIATE, prepared with the connection
  sqlite3_stmt* commit_ = nullptr;  // COMMIT, likewise
  bool loaded_ = true;              // the file's values are in memory (or there was no file)
  bool canSave_ = true;
  bool storageRefused_ = false;
  std::function<void()> commitHook_;
  bool readOnly_ = false;
  bool noticeDue_ = false, noticeGiven_ = false;
  int batchDepth_ = 0;
  int commits_ = 0;
  int saveAttempts_ = 0;
  int longestSaveWaitMs_ = 0;
  mutable int readFailure_ = 0;  // SQLite's code for the last failed read
  std::string lastError_;        // the failure last logged, so that a repeated one logs once
  Values values_;
  std::set<std::string, std::less<>> dirty_;  // keys written in memory, not yet in the file
};

}  // namespace elimia
