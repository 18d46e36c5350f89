// The instruction box's look: full when shown or given a new line, lighter after a few seconds
// of real time, never hidden by it, and full again when shown again.
#include <gtest/gtest.h>

#include "flow/instruction_fade.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace elimia::test {
namespace {

class InstructionFadeTest : public ::testing::Test {
 protected:
  InstructionFadeTest() {
    Log::setEcho(false);
    box = engine.createObject("InstructionBox");
    box->setActive(false);
    panel = box->addComponent<UiImage>();
    panel->color = {0.16f, 0.12f, 0.29f, 0.8f};
    text = engine.createObject("InstructionText", box)->addComponent<UiText>();
    text->color = {1, 1, 1, 1};
    fade = box->addComponent<InstructionFade>();
    fade->panel = panel;
    fade->line = text;
  }
  ~InstructionFadeTest() override { Log::setEcho(true); }
  void seconds(double s) {
    for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i) engine.frame(1.0 / 60);
  }
  Engine engine;
  GameObject* box = nullptr;
  UiImage* panel = nullptr;
  UiText* text = nullptr;
  InstructionFade* fade = nullptr;
};

TEST_F(InstructionFadeTest, GoesLighterAfterAFewSecondsButStaysShown) {
  text->text = "Walk to the bakery";
  box->setActive(true);
  struct Case {
    double at;  // seconds since shown
    float panelAlpha, lineAlpha;
  };
  const Case cases[] = {
      {0.5, 0.8f, 1.0f},           // read in full
      {3.9, 0.8f, 1.0f},           // still in full just before the hold ends
      {4.3, 0.8f * 0.675f, 0.9f},  // half way through the ease
      {5.0, 0.8f * 0.35f, 0.8f},   // the lighter look
      {30.0, 0.8f * 0.35f, 0.8f},  // and it stays so, shown
  };
  double now = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    seconds(c.at - now);
    now = c.at;
    EXPECT_NEAR(panel->color.a, c.panelAlpha, 0.02f);
    EXPECT_NEAR(text->color.a, c.lineAlpha, 0.02f);
    EXPECT_TRUE(box->activeInHierarchy()) << "a look, not a hide";
    EXPECT_FLOAT_EQ(panel->color.r, 0.16f) << "only the alpha changes";
  }
}

TEST_F(InstructionFadeTest, ANewLineOrShowingAgainIsReadInFull) {
  text->text = "Fill the can at the tap";
  box->setActive(true);
  seconds(6);
  ASSERT_FLOAT_EQ(fade->lightness(), 1);

  text->text = "Water the roses";  // the next step's line in the same box
  seconds(0.1);
  EXPECT_NEAR(panel->color.a, 0.8f, 1e-4f);
  EXPECT_NEAR(text->color.a, 1.0f, 1e-4f);
  seconds(6);
  ASSERT_FLOAT_EQ(fade->lightness(), 1);

  box->setActive(false);
  EXPECT_NEAR(panel->color.a, 0.8f, 1e-4f) << "hidden in the scene's own colours";
  box->setActive(true);
  seconds(1);
  EXPECT_NEAR(panel->color.a, 0.8f, 1e-4f) << "shown again in full, not from the lighter look";
  seconds(6);
  EXPECT_NEAR(panel->color.a, 0.8f * 0.35f, 0.02f);
}

TEST_F(InstructionFadeTest, ThePausedGameStillLetsItGoLighter) {
  // The pause and result screens slow the game clock almost to a stop; the box's seconds are
  // the player's.
  text->text = "Park in your bay";
  box->setActive(true);
  engine.setTimeScale(0.00001f);
  seconds(6);
  EXPECT_FLOAT_EQ(fade->lightness(), 1);
}

}  // namespace
}  // namespace elimia::test
