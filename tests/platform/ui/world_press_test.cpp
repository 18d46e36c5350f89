// A press meant for the world: E or "Fire1" going down this frame, one press when both go down
// together, and no press when the pointer lands on a control of the user interface.
#include "platform/ui/world_press.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.h"
#include "support/recorder.h"

namespace elimia::test {

// Writes, from its every-frame call, "P" for a world press and "-" otherwise.
class WorldPressProbe : public Component {
 public:
  void onFrame() override { seen += worldPressDown(Key::E, "Fire1") ? 'P' : '-'; }
  std::string seen;
};

ELIMIA_COMPONENT(WorldPressProbe, Component) {}

namespace {

class WorldPressTest : public EngineTest {
 protected:
  WorldPressTest() {
    GameObject* canvas = engine.createObject("Canvas");
    canvas->addComponent<UiCanvas>();
    GameObject* b = engine.createObject("Button", canvas);
    b->addComponent<UiRect>()->size = {100, 100};  // the middle of the 1280 x 720 screen
    b->addComponent<UiImage>();
    b->addComponent<UiButton>();
    probe = engine.createObject("Probe")->addComponent<WorldPressProbe>();
    frames(1);
    probe->seen.clear();
  }
  void tap(Vec2 at) {
    in.queuePointerPosition(at);
    in.queuePointerButton(true);
    frames(1);
    in.queuePointerButton(false);
    frames(1);
  }
  InputSystem& in = InputSystem::get();
  WorldPressProbe* probe = nullptr;
};

TEST_F(WorldPressTest, KeyOrButtonCountOnceInTheFrameTheyGoDown) {
  in.queueKey(Key::E, true);
  frames(2);
  in.queueKey(Key::E, false);
  frames(1);
  tap({100, 100});                      // away from the button
  in.queueKey(Key::LeftControl, true);  // the button's own key
  frames(1);
  in.queueKey(Key::LeftControl, false);
  frames(1);
  // E and the pointer in the same frame: one press.
  in.queuePointerPosition({100, 100});
  in.queueKey(Key::E, true);
  in.queuePointerButton(true);
  frames(1);
  EXPECT_EQ(probe->seen, "P--P-P-P");
}

TEST_F(WorldPressTest, APointerPressOnAControlIsTheControlsNotTheWorlds) {
  tap({640, 360});
  EXPECT_EQ(probe->seen, "--");
  // E still counts while the pointer rests over the control.
  in.queueKey(Key::E, true);
  frames(1);
  EXPECT_EQ(probe->seen, "--P");
}

}  // namespace
}  // namespace elimia::test
