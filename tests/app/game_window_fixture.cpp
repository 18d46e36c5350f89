// The game run in the window under a partial copy of the assets; see game_window_fixture.h.
#include "app/game_window_fixture.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <system_error>

#include "platform/desktop/display_fixture.h"
#include "support/read_file.h"

namespace elimia::test {

namespace fs = std::filesystem;

namespace {

// Fills `to` with links to every entry of `from`, except that a file named in `files` (paths
// relative to `from`) is written with its text and a folder holding one is made for real and
// filled the same way.
void linkTree(const fs::path& from, const fs::path& to,
              const std::map<std::string, std::string>& files) {
  fs::create_directories(to);
  std::map<std::string, std::map<std::string, std::string>> below;
  std::set<std::string> here;
  for (const auto& [path, text] : files) {
    const fs::path p(path);
    const std::string first = p.begin()->string();
    if (std::next(p.begin()) == p.end()) {
      std::ofstream(to / first, std::ios::binary) << text;
      here.insert(first);
    } else {
      below[first][p.lexically_relative(first).string()] = text;
    }
  }
  for (const auto& e : fs::directory_iterator(from)) {
    const std::string name = e.path().filename().string();
    if (here.count(name)) continue;
    if (auto it = below.find(name); it != below.end() && e.is_directory()) {
      linkTree(e.path(), to / name, it->second);
      below.erase(it);
    } else if (e.is_directory()) {
      fs::create_directory_symlink(e.path(), to / name);
    } else {
      fs::create_symlink(e.path(), to / name);
    }
  }
  // New folders that the shipped tree does not have.
  for (const auto& [dir, inside] : below) {
    for (const auto& [path, text] : inside) {
      fs::create_directories((to / dir / path).parent_path());
      std::ofstream(to / dir / path, std::ios::binary) << text;
    }
  }
}

}  // namespace

std::string shippedSceneText(const std::string& path) {
  return readFile(fs::path(ELIMIA_ASSET_DIR) / "scenes" / path);
}

GameWindowRun runGameInWindow(const std::string& name, const std::string& script,
                              const std::map<std::string, std::string>& sceneFiles,
                              double seconds) {
  GameWindowRun run;
  VirtualDisplay x;
  if (x.display().empty()) {
    run.error = "no virtual display: " + x.error();
    return run;
  }
  run.work =
      fs::temp_directory_path() / ("elimia-window-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(run.work);
  fs::create_directories(run.work / "shots");
  const fs::path assets = run.work / "assets";
  std::map<std::string, std::string> files;
  for (const auto& [path, text] : sceneFiles) files["scenes/" + path] = text;
  linkTree(ELIMIA_ASSET_DIR, assets, files);
  std::ofstream(run.work / "script.txt") << script;
  // The game runs in the work folder with its own assets and cache; the test's own working
  // folder and environment stay as they are.
  const fs::path log = run.work / "game.log";
  Child g(
      {ELIMIA_BINARY, "--script", (run.work / "script.txt").string(), "--data-dir",
       (run.work / "data").string(), "--seed", "1", "--window", "1280x720"},
      x.display(), log,
      {run.work,
       {"ELIMIA_ASSETS=" + assets.string(), "XDG_CACHE_HOME=" + (run.work / "cache").string()}});
  run.exitCode = g.wait(seconds);
  run.log = readFile(log);
  return run;
}

}  // namespace elimia::test
