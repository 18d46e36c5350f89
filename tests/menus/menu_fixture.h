// Shared ground for the menu tests: a fresh engine per test with a quiet log, the shipped scenes
// (opened after the splash, so that the surviving loading screen and music controller exist),
// an advertising policy double that records what was asked of it, and small lookups.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/ad_requests.h"
#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace elimia::test {

// Records each request with what `snapshot` says about the world at that moment.
class FakeAds : public AdRequests {
 public:
  std::vector<std::string> calls;
  std::function<std::string()> snapshot;

  void showGameCompleteAd() override { note("showGameCompleteAd"); }
  void AdmobThenVireo() override { note("AdmobThenVireo"); }
  void AdmobOnly() override { note("AdmobOnly"); }

 private:
  void note(const std::string& what) { calls.push_back(snapshot ? what + " " + snapshot() : what); }
};

class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    Log::setEcho(false);
    Log::clear();
    AdRequests::install(&ads);
  }
  ~MenuTest() override {
    AdRequests::uninstall(&ads);
    Log::setEcho(true);
  }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  Preferences& prefs() { return engine.prefs(); }

  // The splash's survivors, then `scene` opened at once and run to its first frame.
  void openShipped(const std::string& scene) {
    SceneFileOptions options;
    options.cook = false;  // tests run side by side; leave the cooked copies to the game
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    ASSERT_TRUE(engine.loadScene("Splash"));
    frames(1);
    ASSERT_TRUE(engine.loadScene(scene)) << Log::lines().back().text;
    frames(1);
    ASSERT_EQ(engine.activeScene(), scene);
  }

  GameObject* object(const std::string& path) {
    GameObject* o = engine.findObject(path);
    EXPECT_NE(o, nullptr) << "no object " << path;
    return o;
  }
  bool shown(const std::string& path) {
    GameObject* o = object(path);
    return o && o->activeInHierarchy();
  }
  template <class T>
  T* component(const std::string& path) {
    GameObject* o = object(path);
    T* c = o ? o->getComponent<T>() : nullptr;
    EXPECT_NE(c, nullptr) << path << " lacks the component";
    return c;
  }
  std::string text(const std::string& path) {
    auto* t = component<UiText>(path);
    return t ? t->text : "<none>";
  }
  // Button clicks heard so far (the shared click source plays "button_click").
  std::size_t clicks() { return AudioSystem::get().countPlays("button_click"); }
  // The scene the loading screen was last asked for.
  std::string requestedScene() {
    LoadingManager* loader = LoadingManager::Instance.get();
    return loader ? loader->SceneToLoad : "<no loader>";
  }
  void backKey() {
    InputSystem::get().queueBackKey();
    frames(2);
  }
  // Index of the first log line of exactly `text` at or after `from`, or -1.
  static int logIndex(const std::string& text, int from = 0) {
    const auto& lines = Log::lines();
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[static_cast<std::size_t>(i)].text == text) return i;
    return -1;
  }

  Engine engine;
  FakeAds ads;
};

}  // namespace elimia::test
