// The world's sounds: footsteps in time with her walk and run, the engine's cross-fade and the
// tyres, the places' ambience by distance, the coins counting up, and the sound switch over all
// of them.
#include "flow/world_sounds.h"

#include <gtest/gtest.h>

#include "flow/game_constants.h"
#include "platform/core/preferences.h"
#include "platform/physics/character.h"
#include "platform/physics/physics_fixture.h"
#include "platform/physics/vehicle.h"

namespace elimia::testing {
namespace {

// Fixture for the tests that need a live engine. Sound is checked through the AudioSystem's own
// record: a test drives a body, the preferences or a scene object, lets frames pass, then compares
// play counts or what is still playing. Counts add up over a test, so most checks after the first
// compare with a number taken earlier.
class WorldSoundsTest : public PhysicsFixture {
 public:
  // Googletest builds a new fixture for each test, so the clips are declared before any test body
  // adds a component that plays one.
  WorldSoundsTest() {
    AudioSystem& a = AudioSystem::get();
    for (const char* clip :
         {"footstep_walk", "footstep_run", "engine_idle", "engine_mid", "engine_high",
          "tyre_squeal", "ambience_park", "ambience_street", "coin"})
      a.declareClip(clip, 0.2);
  }
  // Counts starts, not sounds being heard now: a loop that runs on for thirty frames still counts
  // as one.
  std::size_t plays(const char* clip) { return AudioSystem::get().countPlays(clip); }
  // Frames of real time, whatever the game clock's scale.
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  // Adding a half rounds to the nearest frame, since the cast alone would drop one when the
  // product falls just below a whole number: 0.6 s gives 36 frames.
  void realSeconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  void soundSwitch(int on) { engine.prefs().setInt(GameConstants::Sound, on); }
};

// She walks, then sprints, on flat ground: a step every half cycle of the clip she plays.
TEST_F(WorldSoundsTest, FootstepsKeepTimeWithTheWalkAndRunAndStopWhenSheStands) {
  ground();
  GameObject* hero = object("Hero", {0, 1, 0}, "Player");
  auto* capsule = hero->addComponent<CapsuleCollider>();
  capsule->radius = 0.3f;
  capsule->height = 1.8f;
  body(hero, 60);
  auto* input = hero->addComponent<CharacterInput>();
  auto* controller = hero->addComponent<CharacterController>();
  auto* steps = hero->addComponent<Footsteps>();
  seconds(0.5);
  EXPECT_EQ(steps->steps(), 0) << "standing still is silent";

  input->joystick = {0, 1};
  seconds(0.5);  // up to speed
  // Taken only once she is up to speed, so steps made while speeding up stay out of the count.
  std::size_t walkBefore = plays("footstep_walk");
  seconds(4.4);  // four walk cycles of 1.1 s: eight steps
  // One step of slack, because the window may open or close part way through a half cycle.
  EXPECT_NEAR(static_cast<double>(plays("footstep_walk") - walkBefore), 8, 1);
  EXPECT_EQ(plays("footstep_run"), 0u);

  // Sprint is switched on by operation name through the class's table, not by a direct call, so
  // that name must stay registered.
  controller->classInfo().op("sprintOn")->call(*controller, {});
  seconds(0.5);
  std::size_t runBefore = plays("footstep_run");
  // 2.8 / 0.7 is four cycles, and two steps a cycle make eight again.
  seconds(2.8);  // four run cycles of 0.7 s
  EXPECT_NEAR(static_cast<double>(plays("footstep_run") - runBefore), 8, 1);

  input->joystick = {0, 0};
  seconds(1);  // slows to a stop
  // Taken after the second of slowing down, whose last steps are allowed. Both clips are added
  // together so that neither gait can slip through.
  std::size_t stopped = plays("footstep_walk") + plays("footstep_run");
  seconds(2);
  EXPECT_EQ(plays("footstep_walk") + plays("footstep_run"), stopped);

  soundSwitch(0);
  input->joystick = {0, 1};
  int counted = steps->steps();
  seconds(2);
  // The switch mutes the clips but does not stop the stepping, so the component's own counter must
  // still rise.
  EXPECT_GT(steps->steps(), counted) << "she still steps";
  EXPECT_EQ(plays("footstep_walk") + plays("footstep_run"), stopped) << "but nothing is heard";
}

TEST(EngineSoundWeights, CrossFadeRisesThroughTheThreeLoopsAndAlwaysSumsToOne) {
  struct Case {
    float kmh;
    // With a top speed of 70 the middle loop peaks at 28. Thus 14 is halfway up to it, and 49 is
    // halfway from 28 to 70 (21 of 42), each giving two equal halves. Above the top speed the high
    // loop stays at one.
    float idle, mid, high;
  } cases[] = {
      {0, 1, 0, 0},  {14, 0.5f, 0.5f, 0}, {28, 0, 1, 0},        {49, 0, 0.5f, 0.5f},
      {70, 0, 0, 1}, {200, 0, 0, 1},      {-14, 0.5f, 0.5f, 0},  // reversing counts its size
  };
  for (const Case& c : cases) {
    float w[3];
    EngineSound::engineWeights(c.kmh, 70, w);
    EXPECT_NEAR(w[0], c.idle, 1e-4) << c.kmh;
    EXPECT_NEAR(w[1], c.mid, 1e-4) << c.kmh;
    EXPECT_NEAR(w[2], c.high, 1e-4) << c.kmh;
    EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-5) << c.kmh;
  }
  float w[3];
  EngineSound::engineWeights(30, 0, w);  // a top speed of 0 must not divide by zero
  // With no top speed to measure against, the result is expected to be the high loop alone.
  EXPECT_NEAR(w[2], 1, 1e-6);
}

TEST_F(WorldSoundsTest, EngineSoundsOnlyWhileSheDrivesAndTheTyresSquealOnHardFastTurns) {
  ground();
  GameObject* car = object("Car", {0, 0.8f, 0}, "Player");
  Rigidbody* rb = body(car, 1000);
  box(car, {1.8f, 0.6f, 4.2f})->center = {0, 0.65f, 0};
  auto* vc = car->addComponent<VehicleController>();
  auto* sound = car->addComponent<EngineSound>();
  // A kinematic body stands for the parked car; making it dynamic below is what starts the engine
  // sound.
  rb->setKinematic(true);
  seconds(0.5);
  EXPECT_EQ(plays("engine_idle"), 0u) << "a parked car is quiet";

  rb->setKinematic(false);
  seconds(1);
  EXPECT_EQ(plays("engine_idle"), 1u) << "idling once she takes the wheel";
  // The mix holds idle, middle and high at 0 to 2 and the tyres at 3.
  EXPECT_NEAR(sound->mix()[0], 1, 0.05);
  // The last clip started must be a loop, or the engine would fall silent when the clip ended.
  EXPECT_EQ(AudioSystem::get().plays().back().loop, true);

  vc->setCurrentSpeed(60);
  vc->pressRight();
  seconds(0.6);  // full lock at speed
  EXPECT_GT(sound->mix()[2], 0.5f) << "high revs at 60 km/h";
  EXPECT_GT(sound->mix()[3], 0.5f) << "the tyres squeal";
  // Still one start after 36 frames of turning.
  EXPECT_EQ(plays("tyre_squeal"), 1u);

  vc->releaseRight();
  seconds(1);
  EXPECT_FLOAT_EQ(sound->mix()[3], 0) << "straight again: no squeal";

  soundSwitch(0);
  seconds(0.1);
  EXPECT_EQ(AudioSystem::get().playingCount(), 0u) << "the sound switch silences the engine";
  soundSwitch(1);
  car->setActive(false);
  EXPECT_EQ(AudioSystem::get().playingCount(), 0u);
}

TEST(AmbienceVolume, FullAtTheCentreFadingToNothingAtTheRadius) {
  AmbienceSpot s{"ambience_park", {10, 0, 10}, 20, 0.5f};
  EXPECT_FLOAT_EQ(Ambience::spotVolume(s, {10, 5, 10}), 0.5f) << "height does not count";
  // Ten of twenty units out leaves a quarter of the spot's volume, not half: 0.5 * 0.25 = 0.125.
  // The fall-off is steeper than a straight line.
  EXPECT_NEAR(Ambience::spotVolume(s, {20, 0, 10}), 0.5f * 0.25f, 1e-5);
  // Exactly on the radius already counts as silent.
  EXPECT_FLOAT_EQ(Ambience::spotVolume(s, {30, 0, 10}), 0);
  EXPECT_FLOAT_EQ(Ambience::spotVolume(s, {100, 0, 100}), 0);
  s.radius = 0;
  EXPECT_FLOAT_EQ(Ambience::spotVolume(s, {10, 0, 10}), 0) << "no radius, no sound";
}

TEST_F(WorldSoundsTest, AmbienceFollowsTheListenerFromPlaceToPlace) {
  GameObject* hero = object("Hero", {0, 0, 0}, "Player");
  auto* amb = object("Ambience", {0, 0, 0})->addComponent<Ambience>();
  // The spots lie 100 apart with a reach of 30 each, so the two never overlap and one loop at most
  // can play.
  amb->spots = {{"ambience_street", {0, 0, 0}, 30, 1}, {"ambience_park", {100, 0, 0}, 30, 1}};
  frames(2);
  EXPECT_EQ(amb->playing(), 1u);
  EXPECT_EQ(plays("ambience_street"), 1u);
  EXPECT_EQ(plays("ambience_park"), 0u);
  // Five units from the park's centre and far outside the street's radius, so one loop must stop
  // as the other starts.
  hero->transform.setPosition({100, 0, 5});
  frames(2);
  EXPECT_EQ(amb->playing(), 1u);
  EXPECT_EQ(plays("ambience_park"), 1u);
  frames(30);
  EXPECT_EQ(plays("ambience_park"), 1u) << "a loop starts once, not every frame";
  soundSwitch(0);
  frames(1);
  EXPECT_EQ(amb->playing(), 0u);
  soundSwitch(1);
  frames(1);
  EXPECT_EQ(amb->playing(), 1u);
  // Deactivating the object must stop its loop at once, as no frame runs before the check.
  amb->object().setActive(false);
  EXPECT_EQ(AudioSystem::get().playingCount(), 0u);
}

TEST_F(WorldSoundsTest, CoinsCountUpInRealTimeAndEndOnTheSceneText) {
  auto* text = object("Message", {0, 0, 0})->addComponent<UiText>();
  text->text = "+300 coins";
  GameObject* screen = &text->object();
  // Hidden before the counter is added, so that the activation below is what starts the count.
  screen->setActive(false);
  auto* count = screen->addComponent<CoinCountUp>();
  engine.time().timeScale = 0.001f;  // the complete screen all but stops the game clock
  screen->setActive(true);
  EXPECT_TRUE(count->counting());
  // No frame has run yet: activation itself replaces the scene's text with zero.
  EXPECT_EQ(text->text, "+0 coins");
  realSeconds(0.5);
  EXPECT_TRUE(count->counting());
  EXPECT_NE(text->text, "+0 coins");
  EXPECT_NE(text->text, "+300 coins");
  // 1.1 s in all, by which time the count must have finished.
  realSeconds(0.6);
  EXPECT_FALSE(count->counting());
  EXPECT_EQ(text->text, "+300 coins");
  EXPECT_EQ(plays("coin"), 10u) << "one coin a tick";

  // Shown again (the next level's completion), it counts again from the same final text; hidden
  // half-way, it leaves the final text behind.
  screen->setActive(false);
  screen->setActive(true);
  realSeconds(0.3);
  // Hiding must put the final text back, or the next showing would take a half-counted number as
  // its total.
  screen->setActive(false);
  EXPECT_EQ(text->text, "+300 coins");
  soundSwitch(0);
  std::size_t coins = plays("coin");
  screen->setActive(true);
  realSeconds(1.2);
  EXPECT_EQ(text->text, "+300 coins");
  EXPECT_EQ(plays("coin"), coins) << "the sound switch holds the coins too";
}

}  // namespace
}  // namespace elimia::testing
