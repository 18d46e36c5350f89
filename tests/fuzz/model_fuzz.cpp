// Fuzzes the model readers: the input is read as a glTF file (binary or JSON, external files
// refused) and, wrapped in a valid header with its checksum, as the body of a cooked copy.
// Damaged bytes are refused or decoded into a model whose every index was checked, never
// trusted into a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/log.h"
#include "platform/render/model.h"
#include "platform/scene/scene_data.h"

namespace {
constexpr std::uint32_t kCookVersion = 1;  // the format version model_cook.cpp writes

void putFixed(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string error;
  // An empty folder: a file that names external buffers finds nothing there.
  (void)elimia::readModel(body, "fuzz.glb", "/nonexistent-fuzz-folder", error);
  std::string bytes("ELIMIAMD", 8);
  putFixed(bytes, kCookVersion, 4);
  putFixed(bytes, elimia::hashSourceText(body), 8);
  bytes += body;
  elimia::ModelData m;
  std::vector<elimia::ModelSourceHash> sources;
  (void)elimia::uncookModel(bytes, "fuzz.glb", m, sources);
  (void)elimia::uncookModel(body, "fuzz.glb", m, sources);
  return 0;
}
