// Fuzzes the YAML reader of scene and prefab files: any text either parses into a data tree
// or fails with a DataError naming the file; nothing crashes, hangs or grows without bound.
// The tree that parses is also cooked and read back, which must give the same tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/data_node.h"
#include "platform/core/log.h"
#include "platform/scene/scene_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (elimia::Log::setEcho(false), true);
  (void)quiet;
  elimia::Log::clear();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    elimia::DataNode tree = elimia::parseYamlData(text, "fuzz.yaml");
    const std::uint64_t hash = elimia::hashSourceText(text);
    const std::string cooked = elimia::cookDataTree(tree, hash);
    elimia::DataNode back;
    if (!elimia::uncookDataTree(cooked, hash, "fuzz.yaml", back)) __builtin_trap();
    if (elimia::cookDataTree(back, hash) != cooked) __builtin_trap();
  } catch (const elimia::DataError&) {
  }
  return 0;
}
