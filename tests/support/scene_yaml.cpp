// loadSceneFromYaml (see scene_yaml.h): the text goes into a scene folder of this test process,
// beside links to every shipped scene and to the shipped prefabs, read without cooked copies.
#include "support/scene_yaml.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/assets.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {

namespace fs = std::filesystem;

namespace {

// One folder per process (tests run side by side), made on first use with links to the
// shipped scenes, removed when the process ends.
struct SceneFolder {
  fs::path dir;
  SceneFolder() {
    dir = fs::temp_directory_path() / ("elimia-yaml-scenes-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const fs::directory_entry& e : fs::directory_iterator(assetDirectory() / "scenes")) {
      const fs::path name = e.path().filename();
      if (name.string().front() == '.') continue;  // cooked copies and the like
      fs::create_symlink(fs::absolute(e.path()), dir / name);
    }
  }
  ~SceneFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& yamlSceneFolder() {
  static const SceneFolder folder;
  return folder.dir;
}

}  // namespace

bool loadSceneFromYaml(Engine& engine, std::string_view yaml, const std::string& name) {
  const fs::path file = yamlSceneFolder() / (name + ".yaml");
  std::error_code ec;
  if (fs::is_symlink(file, ec)) fs::remove(file, ec);  // a test scene may take a shipped name
  std::ofstream(file, std::ios::binary | std::ios::trunc) << yaml;
  SceneFileOptions options;
  options.cook = false;
  engine.setSceneSource(fileSceneSource(yamlSceneFolder(), options));
  return engine.loadScene(name);
}

}  // namespace elimia::test
