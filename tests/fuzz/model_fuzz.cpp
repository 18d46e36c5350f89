// Fuzzes the model readers: the input is read as a glTF file (binary or JSON, external files
// refused) and, wrapped in a valid header with its checksum, as the body of a cooked copy.
// Damaged bytes are refused or decoded into a model whose every index was checked, never
// trusted into a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/log.h"
#include "platform/render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string error;
  // An empty folder: a file that names external buffers finds nothing there.
  (void)elimia::readModel(body, "fuzz.glb", "/nonexistent-fuzz-folder", error);
  const std::string bytes = elimia::wrapCookedModel(body);
  elimia::ModelData m;
  std::vector<elimia::ModelSourceHash> sources;
  (void)elimia::uncookModel(bytes, "fuzz.glb", m, sources);
  (void)elimia::uncookModel(body, "fuzz.glb", m, sources);
  return 0;
}
