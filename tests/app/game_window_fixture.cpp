// The game played by a script in the desktop window, in a work folder of its own.
#include "app/game_window_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/desktop/display_fixture.h"
#include "support/read_file.h"

namespace elimia::test {

namespace fs = std::filesystem;

fs::path runGameInWindow(const std::string& name, const std::string& script,
                         const std::vector<std::pair<std::string, std::string>>& scenes,
                         double seconds) {
  VirtualDisplay x;
  EXPECT_FALSE(x.display().empty()) << x.error();
  if (x.display().empty()) return {};
  const fs::path work =
      fs::temp_directory_path() / ("elimia-window-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "shots");
  const fs::path assets = work / "assets";
  fs::create_directories(assets / "scenes");
  for (const auto& e : fs::directory_iterator(ELIMIA_ASSET_DIR))
    if (e.path().filename() != "scenes")
      fs::create_directory_symlink(e.path(), assets / e.path().filename());
  for (const auto& e : fs::directory_iterator(fs::path(ELIMIA_ASSET_DIR) / "scenes"))
    fs::create_symlink(e.path(), assets / "scenes" / e.path().filename());
  for (const auto& [file, text] : scenes) std::ofstream(assets / "scenes" / file) << text;
  std::ofstream(work / "script.txt") << script;
  // The game runs in the work folder with its own assets and cache; the test's own working
  // folder and environment stay as they are.
  const fs::path log = work / "game.log";
  Child g(
      {ELIMIA_BINARY, "--script", (work / "script.txt").string(), "--data-dir",
       (work / "data").string(), "--seed", "1"},
      x.display(), log,
      {work, {"ELIMIA_ASSETS=" + assets.string(), "XDG_CACHE_HOME=" + (work / "cache").string()}});
  const int rc = g.wait(seconds);
  EXPECT_EQ(rc, 0) << readFile(log);
  if (rc != 0) return {};
  return work;
}

}  // namespace elimia::test
