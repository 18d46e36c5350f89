// The test helper that builds a scene from YAML text: fields and shipped prefabs arrive, a
// broken text names its line, and the shipped scenes stay reachable afterwards.
#include "support/scene_yaml.h"

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

TEST(LoadSceneFromYaml, BuildsTheSceneWithShippedPrefabsAndReportsFaults) {
  Log::setEcho(false);
  Engine engine;
  ASSERT_TRUE(loadSceneFromYaml(engine, R"(
objects:
  - name: Probe
    components: [{class: Recorder, label: probe}]
  - prefab: town/Town
)"));
  EXPECT_EQ(engine.activeScene(), "Test");
  ASSERT_NE(engine.findObject("Probe"), nullptr);
  EXPECT_EQ(engine.findObject("Probe")->getComponent<Recorder>()->label, "probe");
  EXPECT_NE(engine.findObject("Town/Roads/MainStreet"), nullptr);

  EXPECT_FALSE(loadSceneFromYaml(engine, "objects:\n  - name: A\n    layer: [1\n", "Broken"));
  ASSERT_FALSE(Log::lines().empty());
  EXPECT_NE(Log::lines().back().text.find("Broken.yaml:"), std::string::npos)
      << Log::lines().back().text;
  EXPECT_EQ(engine.activeScene(), "Test") << "a broken text leaves the world as it was";

  EXPECT_TRUE(engine.loadScene("Splash")) << "the shipped scenes stay reachable";
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
