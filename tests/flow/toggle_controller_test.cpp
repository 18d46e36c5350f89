// The settings screen's animated on/off switch: what it stores and how it slides.
#include "flow/toggle_controller.h"

#include "flow/game_constants.h"
#include "flow_fixture.h"

namespace elimia::test {
namespace {

// Steps switches built in code through whole frames and checks the stored setting, the handle's
// position and the log. makeToggle ties a switch to the Music or the Sound key; the tests then
// call Switching and run frames until the slide ends.
class ToggleTest : public FlowTest {
 protected:
  ToggleController* makeToggle(bool music, float speed) {
    GameObject* o = panel("Toggle");
    auto* bgRect = o->addComponent<UiRect>();
    bgRect->size = {200, 80};
    GameObject* h = engine.createObject("Handle", o);
    h->addComponent<UiRect>()->size = {60, 60};
    auto* t = o->addComponent<ToggleController>();
    t->IsMusicToggle = music;
    t->toggle = bgRect;
    t->handle = h;
    t->toggleBgImage = o->addComponent<UiImage>();
    t->onColorBg = Color{0, 1, 0};
    t->offColorBg = Color{1, 0, 0};
    t->handleOffset = 5;
    t->speed = speed;
    // Activated last, because the end positions are worked out on activation from the sizes and
    // offset set above.
    o->setActive(true);
    return t;
  }
  float handleX(ToggleController* t) {
    return t->handle->getComponent<UiRect>()->anchoredPosition.x;
  }
};

TEST_F(ToggleTest, MusicSwitchTurnsOffAtOnceAndSlidesToTheOffEnd) {
  SoundAndMusicController* m = music();
  frames(1);
  m->PlayMusic();
  ToggleController* t = makeToggle(true, 2);
  // Half the background less half the handle less the offset: 100 - 30 - 5 = 65, so the handle
  // slides between 65 and -65.
  EXPECT_FLOAT_EQ(t->onPosX, 200 / 2 - 30 - 5);
  EXPECT_FLOAT_EQ(t->offPosX, -t->onPosX);
  frames(1);
  EXPECT_TRUE(t->isOn);
  EXPECT_FLOAT_EQ(handleX(t), t->onPosX);
  t->Switching();
  frames(1);
  EXPECT_EQ(prefs().getInt(GameConstants::Music), 0)
      << "stored from the first frame of the switching";
  EXPECT_FALSE(m->Music->isPlaying());
  EXPECT_TRUE(t->isOn) << "isOn flips only at the end";
  EXPECT_EQ(Log::count("Toggle Status is True"), 1u);
  frames(20);
  EXPECT_FALSE(t->switching);
  EXPECT_FALSE(t->isOn);
  EXPECT_FLOAT_EQ(handleX(t), t->offPosX);
  EXPECT_EQ(t->toggleBgImage->color, t->offColorBg);
  EXPECT_EQ(Log::count("False"), 1u);
}

TEST_F(ToggleTest, SwitchingTakesAboutHalfOverSpeedSeconds) {
  struct Case {
    float speed;
    int frames;  // frames until t passes 1 (t grows by 2 * speed / 60 per frame)
  };
  // At speed 1.7 a frame adds 3.4 / 60, and 60 / 3.4 = 17.6 rounds up to 18 frames.
  for (Case c : {Case{1.7f, 18}, Case{4.4f, 7}, Case{0.9f, 34}}) {
    ToggleController* t = makeToggle(false, c.speed);
    frames(1);
    t->Switching();
    int n = 0;
    // The cap of 200 turns a slide that never ends into a failed count instead of a hang.
    while (t->switching && n < 200) {
      frames(1);
      ++n;
    }
    EXPECT_EQ(n, c.frames) << "speed " << c.speed;
    EXPECT_EQ(prefs().getInt(GameConstants::Sound), 0);
    // Each case must start switched on, so the old switch goes and the key it stored as 0 is set
    // back to 1.
    engine.destroyImmediate(&t->object());
    prefs().setInt(GameConstants::Sound, 1);
  }
}

TEST_F(ToggleTest, SwitchingTwiceDuringASwitchingChangesNothing) {
  ToggleController* t = makeToggle(false, 2);
  frames(1);
  t->Switching();
  frames(3);
  // Three frames at speed 2 put t near 0.2, so this call lands in mid-slide; a second switching
  // run afterwards would turn isOn back to true.
  t->Switching();
  frames(30);
  EXPECT_FALSE(t->isOn);
  EXPECT_FALSE(t->switching);
}

}  // namespace
}  // namespace elimia::test
