// The heroine's pose on the result screens: she celebrates on the complete screen and is sad on
// the fail and time-up screens, in real time although those screens slow the game's clock, and
// her animator is left alone while no result shows.
#include "flow/result_pose.h"

#include <gtest/gtest.h>

#include "flow/gameplay_screens.h"
#include "platform/animation/animation.h"
#include "platform/core/game_object.h"

namespace elimia::test {
namespace {

class ResultPoseTest : public ::testing::Test {
 protected:
  ResultPoseTest() {
    for (const char* name : {"HeroineCelebrate", "HeroineSad", "HeroineMoves"}) {
      AnimControllerData d;
      AnimLayerData layer;
      AnimStateData state;
      state.name = std::string(name) == "HeroineMoves" ? "Rest" : name + 7;  // "Celebrate", "Sad"
      state.length = 2;
      state.loop = true;
      layer.states.push_back(state);
      d.layers.push_back(layer);
      EXPECT_TRUE(AnimationSystem::get().registerController(name, d));
    }
    GameObject* screens = engine.createObject("Screens");
    complete = engine.createObject("Complete", screens);
    failed = engine.createObject("Failed", screens);
    timeUp = engine.createObject("TimeUp", screens);
    for (GameObject* o : {complete, failed, timeUp}) o->setActive(false);
    auto* h = screens->addComponent<GameplayButtonsHandler>();
    h->gameCompleteScreen = complete;
    h->gameFailScreen = failed;
    h->timeUpScreen = timeUp;
    GameObject* model = engine.createObject("Model");
    animator = model->addComponent<Animator>();
    animator->setController("HeroineMoves");
    model->addComponent<ResultPose>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  Engine engine;
  GameObject *complete = nullptr, *failed = nullptr, *timeUp = nullptr;
  Animator* animator = nullptr;
};

TEST_F(ResultPoseTest, NoResultLeavesHerMovesAlone) {
  frames(30);
  EXPECT_EQ(animator->currentStateName(), "Rest");
  EXPECT_FLOAT_EQ(animator->speed, 1.0f);
}

TEST_F(ResultPoseTest, EachResultScreenGivesItsPoseInRealTime) {
  struct Case {
    const char* screen;
    float timeScale;
    const char* state;
  } cases[] = {{"Complete", 1, "Celebrate"},
               {"Failed", GameplayButtonsHandler::kStoppedScale, "Sad"},
               {"TimeUp", GameplayButtonsHandler::kStoppedScale, "Sad"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    animator->setController("HeroineMoves");
    engine.setTimeScale(c.timeScale);
    engine.findObject(std::string("Screens/") + c.screen)->setActive(true);
    frames(2);
    EXPECT_EQ(animator->currentStateName(), c.state);
    // A second of real time is half of the two-second state, however slow the clock.
    const float before = animator->normalizedTime();
    frames(60);
    EXPECT_NEAR(animator->normalizedTime() - before, 0.5f, 0.05f);
    engine.findObject(std::string("Screens/") + c.screen)->setActive(false);
    engine.setTimeScale(1);
    frames(1);
    EXPECT_FLOAT_EQ(animator->speed, 1.0f);
  }
}

}  // namespace
}  // namespace elimia::test
