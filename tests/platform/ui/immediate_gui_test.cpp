// The immediate-mode GUI: layout from the top-left corner with fixed widths, scrollbars with
// their thumb sizes, toggles and buttons answering the pointer, and placed labels.
#include "platform/ui/immediate_gui.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/input.h"
#include "support/recorder.h"

namespace elimia::test {

// Runs `draw` in its GUI pass.
class GuiProbe : public Component {
 public:
  void onGui() override {
    if (draw) draw();
  }
  std::function<void()> draw;
};

ELIMIA_COMPONENT(GuiProbe, Component) {}

namespace {

using Kind = ImmediateGui::Kind;

class ImmediateGuiTest : public EngineTest {
 protected:
  ImmediateGuiTest() { probe = engine.createObject("gui")->addComponent<GuiProbe>(); }
  // Pointer placement in GUI coordinates (y down from the top of the 1280x720 screen).
  void pointerAt(float x, float y) { in.queuePointerPosition({x, 720 - y}); }
  InputSystem& in = InputSystem::get();
  ImmediateGui& gui = ImmediateGui::get();
  GuiProbe* probe = nullptr;
};

TEST_F(ImmediateGuiTest, ElementsStackFromTheTopLeftWithFixedWidthsAndStyles) {
  GuiStyle big{25, Color::white()};
  probe->draw = [&] {
    Gui::label("frame: 60", big);
    Gui::label("light red");
    Gui::horizontalScrollbar(0.5f, 0.1f, 0, 1, Gui::width(200));
    Gui::toggle(true, "Mirror reflection");
    Gui::label({50, 670, 200, 50}, "placed");
    Gui::label("after");
  };
  frames(1);
  const auto& e = gui.elements();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].rect, (GuiRect{4, 4, 1272, 33}));
  EXPECT_EQ(e[0].style.fontSize, 25);
  EXPECT_EQ(e[1].rect, (GuiRect{4, 41, 1272, 22}));
  EXPECT_EQ(e[2].kind, Kind::HorizontalScrollbar);
  EXPECT_EQ(e[2].rect, (GuiRect{4, 67, 200, 16}));
  EXPECT_EQ(e[2].thumb, (GuiRect{104, 67, 20, 16}));
  EXPECT_EQ(e[3].kind, Kind::Toggle);
  EXPECT_TRUE(e[3].on);
  EXPECT_EQ(e[3].rect.y, 87);
  EXPECT_EQ(e[4].rect, (GuiRect{50, 670, 200, 50})) << "a placed label keeps its rectangle";
  EXPECT_EQ(e[5].rect.y, 111) << "and does not move the layout";
  // The next pass starts over.
  frames(1);
  EXPECT_EQ(gui.elements().size(), 6u);
  EXPECT_EQ(gui.elements()[0].rect.y, 4);
}

TEST_F(ImmediateGuiTest, ScrollbarDragsItsThumbWithinTheRangeLessTheThumb) {
  float value = 0.5f;
  probe->draw = [&] { value = Gui::horizontalScrollbar(value, 0.1f, 0, 1, Gui::width(200)); };
  frames(1);
  pointerAt(110, 10);  // on the thumb (x 104..124), 6 pixels in
  in.queuePointerButton(true);
  frames(1);
  EXPECT_FLOAT_EQ(value, 0.5f) << "pressing the thumb does not move it";
  pointerAt(154, 200);  // dragging may leave the bar vertically
  frames(1);
  EXPECT_NEAR(value, 0.72f, 1e-5f);
  pointerAt(900, 10);
  frames(1);
  EXPECT_NEAR(value, 0.9f, 1e-5f) << "the thumb's right edge stops at the end of the range";
  in.queuePointerButton(false);
  pointerAt(4, 10);
  frames(1);
  EXPECT_NEAR(value, 0.9f, 1e-5f) << "released: no more dragging";

  // A press on the track centres the thumb on the pointer.
  pointerAt(54, 10);
  in.queuePointerButton(true);
  frames(1);
  EXPECT_NEAR(value, 0.2f, 1e-5f);
  in.queuePointerButton(false);
  frames(1);
}

TEST_F(ImmediateGuiTest, ScrollbarLeavesAnUnreachableValueAloneUntilDragged) {
  float value = 1.0f;  // above 1 - 0.1
  float shore = 4.8f;
  probe->draw = [&] {
    value = Gui::horizontalScrollbar(value, 0.1f, 0, 1, Gui::width(200));
    shore = Gui::horizontalScrollbar(shore, 0.2f, 0, 5, Gui::width(200));
  };
  frames(3);
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_FLOAT_EQ(gui.elements()[0].value, 0.9f) << "drawn at the end of its travel";
  EXPECT_FLOAT_EQ(shore, 4.8f);
  EXPECT_EQ(gui.elements()[1].thumb.x, 4 + 192);
}

TEST_F(ImmediateGuiTest, ToggleAndButtonActOnAPressAndReleaseOverThem) {
  bool on = false;
  int clicks = 0;
  probe->draw = [&] {
    on = Gui::toggle(on, "Mirror reflection", Gui::width(200));
    if (Gui::button("Go", Gui::width(100))) ++clicks;
  };
  frames(1);
  const GuiRect toggle = gui.elements()[0].rect;
  const GuiRect button = gui.elements()[1].rect;

  pointerAt(toggle.x + 5, toggle.y + 5);
  in.queuePointerButton(true);
  frames(1);
  EXPECT_FALSE(on) << "nothing happens before the release";
  in.queuePointerButton(false);
  frames(1);
  EXPECT_TRUE(on);

  // Pressed on the toggle, released elsewhere: no change.
  in.queuePointerButton(true);
  frames(1);
  pointerAt(600, 600);
  in.queuePointerButton(false);
  frames(1);
  EXPECT_TRUE(on);

  // Pressed elsewhere, released on the button: no click; press and release on it in one frame:
  // a click.
  in.queuePointerButton(true);
  frames(1);
  pointerAt(button.x + 5, button.y + 5);
  in.queuePointerButton(false);
  frames(1);
  EXPECT_EQ(clicks, 0);
  in.queuePointerButton(true);
  in.queuePointerButton(false);
  frames(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(gui.isPointerOverControl());
}

TEST_F(ImmediateGuiTest, SliderFollowsThePointerAcrossItsWholeTrack) {
  float v = 0;
  probe->draw = [&] { v = Gui::horizontalSlider(v, 0, 10, Gui::width(200)); };
  frames(1);
  pointerAt(104, 10);
  in.queuePointerButton(true);
  frames(1);
  EXPECT_NEAR(v, 5, 1e-4f);
  pointerAt(2000, 10);
  frames(1);
  EXPECT_NEAR(v, 10, 1e-4f);
  in.queuePointerButton(false);
  frames(1);
}

}  // namespace
}  // namespace elimia::test
