// Finds the folder of the shipped assets (see assets.h).
#include "platform/core/assets.h"

#include <cstdlib>

namespace elimia {

std::filesystem::path assetDirectory() {
  if (const char* env = std::getenv("ELIMIA_ASSETS"); env && *env)
    return std::filesystem::path(env);
#ifdef ELIMIA_ASSET_DIR
  return std::filesystem::path(ELIMIA_ASSET_DIR);
#else
  return std::filesystem::path("assets");
#endif
}

}  // namespace elimia
