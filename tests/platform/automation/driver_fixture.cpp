// Registrations and scenes of the driver tests' ground (see driver_fixture.h).
#include "driver_fixture.h"

namespace driver_test {

// The empty body exposes no members to scripts. The class is registered all the same, as add<T>
// looks it up through classOf.
ELIMIA_COMPONENT(DriverTestKeeper, Component) {}

ELIMIA_COMPONENT(DriverTestDice, Component) {}

ELIMIA_COMPONENT(DriverTestQuitter, Component) {}

// These strings are the names that scripts use, so a rename here changes the script language of
// every test built on this fixture.
ELIMIA_COMPONENT(DriverTestCounter, Component) {
  r.field("count", &DriverTestCounter::count);
  r.field("rate", &DriverTestCounter::rate);
  r.field("flag", &DriverTestCounter::flag);
  r.field("label", &DriverTestCounter::label);
  r.field("mode", &DriverTestCounter::mode);
  r.field("values", &DriverTestCounter::values);
  r.field("record", &DriverTestCounter::record);
  r.field("records", &DriverTestCounter::records);
  r.field("target", &DriverTestCounter::target);
  r.field("peer", &DriverTestCounter::peer);
  r.field("targets", &DriverTestCounter::targets);
  r.field("where", &DriverTestCounter::where);
  r.op("Add", &DriverTestCounter::Add);
  r.op("Reset", &DriverTestCounter::Reset);
  r.op("SetLabel", &DriverTestCounter::SetLabel);
  r.op("SetRate", &DriverTestCounter::SetRate);
  r.op("SetFlag", &DriverTestCounter::SetFlag);
  r.op("SlowDown", &DriverTestCounter::SlowDown);
  r.op("Quit", &DriverTestCounter::Quit);
  r.op("Say", &DriverTestCounter::Say);
  r.op("HideTarget", &DriverTestCounter::HideTarget);
  r.op("DestroyTarget", &DriverTestCounter::DestroyTarget);
  r.op("CountUp", &DriverTestCounter::CountUp);
}

ELIMIA_COMPONENT(DriverTestSplash, Component) {
  r.op("Next", &DriverTestSplash::Next);
}

ELIMIA_COMPONENT(DriverTestTicker, Component) {
  r.field("frames", &DriverTestTicker::frames);
}

// The constant exists for its initializer, which registers the plugin during static
// initialization, before any test constructs a driver.
[[maybe_unused]] const bool kPluginAdded = addAutomationPlugin([](AutomationHooks& h, Engine& e) {
  auto* ads = e.system<DriverTestAdSystem>();
  // Without the ad system the hook is left as it was, so only a test that adds the system first
  // sees ad calls recorded.
  if (!ads) return;
  // Captures a plain pointer, so the hook must not be called once the system is gone. A call with
  // "Main", true, false records "Main rewarded unready".
  h.setAdReady = [ads](const std::string& n, bool rewarded, bool ready) {
    ads->calls.push_back(n + (rewarded ? " rewarded" : "") + (ready ? " ready" : " unready"));
  };
});

SceneSource sourceOf(std::map<std::string, SceneMaker> scenes) {
  // The map is captured by copy, so the source stays usable after the argument is gone.
  return [scenes](const std::string& name, bool async) -> std::unique_ptr<SceneBuild> {
    auto it = scenes.find(name);
    // An unknown name yields a build that carries an error, not a null pointer, so the caller
    // learns of it through failed() and error().
    if (it == scenes.end())
      return std::make_unique<TestBuild>(std::vector<GameObject*>{}, 1,
                                         "no scene \"" + name + "\"");
    std::vector<GameObject*> roots;
    // The objects are made at once, when the scene is requested; the build only counts steps
    // before handing them over. An asynchronous load is done on the fifth step() and a direct one
    // on the first.
    it->second(Engine::current(), roots);
    return std::make_unique<TestBuild>(std::move(roots), async ? 5 : 1, "");
  };
}

std::map<std::string, SceneMaker> testSceneMakers() {
  std::map<std::string, SceneMaker> m;
  m["Splash"] = [](Engine& e, std::vector<GameObject*>& roots) {
    GameObject* splash = e.createStaged("Splash", nullptr);
    add<DriverTestSplash>(splash);
    add<DriverTestTicker>(splash);
    // A root of its own, because it marks itself to survive and must not take the splash along.
    GameObject* keeper = e.createStaged("Keeper", nullptr);
    add<DriverTestKeeper>(keeper);
    add<DriverTestCounter>(keeper)->label = "keeper";
    roots = {splash, keeper};
  };
  m["Menu"] = [](Engine& e, std::vector<GameObject*>& roots) {
    GameObject* menu = e.createStaged("Menu", nullptr);
    add<DriverTestCounter>(menu)->count = 10;
    GameObject* hidden = e.createStaged("Hidden", nullptr);
    // 99 against the menu's 10 shows at once which counter a lookup reached, the active or the
    // inactive one.
    add<DriverTestCounter>(hidden)->count = 99;
    hidden->setActive(false);
    roots = {menu, hidden};
  };
  // Play: Board (counter #1 after the keeper) with children Lamp (active) and Off (inactive),
  // Second (counter #2) and Dice.
  m["Play"] = [](Engine& e, std::vector<GameObject*>& roots) {
    GameObject* board = e.createStaged("Board", nullptr);
    GameObject* lamp = e.createStaged("Lamp", board);
    GameObject* off = e.createStaged("Off", board);
    off->setActive(false);
    auto* b = add<DriverTestCounter>(board);
    b->count = 1;
    b->label = "board";
    b->mode = Mode::Running;
    // Speed 2.5 and 3 laps, in the order of the fields of Lap.
    b->record = {2.5f, 3};
    b->records = {{1, 1}, {4, 2}};
    b->target = lamp;
    b->targets = {lamp, off};
    GameObject* second = e.createStaged("Second", nullptr);
    auto* s = add<DriverTestCounter>(second);
    s->count = 2;
    s->peer = b;
    // Points at an inactive object under another root, while Board's own target is active.
    s->target = off;
    GameObject* dice = e.createStaged("Dice", nullptr);
    add<DriverTestDice>(dice);
    // Lamp and Off are missing here because they belong to Board; only top-level objects are
    // handed over.
    roots = {board, second, dice};
  };
  m["Quitting"] = [](Engine& e, std::vector<GameObject*>& roots) {
    GameObject* q = e.createStaged("Quitter", nullptr);
    add<DriverTestQuitter>(q);
    roots = {q};
  };
  return m;
}

SceneSource testScenes() {
  return sourceOf(testSceneMakers());
}

}  // namespace driver_test
