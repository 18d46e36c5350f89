// Test components that record the lifecycle moments they see into one shared journal, and a
// fixture that gives each test a fresh engine with a quiet log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace elimia::test {

std::vector<std::string>& journal();

class Recorder : public Component {
 public:
  std::string label = "r";
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onFirstFrame() override { note("first"); }
  void onFrame() override {
    ++frames;
    if (logFrames) note("frame");
    if (GameObject* v = victim.get()) Engine::current().destroyImmediate(v);
    if (!loadOnFrame.empty()) {
      Engine::current().loadScene(loadOnFrame);
      loadOnFrame.clear();
    }
  }
  void onAfterFrame() override {
    if (logFrames) note("after");
  }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
  void Ping() { note("Ping"); }
  void Add(int n) { counter += n; }
  Sequence Blink();

  int frames = 0;
  int counter = 0;
  bool logFrames = false;
  ObjectRef victim;         // destroyed at once from onFrame
  std::string loadOnFrame;  // scene loaded from onFrame

 private:
  void note(const char* what) { journal().push_back(label + "." + what); }
};

// A second class, so that tests can see per-class ordering and searches.
class OtherRecorder : public Recorder {};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    Log::setEcho(false);
    Log::clear();
    journal().clear();
  }
  ~EngineTest() override { Log::setEcho(true); }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  // An object whose recorders get their labels before the object first becomes active.
  template <class T = Recorder>
  GameObject* makeObject(const std::string& name, std::vector<std::string> labels,
                         GameObject* parent = nullptr, bool active = true) {
    GameObject* o = engine.createObject(name, parent);
    o->setActive(false);
    for (auto& l : labels) o->addComponent<T>()->label = l;
    if (active) o->setActive(true);
    return o;
  }
  template <class T = Recorder>
  T* rec(GameObject* o, std::size_t i = 0) {
    std::size_t k = 0;
    for (Component* c : o->components())
      if (auto* t = dynamic_cast<T*>(c); t && k++ == i) return t;
    return nullptr;
  }
  // A scene source whose scenes are built by code: build(name, engine) returns staged roots.
  using Builder = std::function<std::vector<GameObject*>(Engine&)>;
  void defineScene(const std::string& name, Builder b) { scenes_[name] = std::move(b); }
  void useTestScenes();

  Engine engine;

 private:
  std::map<std::string, Builder> scenes_;
};

}  // namespace elimia::test
