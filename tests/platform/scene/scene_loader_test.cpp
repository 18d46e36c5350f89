// Scene files end to end: YAML scenes and prefabs written to a temporary folder, loaded through
// fileSceneSource into a real engine; values, overrides, references, broken files (one exact
// error, world untouched, no hooks run), asynchronous loads, survivors and cooked copies.
#include "platform/scene/scene_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scene_event.h"

// Loads YAML written by each test into a real engine and compares the resulting objects, or the
// one error, with what the text asked for. The test components supply fields, references and event
// operations, and their registrations give the names the YAML uses. SceneFiles gives each test its
// own folder and engine: a test writes files, loads a scene by name, then looks objects up by
// path. The SceneData tests skip the engine and check parsing and cooking on DataNode trees. The
// hook counter and the log are shared by the whole process, so SetUp resets both.
enum class SceneTestMood { Calm, Angry, Sleepy };
// These strings are the spellings a scene file uses, and the unknown-value error lists them in
// this order, so a new value also changes the message expected in the broken-file cases.
ELIMIA_ENUM(SceneTestMood, "Calm", "Angry", "Sleepy");

namespace elimia {
namespace {

namespace fs = std::filesystem;

int g_hookCalls = 0;  // onCreate / onEnable calls of the test components

// Plain nested data, not a component. Its marks list shows that object references are resolved
// inside a record held by a component as well as in the component's own fields.
struct SceneTestRecord {
  int count = 0;
  std::string label;
  std::vector<ObjectRef> marks;
  static void reflect(RecordBuilder<SceneTestRecord>& r) {
    r.field("count", &SceneTestRecord::count);
    r.field("label", &SceneTestRecord::label);
    r.field("marks", &SceneTestRecord::marks);
  }
};

// The object that references and event calls point at. pings and said record which operations ran
// and with what argument, so a test can tell that an event reached this very instance.
class SceneTestTarget : public Component {
 public:
  std::string label;
  int pings = 0;
  std::string said;
  void Ping() { ++pings; }
  void Say(std::string s) { said = std::move(s); }
  // Each hook adds one: an enabled component on an active object adds two as its scene is
  // committed, a disabled one adds only the onCreate call.
  void onCreate() override { ++g_hookCalls; }
  void onEnable() override { ++g_hookCalls; }
};
// Only the names registered here can be used from YAML. pings and said are left out, so they
// change only through the operations.
ELIMIA_COMPONENT(SceneTestTarget, Component) {
  r.field("label", &SceneTestTarget::label);
  r.op("Ping", &SceneTestTarget::Ping);
  r.op("Say", &SceneTestTarget::Say);
}

// Carries one field of each kind the scene tests load. flag, count, speed and mood start at values
// other than those the first test loads, so a field that was skipped shows up.
class SceneTestAll : public Component {
 public:
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string title;
  Vec2 v2;
  Vec3 v3;
  Vec4 v4;
  Quat turn;
  Color tint;
  SceneTestMood mood = SceneTestMood::Calm;
  ObjectRef other;
  // A Ref holds a component, while the YAML path names an object. The loader looks for the
  // component on that object and reports a dangling reference if it has none.
  Ref<SceneTestTarget> target;
  std::vector<ObjectRef> objs;
  std::vector<Ref<SceneTestTarget>> targets;
  SceneEvent onClick;
  SceneTestRecord record;
  void onCreate() override { ++g_hookCalls; }
  void onEnable() override { ++g_hookCalls; }
};
// Every data member is registered under its own name. A member missing from this list would make
// the scenes that set it fail with an unknown field error.
ELIMIA_COMPONENT(SceneTestAll, Component) {
  r.field("flag", &SceneTestAll::flag);
  r.field("count", &SceneTestAll::count);
  r.field("speed", &SceneTestAll::speed);
  r.field("title", &SceneTestAll::title);
  r.field("v2", &SceneTestAll::v2);
  r.field("v3", &SceneTestAll::v3);
  r.field("v4", &SceneTestAll::v4);
  r.field("turn", &SceneTestAll::turn);
  r.field("tint", &SceneTestAll::tint);
  r.field("mood", &SceneTestAll::mood);
  r.field("other", &SceneTestAll::other);
  r.field("target", &SceneTestAll::target);
  r.field("objs", &SceneTestAll::objs);
  r.field("targets", &SceneTestAll::targets);
  r.field("onClick", &SceneTestAll::onClick);
  r.field("record", &SceneTestAll::record);
}

// A quaternion and its negation describe the same rotation, so the components cannot be compared
// one by one. For unit quaternions the dot product is 1 when they are equal and -1 when one is
// negated; the absolute value accepts both.
void expectSameRotation(Quat a, Quat b) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "rotations differ";
}

// Gives each test one scene folder and one engine. Pointers from find and comp belong to the
// engine and stay usable only while their object lives, so after a scene change they must be
// looked up again, unless the object was marked to survive.
class SceneFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Many tests provoke errors on purpose, so the log is not echoed. Clearing it keeps lastError
    // from returning a line left by an earlier test.
    Log::setEcho(false);
    Log::clear();
    // The counter outlives each fixture. Without the reset the exact total checked in the first
    // test would depend on which tests ran before it.
    g_hookCalls = 0;
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           ("elimia_scene_test_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_ / "prefabs");
    // Default options serve most tests. A test that needs others calls useSource again, which
    // replaces the source on the same engine.
    useSource({});
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Cooked copies go into the test's own folder unless a test says otherwise.
  void useSource(SceneFileOptions o) {
    // An empty cookDir would otherwise mean the default in the user's cache folder, which TearDown
    // does not remove.
    if (o.cookDir.empty()) o.cookDir = dir_ / ".cooked";
    engine_.setSceneSource(fileSceneSource(dir_, o));
  }
  void write(const std::string& rel, const std::string& text) {
    // Creates missing parents so that a test can write prefabs/vehicles/Car.yaml directly. The
    // path may also start with .. and land beside dir_, as some broken-file cases need.
    fs::create_directories((dir_ / rel).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and is complete before a load reads it. Binary mode keeps the line breaks as written, which
    // the line and column checks and the source hash rely on.
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  std::string where(const std::string& rel) const { return (dir_ / rel).string(); }
  std::string lastError() const {
    // Searches from the end, so the newest error wins and lines of other levels are passed over.
    for (auto it = Log::lines().rbegin(); it != Log::lines().rend(); ++it)
      if (it->level == LogLevel::Error) return it->text;
    return "";
  }
  GameObject* find(std::string_view path) const { return engine_.findObject(path); }
  // Null means either that no object has this path or that the object lacks the component.
  template <class T>
  T* comp(std::string_view path) const {
    GameObject* o = find(path);
    return o ? o->getComponent<T>() : nullptr;
  }
  // A load only advances inside engine_.frame, so the frames have to be driven here. The cap keeps
  // a stuck load from hanging the test; callers must check op->done afterwards.
  void runFramesUntilDone(const std::shared_ptr<const SceneLoadOp>& op, int maxFrames = 1000) {
    for (int i = 0; i < maxFrames && !op->done; ++i) engine_.frame(1.0 / 60);
  }

  Engine engine_;
  fs::path dir_;
};

// ---- values ----

TEST_F(SceneFiles, EveryFieldKindAndTheHierarchyLoad) {
  // Exercises the path forms. World/Hidden and /World/Target both start at the top of the scene,
  // while ./Child, . and ./Child/.. start at the object that holds the component. Holder refers to
  // objects defined before it and to its own child, which comes after its components in the text.
  write("Main.yaml", R"(objects:
  - name: World
    tag: Ground
    layer: 3
    position: [1, 2, 3]
    rotation: [0, 90, 0]
    scale: [2, 2, 2]
    children:
      - name: Target
        components:
          - class: SceneTestTarget
            label: first
      - name: Hidden
        active: false
        rotation: [0, 0, 0.7071068, 0.7071068]
  - name: Holder
    components:
      - class: SceneTestAll
        enabled: false
        flag: true
        count: -7
        speed: 2.5
        title: "Hello: world"
        v2: [1, 2]
        v3: [1, 2, 3]
        v4: [1, 2, 3, 4]
        turn: [90, 0, 0]
        tint: "#FF8000"
        mood: Angry
        other: World/Hidden
        target: /World/Target
        objs: [World, ./Child, ., ./Child/..]
        targets: [World/Target, World/Target]
        onClick:
          - {target: World/Target, call: SceneTestTarget.Ping}
          - {target: World/Target, call: SceneTestTarget.Say, arg: hi}
        record: {count: 4, label: rec, marks: [World/Hidden]}
    children:
      - name: Child
)");
  ASSERT_TRUE(engine_.loadScene("Main")) << lastError();
  EXPECT_EQ(engine_.activeScene(), "Main");
  // An ASSERT, because the lines below index the list and would read past its end if an object
  // were missing.
  ASSERT_EQ(engine_.roots().size(), 2u);
  GameObject* world = engine_.roots()[0];
  GameObject* holder = engine_.roots()[1];
  EXPECT_EQ(world->name, "World");
  EXPECT_EQ(holder->name, "Holder");
  EXPECT_EQ(world->tag, "Ground");
  EXPECT_EQ(world->layer, 3);
  EXPECT_EQ(world->transform.localPosition, Vec3(1, 2, 3));
  // A rotation of three numbers is read as Euler angles in degrees; one of four numbers, as on
  // Hidden, is a quaternion in x, y, z, w order.
  expectSameRotation(world->transform.localRotation, Quat::euler({0, 90, 0}));
  EXPECT_EQ(world->transform.localScale, Vec3(2, 2, 2));
  ASSERT_EQ(world->children().size(), 2u);
  GameObject* target = world->children()[0];
  GameObject* hidden = world->children()[1];
  EXPECT_EQ(target->name, "Target");
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_FALSE(hidden->activeInHierarchy());
  // 0.7071068 is both the sine and the cosine of 45 degrees, so (0, 0, 0.7071068, 0.7071068) is a
  // turn of 90 degrees about the z axis.
  expectSameRotation(hidden->transform.localRotation, Quat::angleAxis(90, Vec3::forward()));
  // Holder gives neither scale nor tag, so these two lines check the defaults.
  EXPECT_EQ(holder->transform.localScale, Vec3::one());
  EXPECT_EQ(holder->tag, "Untagged");

  auto* t = target->getComponent<SceneTestTarget>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->label, "first");
  auto* all = holder->getComponent<SceneTestAll>();
  ASSERT_NE(all, nullptr);
  EXPECT_FALSE(all->enabled());
  EXPECT_TRUE(all->flag);
  EXPECT_EQ(all->count, -7);
  EXPECT_FLOAT_EQ(all->speed, 2.5f);
  EXPECT_EQ(all->title, "Hello: world");
  EXPECT_EQ(all->v2, Vec2(1, 2));
  EXPECT_EQ(all->v3, Vec3(1, 2, 3));
  EXPECT_EQ(all->v4, Vec4(1, 2, 3, 4));
  expectSameRotation(all->turn, Quat::euler({90, 0, 0}));
  EXPECT_FLOAT_EQ(all->tint.r, 1.0f);
  // In #FF8000 the green byte is hex 80, which is 128, so the channel is 128 / 255, about 0.502,
  // and not exactly one half.
  EXPECT_FLOAT_EQ(all->tint.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(all->tint.b, 0.0f);
  EXPECT_EQ(all->mood, SceneTestMood::Angry);
  EXPECT_EQ(all->other.get(), hidden);
  EXPECT_EQ(all->target.get(), t);
  GameObject* child = holder->children().at(0);
  ASSERT_EQ(all->objs.size(), 4u);
  EXPECT_EQ(all->objs[0].get(), world);
  EXPECT_EQ(all->objs[1].get(), child);
  // The entries . and ./Child/.. both lead back to Holder: the first names it directly, the second
  // goes down to Child and up again.
  EXPECT_EQ(all->objs[2].get(), holder);
  EXPECT_EQ(all->objs[3].get(), holder);
  // The same component is listed twice and must fill two slots; duplicates in a reference list are
  // kept.
  ASSERT_EQ(all->targets.size(), 2u);
  EXPECT_EQ(all->targets[1].get(), t);
  EXPECT_EQ(all->record.count, 4);
  EXPECT_EQ(all->record.label, "rec");
  ASSERT_EQ(all->record.marks.size(), 1u);
  EXPECT_EQ(all->record.marks[0].get(), hidden);

  ASSERT_EQ(all->onClick.calls.size(), 2u);
  EXPECT_EQ(all->onClick.calls[1].describe(), "SceneTestTarget.Say \"hi\"");
  // Runs both calls on the resolved component: Ping raises pings to 1 and Say stores its argument.
  all->onClick.raise();
  EXPECT_EQ(t->pings, 1);
  EXPECT_EQ(t->said, "hi");
  // The committed scene ran its hooks: Target's onCreate + onEnable; the disabled SceneTestAll
  // got onCreate only.
  EXPECT_EQ(g_hookCalls, 3);
}

TEST_F(SceneFiles, PrefabInstancesTakeOverridesAndKeepReferencesInside) {
  write("prefabs/Car.yaml", R"(name: Car
components:
  - class: SceneTestAll
    speed: 10
    target: ./Body
    objs: [./Wheels/Front, ./Wheels/Back]
children:
  - name: Body
    components:
      - class: SceneTestTarget
        label: body
  - name: Wheels
    children:
      - name: Front
        components: [{class: SceneTestTarget, label: wheel}]
      - name: Back
        components: [{class: SceneTestTarget, label: wheel}]
)");
  // The first Car is left plain so that changes to the second can be seen not to leak into it. The
  // override key Wheels/Front uses the prefab's own name, while objs refers to ./Wheels/Spare, the
  // name after the override, and to ./Trailer, a child added by this instance. References must
  // therefore be resolved after overrides and added children are in place.
  write("Main.yaml", R"(objects:
  - prefab: Car
  - prefab: Car
    name: RedCar
    position: [5, 0, 0]
    active: false
    components:
      - class: SceneTestAll
        speed: 20
        objs: [./Body, ./Trailer, ./Wheels/Spare]
    overrides:
      Wheels/Front:
        name: Spare
        active: false
        components:
          - class: SceneTestTarget
            label: spare
      Body:
        components:
          - class: SceneTestAll
            count: 3
            other: ..
    children:
      - name: Trailer
)");
  ASSERT_TRUE(engine_.loadScene("Main")) << lastError();
  ASSERT_EQ(engine_.roots().size(), 2u);
  GameObject* car = engine_.roots()[0];
  GameObject* red = engine_.roots()[1];
  EXPECT_EQ(car->name, "Car");
  EXPECT_EQ(red->name, "RedCar");

  auto* a = car->getComponent<SceneTestAll>();
  EXPECT_FLOAT_EQ(a->speed, 10);
  // ./Body is relative to the instance, so each copy must point at its own Body. The same check on
  // the second instance below catches a reference shared between the copies.
  EXPECT_EQ(a->target.get(), car->find("Body")->getComponent<SceneTestTarget>());
  ASSERT_EQ(a->objs.size(), 2u);
  EXPECT_EQ(a->objs[0].get(), car->find("Wheels/Front"));
  EXPECT_EQ(car->find("Wheels/Front")->getComponent<SceneTestTarget>()->label, "wheel");
  // The override adds this component to the Body of RedCar only; finding it here would mean that
  // the shared prefab tree had been changed.
  EXPECT_EQ(car->find("Body")->getComponent<SceneTestAll>(), nullptr);

  EXPECT_EQ(red->transform.localPosition, Vec3(5, 0, 0));
  EXPECT_FALSE(red->activeSelf());
  auto* b = red->getComponent<SceneTestAll>();
  EXPECT_FLOAT_EQ(b->speed, 20);
  EXPECT_EQ(b->target.get(), red->find("Body")->getComponent<SceneTestTarget>());
  // An overriding list replaces the prefab's list and is not appended to it: two entries in the
  // prefab and three in the instance give three, not five.
  ASSERT_EQ(b->objs.size(), 3u);
  EXPECT_EQ(b->objs[0].get(), red->find("Body"));
  EXPECT_EQ(b->objs[1].get(), red->find("Trailer"));
  EXPECT_EQ(b->objs[2].get(), red->find("Wheels/Spare"));
  // The rename takes effect in the hierarchy, so the old path no longer finds anything.
  EXPECT_EQ(red->find("Wheels/Front"), nullptr);
  GameObject* spare = red->find("Wheels/Spare");
  ASSERT_NE(spare, nullptr);
  EXPECT_FALSE(spare->activeSelf());
  EXPECT_EQ(spare->getComponent<SceneTestTarget>()->label, "spare");
  EXPECT_EQ(spare->components().size(), 1u);  // merged into the prefab's component
  EXPECT_EQ(red->find("Wheels/Back")->getComponent<SceneTestTarget>()->label, "wheel");
  auto* added = red->find("Body")->getComponent<SceneTestAll>();
  // The prefab's Body has no component of this class, so the override adds one. Where the class is
  // already there, as on Spare, the fields are merged into it instead.
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->count, 3);
  // The path .. is taken from the object holding the component, here Body, so it leads to the root
  // of the instance.
  EXPECT_EQ(added->other.get(), red);
  // The prefab's children Body and Wheels come first and the child added by the instance follows
  // them.
  ASSERT_EQ(red->children().size(), 3u);
  EXPECT_EQ(red->children()[2]->name, "Trailer");
}

TEST_F(SceneFiles, PrefabsIncludePrefabsByNameAndRelativePath) {
  // This prefab has no name, so its instances are named after the file, Car. Truck reaches it as
  // ./Car, relative to its own folder, while Convoy writes vehicles/Car, counted from the prefabs
  // folder.
  write("prefabs/vehicles/Car.yaml", R"(components:
  - class: SceneTestAll
    speed: 10
    target: ./Body
children:
  - name: Body
    components: [{class: SceneTestTarget}]
)");
  // A prefab made of a prefab: takes its own file's name and stacks its overrides.
  write("prefabs/vehicles/Truck.yaml", R"(prefab: ./Car
components:
  - class: SceneTestAll
    speed: 30
)");
  write("prefabs/Convoy.yaml", R"(name: Convoy
children:
  - prefab: vehicles/Car
  - prefab: vehicles/Truck
    overrides:
      Body: {components: [{class: SceneTestTarget, label: cargo}]}
)");
  write("Main.yaml", R"(objects:
  - prefab: Convoy
  - prefab: vehicles/Truck
    components: [{class: SceneTestAll, count: 9}]
)");
  ASSERT_TRUE(engine_.loadScene("Main")) << lastError();
  GameObject* convoy = find("Convoy");
  ASSERT_NE(convoy, nullptr);
  ASSERT_EQ(convoy->children().size(), 2u);
  EXPECT_EQ(convoy->children()[0]->name, "Car");
  EXPECT_EQ(convoy->children()[1]->name, "Truck");
  EXPECT_EQ(comp<SceneTestTarget>("Convoy/Truck/Body")->label, "cargo");
  // Car and Truck share the same base file. The label set through Truck's override must not appear
  // in the plain Car beside it.
  EXPECT_EQ(comp<SceneTestTarget>("Convoy/Car/Body")->label, "");
  auto* truck = comp<SceneTestAll>("Truck");
  ASSERT_NE(truck, nullptr);
  // Three layers meet field by field: Car sets speed to 10, Truck replaces it with 30, and the
  // scene sets only count to 9. The result is speed 30 and count 9, with target still taken from
  // Car.
  EXPECT_FLOAT_EQ(truck->speed, 30);
  EXPECT_EQ(truck->count, 9);
  EXPECT_EQ(truck->target.get(), comp<SceneTestTarget>("Truck/Body"));
}

// ---- broken files ----

struct BrokenCase {
  // Shown by SCOPED_TRACE, so a failed check names the case it belongs to.
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, text
  // The name passed to the load. In some cases it is the fault itself, such as a missing scene or
  // one reached with .. outside the folder.
  std::string scene;
  std::string expected;  // "{dir}" stands for the scene folder
};

// Compares whole messages, so any edit to a case's YAML may move the expected line and column,
// both counted from 1. For example, in "    position: [1, 2]" on the third line the value starts
// after 14 characters, which gives 3:15.
TEST_F(SceneFiles, BrokenFilesGiveOneErrorAndLeaveTheWorldAsItWas) {
  // Has the children Body and Wheel but neither Wheels nor Trunk. The unknown override target case
  // depends on that, and the last case shows that two objects named Car are reported before the
  // missing Trunk is.
  const std::string kCar = "name: Car\nchildren:\n  - name: Body\n  - name: Wheel\n";
  // A prefab file beside the scenes folder, and names that try to reach it.
  const std::string outside = "../" + dir_.filename().string() + "_outside";
  // The same location spelled as an absolute path. The cases do write a file there, so the refusal
  // must come from where the file lies and not from its absence.
  const std::string outsideAbs =
      (dir_.parent_path() / (dir_.filename().string() + "_outside")).string();
  const std::vector<BrokenCase> cases = {
      {"prefab reached with ..",
       {{outside + ".yaml", kCar}, {"Main.yaml", "objects:\n  - prefab: " + outside + "\n"}},
       "Main",
       "{dir}/Main.yaml:2:13: prefab \"" + outside + "\" is outside the scenes folder"},
      {"prefab by absolute path",
       {{outside + ".yaml", kCar}, {"Main.yaml", "objects:\n  - prefab: " + outsideAbs + "\n"}},
       "Main",
       "{dir}/Main.yaml:2:13: prefab \"" + outsideAbs + "\" is outside the scenes folder"},
      {"scene reached with ..",
       {{outside + ".yaml", "objects: []\n"}},
       outside,
       "scene \"" + outside + "\" is outside the scenes folder"},
      {"unknown class",
       {{"Main.yaml", "objects:\n  - name: A\n    components:\n      - class: Nope\n"}},
       "Main",
       "{dir}/Main.yaml:4:16: unknown component class \"Nope\""},
      {"unknown field",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestTarget\n"
         "        lable: x\n"}},
       "Main",
       "{dir}/Main.yaml:5:16: unknown field \"lable\" of class SceneTestTarget"},
      {"unknown operation",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        onClick: [{target: A, call: SceneTestTarget.Pong}]\n"}},
       "Main",
       "{dir}/Main.yaml:5:37: unknown operation \"Pong\" of class SceneTestTarget"},
      {"wrong type (int)",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        count: lots\n"}},
       "Main",
       "{dir}/Main.yaml:5:16: expected int, found \"lots\""},
      {"wrong type (vector)",
       {{"Main.yaml", "objects:\n  - name: A\n    position: [1, 2]\n"}},
       "Main",
       "{dir}/Main.yaml:3:15: expected vector3 as a list of 3 numbers"},
      {"wrong type (bool of an object)",
       {{"Main.yaml", "objects:\n  - name: A\n    active: maybe\n"}},
       "Main",
       "{dir}/Main.yaml:3:13: expected bool (true or false), found \"maybe\""},
      {"unknown enum value",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - {class: SceneTestAll, mood: Happy}\n"}},
       "Main",
       "{dir}/Main.yaml:4:37: unknown SceneTestMood value \"Happy\" (one of: Calm, Angry, "
       "Sleepy)"},
      {"dangling path",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        other: A/Nobody\n"}},
       "Main",
       "{dir}/Main.yaml:5:16: dangling reference \"A/Nobody\": \"A\" has no child \"Nobody\""},
      {"dangling root",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        objs: [A, Nowhere/B]\n"}},
       "Main",
       "{dir}/Main.yaml:5:19: dangling reference \"Nowhere/B\": no object \"Nowhere\" at the top "
       "of the scene"},
      {"relative path above the root",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        other: ../..\n"}},
       "Main",
       "{dir}/Main.yaml:5:16: dangling reference \"../..\": \"A\" has no parent"},
      {"referenced object lacks the component",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        target: A\n"}},
       "Main",
       "{dir}/Main.yaml:5:17: dangling reference \"A\": object \"A\" has no SceneTestTarget "
       "component"},
      {"event target lacks the called class",
       {{"Main.yaml",
         "objects:\n  - name: A\n    components:\n      - class: SceneTestAll\n"
         "        onClick:\n          - {target: A, call: SceneTestTarget.Ping}\n"}},
       "Main",
       "{dir}/Main.yaml:6:22: event call SceneTestTarget.Ping: object \"A\" has no "
       "SceneTestTarget component"},
      {"ambiguous path through duplicate siblings",
       {{"Main.yaml",
         "objects:\n  - name: A\n    children:\n      - name: Item\n      - name: Item\n"
         "    components:\n      - {class: SceneTestAll, other: A/Item}\n"}},
       "Main",
       "{dir}/Main.yaml:7:38: ambiguous reference \"A/Item\": \"A\" has 2 children named "
       "\"Item\""},
      {"missing scene", {}, "Nope", "scene \"Nope\" not found (no file {dir}/Nope.yaml)"},
      {"missing prefab",
       {{"Main.yaml", "objects:\n  - name: A\n  - prefab: Bike\n"}},
       "Main",
       "{dir}/Main.yaml:3:13: prefab \"Bike\" not found (no file {dir}/prefabs/Bike.yaml)"},
      {"missing prefab included by a prefab",
       {{"Main.yaml", "objects:\n  - prefab: Garage\n"},
        {"prefabs/Garage.yaml", "name: Garage\nchildren:\n  - prefab: ./Gone\n"}},
       "Main",
       "{dir}/prefabs/Garage.yaml:3:13: prefab \"./Gone\" not found (no file "
       "{dir}/prefabs/Gone.yaml)"},
      {"YAML syntax error",
       {{"Main.yaml", "objects:\n  - name: A\n    position: [1, 2\n"}},
       "Main",
       "{dir}/Main.yaml:4:1: YAML syntax error: end of sequence flow not found"},
      {"YAML syntax error in a prefab",
       {{"Main.yaml", "objects:\n  - prefab: Car\n"}, {"prefabs/Car.yaml", "name: A\n  bad: 1\n"}},
       "Main",
       "{dir}/prefabs/Car.yaml:2:6: YAML syntax error: illegal map value"},
      {"prefab include cycle",
       {{"Main.yaml", "objects:\n  - prefab: A\n"},
        {"prefabs/A.yaml", "name: A\nchildren:\n  - prefab: B\n"},
        {"prefabs/B.yaml", "name: B\nchildren:\n  - name: Leaf\n  - prefab: A\n"}},
       "Main",
       "{dir}/prefabs/B.yaml:4:13: prefab include cycle: A -> B -> A"},
      {"prefab including itself",
       {{"Main.yaml", "objects:\n  - prefab: Loop\n"}, {"prefabs/Loop.yaml", "prefab: Loop\n"}},
       "Main",
       "{dir}/prefabs/Loop.yaml:1:9: prefab include cycle: Loop -> Loop"},
      {"unknown override target",
       {{"Main.yaml",
         "objects:\n  - prefab: Car\n    overrides:\n      Wheels/Front:\n        active: false\n"},
        {"prefabs/Car.yaml", kCar}},
       "Main",
       "{dir}/Main.yaml:5:9: unknown override target \"Wheels/Front\": \"Car\" has no "
       "child \"Wheels\""},
      {"overrides without a prefab",
       {{"Main.yaml", "objects:\n  - name: A\n    overrides: {B: {active: false}}\n"}},
       "Main",
       "{dir}/Main.yaml:3:16: \"overrides\" need a \"prefab\" to override"},
      {"unknown object key",
       {{"Main.yaml", "objects:\n  - name: A\n    nmae: B\n"}},
       "Main",
       "{dir}/Main.yaml:3:11: unknown object key \"nmae\" (expected name, tag, layer, active, "
       "position, rotation, scale, components, children, prefab or overrides)"},
      {"object without a name",
       {{"Main.yaml", "objects:\n  - name: A\n    children:\n      - tag: Player\n"}},
       "Main",
       "{dir}/Main.yaml:4:9: object without \"name\""},
      {"name with a slash",
       {{"Main.yaml", "objects:\n  - name: A/B\n"}},
       "Main",
       "{dir}/Main.yaml:2:11: object name \"A/B\" contains '/'"},
      {"duplicate key",
       {{"Main.yaml", "objects:\n  - name: A\n    layer: 1\n    layer: 2\n"}},
       "Main",
       "{dir}/Main.yaml:4:5: duplicate key \"layer\""},
      {"objects not a list",
       {{"Main.yaml", "objects:\n  name: A\n"}},
       "Main",
       "{dir}/Main.yaml:2:3: expected a list of objects, found a map"},
      {"empty scene file",
       {{"Main.yaml", "# nothing yet\n"}},
       "Main",
       "{dir}/Main.yaml:1:1: empty scene file (expected \"objects:\" with a list of objects)"},
      {"fault after many objects were built",
       {{"Main.yaml",
         "objects:\n  - prefab: Car\n  - prefab: Car\n  - name: Z\n    components:\n"
         "      - {class: SceneTestAll, other: Car/Trunk}\n"},
        {"prefabs/Car.yaml", kCar}},
       "Main",
       "{dir}/Main.yaml:6:38: ambiguous reference \"Car/Trunk\": 2 objects named \"Car\""},
  };

  // A scene loaded before: it must survive every failed load untouched.
  write("Good.yaml",
        "objects:\n  - name: Keeper\n    components: [{class: SceneTestTarget, label: kept}]\n");
  ASSERT_TRUE(engine_.loadScene("Good")) << lastError();
  GameObject* keeper = find("Keeper");
  ASSERT_NE(keeper, nullptr);
  // The handle empties when its object is destroyed, so checking it as well as the raw pointer
  // proves that the same object is still alive, not a new one at the same address.
  ObjectRef keeperRef = keeper;
  // A copy, so a later comparison sees a root that was added, removed, replaced or moved.
  const std::vector<GameObject*> rootsBefore = engine_.roots();
  // Loading Good already ran the hooks of Keeper's component, so the checks compare with this
  // value and not with zero.
  const int hooksBefore = g_hookCalls;

  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [rel, text] : c.files) write(rel, text);
    std::string expected = c.expected;
    // A message can name the folder more than once, as the missing prefab case in Garage.yaml
    // does, so the search starts again until no {dir} is left. The 5 is the length of that marker.
    for (auto p = expected.find("{dir}"); p != std::string::npos; p = expected.find("{dir}"))
      expected.replace(p, 5, dir_.string());

    // Both ways of loading must give the same message. The files stay unchanged between the two
    // passes, so the second can also meet cooked copies written by the first, and positions must
    // survive cooking.
    for (bool async : {false, true}) {
      SCOPED_TRACE(async ? "asynchronous" : "at once");
      // Both passes expect the same text, so without this the second could pass on the error
      // logged by the first.
      Log::clear();
      if (async) {
        auto op = engine_.loadSceneAsync(c.scene);
        runFramesUntilDone(op);
        // failed and error are meaningful only once the load has ended, so the test stops here if
        // the frame cap was reached.
        ASSERT_TRUE(op->done);
        EXPECT_TRUE(op->failed);
        EXPECT_EQ(op->error, expected);
      } else {
        EXPECT_FALSE(engine_.loadScene(c.scene));
      }
      EXPECT_EQ(lastError(), expected);
      EXPECT_EQ(engine_.roots(), rootsBefore);
      EXPECT_EQ(keeperRef.get(), keeper);
      EXPECT_EQ(engine_.activeScene(), "Good");
      // Objects built before the fault was found must be dropped without having run onCreate or
      // onEnable. The last case checks this after whole prefabs have been built.
      EXPECT_EQ(g_hookCalls, hooksBefore);
    }
    // Stops one case's files from serving the next, for example a prefab that should be missing.
    // It also removes the files written beside dir_, which TearDown would not reach.
    for (const auto& [rel, text] : c.files) fs::remove(dir_ / rel);
  }
  EXPECT_EQ(keeper->getComponent<SceneTestTarget>()->label, "kept");
}

TEST_F(SceneFiles, OverriddenReferenceListIsParsedOnceWithItsFinalValue) {
  // The prefab's list of references is replaced by a longer one; a stale deferred reference
  // into the old list's storage would write freed memory (AddressSanitizer) or wrong slots.
  write("prefabs/P.yaml", R"(name: P
components: [{class: SceneTestAll, objs: [./A], targets: [./A, ./A]}]
children:
  - name: A
    components: [{class: SceneTestTarget}]
  - name: B
)");
  // objs grows from one entry to five and targets shrinks from two to none, so a reference kept
  // from the prefab's version would point into storage that has moved or is no longer in use.
  write("Main.yaml", R"(objects:
  - prefab: P
    components: [{class: SceneTestAll, objs: [./B, ./A, ./B, ./A, ./B], targets: []}]
)");
  ASSERT_TRUE(engine_.loadScene("Main")) << lastError();
  auto* all = comp<SceneTestAll>("P");
  ASSERT_EQ(all->objs.size(), 5u);
  // A and B alternate in the new list, so reading slots 0 and 3 shows both the new values and
  // their order.
  EXPECT_EQ(all->objs[0].get(), find("P/B"));
  EXPECT_EQ(all->objs[3].get(), find("P/A"));
  EXPECT_TRUE(all->targets.empty());
}

// ---- loading over several frames ----

TEST_F(SceneFiles, AsynchronousLoadSpansFramesWithRisingProgress) {
  SceneFileOptions o;
  o.objectsPerStep = 10;
  useSource(o);
  write("Old.yaml", "objects:\n  - name: OldThing\n");
  ASSERT_TRUE(engine_.loadScene("Old"));
  std::string big = "objects:\n";
  // Twenty groups of one parent and four children make 100 objects. Each child refers to G0/C0, an
  // object built in one of the first steps, so references have to hold across steps.
  for (int i = 0; i < 20; ++i) {
    big += "  - name: G" + std::to_string(i) + "\n    children:\n";
    for (int j = 0; j < 4; ++j)
      big += "      - name: C" + std::to_string(j) +
             "\n        components: [{class: SceneTestAll, other: G0/C0}]\n";
  }
  write("Big.yaml", big);

  auto op = engine_.loadSceneAsync("Big");
  std::vector<float> progress;
  int frames = 0;
  // The bound of 100 frames stops a load that never finishes from hanging the test; the ASSERT
  // after the loop then reports it.
  while (!op->done && frames < 100) {
    EXPECT_NE(find("OldThing"), nullptr) << "the old scene stays until the new one is complete";
    EXPECT_EQ(find("G0"), nullptr) << "staged objects are not in the world";
    engine_.frame(1.0 / 60);
    ++frames;
    progress.push_back(op->progress);
  }
  ASSERT_TRUE(op->done);
  EXPECT_FALSE(op->failed) << op->error;
  EXPECT_GE(frames, 10);  // 100 objects at 10 per step, plus reading and resolving
  // Progress may stand still between frames but must not fall.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_GT(progress[progress.size() / 2], progress.front());
  // The sample before the last must be below 1, so that 1.0 is reported only in the frame that
  // completes the load.
  EXPECT_LT(progress[progress.size() - 2], 1.0f);
  EXPECT_EQ(progress.back(), 1.0f);
  // The old scene is gone and the new one is in place after the same frame that set done, so there
  // is no frame in which both or neither are present.
  EXPECT_EQ(find("OldThing"), nullptr);
  EXPECT_EQ(engine_.roots().size(), 20u);
  EXPECT_EQ(comp<SceneTestAll>("G19/C3")->other.get(), find("G0/C0"));
  EXPECT_EQ(engine_.activeScene(), "Big");
}

TEST_F(SceneFiles, EngineShutdownDuringAsynchronousLoadDropsTheStagedObjects) {
  // Leaks of the half-built scene show under the sanitizer build.
  SceneFileOptions o;
  // Three objects at one per step cannot be finished in the two frames below, so the load is sure
  // to be caught half way.
  o.objectsPerStep = 1;
  write("Main.yaml", "objects:\n  - name: A\n  - name: B\n  - name: C\n");
  useSource(o);
  auto op = engine_.loadSceneAsync("Main");
  engine_.frame(1.0 / 60);
  engine_.frame(1.0 / 60);
  // Confirms that the load is still pending; if it had finished, the destruction of the engine
  // would not exercise the staged objects.
  EXPECT_FALSE(op->done);
  // The fixture's engine is destroyed after this test with the load still pending.
}

TEST_F(SceneFiles, SurvivorsStayAndCanBeReferencedByTheNextScene) {
  write("A.yaml",
        "objects:\n  - name: Manager\n    components: [{class: SceneTestTarget, label: m}]\n"
        "  - name: Scenery\n");
  // B.yaml has no object named Manager, so both the reference and the event call can only resolve
  // to the survivor of the scene before.
  write("B.yaml",
        "objects:\n  - name: Button\n    components:\n      - class: SceneTestAll\n"
        "        target: Manager\n        onClick: [{target: Manager, call: "
        "SceneTestTarget.Ping}]\n");
  ASSERT_TRUE(engine_.loadScene("A"));
  GameObject* manager = find("Manager");
  // The mark has to be set before the next load, since the objects of the old scene are destroyed
  // when the new one is put in place.
  engine_.markSurvive(manager);
  ObjectRef scenery = find("Scenery");
  ASSERT_TRUE(engine_.loadScene("B")) << lastError();
  // Scenery was not marked, so its handle has emptied, while the pointer check below shows that
  // Manager is the very same object and not a copy.
  EXPECT_FALSE(scenery);
  EXPECT_EQ(find("Manager"), manager);
  auto* button = comp<SceneTestAll>("Button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->target.get(), manager->getComponent<SceneTestTarget>());
  button->onClick.raise();
  EXPECT_EQ(manager->getComponent<SceneTestTarget>()->pings, 1);
  // The scene's own objects come first when names collide with a survivor.
  write("C.yaml",
        "objects:\n  - name: Manager\n    components: [{class: SceneTestTarget}]\n"
        "  - name: User\n    components: [{class: SceneTestAll, other: Manager}]\n");
  ASSERT_TRUE(engine_.loadScene("C")) << lastError();
  // The survivor keeps its place at the front of the roots, so index 1 is the Manager built from
  // C.yaml.
  GameObject* fresh = engine_.roots().at(1);
  EXPECT_NE(fresh, manager);
  // Two roots are now named Manager. Within one file that would be an ambiguous reference, but a
  // survivor only counts when the scene has no object of that name.
  EXPECT_EQ(comp<SceneTestAll>("User")->other.get(), fresh);
}

// ---- cooked copies ----

TEST_F(SceneFiles, CookedCopiesFollowTheSourceAndKeepItsPositions) {
  write("Main.yaml", "objects:\n  - name: A\n    layer: 4\n");
  ASSERT_TRUE(engine_.loadScene("Main"));
  // The copy is named after the source file, with its extension kept and .cooked added.
  const fs::path cooked = dir_ / ".cooked" / "Main.yaml.cooked";
  ASSERT_TRUE(fs::exists(cooked));
  // The cook folder carries its own .gitignore, which lets git leave out the copies when the
  // folder lies inside a working tree.
  EXPECT_TRUE(fs::exists(dir_ / ".cooked" / ".gitignore"));
  // Loads again with the source unchanged and a copy in place; the layer must come out the same as
  // from the YAML.
  ASSERT_TRUE(engine_.loadScene("Main"));
  EXPECT_EQ(find("A")->layer, 4);

  // An edited source wins over its stale cooked copy.
  write("Main.yaml", "objects:\n  - name: A\n    layer: 5\n");
  ASSERT_TRUE(engine_.loadScene("Main"));
  EXPECT_EQ(find("A")->layer, 5);

  // A damaged cooked copy is ignored and rewritten.
  std::ofstream(cooked, std::ios::binary | std::ios::trunc) << "ELIMIACK garbage";
  ASSERT_TRUE(engine_.loadScene("Main"));
  EXPECT_EQ(find("A")->layer, 5);

  // Errors found in a cooked tree still point into the YAML source.
  write("Main.yaml", "objects:\n  - name: A\n    layer: five\n");
  const std::string expected = where("Main.yaml") + ":3:12: expected int, found \"five\"";
  EXPECT_FALSE(engine_.loadScene("Main"));
  EXPECT_EQ(lastError(), expected);
  EXPECT_FALSE(engine_.loadScene("Main"));
  EXPECT_EQ(lastError(), expected);
}

TEST_F(SceneFiles, CookingCanBeTurnedOff) {
  SceneFileOptions o;
  // useSource still fills in a cook folder, so this also shows that the switch wins over a folder
  // that is set.
  o.cook = false;
  useSource(o);
  write("Main.yaml", "objects:\n  - name: A\n");
  ASSERT_TRUE(engine_.loadScene("Main"));
  EXPECT_FALSE(fs::exists(dir_ / ".cooked"));
}

// By default the cooked copies live in the user's cache folder, one folder per scene folder,
// and never beside the scenes; without a cache folder nothing is cooked.
TEST_F(SceneFiles, CookedCopiesGoToTheUsersCacheFolder) {
  const char* savedXdg = std::getenv("XDG_CACHE_HOME");
  const char* savedHome = std::getenv("HOME");
  // The text is copied at once because setenv and unsetenv may invalidate the pointers from
  // getenv. After this line savedXdg and savedHome only tell whether the variable was set at all.
  const std::string keepXdg = savedXdg ? savedXdg : "", keepHome = savedHome ? savedHome : "";
  // Lies beside dir_ and not inside it, so TearDown does not remove it and the end of this test
  // has to.
  const fs::path cache = dir_.string() + "-cache";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // Both folders hold a Main.yaml. If they shared one cook folder, their copies would have the
  // same name and replace each other.
  write("scenes/Main.yaml", "objects:\n  - name: A\n    layer: 4\n");
  write("other/Main.yaml", "objects:\n  - name: B\n");

  const fs::path cookDir = defaultCookDirectory(dir_ / "scenes");
  EXPECT_EQ(cookDir.parent_path(), cache / "elimia" / "cooked");
  EXPECT_NE(cookDir, defaultCookDirectory(dir_ / "other")) << "each scene folder has its own";
  // The same folder reached through x/.., where x is never created, must map to the same cook
  // folder. Otherwise each spelling of a path would get its own set of copies.
  EXPECT_EQ(cookDir, defaultCookDirectory(dir_ / "x" / ".." / "scenes"));
  // Calls fileSceneSource directly, because useSource would fill in a cook folder and the default
  // would never be used.
  engine_.setSceneSource(fileSceneSource(dir_ / "scenes"));
  ASSERT_TRUE(engine_.loadScene("Main")) << lastError();
  EXPECT_TRUE(fs::exists(cookDir / "Main.yaml.cooked"));
  EXPECT_FALSE(fs::exists(dir_ / "scenes" / ".cooked")) << "nothing is written beside the scenes";
  ASSERT_TRUE(engine_.loadScene("Main"));  // from the cooked copy
  EXPECT_EQ(find("A")->layer, 4);

  // HOME is the usual fallback when XDG_CACHE_HOME is not set, so both have to go before there is
  // no cache folder to find.
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  // An empty path is how the function reports that there is no place to cook to.
  EXPECT_EQ(defaultCookDirectory(dir_ / "other"), fs::path());
  engine_.setSceneSource(fileSceneSource(dir_ / "other"));
  EXPECT_TRUE(engine_.loadScene("Main")) << "no cache folder: the scene loads uncooked";
  EXPECT_FALSE(fs::exists(dir_ / "other" / ".cooked"));

  // Sets or unsets each variable as it was before, since an empty value is not the same as no
  // value and later tests share this environment.
  savedXdg ? setenv("XDG_CACHE_HOME", keepXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  savedHome ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
  std::error_code ec;
  fs::remove_all(cache, ec);
}

TEST(SceneData, CookedTreeRoundTripsAndRejectsDamage) {
  const std::string file = "demo.yaml";
  // A small text with a list, a quoted scalar, nested maps and two spellings of null, the ~ and
  // the empty value, so the round trip covers each kind of node.
  DataNode tree = parseYamlData("a: [1, \"two\", ~]\nb:\n  c: {d: x}\nempty:\n", file);
  // The 42 stands in for the hash of the source text. It is only compared when the copy is read,
  // so any number works as long as both calls use the same one.
  std::string bytes = cookDataTree(tree, 42);
  DataNode back;
  ASSERT_TRUE(uncookDataTree(bytes, 42, file, back));
  // Walks both trees side by side. It is a std::function because the lambda has to call itself by
  // name.
  std::function<void(const DataNode&, const DataNode&)> same = [&](const DataNode& x,
                                                                   const DataNode& y) {
    ASSERT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.scalar, y.scalar);
    EXPECT_EQ(x.quoted, y.quoted);
    EXPECT_EQ(x.mark.str(), y.mark.str());
    // The counts are asserted before the loop so that the index stays valid in both trees. An
    // ASSERT leaves only the current call of the lambda, and the outer calls go on.
    ASSERT_EQ(x.items.size(), y.items.size());
    for (std::size_t i = 0; i < x.items.size(); ++i) same(x.items[i], y.items[i]);
    ASSERT_EQ(x.entries.size(), y.entries.size());
    for (std::size_t i = 0; i < x.entries.size(); ++i) {
      EXPECT_EQ(x.entries[i].first, y.entries[i].first);
      same(x.entries[i].second, y.entries[i].second);
    }
  };
  same(tree, back);
  EXPECT_FALSE(uncookDataTree(bytes, 43, file, back)) << "cooked from another source text";
  // Tries every proper prefix, from the empty string to the copy short of its last byte, so a cut
  // at any field boundary is covered too.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(uncookDataTree(std::string_view(bytes).substr(0, n), 42, file, back))
        << "accepted a copy cut at " << n;
  // Bytes after the end of the tree are refused as well; a copy must have exactly the length that
  // was written.
  EXPECT_FALSE(uncookDataTree(bytes + "x", 42, file, back));
  EXPECT_NE(hashSourceText("layer: 4\n"), hashSourceText("layer: 5\n"));
  // The view has an explicit length of 3 and so includes the zero byte. A hash that stopped at the
  // zero would see "ab" twice and miss the difference.
  EXPECT_NE(hashSourceText("ab"), hashSourceText(std::string_view("ab\0", 3)));
}

TEST(SceneData, YamlBecomesATreeWithOneBasedMarks) {
  DataNode t = parseYamlData("top:\n  - plain\n  - \"quoted\"\n  - 'null'\n  - null\n", "m.yaml");
  ASSERT_TRUE(t.isMap());
  const DataNode* top = t.find("top");
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->items.size(), 4u);
  // In "  - plain" the list begins at its dash in column 3 and the item at its text in column 5,
  // so a list and its first item have different marks.
  EXPECT_EQ(top->mark.str(), "m.yaml:2:3");
  EXPECT_EQ(top->items[0].mark.str(), "m.yaml:2:5");
  EXPECT_FALSE(top->items[0].quoted);
  EXPECT_TRUE(top->items[1].quoted);
  EXPECT_TRUE(top->items[2].isScalar());
  // Quotes turn null into ordinary text, while the bare word on the next line of the YAML becomes
  // a null node.
  EXPECT_EQ(top->items[2].scalar, "null");
  EXPECT_TRUE(top->items[3].isNull());

  // Anchors and aliases copy the anchored tree.
  DataNode a = parseYamlData("base: &b {x: 1}\ncopy: *b\n", "m.yaml");
  ASSERT_TRUE(a.find("copy")->isMap());
  EXPECT_EQ(a.find("copy")->find("x")->scalar, "1");

  struct Bad {
    const char* text;
    const char* error;
  };
  // Each error is compared with its full position. For the unclosed list that is 2:1, where the
  // text ended, and not the line on which the bracket was opened.
  for (const Bad& b : std::vector<Bad>{
           {"a: 1\n---\nb: 2\n", "m.yaml:2:1: expected one YAML document, found more"},
           {"a: 1\na: 2\n", "m.yaml:2:1: duplicate key \"a\""},
           {"[1]: x\n", "m.yaml:1:1: map keys must be plain names"},
           {"a: [1\n", "m.yaml:2:1: YAML syntax error: end of sequence flow not found"},
       }) {
    SCOPED_TRACE(b.text);
    try {
      parseYamlData(b.text, "m.yaml");
      // Reached only if nothing was thrown; without it, input that is wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()), b.error);
    }
  }
}

}  // namespace
}  // namespace elimia
