// Scene files: YAML scenes in a folder (scene name = file name without ".yaml") and prefab
// files they include. Builds scenes off-world for Engine::loadScene / loadSceneAsync; a broken
// file yields one error "file:line:column: message" and nothing of it enters the world.
// The file format is described in docs/SCENES.md.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace elimia {

// A scene source reading "<sceneDir>/<name>.yaml"; prefabs are looked up in
// "<sceneDir>/prefabs/" (and relative to the including file).
SceneSource fileSceneSource(std::filesystem::path sceneDir);

// The folder holding the shipped scenes (assets/scenes), overridable with ELIMIA_ASSETS.
std::filesystem::path assetDirectory();

}  // namespace elimia
