// A fresh engine that opens one of the missions' fixture scenes (assets/scenes/test/, built on
// the MissionRig prefab) at a chosen level, with a quiet log, plus short ways to reach the
// scene's objects and to run game time in exact frames.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "flow/game_manager.h"
#include "flow/gameplay_screens.h"
#include "flow/timer.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace elimia::test {

class LevelSceneTest : public ::testing::Test {
 protected:
  LevelSceneTest() {
    Log::setEcho(false);
    Log::clear();
  }
  ~LevelSceneTest() override { Log::setEcho(true); }

  // Opens test/NAME with "SelectedLevel" = level and runs the first frame (the level starts).
  void open(const std::string& name, int level);
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  // An object of the open scene by path from the rig ("Level1/Fountain"), or from the top.
  GameObject* obj(const std::string& path) const;
  template <class T>
  T* at(const std::string& path) const {
    GameObject* o = obj(path);
    return o ? o->getComponent<T>() : nullptr;
  }

  GameManager& gm() const { return *GameManager::Instance; }
  GameplayButtonsHandler& screens() const { return *GameplayButtonsHandler::Instance; }
  Timer& timer() const { return *Timer::Instance; }
  Collider& playerBody() const { return *gm().PlayerCharacter->getComponent<Collider>(); }
  Collider& carBody() const { return *gm().SelectedVehicle->getComponent<Collider>(); }
  // A body of another tag, for the tests that must ignore it.
  Collider& otherBody();
  static bool shown(const ObjectRef& o) { return o && o->activeInHierarchy(); }
  std::string objective() const { return gm().ObjectiveText->text; }
  int coins() { return engine.prefs().getInt("TotalCoins", 0); }

  Engine engine;

 private:
  GameObject* other_ = nullptr;
};

}  // namespace elimia::test
