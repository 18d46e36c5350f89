// Input snapshot: key and pointer edges per frame, the other fingers, the back key, axes and
// virtual buttons, and what game code sees during its every-frame calls.
#include "platform/ui/input.h"

#include <gtest/gtest.h>

#include "support/recorder.h"

namespace elimia::test {

// Notes, from its every-frame call, what the snapshot says about E and Fire1.
class InputProbe : public Component {
 public:
  // Adds one entry per call with three fixed places, down, held and up, and a dash where the
  // answer is false. The frame of a press therefore reads "DH-" and an idle frame "---".
  void onFrame() override {
    seen.push_back(std::string(Input::keyDown(Key::E) ? "D" : "-") +
                   (Input::keyHeld(Key::E) ? "H" : "-") + (Input::keyUp(Key::E) ? "U" : "-"));
  }
  std::vector<std::string> seen;
};

ELIMIA_COMPONENT(InputProbe, Component) {}

namespace {

class InputTest : public EngineTest {
 protected:
  // Queued events reach the snapshot at the next input step, so the tests queue first, then call
  // frames(), then look.
  InputSystem& in = InputSystem::get();
};

TEST_F(InputTest, KeyGoesDownForExactlyOneFrameThenIsHeldUntilReleased) {
  auto* probe = engine.createObject("probe")->addComponent<InputProbe>();
  frames(1);
  in.queueKey(Key::E, true);
  frames(3);
  in.queueKey(Key::E, false);
  frames(2);
  // The entries follow the 1 + 3 + 2 frames: idle, press, two frames held, release, idle. Held is
  // already false on the frame that reports the release.
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"---", "DH-", "-H-", "-H-", "--U", "---"}));
}

TEST_F(InputTest, PressAndReleaseBetweenTwoFramesKeepsBothEdges) {
  in.queueKey(Key::Space, true);
  in.queueKey(Key::Space, false);
  // Both events are taken in by one input step. The edges are kept separately from the held state,
  // which shows only where the key ended, so a fast tap is not lost.
  frames(1);
  EXPECT_TRUE(in.keyDown(Key::Space));
  EXPECT_TRUE(in.keyUp(Key::Space));
  EXPECT_FALSE(in.keyHeld(Key::Space));
  frames(1);
  EXPECT_FALSE(in.keyDown(Key::Space));
  EXPECT_FALSE(in.keyUp(Key::Space));
}

TEST_F(InputTest, RepeatedDownWhileHeldIsNotASecondPress) {
  in.queueKey(Key::W, true);
  frames(1);
  in.queueKey(Key::W, true);  // key repeat from the device
  frames(1);
  EXPECT_FALSE(in.keyDown(Key::W));
  EXPECT_TRUE(in.keyHeld(Key::W));
}

TEST_F(InputTest, EventsQueuedDuringAFrameWaitForTheNextInputStep) {
  frames(1);
  in.queueKey(Key::A, true);
  EXPECT_FALSE(in.keyHeld(Key::A));  // nothing changes before the input step
  frames(1);
  EXPECT_TRUE(in.keyDown(Key::A));
}

TEST_F(InputTest, BackKeyIsEscapeForOneFrameAndReleasesItself) {
  // Only this one call is made. The release seen a frame later is produced by the input system,
  // since a back key has no release event of its own here.
  in.queueBackKey();
  frames(1);
  EXPECT_TRUE(in.keyDown(Key::Escape));
  EXPECT_TRUE(in.buttonDown("Cancel"));
  frames(1);
  EXPECT_TRUE(in.keyUp(Key::Escape));
  EXPECT_FALSE(in.keyHeld(Key::Escape));
  frames(1);
  EXPECT_FALSE(in.keyUp(Key::Escape));
}

TEST_F(InputTest, Fire1FollowsThePointerOrLeftControl) {
  struct Case {
    const char* name;
    std::function<void(InputSystem&)> feed;
  };
  const Case cases[] = {
      {"pointer", [](InputSystem& i) { i.queuePointerButton(true); }},
      {"left control", [](InputSystem& i) { i.queueKey(Key::LeftControl, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.feed(in);
    frames(1);
    EXPECT_TRUE(in.buttonDown("Fire1"));
    EXPECT_TRUE(in.buttonHeld("Fire1"));
    frames(1);
    EXPECT_FALSE(in.buttonDown("Fire1"));
    EXPECT_TRUE(in.buttonHeld("Fire1"));
    // Lets go of whichever source the case pressed. Without it the next case would start with
    // Fire1 already held and could show no down edge.
    in.queueReleaseAll();
    frames(1);
    EXPECT_TRUE(in.buttonUp("Fire1"));
    EXPECT_FALSE(in.buttonHeld("Fire1"));
  }
  in.queueKey(Key::Space, true);
  frames(1);
  EXPECT_FALSE(in.buttonHeld("Fire1"));  // other keys are not Fire1
}

TEST_F(InputTest, PointerButtonEdgesAndPosition) {
  in.queuePointerPosition({100, 50});
  in.queuePointerButton(true);
  frames(1);
  EXPECT_TRUE(in.pointerDown());
  EXPECT_EQ(in.pointerPosition(), Vec2(100, 50));
  frames(1);
  EXPECT_FALSE(in.pointerDown());
  EXPECT_TRUE(in.pointerHeld());
  in.queuePointerButton(false);
  frames(1);
  EXPECT_TRUE(in.pointerUp());
  EXPECT_FALSE(in.pointerHeld());
}

// The fingers beside the pointer: each under its own number, with its edges; the pointer and
// its axes are not moved by them.
TEST_F(InputTest, OtherFingersKeepTheirOwnPlacesAndEdges) {
  auto listed = [&] {
    std::string out;
    for (const InputSystem::Touch& t : in.touches())
      out += std::to_string(t.finger) + "@" + std::to_string(static_cast<int>(t.position.x)) + "," +
             std::to_string(static_cast<int>(t.position.y)) + (t.down ? "D" : "") +
             (t.up ? "U" : "") + " ";
    return out;
  };
  in.queuePointerPosition({10, 10});
  in.queueTouch(1, TouchPhase::Down, {100, 50});
  in.queueTouch(2, TouchPhase::Down, {700, 60});
  frames(1);
  EXPECT_EQ(listed(), "1@100,50D 2@700,60D ");
  in.queueTouch(2, TouchPhase::Move, {720, 80});
  in.queueTouch(7, TouchPhase::Move, {1, 1});  // never went down: nothing
  in.queueTouch(7, TouchPhase::Up, {1, 1});
  frames(1);
  EXPECT_EQ(listed(), "1@100,50 2@720,80 ");
  EXPECT_EQ(in.pointerPosition(), Vec2(10, 10));
  EXPECT_EQ(in.axis("Mouse X"), 0) << "a second finger is not the pointer's motion";
  EXPECT_FALSE(in.pointerHeld());
  // Lifted: listed with its last place for that frame, gone at the next.
  in.queueTouch(1, TouchPhase::Up, {105, 55});
  frames(1);
  EXPECT_EQ(listed(), "1@105,55U 2@720,80 ");
  frames(1);
  EXPECT_EQ(listed(), "2@720,80 ");
  // A tap between two frames reads both edges; its number, lifted, makes a new touch at once.
  in.queueTouch(1, TouchPhase::Down, {300, 30});
  in.queueTouch(1, TouchPhase::Up, {300, 30});
  in.queueTouch(1, TouchPhase::Down, {400, 40});
  frames(1);
  EXPECT_EQ(listed(), "2@720,80 1@300,30DU 1@400,40D ");
  // A second down of a finger already down only moves it.
  in.queueTouch(2, TouchPhase::Down, {730, 90});
  frames(1);
  EXPECT_EQ(listed(), "2@730,90 1@400,40 ");
  // Focus lost: every finger lifts.
  in.queueReleaseAll();
  frames(1);
  EXPECT_EQ(listed(), "2@730,90U 1@400,40U ");
  frames(1);
  EXPECT_EQ(listed(), "");
}

TEST_F(InputTest, MouseAxesAreThisFramesScaledDeltaOnly) {
  // Gives the next position something to be measured from: 110 - 100 = 10 and 95 - 100 = -5.
  in.queuePointerPosition({100, 100});
  frames(1);
  in.queuePointerPosition({110, 95});
  in.queuePointerMotion({10, -5});  // relative motion adds to the same frame's delta
  frames(1);
  // Position change (10, -5) plus motion (10, -5) makes (20, -10), and the axes read a tenth of it
  // by default. The motion also moves the pointer itself, from (110, 95) to (120, 90).
  EXPECT_FLOAT_EQ(in.axis("Mouse X"), 2.0f);
  EXPECT_FLOAT_EQ(in.axis("Mouse Y"), -1.0f);
  EXPECT_EQ(in.pointerPosition(), Vec2(120, 90));
  frames(1);  // no motion: the axes fall back to zero
  EXPECT_EQ(in.axis("Mouse X"), 0.0f);
  EXPECT_EQ(in.axis("Mouse Y"), 0.0f);
  in.pointerAxisScale = 1;
  in.queuePointerMotion({3, 4});
  frames(1);
  EXPECT_FLOAT_EQ(in.axis("Mouse X"), 3.0f);
}

TEST_F(InputTest, MovementAxesFromKeysCancelWhenOpposed) {
  in.queueKey(Key::D, true);
  in.queueKey(Key::Up, true);
  frames(1);
  EXPECT_EQ(in.axis("Horizontal"), 1.0f);
  EXPECT_EQ(in.axis("Vertical"), 1.0f);
  // D is still held, so its +1 and the -1 from Left add up to 0.
  in.queueKey(Key::Left, true);
  frames(1);
  EXPECT_EQ(in.axis("Horizontal"), 0.0f);
}

TEST_F(InputTest, UnknownAxisOrButtonWarnsOncePerName) {
  // An unknown name reads as zero or false instead of failing. The axis is asked for twice to show
  // that the second query adds no log line.
  EXPECT_EQ(in.axis("Mouse Z"), 0.0f);
  EXPECT_EQ(in.axis("Mouse Z"), 0.0f);
  EXPECT_FALSE(in.buttonDown("Fire9"));
  EXPECT_EQ(Log::count("Input: no axis \"Mouse Z\""), 1u);
  EXPECT_EQ(Log::count("Input: no button \"Fire9\""), 1u);
}

TEST(KeyNames, RoundTripAndAliases) {
  // Relies on the key values running from 0 to kKeyCount - 1 without gaps. Two keys sharing a name
  // would fail here, because the name can lead back to only one of them.
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    Key k = static_cast<Key>(i);
    EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
  }
  EXPECT_EQ(keyFromName("escape"), Key::Escape);
  EXPECT_EQ(keyFromName("Enter"), Key::Return);
  EXPECT_EQ(keyFromName("back"), Key::Escape);
  EXPECT_EQ(keyFromName("Up"), Key::Up);
  // A name must match as a whole: "Upp" is not taken for "Up", and an empty name is no key.
  EXPECT_EQ(keyFromName("Upp"), std::nullopt);
  EXPECT_EQ(keyFromName(""), std::nullopt);
}

}  // namespace
}  // namespace elimia::test
