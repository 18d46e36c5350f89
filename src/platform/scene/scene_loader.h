// Scene files: YAML scenes in a folder (scene name = file name without ".yaml") and prefab
// files they include. Builds scenes off-world for Engine::loadScene / loadSceneAsync; a broken
// file yields one error "file:line:column: message" and nothing of it enters the world.
// Parsed files are cooked into a compact binary copy that later loads read instead of the YAML.
// The file format is described in docs/SCENES.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/data_node.h"
#include "platform/core/engine.h"

namespace elimia {

struct SceneFileOptions {
  // Objects built per step of an asynchronous load (a synchronous load builds everything in
  // one step). References resolved per step: four times as many.
  int objectsPerStep = 256;
  // Keep cooked copies of parsed scene and prefab files. A cooked copy is used only while the
  // source file's content is unchanged; errors still name the YAML source's line and column.
  bool cook = true;
  // Where cooked copies go; empty: "<sceneDir>/.cooked" (which ignores itself for git).
  // Files outside the scene folder are never cooked. A folder that cannot be written to turns
  // cooking off silently.
  std::filesystem::path cookDir;
};

// A scene source reading "<sceneDir>/<name>.yaml"; prefabs are looked up in
// "<sceneDir>/prefabs/" (names starting with "./" or "../": relative to the including file).
SceneSource fileSceneSource(std::filesystem::path sceneDir, SceneFileOptions options = {});

// The folder of the shipped assets (scenes live in assetDirectory() / "scenes"): the
// environment variable ELIMIA_ASSETS when set and not empty, otherwise the folder the build
// names (ELIMIA_ASSET_DIR).
std::filesystem::path assetDirectory();

// ---- data files, also used by tools and benchmarks ----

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

}  // namespace elimia
