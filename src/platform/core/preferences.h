// The preferences store: 32-bit integers and floats under text keys, persisted in SQLite
// (WAL journal, synchronous NORMAL) and committed on every write. Reads come from an in-memory
// copy loaded at open. A store file that cannot be opened or read is moved aside under a new
// name (never overwritten) and the game starts with an empty store.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace elimia {

class Preferences {
 public:
  // The store file inside `dir` (created when missing).
  static constexpr const char* kFileName = "preferences.db";
  // $XDG_DATA_HOME/elimia, or ~/.local/share/elimia.
  static std::filesystem::path defaultDirectory();
  static std::unique_ptr<Preferences> open(const std::filesystem::path& file);
  static std::unique_ptr<Preferences> inMemory();
  ~Preferences();

  int getInt(std::string_view key, int defaultValue) const;
  int getInt(std::string_view key) const { return getInt(key, 0); }
  float getFloat(std::string_view key, float defaultValue = 0) const;
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  bool hasKey(std::string_view key) const;

  const std::filesystem::path& file() const { return file_; }
  // Where an unreadable store was moved this run (empty if none).
  const std::filesystem::path& movedAside() const { return movedAside_; }

 private:
  struct Value {
    bool isFloat = false;
    int i = 0;
    float f = 0;
  };
  Preferences() = default;
  bool openDatabase(std::string& error);
  void closeDatabase();
  void write(std::string_view key, const Value& v);

  std::filesystem::path file_;
  std::filesystem::path movedAside_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Value, Hash, std::equal_to<>> values_;
};

}  // namespace elimia
