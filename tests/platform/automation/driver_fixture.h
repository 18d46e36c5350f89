// The automation driver tests' ground: small registered components (a counter with fields of
// every kind, a splash, a keeper that survives, a ticker, dice, a quitter), in-memory scenes
// built by code, a quiet log and the Driver fixture. Used by the driver's tests and by the
// tests of the command line (tests/app).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"

namespace driver_test {

using namespace elimia;

enum class Mode { Idle, Running, Done };

struct Lap {
  float speed = 1;
  int laps = 0;
  static void reflect(RecordBuilder<Lap>& r) {
    r.field("speed", &Lap::speed).field("laps", &Lap::laps);
  }
};

}  // namespace driver_test

ELIMIA_ENUM(driver_test::Mode, "Idle", "Running", "Done");

namespace driver_test {

class DriverTestCounter : public Component {
 public:
  int count = 0;
  float rate = 0.5f;
  bool flag = false;
  std::string label = "start";
  Mode mode = Mode::Idle;
  std::vector<int> values{1, 2, 3};
  Lap record;
  std::vector<Lap> records;
  ObjectRef target;
  Ref<DriverTestCounter> peer;
  std::vector<ObjectRef> targets;
  Vec3 where;

  void Add(int n) { count += n; }
  void Reset() { count = 0; }
  void SetLabel(std::string s) { label = std::move(s); }
  void SetRate(float r) { rate = r; }
  void SetFlag(bool b) { flag = b; }
  void SlowDown(float s) { Engine::current().setTimeScale(s); }
  void Quit() { Engine::current().quit(); }
  void Say(std::string s) { Log::info(s); }
  void HideTarget() {
    if (target) target->setActive(false);
  }
  void DestroyTarget() { Engine::current().destroy(target.get()); }
  Sequence CountUp(int n) {
    for (int i = 0; i < n; ++i) {
      ++count;
      co_await NextFrame();
    }
  }
};

// Stands for a splash screen: asks for the menu one second after its first frame.
class DriverTestSplash : public Component {
 public:
  void onFirstFrame() override {
    Log::info("splash first frame");
    invoke("Next", 1.0);
  }
  void Next() {
    Log::info("menu requested");
    Engine::current().loadSceneAsync("Menu");
  }
};

// Survives scene changes, like the game's managers.
class DriverTestKeeper : public Component {
 public:
  void onCreate() override { Engine::current().markSurvive(&object()); }
};

class DriverTestTicker : public Component {
 public:
  int frames = 0;
  void onFrame() override { ++frames; }
};

// Logs a random number every frame: the log shows whether runs repeat.
class DriverTestDice : public Component {
 public:
  void onFrame() override {
    Log::info("roll " + std::to_string(Engine::current().random().range(0, 1000000)));
  }
};

class DriverTestQuitter : public Component {
 public:
  int frames = 0;
  void onFrame() override {
    if (++frames == 5) Engine::current().quit();
  }
};

// A system whose presence makes the test plugin serve the ad hooks.
class DriverTestAdSystem : public EngineSystem {
 public:
  std::vector<std::string> calls;
};

// ---- in-memory scenes ----

// A finished build of objects made up front; asynchronous loads take five steps.
class TestBuild : public SceneBuild {
 public:
  TestBuild(std::vector<GameObject*> roots, int steps, std::string error)
      : roots_(std::move(roots)), steps_(steps), error_(std::move(error)) {}
  ~TestBuild() override {
    for (GameObject* r : roots_) Engine::current().discardStaged(r);
  }
  bool step() override { return ++done_ >= steps_; }
  float progress() const override { return static_cast<float>(done_) / static_cast<float>(steps_); }
  bool failed() const override { return !error_.empty(); }
  const std::string& error() const override { return error_; }
  std::vector<GameObject*> takeRoots() override { return std::exchange(roots_, {}); }

 private:
  std::vector<GameObject*> roots_;
  int steps_, done_ = 0;
  std::string error_;
};

template <class T>
T* add(GameObject* o) {
  return static_cast<T*>(o->addComponent(classOf<T>()));
}

using SceneMaker = std::function<void(Engine&, std::vector<GameObject*>&)>;

SceneSource sourceOf(std::map<std::string, SceneMaker> scenes);

std::map<std::string, SceneMaker> testSceneMakers();

SceneSource testScenes();

// Keeps the log's record but stops it printing while a test runs.
struct QuietLog {
  QuietLog() {
    Log::setEcho(false);
    Log::clear();
  }
  ~QuietLog() { Log::setEcho(true); }
};

class Driver : public ::testing::Test {
 protected:
  std::optional<ScriptFailure> run(std::string_view text) { return driver.run(text, "t.txt"); }
  DriverTestCounter* counterOn(const char* path) {
    return engine.findObject(path)->getComponent<DriverTestCounter>();
  }

  // A driver without plugins; the test names the first scene, as the game's plugin does.
  Driver() { driver.hooks().firstScene = "Splash"; }

  QuietLog quiet;
  Engine engine;
  Automation driver{engine, testScenes(), {1.0 / 60, false}};
};

}  // namespace driver_test
