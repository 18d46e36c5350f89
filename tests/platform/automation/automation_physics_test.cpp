// The driver's goto: the player's current body lands on an object and its trigger reports it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/automation/automation.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace elimia {
namespace {

// Counts the entries of bodies tagged "Player" into its object's trigger.
class GotoZone : public Component {
 public:
  // Read by the scripts below as GotoZone#0.entries, through the field name registered after the
  // class.
  int entries = 0;
  void onTriggerEnter(Collider& other) override {
    // The tag is taken from the object that holds the collider. For the car that is the child
    // "Body", not "Car" itself, which has no tag set.
    if (other.object().tag == "Player") ++entries;
  }
};
ELIMIA_COMPONENT(GotoZone, Component) {
  r.field("entries", &GotoZone::entries);
}

// A scene built by code in one step.
class CodeScene : public SceneBuild {
 public:
  explicit CodeScene(std::function<std::vector<GameObject*>()> make) : make_(std::move(make)) {}
  // Discards staged objects that were built but never taken. takeRoots() moves the vector out and
  // leaves it empty, so objects handed over are not discarded here.
  ~CodeScene() override {
    for (GameObject* r : roots_) Engine::current().discardStaged(r);
  }
  // Builds everything in the first call and returns true to say that the scene is done, so
  // failed() and error() have nothing to report.
  bool step() override {
    roots_ = make_();
    return true;
  }
  float progress() const override { return 1; }
  bool failed() const override { return false; }
  const std::string& error() const override { return error_; }
  std::vector<GameObject*> takeRoots() override { return std::move(roots_); }

 private:
  std::function<std::vector<GameObject*>()> make_;
  std::vector<GameObject*> roots_;
  std::string error_;
};

// Builds two candidates for the player, a walker and a car, and two trigger zones at x = 10 and x
// = 30. `walking` decides whether the walker is active. Gravity is off for both bodies, so they
// stay where goto puts them while frames run.
std::vector<GameObject*> town(bool walking) {
  Engine& e = Engine::current();
  GameObject* walker = e.createStaged("Walker", nullptr);
  walker->tag = "Player";
  walker->addComponent<Rigidbody>()->useGravity = false;
  walker->addComponent<SphereCollider>();
  walker->setActive(walking);
  GameObject* car = e.createStaged("Car", nullptr);
  car->transform.localPosition = {-20, 0, 0};
  car->addComponent<Rigidbody>()->useGravity = false;
  // The tag and the collider sit on this child while the Rigidbody sits on the car, so goto has to
  // move the parent to bring the tagged object along.
  GameObject* body = e.createStaged("Body", car);
  body->tag = "Player";
  body->addComponent<BoxCollider>();
  std::vector<GameObject*> roots{walker, car};
  // The creation order matters to the scripts: GotoZone#0 is the zone at 10 and GotoZone#1 the one
  // at 30.
  for (int x : {10, 30}) {
    GameObject* zone = e.createStaged("Zone" + std::to_string(x), nullptr);
    zone->transform.localPosition = {static_cast<float>(x), 0, 0};
    zone->addComponent<BoxCollider>()->isTrigger = true;
    zone->addComponent<GotoZone>();
    roots.push_back(zone);
  }
  return roots;
}

TEST(Goto, MovesThePlayersCurrentBodyOntoTheObject) {
  Log::setEcho(false);
  // town() reaches this engine through Engine::current(), so it has to exist before a scene is
  // built. It is declared before the driver and so outlives it.
  Engine engine;
  SceneSource scenes = [](const std::string& name, bool) -> std::unique_ptr<SceneBuild> {
    if (name == "Walk") return std::make_unique<CodeScene>([] { return town(true); });
    if (name == "Drive") return std::make_unique<CodeScene>([] { return town(false); });
    return std::make_unique<CodeScene>([] { return std::vector<GameObject*>{}; });
  };
  Automation driver(engine, scenes);
  // Going from 0 to 30 must not count an entry in the zone at 10: the body is placed at the
  // target, not swept through what lies between. The three frames let physics report the trigger.
  auto failure = driver.run(
      "open Walk\n"
      "goto GotoZone#1\n"
      "frames 3\n"
      "expect field GotoZone#0.entries = 0\n"
      "expect field GotoZone#1.entries = 1\n",
      "walk.txt");
  // The text is only evaluated when the check fails, so a successful run does not dereference an
  // empty result.
  EXPECT_FALSE(failure) << failure->text();
  EXPECT_NEAR(engine.findObject("Walker")->transform.position().x, 30, 0.1);
  EXPECT_NEAR(engine.findObject("Car")->transform.position().x, -20, 0.1) << "the car stays";
  Log::setEcho(true);
}

// With the walker inactive, the tagged child of the car is the player, so the car goes from -20 to
// 10.
TEST(Goto, MovesTheCarWhileTheWalkerIsHidden) {
  Log::setEcho(false);
  Engine engine;
  SceneSource scenes = [](const std::string& name, bool) -> std::unique_ptr<SceneBuild> {
    if (name == "Drive") return std::make_unique<CodeScene>([] { return town(false); });
    return std::make_unique<CodeScene>([] { return std::vector<GameObject*>{}; });
  };
  Automation driver(engine, scenes);
  auto failure = driver.run(
      "open Drive\ngoto GotoZone#0\nframes 3\nexpect field GotoZone#0.entries = 1\n", "drive.txt");
  EXPECT_FALSE(failure) << failure->text();
  EXPECT_NEAR(engine.findObject("Car")->transform.position().x, 10, 0.1);
  Log::setEcho(true);
}

// Which object is the player's is the game's to say: the engine's goto asks the `player` hook
// and moves the body that carries whatever it names.
TEST(Goto, MovesWhatThePlayerHookNamesAndNeedsIt) {
  Log::setEcho(false);
  Engine engine;
  SceneSource scenes = [](const std::string&, bool) -> std::unique_ptr<SceneBuild> {
    return std::make_unique<CodeScene>([] { return town(true); });
  };
  Automation driver(engine, scenes);
  // Names the car's child although the walker is active and tagged, so the hook's answer has to
  // win over the default choice.
  driver.hooks().player = [](Automation& a, GameObject&) -> GameObject& {
    return *a.engine().findObject("Car/Body");
  };
  // No frames follow the goto, so the position must already be changed when the command returns.
  auto failure = driver.run("open Walk\ngoto GotoZone#1\n", "hook.txt");
  EXPECT_FALSE(failure) << failure->text();
  EXPECT_NEAR(engine.findObject("Car")->transform.position().x, 30, 0.1) << "the car's body moves";
  EXPECT_NEAR(engine.findObject("Walker")->transform.position().x, 0, 0.1);

  driver.hooks().player = nullptr;
  // The scene from the first run is still open, so the missing hook is the reason for the failure.
  // The message starts with the script name and line passed in here.
  failure = driver.run("goto GotoZone#0\n", "none.txt");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text(),
            "none.txt:1: not available: goto needs the physics system and the player");
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia
