// Fuzzes the reader of cooked scene copies: the input becomes the body of a copy with a valid
// header (magic, format version, source hash, checksum of the body), so that the fuzzer spends
// its time on the decoder, and is also tried raw. Damaged bytes are refused or decoded, never
// trusted into a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/data_node.h"
#include "platform/core/log.h"
#include "platform/scene/scene_data.h"

namespace {
constexpr std::uint32_t kCookVersion = 2;  // the format version cooked_data.cpp writes

void putFixed(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string bytes("ELIMIACK", 8);
  putFixed(bytes, kCookVersion, 4);
  putFixed(bytes, 0, 8);
  putFixed(bytes, elimia::hashSourceText(body), 8);
  bytes += body;
  elimia::DataNode out;
  try {
    (void)elimia::uncookDataTree(bytes, 0, "fuzz.yaml", out);
    (void)elimia::uncookDataTree(body, 0, "fuzz.yaml", out);
  } catch (const elimia::DataError&) {
  }
  return 0;
}
