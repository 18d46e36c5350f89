// The engine log: info, warning and error lines, printed to standard output as
// "[info] TEXT", "[warning] TEXT" or "[error] TEXT" and kept in memory so that tests and the
// automation driver can read what was logged since the log was last cleared.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace elimia {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  // Lines written since the last clear(), oldest first.
  static const std::vector<LogLine>& lines();
  // How often a line of exactly this text was written (any level).
  static std::size_t count(std::string_view text);
  // How often a line of exactly this text was written at this level.
  static std::size_t count(LogLevel level, std::string_view text);
  static void clear();
  // Printing to standard output can be turned off (unit tests keep the record but stay quiet).
  static void setEcho(bool on);
};

}  // namespace elimia
