// Fuzzes the automation script parser: any text parses into steps or into one error naming
// its file and line; parsing never runs anything, crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/automation/automation.h"
#include "platform/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  elimia::Script s = elimia::Script::parse(text, "fuzz.txt");
  if (s.error()) {
    if (s.error()->file != "fuzz.txt" || s.error()->line < 1) __builtin_trap();
  } else {
    (void)s.describe();
  }
  return 0;
}
