// Fuzzes the preferences store opening a damaged file: whatever bytes are on disk, opening
// never crashes or throws; a file it moves aside is kept byte for byte, and the store it then
// runs on takes and keeps a write.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir =
      fs::temp_directory_path() / ("elimia-fuzz-prefs-" + std::to_string(::getpid()));
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const fs::path file = dir / elimia::Preferences::kFileName;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary) << bytes;
  {
    auto p = elimia::Preferences::open(file);
    (void)p->getInt("TotalCoins");
    (void)p->getFloat("Volume");
    if (!p->movedAside().empty()) {
      std::ifstream in(p->movedAside(), std::ios::binary);
      if (std::string((std::istreambuf_iterator<char>(in)), {}) != bytes) __builtin_trap();
    }
    p->setInt("TotalCoins", 300);
    if (p->getInt("TotalCoins") != 300) __builtin_trap();
  }
  fs::remove_all(dir, ec);
  return 0;
}
