// The fifteen levels against their placement table: from the shipped "Gameplay" scene (every
// level present, none started), which component classes each level's content holds, the
// settings those placements need (the car levels, the forwarder's tag, the look-at cabinet, the
// carried item, the recording's moves), what every level has (instructions, minimap markers)
// and what stands outside the levels (wheels, water, hand reaching, the debug aids, the timer
// binding of the objective screen). Other checks and the autoplayer rely on this table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cameras/scene_effects.h"
#include "flow/game_manager.h"
#include "missions/help_controller.h"
#include "missions/level_handler.h"
#include "missions/parking_handler.h"
#include "missions/props.h"
#include "missions/shopping.h"
#include "missions/vehicle_points.h"
#include "missions/video_recording.h"
#include "platform/animation/animation.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/ui.h"

namespace elimia::test {
namespace {

void eachObject(GameObject* o, const std::function<void(GameObject&)>& f) {
  f(*o);
  for (GameObject* c : o->children()) eachObject(c, f);
}

std::set<std::string> classesUnder(GameObject* root) {
  std::set<std::string> out;
  eachObject(root, [&](GameObject& o) {
    for (Component* c : o.components()) out.insert(c->classInfo().name);
  });
  return out;
}

template <class T>
std::vector<T*> componentsUnder(GameObject* root) {
  std::vector<T*> out;
  eachObject(root, [&](GameObject& o) {
    for (Component* c : o.components())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  });
  return out;
}

class Levels : public ::testing::Test {
 protected:
  static constexpr int kLevels = 15;

  Levels() {
    Log::setEcho(false);
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    loaded = engine.loadScene("Gameplay");
    gm = engine.findFirst<GameManager>();
  }
  ~Levels() override { Log::setEcho(true); }

  GameObject* level(int n) {
    return engine.findObject("GameplayObj/Levels/Level" + std::to_string(n));
  }

  Engine engine;
  bool loaded = false;
  GameManager* gm = nullptr;
};

TEST_F(Levels, EachLevelHoldsTheComponentsItsPlacementNeeds) {
  ASSERT_TRUE(loaded);
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->levelsInfo.size(), static_cast<std::size_t>(kLevels));
  const std::vector<std::string> shopping = {"CheckList_ItemsPickup", "vPickupItem", "AddToCart",
                                             "ItemAddedToCart"};
  const std::vector<std::string> drive = {"DemoPathShowing", "ParkingHandler"};
  struct Row {
    int level;
    std::vector<std::string> classes;
  };
  std::vector<Row> table = {
      {0, {"HelpController", "LevelHandler", "Door"}},
      {2, {"LevelfailOnTrigger"}},
      {3, shopping},
      {4, {"StoryController", "MoveCamera"}},
      {5, {"BarrierController", "CarControls", "LevelHandler"}},
      {6, {"MoveObjectController", "MoveableObject"}},
      {8, {"VideoRecordingLevelController"}},
      {9, {"CollisionAndTriggerHandler"}},
      {11, {"vPickupItem", "LevelHandler"}},
      {12, {"LevelfailOnTrigger"}},
      {13, {"CollectItem", "StarsCounter"}},
  };
  for (int n : {2, 5, 9, 12}) table.push_back({n, drive});
  for (const Row& row : table) {
    ASSERT_NE(level(row.level), nullptr) << row.level;
    const std::set<std::string> held = classesUnder(level(row.level));
    for (const std::string& c : row.classes)
      EXPECT_TRUE(held.count(c)) << "level " << row.level << " holds no " << c;
  }

  // Placed in at least one level; the scene-wide ones in none.
  const std::vector<std::string> somewhere = {
      "Pram",        "GateController",         "AnimHandler", "LevelCompleteonTrigger",
      "MouseLook2",  "GirlAnimatorController", "CarControls", "InstructionsController",
      "LevelHandler"};
  const std::vector<std::string> sceneWide = {
      "TyreSpin", "MirrorReflection", "IKControl", "FrameCount", "Test", "GameManager"};
  std::set<std::string> all;
  for (int n = 0; n < kLevels; ++n) {
    const std::set<std::string> held = classesUnder(level(n));
    all.insert(held.begin(), held.end());
    EXPECT_TRUE(held.count("InstructionsController")) << "level " << n << " gives no instruction";
    EXPECT_TRUE(held.count("MinimapMarker")) << "level " << n << " marks nothing on the minimap";
    for (const std::string& c : sceneWide)
      EXPECT_FALSE(held.count(c)) << "level " << n << " holds " << c << ", which is scene-wide";
  }
  for (const std::string& c : somewhere) EXPECT_TRUE(all.count(c)) << "no level holds " << c;
}

TEST_F(Levels, ThePlacementsCarryTheSettingsTheyNeed) {
  ASSERT_TRUE(loaded);
  // Exactly levels 2, 5, 9 and 12 start behind the wheel.
  for (int n = 0; n < kLevels; ++n)
    EXPECT_EQ(gm->levelsInfo[n].isCharacterLevel, n != 2 && n != 5 && n != 9 && n != 12) << n;

  // Level 0: a step armed by the shared pick button.
  bool picked = false;
  for (LevelHandler* h : componentsUnder<LevelHandler>(level(0)))
    picked = picked || (h->IsItemPicked && h->PickItemButton.get() != nullptr);
  EXPECT_TRUE(picked) << "level 0 has no step with the pick button";

  // Level 9: the forwarder waits for the car's own tag, which the cars carry.
  auto forwarders = componentsUnder<CollisionAndTriggerHandler>(level(9));
  ASSERT_FALSE(forwarders.empty());
  EXPECT_EQ(forwarders[0]->comparingTag, "PlayerCar");
  EXPECT_TRUE(forwarders[0]->isTriggerToBeCalled);
  int carTags = 0;
  eachObject(engine.findObject("GameplayObj/Vehicles"),
             [&](GameObject& o) { carTags += o.tag == "PlayerCar" && o.getComponent<Collider>(); });
  EXPECT_EQ(carTags, 4) << "each car carries one collider tagged PlayerCar";

  // One of the shopping levels has an item carried, and that item has something to carry.
  int carried = 0;
  for (int n : {3, 11})
    for (PickupItemBase* p : componentsUnder<PickupItemBase>(level(n)))
      if (p->ifItemHold) {
        ++carried;
        EXPECT_FALSE(p->object().children().empty()) << p->object().name;
      }
  EXPECT_GE(carried, 1);

  // Level 8: at least three moves, each with its bar.
  auto video = componentsUnder<VideoRecordingLevelController>(level(8));
  ASSERT_EQ(video.size(), 1u);
  EXPECT_GE(video[0]->AnimBttons.size(), 3u);
  EXPECT_EQ(video[0]->AnimBttons.size(), video[0]->FillBars.size());

  // Level 6: the character camera is the main camera, the look ray leaves out the player's
  // layer, and a step of the chain stands inside the cabinet's volume, within reach.
  GameObject* characterCamera = engine.findObject("CharacterCamera");
  ASSERT_NE(characterCamera, nullptr);
  EXPECT_EQ(characterCamera->tag, "MainCamera");
  auto cabinets = componentsUnder<MoveObjectController>(level(6));
  ASSERT_EQ(cabinets.size(), 1u);
  const MoveObjectController& cabinet = *cabinets[0];
  EXPECT_EQ(cabinet.layerMask & (1 << engine.findObject("GameplayObj/Player")->layer), 0);
  auto* volume = cabinet.object().getComponent<BoxCollider>();
  ASSERT_TRUE(volume && volume->isTrigger);
  const Transform& t = cabinet.object().transform;
  const Vec3 centre = t.position() + t.rotation() * volume->center;
  bool facing = false;
  for (LevelHandler* h : componentsUnder<LevelHandler>(level(6))) {
    const Vec3 p = h->object().transform.position();
    const bool inside = std::abs(p.x - centre.x) < volume->size.x / 2 &&
                        std::abs(p.z - centre.z) < volume->size.z / 2;
    const float dx = p.x - t.position().x, dz = p.z - t.position().z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // She looks along her forward from where the step leaves her (its own object) and where it
    // poses her: both must turn her towards the cabinet, within 45 degrees.
    auto looksAtCabinet = [&](const GameObject* o) {
      if (!o || d < 1e-3f) return false;
      const Vec3 f = o->transform.forward();
      return (f.x * -dx + f.z * -dz) / d > std::cos(45.0f * 3.14159265f / 180.0f);
    };
    facing = facing || (inside && d < cabinet.reachRange && looksAtCabinet(&h->object()) &&
                        looksAtCabinet(h->CharacterPos.get()));
  }
  EXPECT_TRUE(facing) << "no step of level 6 stands in front of the cabinet, facing it";
}

TEST_F(Levels, TheSceneHoldsWheelsWaterHandsAndTheDebugAidsOutsideTheLevels) {
  ASSERT_TRUE(loaded);
  // Each car rolls and steers the four wheel nodes of its own model.
  const std::vector<VehicleController*> cars =
      componentsUnder<VehicleController>(engine.findObject("GameplayObj/Vehicles"));
  EXPECT_EQ(cars.size(), 4u);
  for (VehicleController* car : cars) {
    ASSERT_EQ(car->wheelVisuals.size(), 4u) << car->object().name;
    const char* names[] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
    for (int i = 0; i < 4; ++i) {
      GameObject* w = car->wheelVisuals[i].get();
      ASSERT_TRUE(w) << car->object().name << " wheel " << i;
      EXPECT_EQ(w->name, names[i]) << car->object().name;
      EXPECT_TRUE(w->getComponent<MeshVisual>()) << car->object().name << " " << names[i];
    }
  }
  EXPECT_FALSE(classesUnder(engine.findObject("World/Town")).count("MirrorReflection") == 0);
  bool reaching = false;
  eachObject(engine.findObject("World"), [&](GameObject& o) {
    if (auto* ik = o.getComponent<IKControl>()) reaching = reaching || ik->HandObj.get();
  });
  EXPECT_TRUE(reaching) << "no IKControl with its target";

  // The debug aids stand under an inactive object, shown only by the debug setting.
  GameObject* tools = engine.findObject("DebugTools/Tools");
  ASSERT_NE(tools, nullptr);
  EXPECT_FALSE(tools->activeSelf());
  const std::set<std::string> aids = classesUnder(tools);
  EXPECT_TRUE(aids.count("FrameCount"));
  EXPECT_TRUE(aids.count("Test"));

  // The objective screen's OK resumes the timer beside closing the screen.
  auto* ok = engine.findObject("GameplayScreens/ObjectiveScreen/Frame/OkButton");
  ASSERT_NE(ok, nullptr);
  auto* button = ok->getComponent<UiButton>();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->onClick.callsOperation("Timer", "ResumeTimer", nullptr));
  EXPECT_TRUE(button->onClick.callsOperation("GameplayButtonsHandler",
                                             "LevelObjectiveOKButtonPressed", nullptr));
}

// The label on a button (its child "Label"), or "" when it has none.
std::string labelOf(const GameObject& button) {
  for (GameObject* c : button.children())
    if (auto* t = c->getComponent<UiText>()) return t->text;
  return "";
}

// The buttons directly under an object that call Class.Operation.
std::vector<UiButton*> buttonsCalling(GameObject* parent, std::string_view cls,
                                      std::string_view op) {
  std::vector<UiButton*> out;
  for (GameObject* c : parent->children())
    if (auto* b = c->getComponent<UiButton>(); b && b->onClick.callsOperation(cls, op, nullptr))
      out.push_back(b);
  return out;
}

// Every hand that reaches for something in the shipped scene (the neighbour's for the letterbox)
// names its chain on the animator beside it, starts away from its target, and meets it within a
// centimetre once the animation step has posed the model and run the IK pass. A reach for
// something of one level's (the heroine's for the pram) happens in that level's step: the test
// of that step checks it.
TEST_F(Levels, EveryReachingHandMeetsItsTargetOnThePosedModel) {
  ASSERT_TRUE(loaded);
  struct Reach {
    IKControl* ik;
    std::vector<GameObject*> hands;
    float restGap;
  };
  std::vector<Reach> reaches;
  // The townspeople stand in the town (World), the heroine and the levels' people under
  // GameplayObj: every reaching hand of either counts.
  std::vector<IKControl*> controls = componentsUnder<IKControl>(engine.findObject("World"));
  for (IKControl* ik : componentsUnder<IKControl>(engine.findObject("GameplayObj")))
    controls.push_back(ik);
  GameObject* levels = engine.findObject("GameplayObj/Levels");
  auto inALevel = [&](const GameObject* o) {
    for (; o; o = o->parent())
      if (o == levels) return true;
    return false;
  };
  for (IKControl* ik : controls) {
    if (!ik->ikActive || !ik->HandObj.get() || inALevel(ik->HandObj.get())) continue;
    auto* animator = ik->object().getComponent<Animator>();
    ASSERT_NE(animator, nullptr) << ik->object().path() << " reaches without an animator";
    std::vector<std::string> chains;
    if (ik->BothHands || ik->isLeftHand) chains.push_back(animator->leftHand);
    if (ik->BothHands || (ik->isRightHand && !ik->isLeftHand))
      chains.push_back(animator->rightHand);
    Reach r{ik, {}, 0};
    for (const std::string& chain : chains) {
      GameObject* hand = chain.empty() ? nullptr : ik->object().find(chain);
      ASSERT_NE(hand, nullptr) << ik->object().path() << ": no hand at \"" << chain << "\"";
      r.hands.push_back(hand);
      r.restGap = std::max(
          r.restGap, Vec3::distance(hand->transform.position(), ik->HandObj->transform.position()));
    }
    reaches.push_back(r);
  }
  ASSERT_FALSE(reaches.empty()) << "no hand reaches for anything";
  // A level without the opening cut-scene, so the town is shown from the first frame.
  engine.prefs().setInt("SelectedLevel", 1);
  for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60);
  for (const Reach& r : reaches) {
    SCOPED_TRACE(r.ik->object().path());
    EXPECT_GT(r.restGap, 0.05f) << "the hand already rests on its target: nothing is shown";
    const Transform& target = r.ik->HandObj->transform;
    for (GameObject* hand : r.hands) {
      EXPECT_LT(Vec3::distance(hand->transform.position(), target.position()), 0.01f);
      EXPECT_LT(Quat::angle(hand->transform.rotation(), target.rotation()), 1.0f);
    }
  }
}

// Level 10's last step: when she takes the pram, her model plays the push and both her hands
// hold the middle of its handle bar (within a centimetre, fingers forward), where they were well
// away from it before; on the complete screen that follows they let go of it to celebrate.
TEST_F(Levels, HerHandsHoldThePramsHandleWhenSheTakesIt) {
  ASSERT_TRUE(loaded);
  engine.prefs().setInt("SelectedLevel", 10);
  for (int i = 0; i < 5; ++i) engine.frame(1.0 / 30);
  GameObject* player = gm->PlayerCharacter.get();
  ASSERT_NE(player, nullptr);
  GameObject* model = player->find("Model");
  ASSERT_NE(model, nullptr);
  auto* ik = model->getComponent<IKControl>();
  auto* animator = model->getComponent<Animator>();
  ASSERT_TRUE(ik && animator);
  GameObject* grip = engine.findObject("GameplayObj/Levels/Level10/PramHandle/Grip");
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(ik->HandObj.get(), grip);
  EXPECT_TRUE(ik->BothHands);
  // The grip is the middle of the model's own handle bar.
  GameObject* bar = engine.findObject("GameplayObj/Levels/Level10/Pram/Body/Pram/Handle");
  ASSERT_NE(bar, nullptr);
  EXPECT_LT(Vec3::distance(bar->transform.position(), grip->transform.position()), 0.01f);
  GameObject* hands[] = {model->find(animator->leftHand), model->find(animator->rightHand)};
  ASSERT_TRUE(hands[0] && hands[1]);
  const Vec3 target = grip->transform.position();
  auto gap = [&](GameObject* h) { return Vec3::distance(h->transform.position(), target); };

  GameObject* step = engine.findObject("GameplayObj/Levels/Level10/FindTheKitten");
  ASSERT_NE(step, nullptr);
  auto* handler = step->getComponent<LevelHandler>();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->CharacterAnimator, "StepPushPram");
  step->setActive(true);
  engine.frame(1.0 / 30);
  auto* body = player->getComponent<Collider>();
  ASSERT_NE(body, nullptr);
  for (GameObject* h : hands) EXPECT_GT(gap(h), 0.05f) << "the hands rest on the handle already";
  handler->onTriggerEnter(*body);  // she walks into the step's volume
  handler->AnimationStart();       // and presses the pick button
  for (int i = 0; i < 15; ++i) engine.frame(1.0 / 30);
  ASSERT_EQ(handler->phase(), LevelHandler::Phase::CutScene);
  EXPECT_TRUE(animator->isInState("Push")) << animator->currentStateName();
  for (GameObject* h : hands) {
    SCOPED_TRACE(h->name);
    EXPECT_LT(gap(h), 0.01f);
    EXPECT_LT(Quat::angle(h->transform.rotation(), grip->transform.rotation()), 1.0f);
  }

  // The step ends the level; on the complete screen her arms go up, off the handle.
  handler->AnimationComplete();
  for (int i = 0; i < 30; ++i) engine.frame(1.0 / 30);
  EXPECT_FALSE(animator->isInState("Push"));
  for (GameObject* h : hands) EXPECT_GT(gap(h), 0.05f) << h->name << " still holds the handle";
}

TEST_F(Levels, AStepThatWaitsForAPressSaysSo) {
  // Every step in every level that waits for its button after its line (the clock running), by
  // level and step: its button names the way on, stands out, and the line tells the player to
  // press it. A step that comes to wait must be added here, with its text.
  ASSERT_TRUE(loaded);
  struct Waiting {
    int level;
    std::string step, label;
  };
  const std::vector<Waiting> table = {{1, "FillTheWateringCan", "Next"}};
  std::vector<std::string> found;
  for (int n = 0; n < kLevels; ++n)
    for (LevelHandler* h : componentsUnder<LevelHandler>(level(n)))
      if (h->skipButton) found.push_back(std::to_string(n) + "/" + h->object().name);
  std::vector<std::string> expected;
  for (const Waiting& w : table) expected.push_back(std::to_string(w.level) + "/" + w.step);
  EXPECT_EQ(found, expected);
  const std::set<std::string> wayOn = {"OK", "Next", "Done"};
  for (const Waiting& w : table) {
    GameObject* step =
        engine.findObject("GameplayObj/Levels/Level" + std::to_string(w.level) + "/" + w.step);
    ASSERT_NE(step, nullptr) << w.step;
    auto* h = step->getComponent<LevelHandler>();
    ASSERT_NE(h, nullptr);
    GameObject* button = h->skipButton.get();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(labelOf(*button), w.label);
    EXPECT_TRUE(wayOn.count(labelOf(*button))) << "\"" << labelOf(*button) << "\" looks optional";
    EXPECT_NE(h->Objective.find("Press " + w.label), std::string::npos)
        << "the line \"" << h->Objective << "\" does not say to press " << w.label;
    auto* image = button->getComponent<UiImage>();
    ASSERT_NE(image, nullptr);
    const Color plain{1, 122 / 255.0f, 182 / 255.0f, 1};  // every other button's pink
    const float apart = std::fabs(image->color.r - plain.r) + std::fabs(image->color.g - plain.g) +
                        std::fabs(image->color.b - plain.b);
    EXPECT_GT(apart, 0.3f) << "it looks like every other button";
  }
}

TEST_F(Levels, TheLastHelpPageStartsTheLevelAndHasNoNext) {
  ASSERT_TRUE(loaded);
  int helps = 0;
  for (int n = 0; n < kLevels; ++n)
    for (HelpController* help : componentsUnder<HelpController>(level(n))) {
      ++helps;
      ASSERT_GE(help->helpScreens.size(), 2u);
      for (std::size_t i = 0; i < help->helpScreens.size(); ++i) {
        GameObject* page = help->helpScreens[i].get();
        ASSERT_NE(page, nullptr);
        const bool last = i + 1 == help->helpScreens.size();
        const auto next = buttonsCalling(page, "HelpController", "ShowNextHelpScreen");
        const auto start = buttonsCalling(page, "HelpController", "SkipButtonPressed");
        EXPECT_EQ(next.size(), last ? 0u : 1u) << "level " << n << ", page " << i;
        ASSERT_EQ(start.size(), last ? 1u : 0u) << "level " << n << ", page " << i;
        if (last) {
          EXPECT_EQ(labelOf(start[0]->object()), "Start");
        }
      }
      // No Next outside the pages, where it would show over the last one too.
      GameObject* panel = help->helpScreenMainGO.get();
      ASSERT_NE(panel, nullptr);
      EXPECT_TRUE(buttonsCalling(panel, "HelpController", "ShowNextHelpScreen").empty());
    }
  EXPECT_EQ(helps, 1) << "level 0 has the help pages";
}

TEST_F(Levels, AHedgeRoundTheTownKeepsTheCarAndTheWalkerIn) {
  // From the middle of Main Street a ray along the ground in every direction meets the
  // boundary within reach, past every street: no way out onto the empty plain.
  ASSERT_TRUE(loaded);
  PhysicsWorld& world = PhysicsWorld::get();
  world.syncTransforms();
  for (int deg = 0; deg < 360; deg += 15) {
    SCOPED_TRACE(deg);
    const float a = static_cast<float>(deg) * 3.14159265f / 180;
    const Vec3 dir{std::sin(a), 0, std::cos(a)};
    const std::vector<RaycastHit> hits = world.raycastAll({10, 1, 30}, dir, {});
    bool edge = false;
    for (const RaycastHit& h : hits)
      if (h.object()->parent() && h.object()->parent()->name == "Boundary") {
        edge = true;
        EXPECT_LT(h.distance, 260.0f);
        EXPECT_GT(h.distance, 90.0f) << "the hedge stands inside the town";
        break;
      }
    EXPECT_TRUE(edge) << "a way out of the town";
  }
}

TEST_F(Levels, EveryBayHasAnOutlineAndABeaconSeenFromTheRoad) {
  // The bay was never visible from a car a length away: each shipped bay carries a bright
  // outline round its marking and a beacon standing well above a car's roof and the hedges.
  ASSERT_TRUE(loaded);
  int bays = 0;
  for (int n = 0; n < kLevels; ++n)
    for (ParkingHandler* bay : componentsUnder<ParkingHandler>(level(n))) {
      ++bays;
      SCOPED_TRACE(bay->object().name);
      GameObject* outline = nullptr;
      float top = 0;
      for (GameObject* c : bay->object().children()) {
        if (c->name == "Outline") outline = c;
        if (auto* m = c->getComponent<MeshShape>(); m && c->getComponent<MeshVisual>())
          top = std::max(top, c->transform.localPosition.y + m->size.y / 2);
      }
      ASSERT_NE(outline, nullptr);
      EXPECT_EQ(outline->children().size(), 4u) << "four sides";
      EXPECT_GT(top, 6.0f) << "the beacon's top, above the bay";
    }
  EXPECT_EQ(bays, 4) << "levels 2, 5, 9 and 12";
}

TEST_F(Levels, TheGarageBarrierClosesTheDriveWhereItIsDrawnUntilItHasLifted) {
  // The arm had no collider: the car drove through it drawn down. Its collider swings with the
  // drawn arm (the model's own node), and a ray down the drive at a car's height meets it until
  // the lifting clip has played, and again once it has dropped.
  ASSERT_TRUE(loaded);
  GameObject* model = engine.findObject("World/Town/GarageBarrier/Model");
  ASSERT_NE(model, nullptr);
  auto* anim = model->getComponent<Animator>();
  GameObject* drawn = engine.findObject("World/Town/GarageBarrier/Model/Barrier/Arm");
  GameObject* hinge = engine.findObject("World/Town/GarageBarrier/Model/Hinge");
  ASSERT_TRUE(anim && drawn && hinge);
  PhysicsWorld& world = PhysicsWorld::get();
  const auto blocked = [&] {
    world.syncTransforms();
    RaycastHit hit;
    // South down the garage's drive from Main Street, at the height of a car's bonnet.
    return world.raycast({-65, 1.1f, 2}, {0, 0, -1}, hit, 20.0f) && hit.object()->parent() == hinge;
  };
  const auto run = [&](double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) engine.frame(1.0 / 60);
  };
  const auto sameTurn = [&] {
    const Quat a = drawn->transform.rotation(), b = hinge->transform.rotation();
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) > 0.9999f;
  };
  run(0.1);
  // The level 0 cut-scene hides the town; the barrier is the town's, whatever the level.
  engine.findObject("GameplayObj")->setActive(true);
  run(0.1);
  EXPECT_TRUE(blocked()) << "down at the start";
  anim->setTrigger("Open");
  run(0.3);
  EXPECT_TRUE(sameTurn()) << "the collider swings with the drawn arm";
  run(1.2);
  EXPECT_FALSE(blocked()) << "lifted";
  EXPECT_TRUE(sameTurn());
  // Lifted, the arm stands up beside the drive, its far end well above a car's roof.
  EXPECT_GT((hinge->transform.position() + hinge->transform.rotation() * Vec3{-6.5f, 0, 0}).y,
            5.0f);
  anim->setTrigger("Close");
  run(1.5);
  EXPECT_TRUE(blocked()) << "dropped again";
  EXPECT_TRUE(sameTurn());
}

TEST(GardenGate, ClosesTheHedgesGapUntilItSwingsAwayFromWhoeverOpensIt) {
  // The gate had no collider: the girl walked through it shut. Shut, a ray through the hedge's
  // gap at her knees meets its leaf; opened from the street it swings into the garden, from the
  // garden out over the pavement, each time flat against the hedge and out of the way, with the
  // collider where the leaf is drawn.
  struct Case {
    const char* parameter;
    float side;  // where the leaf's far end lies: -1 in the garden, +1 over the pavement
  };
  for (const Case c : {Case{"isInside", -1}, Case{"isOpen", +1}}) {
    SCOPED_TRACE(c.parameter);
    Log::setEcho(false);
    Engine engine;
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    ASSERT_TRUE(engine.loadScene("Gameplay"));
    const auto run = [&](double seconds) {
      for (double t = 0; t < seconds; t += 1.0 / 60) engine.frame(1.0 / 60);
    };
    run(0.1);
    engine.findObject("GameplayObj")->setActive(true);
    GameObject* gate = engine.findObject("World/Town/Garden/Gate");
    ASSERT_NE(gate, nullptr);
    auto* anim = gate->getComponent<Animator>();
    GameObject* drawn = engine.findObject("World/Town/Garden/Gate/Model/GardenGate/Leaf");
    GameObject* hinge = engine.findObject("World/Town/Garden/Gate/Hinge");
    ASSERT_TRUE(anim && drawn && hinge);
    PhysicsWorld& world = PhysicsWorld::get();
    const auto shut = [&] {
      world.syncTransforms();
      RaycastHit hit;
      // From the street into the garden through the gap, at her knees.
      return world.raycast({-35, 0.5f, -8}, {0, 0, -1}, hit, 8.0f) &&
             hit.object()->parent() == hinge;
    };
    run(0.2);
    EXPECT_TRUE(shut());
    anim->setBool(c.parameter, true);
    run(1.2);
    EXPECT_FALSE(shut());
    const Quat a = drawn->transform.rotation(), b = hinge->transform.rotation();
    EXPECT_GT(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 0.9999f)
        << "the collider swings with the drawn leaf";
    const Vec3 end = hinge->transform.position() + hinge->transform.rotation() * Vec3{-3.5f, 0, 0};
    EXPECT_GT((end.z + 12) * c.side, 0.2f) << "on its side of the hedge: z " << end.z;
    EXPECT_LT(std::fabs(end.z + 12), 0.8f) << "flat against the hedge, out of the way";
    EXPECT_GT(end.x, -31.0f) << "along the east hedge";
    Log::setEcho(true);
  }
}

TEST(LevelProps, TheDrawersFlagsAndSprinklersMoveOnlyOnceUsed) {
  // They had animators with states and no clips: nothing moved. Each stands still while no one
  // has used it, and moves once she has (the prompt's Open, passing the flag, watering the bed).
  struct Case {
    int level;
    const char* animator;  // under the level
    const char* moving;    // under the animator's object
    const char* use;       // a Bool parameter to set, or "" to switch the animator on
  };
  const Case cases[] = {
      {6, "Cabinet", "TopDrawer", "isOpen_Obj_1"}, {6, "Cabinet", "BottomDrawer", "isOpen_Obj_2"},
      {7, "Flags/NorthFlag", "Flag/Cloth", ""},    {7, "Flags/SouthFlag", "Flag/Cloth", ""},
      {1, "WaterTheRoses/Sprinkler", "Jets", ""},  {1, "WaterTheTulips/Sprinkler", "Jets", ""},
  };
  Log::setEcho(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.animator) + " " + c.moving);
    Engine engine;
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    ASSERT_TRUE(engine.loadScene("Gameplay"));
    const auto run = [&](double seconds) {
      for (double t = 0; t < seconds; t += 1.0 / 60) engine.frame(1.0 / 60);
    };
    run(0.05);
    const std::string level = "GameplayObj/Levels/Level" + std::to_string(c.level);
    engine.findObject("GameplayObj")->setActive(true);
    engine.findObject(level)->setActive(true);
    GameObject* holder = engine.findObject(level + "/" + c.animator);
    ASSERT_NE(holder, nullptr);
    holder->parent()->setActive(true);  // a point that starts hidden
    GameObject* moving = engine.findObject(holder->path() + "/" + c.moving);
    ASSERT_NE(moving, nullptr);
    auto* anim = holder->getComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    const auto pose = [&] {
      const Transform& t = moving->transform;
      return std::vector<float>{t.localPosition.x, t.localPosition.y, t.localPosition.z,
                                t.localRotation.x, t.localRotation.y, t.localRotation.z,
                                t.localScale.x,    t.localScale.y,    t.localScale.z};
    };
    const auto moved = [](const std::vector<float>& a, const std::vector<float>& b) {
      float d = 0;
      for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
      return d > 0.05f;
    };
    run(0.2);
    const std::vector<float> rest = pose();
    run(0.7);
    EXPECT_FALSE(moved(rest, pose())) << "still while unused";
    // Using it switches its animator on (the prompt's press, a point's entry) and sets the part.
    anim->setEnabled(true);
    if (*c.use) anim->setBool(c.use, true);
    run(0.2);
    const std::vector<float> early = pose();
    run(0.4);
    const std::vector<float> later = pose();
    EXPECT_TRUE(moved(rest, later)) << "used, it moves";
    EXPECT_TRUE(moved(early, later)) << "and keeps moving for a while, not in one jump";
  }
  Log::setEcho(true);
}

// Every level types its objective line into the top-left box as it starts, and the line stays
// there while no step has typed its own; level 0's objective screen reads the same line.
TEST(LevelObjective, EveryLevelShowsItsLineInTheTopLeftBoxFromItsStart) {
  Log::setEcho(false);
  for (int n = 0; n < 15; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    auto engine = std::make_unique<Engine>();
    SceneFileOptions options;
    options.cook = false;
    engine->setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    engine->prefs().setInt("SelectedLevel", n);
    engine->prefs().setInt("UnlockedLevels", n + 1);
    ASSERT_TRUE(engine->loadScene("Gameplay"));
    engine->frame(1.0 / 60);
    GameManager* gm = GameManager::Instance.get();
    ASSERT_NE(gm, nullptr);
    if (n == 0) {
      // The opening cut-scene comes first; its skip starts the level.
      gm->SkipButtonPressed();
      GameObject* message = engine->findObject("GameplayScreens/ObjectiveScreen/Frame/Message");
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->getComponent<UiText>()->text, gm->levelsInfo[0].ObjectiveText);
    }
    const std::string& line = gm->levelsInfo[static_cast<std::size_t>(n)].ObjectiveText;
    ASSERT_FALSE(line.empty());
    for (int f = 0; f < 80; ++f) engine->frame(0.1);  // a character a frame: the longest line
    EXPECT_EQ(gm->ObjectiveText->text, line);
  }
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
