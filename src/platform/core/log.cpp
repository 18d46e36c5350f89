// Engine log storage and printing.
#include "platform/core/log.h"

#include <cstdio>
#include <unordered_map>

#include "platform/core/main_thread.h"

namespace elimia {
namespace {
struct LogState {
  std::vector<LogLine> lines;
  std::unordered_map<std::string, std::size_t> counts;
  bool echo = true;
};
LogState& state() {
  static LogState s;
  return s;
}
const char* prefix(LogLevel l) {
  switch (l) {
    case LogLevel::Info:
      return "[info] ";
    case LogLevel::Warning:
      return "[warning] ";
    case LogLevel::Error:
      return "[error] ";
  }
  return "";
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
  requireMainThread("Log::write");
  auto& s = state();
  s.lines.push_back({level, std::string(text)});
  ++s.counts[std::string(text)];
  if (s.echo) {
    std::fputs(prefix(level), stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

const std::vector<LogLine>& Log::lines() {
  requireMainThread("Log::lines");
  return state().lines;
}

std::size_t Log::count(std::string_view text) {
  requireMainThread("Log::count");
  auto& c = state().counts;
  auto it = c.find(std::string(text));
  return it == c.end() ? 0 : it->second;
}

void Log::clear() {
  requireMainThread("Log::clear");
  state().lines.clear();
  state().counts.clear();
}

void Log::setEcho(bool on) {
  state().echo = on;
}

}  // namespace elimia
