// Data files: YAML text to data trees (yaml_data.cpp) and their cooked binary copies
// (cooked_data.cpp). The scene build reads every scene and prefab file through readDataFile;
// tools and benchmarks use the rest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/data_node.h"

namespace elimia {

// Parses YAML text into a data tree whose marks name `fileName` (1-based line and column).
// Throws DataError "file:line:column: message" for syntax errors, several documents, duplicate
// keys or keys that are not plain scalars.
DataNode parseYamlData(std::string_view text, const std::string& fileName);

// Reads a YAML file into a data tree, through the cooked copy `cookedFile` when it matches the
// source's content (and refreshing it otherwise; an empty path: no cooking). Throws DataError
// when the file cannot be read or parsed.
DataNode readDataFile(const std::filesystem::path& file, const std::filesystem::path& cookedFile);

// The compact binary form of a data tree (marks kept, file name not stored), tagged with the
// hash of the source text it came from.
std::string cookDataTree(const DataNode& root, std::uint64_t sourceHash);
// Decodes a cooked tree; false when the bytes are damaged, of another format version, or cooked
// from a different source (sourceHash differs).
bool uncookDataTree(std::string_view bytes, std::uint64_t sourceHash, const std::string& fileName,
                    DataNode& out);
std::uint64_t hashSourceText(std::string_view text);

// The largest scene or prefab source file, and cooked copy, that is read.
constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxCookedFileBytes = std::uint64_t{256} << 20;
// Reads a whole regular file of at most `maxBytes`; false with the reason in `error` when it
// cannot be read (platform/core/file_read.h).
bool readWholeFile(const std::filesystem::path& file, std::uint64_t maxBytes, std::string& out,
                   std::string& error);
// Writes through a temporary file and a rename, so a reader never sees half a file. A failure
// leaves nothing behind and is not reported (cooked copies are only a cache).
void writeFileAtomically(const std::filesystem::path& file, const std::string& bytes);

}  // namespace elimia
