// Every shipped scene and prefab loads cleanly: each scene file of assets/scenes, and each
// prefab file below assets/scenes/prefabs placed alone in a scene, loads and runs its first
// frames without one warning or error line. The files are found by listing the folders, so a
// new scene or level is covered as soon as it exists. prefabs/test/ holds fixtures of the
// tests (parts that a fixture scene completes), not game content, and is left out. A level's
// prefab (levels/LevelN) refers to the gameplay scene's shared controls, so it is checked where
// it is played: "Gameplay" opened on that level, so that its own first frames run too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/scene/scene_loader.h"
#include "support/scene_yaml.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

struct ShippedFile {
  std::string name;  // scene name, or the prefab's name below prefabs/ ("levels/Level3")
  bool prefab = false;
};

// Listed while the tests are registered (also when the build lists them): a scenes folder that
// cannot be found gives no cases here, and the test below says what to set.
std::vector<ShippedFile> shippedFiles() {
  std::vector<ShippedFile> out;
  const fs::path scenes = assetDirectory() / "scenes";
  std::error_code ec;
  if (!fs::is_directory(scenes, ec) || !fs::is_directory(scenes / "prefabs", ec)) return out;
  for (const fs::directory_entry& e : fs::directory_iterator(scenes))
    if (e.is_regular_file() && e.path().extension() == ".yaml")
      out.push_back({e.path().stem().string(), false});
  const fs::path prefabs = scenes / "prefabs";
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefabs))
    if (e.is_regular_file() && e.path().extension() == ".yaml") {
      fs::path rel = e.path().lexically_relative(prefabs);
      if (*rel.begin() == "test") continue;
      rel.replace_extension();
      out.push_back({rel.generic_string(), true});
    }
  std::sort(out.begin(), out.end(), [](const ShippedFile& a, const ShippedFile& b) {
    return a.prefab != b.prefab ? !a.prefab : a.name < b.name;
  });
  return out;
}

std::string testName(const ::testing::TestParamInfo<ShippedFile>& info) {
  std::string n = (info.param.prefab ? "prefab_" : "scene_") + info.param.name;
  std::replace_if(
      n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return n;
}

class ShippedFiles : public ::testing::TestWithParam<ShippedFile> {
 protected:
  ShippedFiles() {
    Log::setEcho(false);
    Log::clear();
  }
  ~ShippedFiles() override { Log::setEcho(true); }
};

TEST_P(ShippedFiles, LoadWithoutAWarningOrError) {
  const ShippedFile& f = GetParam();
  Engine engine;
  bool loaded;
  int level = -1;
  if (f.prefab && f.name.rfind("levels/Level", 0) == 0 && f.name.size() > 12 &&
      std::isdigit(static_cast<unsigned char>(f.name[12])))
    level = std::stoi(f.name.substr(12));
  // The level prefab every level is a variant of binds the gameplay scene's controller (the
  // objective line at the level's start): it is loaded where it is used, as its variants are.
  if (f.prefab && f.name == "Level") level = 0;
  // The roadworks prefab writes its line into the gameplay scene's fail screen: checked in the
  // first level that places it.
  if (f.prefab && f.name == "levels/Roadworks") level = 2;
  if (level >= 0) {
    engine.prefs().setInt("SelectedLevel", level);
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    loaded = engine.loadScene("Gameplay");
  } else if (f.prefab) {
    loaded = loadSceneFromYaml(engine, "objects:\n  - prefab: " + f.name + "\n", "PrefabAlone");
  } else {
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    loaded = engine.loadScene(f.name);
  }
  EXPECT_TRUE(loaded);
  for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
  for (const LogLine& l : Log::lines()) {
    // The controller reports which body it activates at the error level, by design; it is
    // not a fault of the level.
    if (level >= 0 && (l.text == "Activating Car only" || l.text == "Activating Character only"))
      continue;
    EXPECT_EQ(l.level, LogLevel::Info)
        << (l.level == LogLevel::Error ? "error: " : "warning: ") << l.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedFiles, ::testing::ValuesIn(shippedFiles()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShippedFiles);

TEST(ShippedFilesFolder, IsFoundSoThatEveryShippedFileIsChecked) {
  const fs::path scenes = assetDirectory() / "scenes";
  std::error_code ec;
  ASSERT_TRUE(fs::is_directory(scenes, ec) && fs::is_directory(scenes / "prefabs", ec))
      << "no scenes folder at " << scenes << ": set ELIMIA_ASSETS to the checkout's assets folder "
      << "(a build folder outside the checkout does not find it)";
  EXPECT_FALSE(shippedFiles().empty());
}

}  // namespace
}  // namespace elimia::test
