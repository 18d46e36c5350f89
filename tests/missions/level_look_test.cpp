// A level's light: when a level becomes active its look sets the sun (the named one, else the
// scene's first directional light) and the sky material the cameras clear with; the next level
// to start puts its own in place. On the shipped scene every level has a look, each in daylight
// strong enough for the markers and text, and the evening party's is the darkest and lowest,
// with the street lamps lit.
#include "missions/level_look.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/render/model.h"
#include "platform/render/render_components.h"
#include "platform/render/rendering.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {
namespace {

float brightness(Color c) {
  return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

TEST(LevelLook, EachLevelThatStartsPutsItsSunAndSkyInPlace) {
  Engine engine;
  GameObject* lamp = engine.createObject("Lamp");
  lamp->addComponent<Light>()->kind = LightKind::Point;  // not a sun: passed over
  GameObject* sunObject = engine.createObject("Sun");
  Light* sun = sunObject->addComponent<Light>();
  GameObject* morning = engine.createObject("Morning");
  morning->setActive(false);
  auto* a = morning->addComponent<LevelLook>();
  a->sunColor = {1, 0.8f, 0.6f};
  a->sunIntensity = 0.9f;
  a->sunAngles = {20, 60, 0};
  a->skyColor = {0.2f, 0.4f, 0.9f};
  GameObject* dusk = engine.createObject("Dusk");
  dusk->setActive(false);
  auto* b = dusk->addComponent<LevelLook>();
  b->sun = ObjectRef(sunObject);
  b->sunIntensity = 0.6f;
  b->sunAngles = {5, -80, 0};
  b->horizonColor = {0.9f, 0.5f, 0.4f};

  morning->setActive(true);
  EXPECT_EQ(sun->color, (Color{1, 0.8f, 0.6f}));
  EXPECT_FLOAT_EQ(sun->intensity, 0.9f);
  EXPECT_LT(Quat::angle(sunObject->transform.rotation(), Quat::euler({20, 60, 0})), 0.01f);
  Graphics& g = Graphics::get();
  EXPECT_EQ(g.skyMaterial, LevelLook::kSkyMaterial);
  const Material* sky = g.findMaterial(LevelLook::kSkyMaterial);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->getColor("_SkyColor"), (Color{0.2f, 0.4f, 0.9f}));

  morning->setActive(false);
  dusk->setActive(true);
  EXPECT_FLOAT_EQ(sun->intensity, 0.6f);
  EXPECT_LT(Quat::angle(sunObject->transform.rotation(), Quat::euler({5, -80, 0})), 0.01f);
  EXPECT_EQ(sky->getColor("_HorizonColor"), (Color{0.9f, 0.5f, 0.4f}));
  EXPECT_EQ(sky->getColor("_SkyColor"), b->skyColor);  // the default day's zenith again
  EXPECT_EQ(lamp->getComponent<Light>()->intensity, 1.0f);
}

TEST(LevelLook, EveryShippedLevelHasOneAndThePartyIsAtDusk) {
  Log::setEcho(false);
  Engine engine;
  SceneFileOptions options;
  options.cook = false;
  engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
  ASSERT_TRUE(engine.loadScene("Gameplay"));
  Log::setEcho(true);
  const LevelLook* looks[15] = {};
  for (int n = 0; n < 15; ++n) {
    GameObject* level = engine.findObject("GameplayObj/Levels/Level" + std::to_string(n));
    ASSERT_NE(level, nullptr) << n;
    looks[n] = level->getComponent<LevelLook>();
    ASSERT_NE(looks[n], nullptr) << "level " << n << " has no light of its own";
    // Bright enough that the town, its markers and the text over it read well.
    EXPECT_GE(looks[n]->sunIntensity * brightness(looks[n]->sunColor), 0.55f) << n;
    EXPECT_GE(brightness(looks[n]->horizonColor), 0.5f) << n;
  }
  for (int n = 0; n < 14; ++n) {
    EXPECT_LT(brightness(looks[14]->skyColor), brightness(looks[n]->skyColor)) << n;
    EXPECT_LT(looks[14]->sunAngles.x, looks[n]->sunAngles.x) << n;
  }
}

// Started from the shipped scene, the evening party lights every lamp of the town: the bulbs
// glow and the pools of light under them show; a day's level leaves the bulbs plain and the
// pools clear, also when it follows the party in the same run of the game.
TEST(LevelLook, TheLampsAreLitAtDuskAndDarkByDay) {
  struct Case {
    int level;
    bool lit;
  };
  const Case cases[] = {{14, true}, {1, false}, {13, false}};
  Log::setEcho(false);
  Engine engine;
  SceneFileOptions options;
  options.cook = false;
  engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // Each level as the game reaches it after the one before: the scene loaded again.
    engine.prefs().setInt("SelectedLevel", c.level);
    ASSERT_TRUE(engine.loadScene("Gameplay"));
    for (int i = 0; i < 5; ++i) engine.frame(1.0 / 30);
    // The town's lamps, and the materials they draw with.
    int lamps = 0;
    const ModelData* data = nullptr;
    std::function<void(GameObject&)> visit = [&](GameObject& o) {
      if (auto* m = o.getComponent<Model>(); m && m->file == LevelLook::kLampModel) {
        ++lamps;
        data = m->data();
      }
      for (GameObject* ch : o.children()) visit(*ch);
    };
    GameObject* town = engine.findObject("World/Town");
    ASSERT_NE(town, nullptr);
    visit(*town);
    ASSERT_GT(lamps, 0) << "the town has no lamps";
    ASSERT_NE(data, nullptr);
    const Material* bulb = nullptr;
    const Material* pool = nullptr;
    for (std::size_t i = 0; i < data->materials.size(); ++i) {
      const Material* m =
          Graphics::get().findMaterial(modelMaterialName(data->file, static_cast<int>(i)));
      if (data->materials[i].name == LevelLook::kBulbMaterial) bulb = m;
      if (data->materials[i].name == LevelLook::kPoolMaterial) pool = m;
    }
    ASSERT_NE(bulb, nullptr) << "the lamp has no bulb material";
    ASSERT_NE(pool, nullptr) << "the lamp has no pool of light";
    const float glow = brightness(bulb->getColor("_EmissionColor", Color::black()));
    const float shown = pool->getColor("_Color").a;
    if (c.lit) {
      EXPECT_GT(glow, 0.5f);
      EXPECT_GT(shown, 0.1f);
      EXPECT_EQ(pool->getFloat("_AlphaMode"), 2.0f) << "the pool hides the pavement";
    } else {
      EXPECT_EQ(glow, 0.0f);
      EXPECT_EQ(shown, 0.0f);
    }
  }
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
