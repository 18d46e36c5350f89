// Opening the missions' fixture scenes for the unit tests.
#include "level_scene_fixture.h"

#include <filesystem>

#include "platform/core/preferences.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {

// Stages a fixture scene at one level and gives the tests its objects and bodies; the stored level
// comes before the load, so that it is in place when the first frame starts the level.
void LevelSceneTest::open(const std::string& name, int level) {
  engine.prefs().setInt("SelectedLevel", level);
  engine.setSceneSource(fileSceneSource(std::filesystem::path(ELIMIA_ASSET_DIR) / "scenes"));
  ASSERT_TRUE(engine.loadScene("test/" + name)) << "fixture scene test/" << name;
  frames(1);
}

GameObject* LevelSceneTest::obj(const std::string& path) const {
  // A match under the rig wins over one at the top.
  if (GameObject* o = engine.findObject("Rig/" + path)) return o;
  return engine.findObject(path);
}

Collider& LevelSceneTest::otherBody() {
  if (!other_) {
    other_ = engine.createObject("Crate");
    other_->tag = "Crate";
    other_->addComponent<BoxCollider>();
  }
  return *other_->getComponent<Collider>();
}

}  // namespace elimia::test
