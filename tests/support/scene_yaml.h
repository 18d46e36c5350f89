// Builds a scene from YAML text, for component tests:
//
//   Engine engine;
//   ASSERT_TRUE(loadSceneFromYaml(engine, R"(
//   objects:
//     - name: Clock
//       components: [{class: Timer, MaxTime: 90}]
//   )"));
//   Timer* t = engine.findObject("Clock")->getComponent<Timer>();
//
// The text is a scene file as docs/SCENES.md describes it; it may use the shipped prefabs
// (`prefab: Car`, `prefab: levels/Level3`). The scene is loaded at once, as the scene `name`;
// its objects get their creation hooks on the next Engine::frame, as in the game. On a fault
// it returns false and the log holds the loader's one error line ("NAME.yaml:LINE:COLUMN: ...").
// The engine's scene source is replaced by one that serves the YAML scenes given so far and
// every shipped scene, so a test can go on to load "MainMenu" and the like.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace elimia::test {

bool loadSceneFromYaml(Engine& engine, std::string_view yaml, const std::string& name = "Test");

}  // namespace elimia::test
