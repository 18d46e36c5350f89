// Engine log storage (a bounded ring of lines, exact counts per text and level) and printing.
#include "platform/core/log.h"

#include <cstdio>
#include <functional>
#include <unordered_map>

#include "platform/core/main_thread.h"

namespace elimia {
namespace {
// Lookups by string_view without building a string for each.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using LevelCounts = std::array<std::size_t, kLogLevels>;

// Dropping an old line touches only lines, so counts and written go on covering it.
struct LogState {
  std::deque<LogLine> lines;
  std::uint64_t written = 0;
  std::unordered_map<std::string, LevelCounts, TextHash, std::equal_to<>> counts;
  bool echo = true;
};
// Built on the first call, so a write made during another file's static initialisation still finds
// a ready log.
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
// Returns null for a text never counted; find keeps a mere question from adding an entry. The
// pointer is good until clear() empties the map.
const LevelCounts* countsOf(std::string_view text) {
  auto& c = state().counts;
  auto it = c.find(text);
  return it == c.end() ? nullptr : &it->second;
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
  requireMainThread("Log::write");
  auto& s = state();
  // Dropping before adding keeps the ring at 4096 lines: the 4097th pushes out the first.
  if (s.lines.size() >= kKeptLines) s.lines.pop_front();
  s.lines.push_back({level, std::string(text)});
  ++s.written;
  auto it = s.counts.find(text);
  // A key string is built only for a text not yet counted, with zeros for its three levels.
  if (it == s.counts.end()) it = s.counts.emplace(std::string(text), LevelCounts{}).first;
  ++it->second[static_cast<std::size_t>(level)];
  if (s.echo) {
    std::fputs(prefix(level), stdout);
    // The text is a view that may lack a closing zero byte, so its length is passed.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

// Hands out the live ring, not a copy: later writes and clear() change what the caller sees.
const std::deque<LogLine>& Log::lines() {
  requireMainThread("Log::lines");
  return state().lines;
}

std::uint64_t Log::written() {
  return state().written;
}

std::size_t Log::count(std::string_view text) {
  requireMainThread("Log::count");
  const LevelCounts* c = countsOf(text);
  if (!c) return 0;
  std::size_t n = 0;
  for (std::size_t k : *c) n += k;
  return n;
}

std::size_t Log::count(std::string_view text, LogLevel level) {
  requireMainThread("Log::count");
  const LevelCounts* c = countsOf(text);
  return c ? (*c)[static_cast<std::size_t>(level)] : 0;
}

void Log::clear() {
  requireMainThread("Log::clear");
  auto& s = state();
  s.lines.clear();
  s.written = 0;
  s.counts.clear();
}

void Log::setEcho(bool on) {
  state().echo = on;
}

}  // namespace elimia
