// The engine log: info, warning and error lines, printed to standard output as
// "[info] TEXT", "[warning] TEXT" or "[error] TEXT" and kept in memory so that tests and the
// automation driver can read what was logged since the log was last cleared. Memory stays
// bounded however long the game runs: only the newest kKeptLines lines are kept, while how often
// each text was written (per level) is counted exactly for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace elimia {

enum class LogLevel { Info, Warning, Error };
inline constexpr std::size_t kLogLevels = 3;

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  // How many of the newest lines are kept for lines(); older ones are dropped (their counts
  // stay).
  static constexpr std::size_t kKeptLines = 4096;

  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  // The newest lines written since the last clear() (at most kKeptLines), oldest first.
  static const std::deque<LogLine>& lines();
  // How many lines were written since the last clear(), the dropped ones included. The lines
  // written after a moment are the last (written() - then) of lines(), as far as it holds them.
  static std::uint64_t written();
  // How often a line of exactly this text was written since the last clear(): at any level, or
  // at the one level given. Exact however many lines the ring has dropped.
  static std::size_t count(std::string_view text);
  static std::size_t count(std::string_view text, LogLevel level);
  static void clear();
  // Printing to standard output can be turned off (unit tests keep the record but stay quiet).
  static void setEcho(bool on);
};

}  // namespace elimia
