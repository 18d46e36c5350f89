// Where the game's files are: the folder of the shipped assets (scenes, audio, animations), found
// at run time so that a moved or installed build runs, and the user's cache folder (cooked scene
// copies). The app's scene source, the audio system's clips and the animation system's
// controllers start from assetDirectory(); the scene loader keeps its cooked copies in the cache.
#pragma once

#include <filesystem>

namespace elimia {

// The shipped assets: the environment variable ELIMIA_ASSETS when set and not empty; otherwise
// the first folder, from the executable's own folder upwards, that holds `assets/scenes` (a
// build inside the source tree, or a build moved beside its assets) or
// `share/elimia/assets/scenes` (an installed build: PREFIX/bin/elimia and
// PREFIX/share/elimia/assets); otherwise `assets` in the working folder.
std::filesystem::path assetDirectory();
// The search above with its inputs given (for tests): `env` is ELIMIA_ASSETS (nullptr: unset).
std::filesystem::path findAssetDirectory(const char* env, const std::filesystem::path& executable);

// The running executable's path (empty when it cannot be told).
std::filesystem::path executablePath();

// The user's cache folder of the game: $XDG_CACHE_HOME/elimia, or ~/.cache/elimia; empty when
// neither variable is set (then nothing is cached).
std::filesystem::path userCacheDirectory();
std::filesystem::path userCacheDirectory(const char* xdgCacheHome, const char* home);

}  // namespace elimia
