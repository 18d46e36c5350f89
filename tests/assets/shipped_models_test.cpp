// Every committed model (assets/models, made by scripts/art) reads without an error or a warning
// and holds what the scenes and components reach in it: node names (wheels, hinges, arms,
// drawers, hands), clips (the heroine's, the gate's and barrier's), materials and a plausible
// size. A renamed wheel node or a missing Walk clip fails naming the model. The folder is
// listed, so a new model must be described in the table below before it passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/model.h"
#include "support/read_file.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

struct Expected {
  std::vector<std::string> nodes;
  std::vector<std::string> clips;
  std::vector<std::string> materials;
  Vec3 minSize, maxSize;  // the model's bounding box, metres
};

const std::vector<std::string> kCarNodes = {"Body",       "Glass",    "Lights",
                                            "Seat",       "Wheels",   "FrontLeft",
                                            "FrontRight", "RearLeft", "RearRight"};
// Plain colours live in the vertices under the one shared material "Colours"; glass and lamps
// keep their own.
const std::vector<std::string> kCarMaterials = {"Colours", "Glass", "HeadLight", "TailLight"};
const std::vector<std::string> kSkeleton = {
    "Hips",      "Spine", "Chest",     "Neck",      "Head",      "ShoulderL", "UpperArmL",
    "LowerArmL", "HandL", "ShoulderR", "UpperArmR", "LowerArmR", "HandR",     "UpperLegL",
    "LowerLegL", "FootL", "ToeL",      "UpperLegR", "LowerLegR", "FootR",     "ToeR"};
const std::vector<std::string> kHeroineClips = {
    "Idle",  "Walk", "Run",  "GetIn", "Drive", "Sit",  "PickUp",    "Carry",
    "Water", "Push", "Talk", "Pose",  "Wave",  "Spin", "Celebrate", "Sad"};
const std::vector<std::string> kFace = {"Colours"};

const std::map<std::string, Expected>& expectations() {
  const Vec3 car0{1.6f, 1.0f, 3.5f}, car1{2.2f, 2.0f, 5.0f};
  const Vec3 person0{0.4f, 1.3f, 0.2f}, person1{0.8f, 2.0f, 0.6f};
  static const std::map<std::string, Expected> table = {
      {"cars/Hatchback.glb", {kCarNodes, {}, kCarMaterials, car0, car1}},
      {"cars/Sedan.glb", {kCarNodes, {}, kCarMaterials, car0, car1}},
      {"cars/Pickup.glb", {kCarNodes, {}, kCarMaterials, car0, car1}},
      {"cars/Sports.glb", {kCarNodes, {}, kCarMaterials, {1.6f, 0.8f, 3.5f}, car1}},
      {"characters/Elimia.glb", {kSkeleton, kHeroineClips, kFace, person0, person1}},
      {"characters/Sister.glb",
       {kSkeleton, {"Idle", "Talk", "Sit", "Wave"}, kFace, {0.3f, 1.2f, 0.2f}, person1}},
      {"characters/Baker.glb", {kSkeleton, {"Idle", "Talk"}, kFace, person0, {0.8f, 2.1f, 0.6f}}},
      {"characters/Shopkeeper.glb", {kSkeleton, {"Idle", "Talk"}, kFace, person0, person1}},
      {"characters/Neighbour.glb", {kSkeleton, {"Idle", "Talk", "Reach"}, kFace, person0, person1}},
      {"characters/Kitten.glb",
       {{"Body", "Head", "Tail", "LegFL", "LegFR", "LegBL", "LegBR"},
        {"Idle", "Walk", "Meow"},
        {"Colours"},
        {0.1f, 0.2f, 0.3f},
        {0.3f, 0.5f, 0.7f}}},
      {"places/Home.glb", {{"Home"}, {}, {"Colours"}, {11, 6, 9}, {14, 9, 13}}},
      {"places/Garden.glb", {{"Garden"}, {}, {"Colours"}, {14, 1, 9}, {23, 2, 12}}},
      {"places/LivingRoom.glb",
       {{"LivingRoom"}, {}, {"Colours", "Shade"}, {12, 2.9f, 12}, {13, 3.2f, 13}}},
      {"places/Garage.glb", {{"Garage"}, {}, {"Colours"}, {16, 6, 10}, {17, 7, 12}}},
      {"places/Office.glb", {{"Office"}, {}, {"Colours"}, {14, 24, 12}, {15, 27, 14}}},
      {"places/CarPark.glb", {{"CarPark"}, {}, {"Colours"}, {27, 0, 4}, {29, 0.1f, 10}}},
      {"places/PetrolStation.glb",
       {{"PetrolStation"}, {}, {"Colours", "Lamp", "Screen"}, {14, 5, 9}, {19, 7, 12}}},
      {"places/PetrolKiosk.glb", {{"PetrolKiosk"}, {}, {"Colours"}, {10, 4, 6}, {11, 5, 7}}},
      {"places/Bakery.glb", {{"Bakery"}, {}, {"Colours"}, {10, 5, 8}, {11, 6, 10}}},
      {"places/Cafe.glb", {{"Cafe"}, {}, {"Colours"}, {8, 4, 8}, {9, 5, 10}}},
      {"places/CafeTerrace.glb", {{"CafeTerrace"}, {}, {"Colours"}, {5, 2.5f, 4}, {8, 3, 6}}},
      {"places/Supermarket.glb", {{"Supermarket"}, {}, {"Colours"}, {24, 4, 16}, {25, 5.5f, 17}}},
      {"places/Stall.glb", {{"Stall"}, {}, {"Colours"}, {4, 2.6f, 2}, {4.6f, 3, 3}}},
      {"places/Fountain.glb",
       {{"Fountain"}, {}, {"Colours", "Water"}, {6, 3, 6}, {6.5f, 4.5f, 6.5f}}},
      {"places/Venue.glb",
       {{"Venue"},
        {},
        {"Colours", "Bulb0", "Bulb1", "Bulb2", "Bulb3", "Window"},
        {12, 8, 14},
        {13.5f, 11, 16.5f}}},
      {"places/MusicSchool.glb", {{"MusicSchool"}, {}, {"Colours"}, {10, 6, 8}, {11, 7.5f, 11}}},
      {"places/Park.glb", {{"Park"}, {}, {"Colours"}, {21, 0.5f, 23}, {31, 1, 31}}},
      {"places/Beach.glb", {{"Beach"}, {}, {"Colours"}, {30, 2.5f, 8}, {40, 3.5f, 14}}},
      {"places/Hills.glb", {{"Hills"}, {}, {"Colours"}, {500, 30, 500}, {800, 120, 800}}},
      {"props/FrontDoor.glb",
       {{"FrontDoor", "Hinge"}, {}, {"Colours"}, {1.4f, 2.2f, 0.1f}, {1.5f, 2.3f, 0.3f}}},
      {"props/BakeryDoor.glb",
       {{"BakeryDoor", "Hinge"}, {}, {"Colours"}, {1.4f, 2.2f, 0.1f}, {1.5f, 2.3f, 0.3f}}},
      {"props/GardenGate.glb",
       {{"GardenGate", "Posts", "Leaf"},
        {"Open", "Close"},
        {"Colours"},
        {3.6f, 1, 0.1f},
        {4, 1.5f, 0.4f}}},
      {"props/Barrier.glb",
       {{"Barrier", "PostBox", "Arm"},
        {"Open", "Close"},
        {"Colours", "Reflector"},
        {6.5f, 1.1f, 0.2f},
        {7.5f, 1.5f, 0.6f}}},
      {"props/Cabinet.glb",
       {{"Cabinet", "Body", "TopDrawer", "BottomDrawer"},
        {"OpenTop", "CloseTop", "OpenBottom", "CloseBottom"},
        {"Colours"},
        {3, 2, 0.8f},
        {3.2f, 2.6f, 1.2f}}},
      {"props/Cushion.glb", {{"Cushion"}, {}, {"Colours"}, {0.4f, 0.1f, 0.4f}, {0.6f, 0.3f, 0.6f}}},
      {"props/Pram.glb",
       {{"Pram", "Body", "Handle"}, {}, {"Colours"}, {0.5f, 1, 0.9f}, {0.7f, 1.2f, 1.4f}}},
      {"props/ShoppingCart.glb",
       {{"ShoppingCart"}, {}, {"Colours"}, {0.5f, 0.9f, 0.8f}, {0.7f, 1.1f, 1.3f}}},
      {"props/Flag.glb",
       {{"Flag", "Pole", "Cloth"}, {"Wave"}, {"Colours"}, {1, 3.5f, 0.1f}, {1.6f, 3.8f, 0.4f}}},
      {"items/Star.glb",
       {{"Star", "Spinner"}, {"Spin"}, {"Gold"}, {0.5f, 0.5f, 0.05f}, {0.8f, 0.8f, 0.2f}}},
      {"items/Bread.glb", {{"Bread"}, {}, {"Colours"}, {0.1f, 0.1f, 0.2f}, {0.5f, 0.5f, 0.6f}}},
      {"items/Milk.glb", {{"Milk"}, {}, {"Colours"}, {0.1f, 0.2f, 0.1f}, {0.3f, 0.5f, 0.3f}}},
      {"items/Cereal.glb", {{"Cereal"}, {}, {"Colours"}, {0.1f, 0.2f, 0.05f}, {0.4f, 0.5f, 0.3f}}},
      {"items/Apples.glb", {{"Apples"}, {}, {"Colours"}, {0.1f, 0.1f, 0.1f}, {0.4f, 0.4f, 0.4f}}},
      {"items/Eggs.glb", {{"Eggs"}, {}, {"Colours"}, {0.2f, 0.05f, 0.1f}, {0.4f, 0.3f, 0.3f}}},
      {"items/Flowers.glb", {{"Flowers"}, {}, {"Colours"}, {0.1f, 0.3f, 0.1f}, {0.4f, 0.7f, 0.4f}}},
      {"items/Scarf.glb", {{"Scarf"}, {}, {"Colours"}, {0.2f, 0.2f, 0.05f}, {0.5f, 0.5f, 0.3f}}},
      {"items/Card.glb", {{"Card"}, {}, {"Colours"}, {0.2f, 0.1f, 0.02f}, {0.4f, 0.4f, 0.2f}}},
      {"items/Bag.glb", {{"Bag"}, {}, {"Colours"}, {0.2f, 0.3f, 0.1f}, {0.5f, 0.7f, 0.4f}}},
      {"items/WateringCan.glb",
       {{"WateringCan"}, {}, {"Colours"}, {0.2f, 0.3f, 0.3f}, {0.4f, 0.6f, 0.7f}}},
      {"items/Rose.glb", {{"Rose"}, {}, {"Colours"}, {0.05f, 0.4f, 0.05f}, {0.3f, 0.6f, 0.3f}}},
      {"items/Tulip.glb", {{"Tulip"}, {}, {"Colours"}, {0.05f, 0.4f, 0.05f}, {0.3f, 0.6f, 0.3f}}},
      {"items/Phone.glb",
       {{"Phone"}, {}, {"Colours", "Screen"}, {0.05f, 0.1f, 0.01f}, {0.2f, 0.3f, 0.1f}}},
      // The lamp with its pool of light on the ground (5.6 m across).
      {"street/Lamp.glb",
       {{"Lamp"}, {}, {"Colours", "Glow", "LightPool"}, {5.4f, 4, 5.4f}, {6, 5, 6}}},
      {"street/Tree.glb", {{"Tree"}, {}, {"Colours"}, {2.5f, 5, 2.5f}, {4.5f, 6.5f, 4.5f}}},
      {"street/Bench.glb", {{"Bench"}, {}, {"Colours"}, {1.7f, 0.8f, 0.4f}, {2, 1.2f, 0.8f}}},
      {"street/Cone.glb", {{"Cone"}, {}, {"Colours"}, {0.3f, 0.6f, 0.3f}, {0.5f, 0.9f, 0.5f}}},
      {"street/RoadworksBarrier.glb",
       {{"RoadworksBarrier"}, {}, {"Colours", "Lamp"}, {1.8f, 1, 0.5f}, {2.3f, 1.4f, 0.8f}}},
      {"street/RoadSign.glb", {{"RoadSign"}, {}, {"Colours"}, {0.5f, 2.4f, 0.05f}, {1, 3, 0.5f}}},
      {"street/Fence.glb", {{"Fence"}, {}, {"Colours"}, {1.9f, 0.8f, 0.03f}, {2.1f, 1, 0.2f}}},
      {"street/Kerb.glb", {{"Kerb"}, {}, {"Colours"}, {1.9f, 0.1f, 0.25f}, {2.1f, 0.2f, 0.35f}}},
      {"street/Crossing.glb", {{"Crossing"}, {}, {"Colours"}, {8, 0, 2.9f}, {9, 0.05f, 3.1f}}},
      {"street/BusStop.glb",
       {{"BusStop"}, {}, {"Colours", "Glass"}, {2.5f, 2.4f, 1.2f}, {2.8f, 2.6f, 1.6f}}},
  };
  return table;
}

fs::path modelsDir() {
  return assetDirectory() / "models";
}

std::vector<std::string> committedModels() {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(modelsDir()))
    if (e.is_regular_file() && (e.path().extension() == ".glb" || e.path().extension() == ".gltf"))
      out.push_back(e.path().lexically_relative(modelsDir()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// The box around every mesh in the model's rest pose (node transforms down from the roots).
MeshBounds restBounds(const ModelData& m) {
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  std::vector<Mat4> world(m.nodes.size());
  std::vector<int> stack(m.roots.rbegin(), m.roots.rend());
  std::vector<bool> seen(m.nodes.size(), false);
  for (int r : m.roots)
    world[r] = Mat4::trs(m.nodes[r].translation, m.nodes[r].rotation, m.nodes[r].scale);
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    if (seen[i]) continue;
    seen[i] = true;
    const ModelNode& n = m.nodes[i];
    for (int c : n.children) {
      const ModelNode& cn = m.nodes[c];
      world[c] = world[i] * Mat4::trs(cn.translation, cn.rotation, cn.scale);
      stack.push_back(c);
    }
    if (n.mesh < 0) continue;
    // A skinned mesh is drawn from its joints, which hold it where its bind pose put it.
    const Mat4 at = n.skin >= 0 ? Mat4::identity() : world[i];
    for (const ModelPrimitive& p : m.meshes[n.mesh].primitives) {
      MeshBounds b = p.mesh->bounds.transformed(at);
      Vec3 a = b.min(), z = b.max();
      lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
      hi = {std::max(hi.x, z.x), std::max(hi.y, z.y), std::max(hi.z, z.z)};
    }
  }
  return MeshBounds::fromMinMax(lo, hi);
}

int nodeIndex(const ModelData& m, const std::string& name) {
  for (std::size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

class ShippedModels : public ::testing::TestWithParam<std::string> {
 protected:
  ShippedModels() {
    Log::setEcho(false);
    Log::clear();
  }
  ~ShippedModels() override { Log::setEcho(true); }

  // Reads the committed file itself (not a cooked copy) and fails on any message.
  std::shared_ptr<ModelData> read(const std::string& file) {
    const fs::path path = modelsDir() / file;
    std::string bytes = readFile(path);
    std::string error;
    auto m = readModel(bytes, file, path.parent_path(), error);
    EXPECT_TRUE(m) << file << ": " << error;
    for (const LogLine& l : Log::lines())
      EXPECT_EQ(l.level, LogLevel::Info) << file << ": " << l.text;
    return m;
  }
};

TEST_P(ShippedModels, ReadsCleanlyWithTheNodesClipsMaterialsAndSizeTheGameUses) {
  const std::string& file = GetParam();
  auto found = expectations().find(file);
  ASSERT_NE(found, expectations().end())
      << file << " is not described in tests/assets/shipped_models_test.cpp";
  const Expected& want = found->second;
  auto m = read(file);
  ASSERT_TRUE(m);
  for (const std::string& n : want.nodes)
    EXPECT_GE(nodeIndex(*m, n), 0) << file << " has no node \"" << n << "\"";
  for (const std::string& c : want.clips) {
    const AnimationClip* clip = m->findClip(c);
    EXPECT_TRUE(clip) << file << " has no clip \"" << c << "\"";
    if (clip) {
      EXPECT_GT(clip->duration, 0.1f) << file << " " << c;
    }
  }
  std::set<std::string> materials;
  for (const ModelMaterial& mat : m->materials) materials.insert(mat.name);
  for (const std::string& mat : want.materials)
    EXPECT_TRUE(materials.count(mat)) << file << " has no material \"" << mat << "\"";
  // A part drawn with the shared material carries its colour in its vertices; without them it
  // would come out white.
  for (const ModelMesh& mesh : m->meshes)
    for (const ModelPrimitive& p : mesh.primitives)
      if (p.material >= 0 && m->materials[p.material].name == "Colours") {
        EXPECT_EQ(p.mesh->colors.size(), p.mesh->positions.size())
            << file << ": mesh \"" << mesh.name << "\" has no vertex colours";
      }
  const Vec3 size = restBounds(*m).size();
  EXPECT_TRUE(size.x >= want.minSize.x && size.y >= want.minSize.y && size.z >= want.minSize.z &&
              size.x <= want.maxSize.x && size.y <= want.maxSize.y && size.z <= want.maxSize.z)
      << file << " measures " << size.x << " x " << size.y << " x " << size.z;
}

std::string paramName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace_if(
      n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Committed, ShippedModels, ::testing::ValuesIn(committedModels()),
                         paramName);

TEST(ShippedModelsTable, EveryDescribedModelIsCommitted) {
  const std::vector<std::string> files = committedModels();
  for (const auto& [file, want] : expectations())
    EXPECT_TRUE(std::binary_search(files.begin(), files.end(), file)) << file << " is missing";
}

class ModelDetails : public ShippedModels {};

// The wheel nodes sit where each car's VehicleController (Gameplay.yaml) puts its wheels, in the
// engine's axes: front at +z, the left pair at -x, centred at the wheel radius above the ground.
TEST_F(ModelDetails, CarWheelsSitOnTheControllersLayout) {
  struct Car {
    const char* file;
    float wheelBase, track, radius;
  } cars[] = {{"cars/Hatchback.glb", 2.6f, 1.6f, 0.35f},
              {"cars/Sedan.glb", 2.8f, 1.6f, 0.35f},
              {"cars/Pickup.glb", 2.6f, 1.6f, 0.42f},
              {"cars/Sports.glb", 2.6f, 1.6f, 0.35f}};
  for (const Car& car : cars) {
    auto m = read(car.file);
    ASSERT_TRUE(m);
    struct Wheel {
      const char* name;
      float x, z;
    } wheels[] = {
        {"FrontLeft", -1, 1}, {"FrontRight", 1, 1}, {"RearLeft", -1, -1}, {"RearRight", 1, -1}};
    for (const Wheel& w : wheels) {
      const int i = nodeIndex(*m, w.name);
      ASSERT_GE(i, 0) << car.file << " " << w.name;
      const Vec3 p = m->nodes[i].translation;  // under "Wheels", which sits at the root's origin
      EXPECT_NEAR(p.x, w.x * car.track / 2, 0.01f) << car.file << " " << w.name;
      EXPECT_NEAR(p.z, w.z * car.wheelBase / 2, 0.01f) << car.file << " " << w.name;
      EXPECT_NEAR(p.y, car.radius, 0.01f) << car.file << " " << w.name;
      EXPECT_GE(m->nodes[i].mesh, 0) << car.file << " " << w.name << " draws its tyre";
    }
  }
}

// The heroine's clips loop with the states of her controller: a state and its clip have one
// name and one length, and her skeleton has the 20 to 40 joints a phone draws in one pass.
TEST_F(ModelDetails, HeroineClipsMatchHerControllerAndHerSkeletonFitsOneDraw) {
  Engine engine;
  auto m = read("characters/Elimia.glb");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->skins.size(), 1u);
  EXPECT_GE(m->skins[0].joints.size(), 20u);
  EXPECT_LE(m->skins[0].joints.size(), 40u);
  auto controller = AnimationSystem::get().controller("PlayerLocomotion");
  ASSERT_TRUE(controller);
  for (const AnimController::Layer& layer : controller->layers())
    for (const AnimController::State& s : layer.states) {
      if (s.clip.empty()) continue;  // a layer's resting state plays nothing
      EXPECT_EQ(s.clip, s.name);
      const AnimationClip* clip = m->findClip(s.clip);
      ASSERT_TRUE(clip) << "PlayerLocomotion plays \"" << s.clip << "\", which Elimia.glb lacks";
      EXPECT_NEAR(clip->duration, s.length, 0.02f) << s.name;
    }
  // Walking moves both legs; the spin turns her whole body about the vertical.
  const AnimationClip* walk = m->findClip("Walk");
  ASSERT_TRUE(walk);
  std::set<std::string> moved;
  for (const ClipChannel& ch : walk->channels) moved.insert(m->nodes[ch.node].name);
  EXPECT_TRUE(moved.count("UpperLegL") && moved.count("UpperLegR") && moved.count("Hips"));
}

// Every controller in assets/animations/ names the clips its states play, and each of the models
// it runs on has them (a state that sets its own length loops with its clip). The folder is
// listed, so a new controller must say here which models it poses.
TEST_F(ModelDetails, EveryControllerPlaysClipsItsModelsHave) {
  Engine engine;
  const std::vector<std::string> heroine = {"characters/Elimia.glb"};
  const std::vector<std::string> people = {"characters/Sister.glb", "characters/Baker.glb",
                                           "characters/Shopkeeper.glb", "characters/Neighbour.glb"};
  const std::map<std::string, std::vector<std::string>> posed = {
      {"PlayerLocomotion", heroine}, {"HeroineMoves", heroine},
      {"StepTalk", heroine},         {"StepPickUp", heroine},
      {"StepWater", heroine},        {"StepCelebrate", heroine},
      {"StepSit", heroine},          {"StepPushPram", heroine},
      {"HeroineDriving", heroine},   {"Passenger", {"characters/Sister.glb"}},
      {"HeroineCelebrate", heroine}, {"HeroineSad", heroine},
      {"Townsfolk", people},         {"Kitten", {"characters/Kitten.glb"}}};
  const fs::path dir = assetDirectory() / "animations";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".yaml") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto models = posed.find(name);
    ASSERT_NE(models, posed.end()) << name << " is not described in this test";
    auto controller = AnimationSystem::get().controller(name);
    ASSERT_TRUE(controller) << name << " does not build";
    int clips = 0;
    for (const std::string& file : models->second) {
      auto m = read(file);
      ASSERT_TRUE(m);
      for (const AnimController::Layer& layer : controller->layers())
        for (const AnimController::State& s : layer.states) {
          if (s.clip.empty()) continue;
          ++clips;
          const AnimationClip* clip = m->findClip(s.clip);
          EXPECT_TRUE(clip) << name << " plays \"" << s.clip << "\", which " << file << " lacks";
          if (clip && s.length >= 0) {
            EXPECT_NEAR(clip->duration, s.length, 0.02f) << name << " " << s.name << " on " << file;
          }
        }
    }
    EXPECT_GT(clips, 0) << name << " plays no clip at all";
  }
}

// The props' clips move the node the game drives: the barrier's arm goes up to near vertical,
// the gate's leaf swings, the drawers slide out along the cabinet's front.
TEST_F(ModelDetails, PropClipsMoveTheirOwnPart) {
  struct Case {
    const char* file;
    const char* clip;
    const char* node;
    ClipProperty property;
  } cases[] = {{"props/Barrier.glb", "Open", "Arm", ClipProperty::Rotation},
               {"props/Barrier.glb", "Close", "Arm", ClipProperty::Rotation},
               {"props/GardenGate.glb", "Open", "Leaf", ClipProperty::Rotation},
               {"props/Cabinet.glb", "OpenTop", "TopDrawer", ClipProperty::Position},
               {"props/Cabinet.glb", "OpenBottom", "BottomDrawer", ClipProperty::Position},
               {"items/Star.glb", "Spin", "Spinner", ClipProperty::Rotation},
               {"props/Flag.glb", "Wave", "Cloth", ClipProperty::Rotation}};
  for (const Case& c : cases) {
    auto m = read(c.file);
    ASSERT_TRUE(m);
    const AnimationClip* clip = m->findClip(c.clip);
    ASSERT_TRUE(clip) << c.file << " " << c.clip;
    const int node = nodeIndex(*m, c.node);
    bool found = false;
    for (const ClipChannel& ch : clip->channels) {
      if (ch.node != node || ch.property != c.property) continue;
      found = true;
      const int w = ch.width();
      float change = 0;  // the farthest any key lies from the first
      for (std::size_t key = 1; key < ch.times.size(); ++key) {
        float d = 0;
        for (int k = 0; k < w; ++k) d += std::fabs(ch.values[key * w + k] - ch.values[k]);
        change = std::max(change, d);
      }
      EXPECT_GT(change, 0.05f) << c.file << " " << c.clip << " leaves " << c.node << " still";
    }
    EXPECT_TRUE(found) << c.file << " " << c.clip << " does not move " << c.node;
  }
  // The barrier's arm ends Open pointing up: its tip, 6.7 m out along x, is high above the post.
  auto barrier = read("props/Barrier.glb");
  ASSERT_TRUE(barrier);
  const ClipChannel* open = nullptr;
  for (const ClipChannel& ch : barrier->findClip("Open")->channels)
    if (ch.property == ClipProperty::Rotation) open = &ch;
  ASSERT_TRUE(open);
  const std::size_t last = open->times.size() - 1;
  Quat q{open->values[last * 4], open->values[last * 4 + 1], open->values[last * 4 + 2],
         open->values[last * 4 + 3]};
  const Vec3 tip = q * Vec3{-6.7f, 0, 0};  // the arm runs toward the engine's -x from its pivot
  EXPECT_GT(std::fabs(tip.y), 6.0f) << "the arm lifts to near vertical";
}

// All the art, the models and the sounds together, stays within what a phone download allows.
TEST(ShippedArt, ModelsAndSoundsStayWithinTheirBudget) {
  auto folderBytes = [](const fs::path& dir) {
    std::uintmax_t n = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) n += e.file_size();
    return n;
  };
  const std::uintmax_t models = folderBytes(modelsDir());
  const std::uintmax_t sounds = folderBytes(assetDirectory() / "audio");
  // The pictures too: the level-selection pictures are screenshots of the game, shrunk.
  const std::uintmax_t pictures = folderBytes(assetDirectory() / "pictures");
  EXPECT_LE(models, 12u << 20) << "models: " << models << " bytes";
  EXPECT_LE(models + sounds + pictures, 24u << 20)
      << "models, sounds and pictures: " << models + sounds + pictures << " bytes";
}

}  // namespace
}  // namespace elimia::test
