// Fuzzes the reader of cooked scene copies: damaged bytes after a valid header (magic, version,
// source hash) are refused or decoded, never trusted into a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/data_node.h"
#include "platform/core/log.h"
#include "platform/scene/scene_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  // The header of a copy cooked from a source whose hash is 0, so that the fuzzer spends its
  // time on the body.
  static const std::string header =
      elimia::cookDataTree(elimia::DataNode{}, 0).substr(0, 8 + 4 + 8);
  std::string bytes = header;
  bytes.append(reinterpret_cast<const char*>(data), size);
  elimia::DataNode out;
  try {
    (void)elimia::uncookDataTree(bytes, 0, "fuzz.yaml", out);
    (void)elimia::uncookDataTree(std::string(reinterpret_cast<const char*>(data), size), 0,
                                 "fuzz.yaml", out);
  } catch (const elimia::DataError&) {
  }
  return 0;
}
