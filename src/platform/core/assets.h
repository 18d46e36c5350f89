// The folder of the shipped assets (scenes, audio, animations). The scene source of the app,
// the audio system's clips and the animation system's controllers all start from it.
#pragma once

#include <filesystem>

namespace elimia {

// The environment variable ELIMIA_ASSETS when set and not empty, otherwise the folder the build
// names (ELIMIA_ASSET_DIR).
std::filesystem::path assetDirectory();

}  // namespace elimia
