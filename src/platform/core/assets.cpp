// Finds the shipped assets and the user's cache folder (see assets.h).
#include "platform/core/assets.h"

#include <cstdlib>
#include <system_error>

namespace elimia {

namespace fs = std::filesystem;

namespace {

// Probes a candidate folder during the asset search; the error_code overload makes an unreadable
// or missing path count as "not here" instead of throwing, so the search moves on.
bool isDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

fs::path executablePath() {
  std::error_code ec;
  // The link exists on Linux; where it cannot be read, the empty result makes findAssetDirectory
  // skip its upward walk.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

fs::path findAssetDirectory(const char* env, const fs::path& executable) {
  // Taken as given, without checking that the folder exists.
  if (env && *env) return fs::path(env);
  if (!executable.empty()) {
    for (fs::path dir = executable.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      if (isDir(dir / "assets" / "scenes")) return dir / "assets";
      const fs::path installed = dir / "share" / "elimia" / "assets";
      if (isDir(installed / "scenes")) return installed;
      // The parent of the root is the root itself, so without this break the loop would not end.
      if (dir == dir.root_path()) break;
    }
  }
  return fs::path("assets");
}

fs::path assetDirectory() {
  return findAssetDirectory(std::getenv("ELIMIA_ASSETS"), executablePath());
}

fs::path userCacheDirectory(const char* xdgCacheHome, const char* home) {
  if (xdgCacheHome && *xdgCacheHome) return fs::path(xdgCacheHome) / "elimia";
  if (home && *home) return fs::path(home) / ".cache" / "elimia";
  return {};
}

fs::path userCacheDirectory() {
  return userCacheDirectory(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

}  // namespace elimia
