// Scene files: YAML scenes in a folder (scene name = file name without ".yaml") and prefab
// files they include. Builds scenes off-world for Engine::loadScene / loadSceneAsync; a broken
// file yields one error "file:line:column: message" and nothing of it enters the world.
// Parsed files are cooked into a compact binary copy that later loads read instead of the YAML
// (scene_data.h). The file format is described in docs/SCENES.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/scene/scene_data.h"

namespace elimia {

struct SceneFileOptions {
  // Objects built per step of an asynchronous load (a synchronous load builds everything in
  // one step). References resolved per step: four times as many.
  int objectsPerStep = 256;
  // Keep cooked copies of parsed scene and prefab files. A cooked copy is used only while the
  // source file's content is unchanged; errors still name the YAML source's line and column.
  bool cook = true;
  // Where cooked copies go; empty: defaultCookDirectory(sceneDir), in the user's cache folder,
  // never in the scene folder. Files outside the scene folder are never cooked. A folder that
  // cannot be written to turns cooking off silently.
  std::filesystem::path cookDir;
};

// A scene source reading "<sceneDir>/<name>.yaml"; prefabs are looked up in
// "<sceneDir>/prefabs/" (names starting with "./" or "../": relative to the including file).
SceneSource fileSceneSource(std::filesystem::path sceneDir, SceneFileOptions options = {});

// The cooked copies of one scene folder: "<userCacheDirectory()>/cooked/<key>", the key a hash
// of the folder's absolute path (so two checkouts or builds never share copies); empty (no
// cooking) when the user has no cache folder.
std::filesystem::path defaultCookDirectory(const std::filesystem::path& sceneDir);

}  // namespace elimia
