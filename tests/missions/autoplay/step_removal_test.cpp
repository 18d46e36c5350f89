// No step of a level's story can be left out: for every shipped level, a copy of the level with
// one mission point's trigger volume switched off is played by the automated player, and the
// level must not complete. A point that the story leaves optional is listed with its reason and
// must still let the level complete without it. The level's time is played out at 30 frames a
// second (the physics steps are the same at any frame rate).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "missions/level_handler.h"
#include "missions/parking_handler.h"
#include "missions/props.h"
#include "missions/shopping.h"
#include "missions/vehicle_points.h"
#include "platform/automation/automation.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_loader.h"
#include "support/script_checks.h"

namespace elimia::test {
namespace {

// The mission components whose trigger volume moves a level on when the player enters it.
bool isMissionPoint(const GameObject& o) {
  for (Component* c : o.components()) {
    const ClassInfo& k = c->classInfo();
    if (k.isA(classOf<LevelfailOnTrigger>())) return false;
  }
  for (Component* c : o.components()) {
    const ClassInfo& k = c->classInfo();
    for (const ClassInfo* m :
         {&classOf<LevelHandler>(), &classOf<ParkingHandler>(), &classOf<CarControls>(),
          &classOf<AnimHandler>(), &classOf<LevelCompleteonTrigger>(),
          &classOf<CollisionAndTriggerHandler>(), &classOf<CheckList_ItemsPickup>(),
          &classOf<vPickupItem>(), &classOf<CollectItem>(), &classOf<MoveObjectController>()})
      if (k.isA(*m)) return true;
  }
  return false;
}

std::vector<Collider*> triggersOf(GameObject& o) {
  std::vector<Collider*> out;
  for (Component* c : o.components())
    if (auto* col = dynamic_cast<Collider*>(c); col && col->isTrigger) out.push_back(col);
  return out;
}

void collectPoints(GameObject& o, const std::string& prefix, std::vector<std::string>& out) {
  for (GameObject* c : o.children()) {
    const std::string path = prefix.empty() ? c->name : prefix + "/" + c->name;
    if (isMissionPoint(*c) && !triggersOf(*c).empty()) out.push_back(path);
    collectPoints(*c, path, out);
  }
}

SceneSource shippedScenes() {
  SceneFileOptions options;
  options.cook = false;
  return fileSceneSource(assetDirectory() / "scenes", options);
}

// The level's mission points with a trigger volume, by path below the level's object.
std::vector<std::string> pointsOf(int level) {
  Engine engine;
  engine.setSceneSource(shippedScenes());
  std::vector<std::string> out;
  if (!engine.loadScene("Gameplay")) return out;
  if (GameObject* l = engine.findObject("GameplayObj/Levels/Level" + std::to_string(level)))
    collectPoints(*l, "", out);
  return out;
}

// A scene build that hands over its objects with one point's trigger volumes switched off.
class WithoutTrigger : public SceneBuild {
 public:
  WithoutTrigger(std::unique_ptr<SceneBuild> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}
  bool step() override { return inner_->step(); }
  float progress() const override { return inner_->progress(); }
  bool failed() const override { return inner_->failed(); }
  const std::string& error() const override { return inner_->error(); }
  std::vector<GameObject*> takeRoots() override {
    std::vector<GameObject*> roots = inner_->takeRoots();
    for (GameObject* r : roots)
      if (r->name == "GameplayObj")
        if (GameObject* point = r->find(path_)) {
          for (Collider* c : triggersOf(*point)) c->setEnabled(false);
          found = true;
        }
    return roots;
  }
  static inline bool found = false;

 private:
  std::unique_ptr<SceneBuild> inner_;
  std::string path_;
};

struct Played {
  std::optional<ScriptFailure> failure;
  bool completed = false;
};

Played playWithout(int level, const std::string& point) {
  Log::clear();
  Engine engine;
  engine.setPrefs(Preferences::inMemory());
  engine.random().seed(7);
  SceneSource shipped = shippedScenes();
  const std::string path = "Levels/Level" + std::to_string(level) + "/" + point;
  WithoutTrigger::found = false;
  SceneSource source = [shipped, path](const std::string& name,
                                       bool async) -> std::unique_ptr<SceneBuild> {
    std::unique_ptr<SceneBuild> b = shipped(name, async);
    if (name != "Gameplay" || !b) return b;
    return std::make_unique<WithoutTrigger>(std::move(b), path);
  };
  Automation::Options options;
  options.frameStep = 1.0 / 30;
  Automation driver(engine, source, options);
  const std::string script = "set-pref SelectedLevel int " + std::to_string(level) +
                             "\nset-pref UnlockedLevels int " + std::to_string(level + 1) +
                             "\nopen Gameplay\nautoplay 400\n";
  Played r;
  r.failure = driver.run(script, "without_" + point + ".txt");
  for (const LogLine& l : Log::lines())
    if (l.text.rfind("Autoplay: level complete", 0) == 0) r.completed = true;
  EXPECT_TRUE(WithoutTrigger::found) << "no point " << path;
  return r;
}

// Points the story lets the player leave out, and why.
struct Optional {
  int level;
  const char* point;
  const char* reason;
};
const Optional kOptional[] = {
    {6, "Cabinet",
     "the drawers are what she does at the cabinet, but the chain waits for the step beside it"},
};

const char* optionalReason(int level, const std::string& point) {
  for (const Optional& o : kOptional)
    if (o.level == level && point == o.point) return o.reason;
  return nullptr;
}

class StepRemoval : public ::testing::TestWithParam<int> {
 protected:
  StepRemoval() { Log::setEcho(false); }
  ~StepRemoval() override { Log::setEcho(true); }
};

TEST_P(StepRemoval, NoStepOfTheLevelCanBeLeftOut) {
  const int level = GetParam();
  const std::vector<std::string> points = pointsOf(level);
  ASSERT_FALSE(points.empty()) << "level " << level << " has no mission point with a volume";
  for (const std::string& point : points) {
    SCOPED_TRACE("level " + std::to_string(level) + " without " + point);
    const Played r = playWithout(level, point);
    if (const char* why = optionalReason(level, point)) {
      EXPECT_TRUE(r.completed) << "listed as optional (" << why
                               << ") but the level does not complete: " << failureText(r.failure);
    } else {
      EXPECT_FALSE(r.completed) << "the level completes without it";
      EXPECT_TRUE(r.failure) << "the play reported no failure";
    }
  }
}

// Levels whose every step is a volume; level 4's dialogue and level 8's recording are on screen
// after the one point that leads to them, so leaving that point out is what can be tried.
INSTANTIATE_TEST_SUITE_P(Levels, StepRemoval, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "level_" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace elimia::test
