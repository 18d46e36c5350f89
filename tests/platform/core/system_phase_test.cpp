// The order in which the engine's systems run within a frame step: by their phase, whatever
// order they were created in (services are created on first use, so creation order is an
// accident of which scene or test touched what first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ads/ad_platform.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/physics/physics.h"
#include "platform/render/minimap.h"
#include "platform/render/rendering.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

std::vector<SystemPhase> runOrder(Engine& e) {
  std::vector<SystemPhase> out;
  for (const EngineSystem* s : e.systemsInRunOrder()) out.push_back(s->phase());
  return out;
}

TEST_F(EngineTest, SystemsRunInTheirPhaseOrderWhateverOrderTheyWereCreatedIn) {
  // Created last-phase first, the way a scene that plays a sound before it shows anything would.
  Application::get();
  AudioSystem::get();
  Graphics::get();
  MinimapMarkers::get();
  PhysicsWorld::get();
  AnimationSystem::get();
  AdPlatform::get();
  ImmediateGui::get();
  UiSystem::get();
  InputSystem::get();
  EXPECT_EQ(runOrder(engine),
            (std::vector<SystemPhase>{
                SystemPhase::Input, SystemPhase::Ui, SystemPhase::Gui, SystemPhase::Scripts,
                SystemPhase::Animation, SystemPhase::Physics, SystemPhase::LateUpdate,
                SystemPhase::Render, SystemPhase::Audio, SystemPhase::Other}));
  EXPECT_EQ(&InputSystem::get(), InputSystem::find()) << "one system per type";
}

// A stand-in for the window: hands a key press to the input system at its input step.
class FakeDevice : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Device; }
  void input() override {
    if (pressNext) InputSystem::get().queueKey(Key::Space, true);
    pressNext = false;
  }
  bool pressNext = false;
};

class KeyWatcher : public Component {
 public:
  int seenAtFrame = -1;
  void onFrame() override {
    if (seenAtFrame < 0 && InputSystem::get().keyDown(Key::Space))
      seenAtFrame = static_cast<int>(Engine::current().time().frameCount);
  }
};

}  // namespace

ELIMIA_COMPONENT(KeyWatcher, Component) {}

namespace {

TEST_F(EngineTest, AKeyFromTheWindowReachesTheSameFrameEvenWhenTheWindowAttachesLast) {
  InputSystem::get();
  UiSystem::get();
  auto& device = engine.addSystem<FakeDevice>();
  auto* watcher = engine.createObject("Watcher")->addComponent<KeyWatcher>();
  frames(2);
  device.pressNext = true;
  frames(1);
  EXPECT_EQ(watcher->seenAtFrame, static_cast<int>(engine.time().frameCount));
}

}  // namespace
}  // namespace elimia::test
