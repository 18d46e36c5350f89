// The level countdown: display, ticks, hurry warning, pause and resume, time up.
#include "flow/timer.h"

#include <cmath>

#include "flow/game_constants.h"
#include "flow/gameplay_screens.h"
#include "flow_fixture.h"

namespace elimia::test {
namespace {

class TimerTest : public FlowTest {
 protected:
  void SetUp() override {
    screens = engine.createObject("Screens")->addComponent<GameplayButtonsHandler>();
    screens->timeUpScreen = panel("TimeUp");
    GameObject* t = engine.createObject("Timer");
    t->setActive(false);
    timer = t->addComponent<Timer>();
    text = label("TimerText");
    hurry = panel("Hurry", false);
    timer->TimerText = text;
    timer->HurryText = hurry;
    t->setActive(true);
  }
  GameplayButtonsHandler* screens = nullptr;
  Timer* timer = nullptr;
  UiText* text = nullptr;
  GameObject* hurry = nullptr;
};

TEST_F(TimerTest, DisplayShowsUnitsAsMinutesAndSeconds) {
  struct Case {
    float units;
    const char* shown;
  };
  // Negative components keep their sign in front of two digits; the hours wrap at 24.
  const Case cases[] = {{7200, "02:00"},         {2700, "00:45"},     {700, "00:11"},
                        {59.9f, "00:00"},        {59.9996f, "00:01"}, {60, "00:01"},
                        {3599, "00:59"},         {-6.5f, "00:00"},    {36000, "10:00"},
                        {-65, "00:-01"},         {-7265, "-02:-01"},  {86400 + 61, "00:01"},
                        {std::nanf(""), "00:00"}};
  for (const auto& c : cases) {
    timer->CurrentTime = c.units;
    timer->isHurry = true;  // keep the hurry rule out of this table
    EXPECT_EQ(timer->GetTImeValueFormated(), c.shown) << c.units;
  }
  // A time far beyond any level (scene data) is shown as two fields, not converted out of range.
  timer->CurrentTime = 1e30f;
  EXPECT_EQ(timer->GetTImeValueFormated().size(), 5u);
}

TEST_F(TimerTest, StartShowsAtOnceAndTicksEightTimesASecond) {
  timer->StartTimer(120 * 60);
  EXPECT_EQ(text->text, "02:00");
  EXPECT_TRUE(timer->isRunning);
  seconds(1.0);
  EXPECT_FLOAT_EQ(timer->CurrentTime, 7200 - 56);
  EXPECT_EQ(text->text, "01:59");
}

TEST_F(TimerTest, HurryWarningShowsOnceForFiveSeconds) {
  frames(1);
  timer->StartTimer(800);  // 100 units above the window: it is entered after about 1.8 s
  seconds(1.5);
  EXPECT_FALSE(hurry->activeSelf());
  seconds(0.5);
  EXPECT_TRUE(hurry->activeSelf()) << "on once the count drops to 700 or below";
  EXPECT_TRUE(timer->isHurry);
  seconds(4.5);
  EXPECT_TRUE(hurry->activeSelf());
  seconds(0.5);
  EXPECT_FALSE(hurry->activeSelf()) << "hidden 5 s after it came on";
  seconds(3.0);
  EXPECT_FALSE(hurry->activeSelf()) << "and it does not come back";
}

TEST_F(TimerTest, StartInsideTheWindowShowsNoWarningDuringTheHold) {
  timer->StartTimer(680);
  for (int i = 0; i < 5 * 60 - 2; ++i) {
    frames(1);
    ASSERT_FALSE(hurry->activeSelf()) << "frame " << i;
  }
  seconds(2.0);
  EXPECT_FALSE(hurry->activeSelf()) << "the window has passed by then";
}

TEST_F(TimerTest, TimeRunningOutOpensTimeUpOnceAndStopsTicking) {
  timer->StartTimer(20);
  seconds(1.0);
  EXPECT_LE(timer->CurrentTime, 0);
  EXPECT_GT(timer->CurrentTime, -7.001f);
  EXPECT_TRUE(screens->timeUpScreen->activeSelf());
  EXPECT_FLOAT_EQ(engine.time().timeScale, 0.001f);
  EXPECT_EQ(Log::count("Time's Up . . . . . . . . . . ."), 1u);
  float left = timer->CurrentTime;
  engine.setTimeScale(1);
  seconds(2.0);
  EXPECT_EQ(timer->CurrentTime, left) << "no tick after time up";
  EXPECT_TRUE(timer->isRunning) << "expired, not paused";
  EXPECT_EQ(text->text, "00:00");
}

TEST_F(TimerTest, TimeUpPlaysTheFailSoundOnlyWithSoundOn) {
  music();
  frames(1);  // the music controller registers at its first frame
  for (int sound : {1, 0, 2}) {
    prefs().setInt(GameConstants::Sound, sound);
    std::size_t before = plays("fail");
    engine.setTimeScale(1);
    timer->StartTimer(7);
    seconds(0.5);
    frames(1);
    EXPECT_EQ(plays("fail") - before, sound == 1 ? 1u : 0u) << "Sound " << sound;
  }
  EXPECT_EQ(Log::count("Time's Up . . . . . . . . . . ."), 3u);
}

TEST_F(TimerTest, TimeUpInsideALongFrameEndsTheTicksAtOnce) {
  // One frame of a third of a second spans almost three ticks; the first one ends the level and
  // the repeats the late frame owes must not run after it.
  timer->StartTimer(5);
  engine.frame(1.0 / 3);
  EXPECT_FLOAT_EQ(timer->CurrentTime, -2);
  EXPECT_EQ(Log::count("Time's Up . . . . . . . . . . ."), 1u);
  engine.setTimeScale(1);
  engine.frame(1.0 / 3);
  EXPECT_FLOAT_EQ(timer->CurrentTime, -2);
}

TEST_F(TimerTest, TimeThatIsNoNumberNeverEndsTheLevel) {
  // The end test is "at or below 0", which a time that is no number never is.
  timer->StartTimer(std::nanf(""));
  seconds(1.0);
  EXPECT_FALSE(screens->timeUpScreen->activeSelf());
  EXPECT_EQ(text->text, "00:00");
}

TEST_F(TimerTest, PauseAndResumeKeepTheCount) {
  timer->StartTimer(7200);
  seconds(0.5);
  timer->PauseTimer();
  timer->PauseTimer();  // no effect
  float held = timer->CurrentTime;
  seconds(3.0);
  EXPECT_EQ(timer->CurrentTime, held);
  timer->ResumeTimer();
  timer->ResumeTimer();  // no effect while running
  frames(6);             // 0.1 s: less than one interval (7/60 s)
  EXPECT_EQ(timer->CurrentTime, held);
  frames(2);
  EXPECT_EQ(timer->CurrentTime, held - 7);
}

TEST_F(TimerTest, PauseScreenForAMinuteBarelyMovesTheClock) {
  timer->StartTimer(7200);
  engine.setTimeScale(GameplayButtonsHandler::kPausedScale);
  seconds(60);
  EXPECT_EQ(timer->CurrentTime, 7200) << "a minute at 0.00001 is well under one tick";
}

// A scene with a timer but no gameplay screens: time up cannot be shown. The call through the
// empty screens reference is reported once, as the tick's fault, and the clock stops.
TEST(TimerAloneTest, TimeUpWithoutGameplayScreensIsOneErrorLineNotACrash) {
  Log::setEcho(false);
  Log::clear();
  {
    Engine engine;
    Timer* timer = engine.createObject("Timer")->addComponent<Timer>();
    timer->StartTimer(5);
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    std::vector<std::string> errors;
    for (const LogLine& l : Log::lines())
      if (l.level == LogLevel::Error) errors.push_back(l.text);
    EXPECT_EQ(errors, (std::vector<std::string>{"Timer.TimerTickMS on \"Timer\": missing reference "
                                                "to GameplayButtonsHandler"}));
    EXPECT_FLOAT_EQ(timer->CurrentTime, -2) << "no tick after the time ran out";
    EXPECT_EQ(engine.time().frameCount, 60u);
  }
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
