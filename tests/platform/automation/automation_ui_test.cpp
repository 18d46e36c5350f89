// The automation driver on the user interface and input: press and pressable over a menu whose
// buttons are shown, or out of a player's reach in each way a menu hides or locks them; the
// text, fill and interactable lookups; and keys and holds as game code reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/scene/scene_loader.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/script_checks.h"

namespace driver_ui_test {

using namespace elimia;

// The far end of the menu's bindings, and a reader of the keyboard: each frame it notes every
// key with an edge or held, as "NAME:" followed by D (went down), H (held), U (went up) or -.
class UiDriverProbe : public Component {
 public:
  // Binding targets append here in call order, so a test that compares the whole list catches an
  // extra or repeated tap as well as a missing one.
  std::vector<std::string> calls;
  // One entry for each onFrame call. The size taken before a script step therefore marks where
  // that step's frames begin.
  std::vector<std::string> keyFrames;
  // These designate objects, so a lookup through them has to find the label, image or control on
  // the object. scoreLabel and bar designate the component itself.
  ObjectRef scoreObject, play, locked, grouped, hidden;
  Ref<UiText> scoreLabel;
  Ref<UiImage> bar;

  void note(std::string s) { calls.push_back(std::move(s)); }
  void Ping() { note("Ping"); }
  void Pick(int level) { note("Pick " + std::to_string(level)); }
  void SetSound(bool on) { note(std::string("SetSound ") + (on ? "true" : "false")); }
  void OpenHidden() { note("OpenHidden"); }
  void OpenInner() { note("OpenInner"); }
  void OpenLocked() { note("OpenLocked"); }
  void OpenGrouped() { note("OpenGrouped"); }
  void OpenSwitched() { note("OpenSwitched"); }
  void OpenCovered() { note("OpenCovered"); }
  void Never() { note("Never"); }
  // The delay is game time: at 60 frames per second 0.25 s is 15 frames, so Reveal comes only if
  // the script goes on running frames.
  void RevealLater() { invoke("Reveal", 0.25); }
  void Reveal() {
    if (hidden) hidden->setActive(true);
  }

  void onFrame() override {
    std::string f;
    // Keys are visited in enum order, so two keys active in one frame share an entry in that
    // order, parted by a space.
    for (std::size_t i = 0; i < kKeyCount; ++i) {
      const Key k = static_cast<Key>(i);
      // The three states are independent and all are noted: the frame of a press is both down and
      // held ("E:DH-"), the frame of the release is only up ("E:--U").
      const bool d = Input::keyDown(k), h = Input::keyHeld(k), u = Input::keyUp(k);
      if (!d && !h && !u) continue;
      if (!f.empty()) f += ' ';
      f += std::string(keyName(k)) + ":" + (d ? "D" : "-") + (h ? "H" : "-") + (u ? "U" : "-");
    }
    // Pushed even when no key is active. Skipping empty frames would break the match between
    // entries and frames that the key tests count on.
    keyFrames.push_back(f);
  }
};

// These strings are what the scene's bindings and the scripts spell, so renaming one means
// changing kMenu and the script texts too. The two logs are left out because the tests read them
// from C++.
ELIMIA_COMPONENT(UiDriverProbe, Component) {
  r.field("scoreObject", &UiDriverProbe::scoreObject);
  r.field("play", &UiDriverProbe::play);
  r.field("locked", &UiDriverProbe::locked);
  r.field("grouped", &UiDriverProbe::grouped);
  r.field("hidden", &UiDriverProbe::hidden);
  r.field("scoreLabel", &UiDriverProbe::scoreLabel);
  r.field("bar", &UiDriverProbe::bar);
  r.op("Ping", &UiDriverProbe::Ping);
  r.op("Pick", &UiDriverProbe::Pick);
  r.op("SetSound", &UiDriverProbe::SetSound);
  r.op("OpenHidden", &UiDriverProbe::OpenHidden);
  r.op("OpenInner", &UiDriverProbe::OpenInner);
  r.op("OpenLocked", &UiDriverProbe::OpenLocked);
  r.op("OpenGrouped", &UiDriverProbe::OpenGrouped);
  r.op("OpenSwitched", &UiDriverProbe::OpenSwitched);
  r.op("OpenCovered", &UiDriverProbe::OpenCovered);
  r.op("Never", &UiDriverProbe::Never);
  r.op("RevealLater", &UiDriverProbe::RevealLater);
  r.op("Reveal", &UiDriverProbe::Reveal);
}

namespace {

// One menu with a control for each way a player can or cannot reach it. Level2 comes after
// Level1, so it is drawn in front.
const char* kMenu = R"(objects:
  - name: Probe
    components:
      - class: UiDriverProbe
        scoreObject: Canvas/Score
        scoreLabel: Canvas/Score
        bar: Canvas/Bar
        play: Canvas/Play
        locked: Canvas/Locked
        grouped: Canvas/Group/Grouped
        hidden: Canvas/Hidden
  - name: Canvas
    components: [{class: UiCanvas}]
    children:
      - name: Play
        components:
          - {class: UiImage}
          - class: UiButton
            onClick: [{target: Probe, call: UiDriverProbe.Ping}]
        children:
          - name: Caption
            components: [{class: UiText, text: Play}]
      - name: Level1
        components:
          - class: UiButton
            onClick: [{target: Probe, call: UiDriverProbe.Pick, arg: 1}]
      - name: Level2
        components:
          - class: UiButton
            onClick: [{target: Probe, call: UiDriverProbe.Pick, arg: 2}]
      - name: Sound
        components:
          - class: UiToggle
            onValueChanged: [{target: Probe, call: UiDriverProbe.SetSound}]
      - name: Hidden
        active: false
        components:
          - class: UiButton
            onClick: [{target: Probe, call: UiDriverProbe.OpenHidden}]
      - name: Panel
        active: false
        children:
          - name: Inner
            components:
              - class: UiButton
                onClick: [{target: Probe, call: UiDriverProbe.OpenInner}]
      - name: Locked
        components:
          - class: UiButton
            interactable: false
            onClick: [{target: Probe, call: UiDriverProbe.OpenLocked}]
      - name: Group
        components: [{class: UiGroup, interactable: false}]
        children:
          - name: Grouped
            components:
              - class: UiButton
                onClick: [{target: Probe, call: UiDriverProbe.OpenGrouped}]
      - name: Switched
        components:
          - class: UiButton
            enabled: false
            onClick: [{target: Probe, call: UiDriverProbe.OpenSwitched}]
      - name: Score
        components: [{class: UiText, text: "30"}]
      - name: Bar
        components: [{class: UiImage, type: Filled, fillAmount: 0.25}]
      - name: Volume
        components: [{class: UiSlider, fill: Canvas/Volume/Fill}]
        children:
          - name: Fill
            components: [{class: UiImage, type: Filled}]
  - name: Overlay
    components: [{class: UiCanvas, enabled: false}]
    children:
      - name: Covered
        components:
          - class: UiButton
            onClick: [{target: Probe, call: UiDriverProbe.OpenCovered}]
)";

// Must be called while a test is running, as current_test_info() is null otherwise. The process id
// and the test name keep test processes that run side by side out of each other's files.
std::filesystem::path sceneFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::temp_directory_path() /
             ("elimia-driver-ui-" + std::to_string(::getpid()) + "-" + test->name());
  // A folder left by an earlier process with the same id would otherwise mix its files with the
  // new ones.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before a scene source reads it.
  std::ofstream(dir / "Splash.yaml") << "objects: []\n";
  std::ofstream(dir / "Menu.yaml") << kMenu;
  return dir;
}

// Each call empties and rewrites the folder. Two calls within one test, as in the plugin test at
// the end, yield sources over the same path with the same contents.
SceneSource menuScenes() {
  SceneFileOptions o;
  o.cook = false;
  return fileSceneSource(sceneFolder(), o);
}

using Strings = std::vector<std::string>;

// A driver with its plugins installed, as the executable makes it, over the menu scene.
class DriverUi : public ::testing::Test {
 protected:
  // The body runs after engine and driver have been built, so clear() also drops what their
  // construction logged.
  DriverUi() {
    Log::setEcho(false);
    Log::clear();
  }
  ~DriverUi() override { Log::setEcho(true); }

  // An empty result means that the whole script passed; otherwise it holds the failure that
  // expectFailure compares.
  std::optional<ScriptFailure> run(std::string_view text) { return driver.run(text, "ui.txt"); }
  // Opening the menu again replaces it with a fresh one. The test of unreachable controls relies
  // on that to begin each case with an empty call list and the previous change undone.
  void openMenu() { ASSERT_FALSE(run("open Menu")) << "the menu scene does not load"; }
  // Searched anew on each call, because every opening of the menu makes another probe and a kept
  // reference would point at the old one. A menu must be open, since the result is dereferenced.
  UiDriverProbe& probe() { return *engine.findFirst<UiDriverProbe>(); }
  // Inactive objects are found as well, which lets a test fetch Canvas/Hidden in order to activate
  // it.
  GameObject& object(const char* path) {
    GameObject* o = engine.findObject(path);
    EXPECT_TRUE(o) << path;
    return *o;
  }

  // Must stay above driver, which is constructed with a reference to it and, being declared later,
  // is destroyed first.
  Engine engine;
  Automation driver{engine, menuScenes()};
};

// ---- press and pressable ----

TEST_F(DriverUi, PressTapsTheShownButtonOnceThenRunsAFrame) {
  openMenu();
  // Taken after the menu has opened, so the frames spent on loading do not count towards the
  // press.
  const std::uint64_t before = engine.time().frameCount;
  EXPECT_PASSES(run("press UiDriverProbe.Ping"));
  EXPECT_EQ(probe().calls, Strings{"Ping"});
  EXPECT_EQ(engine.time().frameCount, before + 1);
  // With an argument the binding's argument must match; without one the front-most wins.
  EXPECT_PASSES(run(R"(
press UiDriverProbe.Pick 1
press UiDriverProbe.Pick 2
press UiDriverProbe.Pick
)"));
  EXPECT_EQ(probe().calls, (Strings{"Ping", "Pick 1", "Pick 2", "Pick 2"}));
  // A toggle is tapped through its change event, which passes the new state.
  EXPECT_PASSES(run("press UiDriverProbe.SetSound\npress UiDriverProbe.SetSound"));
  EXPECT_EQ(probe().calls,
            (Strings{"Ping", "Pick 1", "Pick 2", "Pick 2", "SetSound true", "SetSound false"}));
  // Pick 3 is false because the two level buttons carry only 1 and 2. Never is registered but
  // bound by no control, and asking about it is still a plain false, not a script error.
  EXPECT_PASSES(run(R"(
expect pressable UiDriverProbe.Ping true
expect pressable UiDriverProbe.Pick 2 true
expect pressable UiDriverProbe.Pick true
expect pressable UiDriverProbe.Pick 3 false
expect pressable UiDriverProbe.Never false
)"));
}

TEST_F(DriverUi, ControlsAPlayerCannotTapAreNeitherPressedNorPressable) {
  struct Case {
    // Both the method in the query and the text the probe notes when it is called, so one string
    // serves for the press and for the expected call.
    const char* op;
    // The bracketed reason in the failure message. When the obstacle sits on an ancestor, the
    // message names that ancestor too.
    const char* why;
    const char* fixAt;                     // the object to change
    std::function<void(GameObject&)> fix;  // puts the control within reach
  };
  // Each control is blocked by exactly one thing, so a single change must be enough to make it
  // pressable. For Inner, Grouped and Covered that change is made on an ancestor, not on the
  // button.
  const Case cases[] = {
      {"OpenHidden", "\"Canvas/Hidden\" is inactive", "Canvas/Hidden",
       [](GameObject& o) { o.setActive(true); }},
      {"OpenInner", "\"Canvas/Panel/Inner\" is under the inactive \"Canvas/Panel\"", "Canvas/Panel",
       [](GameObject& o) { o.setActive(true); }},
      {"OpenLocked", "\"Canvas/Locked\" is not interactable", "Canvas/Locked",
       [](GameObject& o) { o.getComponent<UiControl>()->setInteractable(true); }},
      {"OpenGrouped",
       "\"Canvas/Group/Grouped\" is in the non-interactable group of \"Canvas/Group\"",
       "Canvas/Group", [](GameObject& o) { o.getComponent<UiGroup>()->interactable = true; }},
      {"OpenSwitched", "the UiButton on \"Canvas/Switched\" is disabled", "Canvas/Switched",
       [](GameObject& o) { o.getComponent<UiButton>()->setEnabled(true); }},
      {"OpenCovered", "\"Overlay/Covered\" is under the disabled canvas of \"Overlay\"", "Overlay",
       [](GameObject& o) { o.getComponent<UiCanvas>()->setEnabled(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    openMenu();
    const std::string query = std::string("UiDriverProbe.") + c.op;
    // The leading "frames 1" puts the press on the second line, so the expected 2 checks that the
    // failure reports the line of the failing command and not the start of the script.
    expectFailure(run("frames 1\npress " + query), 2,
                  "no shown, interactable control calls " + query + " (" + c.why + ")");
    // A query about an unreachable control answers false and passes when false is expected.
    // Expecting true fails with found and expected values only, without the reason that press
    // gives.
    EXPECT_PASSES(run("expect pressable " + query + " false"));
    expectFailure(run("expect pressable " + query + " true"), 1,
                  "expected pressable " + query + " true, found false");
    // Neither the failed press nor the two queries may have reached the binding.
    EXPECT_EQ(probe().calls, Strings{});
    // The same control, once within reach, is pressed.
    c.fix(object(c.fixAt));
    EXPECT_PASSES(run("expect pressable " + query + " true\npress " + query));
    EXPECT_EQ(probe().calls, Strings{c.op});
  }
}

TEST_F(DriverUi, AControlUnderADisabledCanvasGivesWayToOneOutsideAnyCanvas) {
  openMenu();
  // Both rank behind every shown control; the hidden one comes first in the hierarchy.
  GameObject* loose = engine.createObject("Loose");
  auto* button = loose->addComponent<UiButton>();
  // Bound to the same method as Overlay/Covered, so the query matches two controls and the driver
  // has to choose between them.
  button->onClick.bind(engine.findObject("Probe"), "UiDriverProbe", "OpenCovered");
  int looseTaps = 0;
  // Both buttons would make the probe note OpenCovered, so the call list cannot tell which one was
  // tapped. This counter hears only the loose button.
  button->onClick.subscribe([&] { ++looseTaps; });
  EXPECT_PASSES(run("press UiDriverProbe.OpenCovered"));
  EXPECT_EQ(looseTaps, 1);
  EXPECT_EQ(probe().calls, Strings{"OpenCovered"});
}

TEST_F(DriverUi, AFailedPressSaysWhatItLookedFor) {
  openMenu();
  expectFailure(run("press UiDriverProbe.Never"), 1,
                "no shown, interactable control calls UiDriverProbe.Never (no control binds "
                "UiDriverProbe.Never)");
  expectFailure(run("\npress UiDriverProbe.Pick 3"), 2,
                "no shown, interactable control calls UiDriverProbe.Pick 3 (\"Canvas/Level1\" "
                "calls it with 1; \"Canvas/Level2\" calls it with 2)");
  EXPECT_EQ(probe().calls, Strings{});
}

TEST_F(DriverUi, UntilWaitsForAControlToBecomePressable) {
  openMenu();
  const std::uint64_t before = engine.time().frameCount;
  // The call and the check that finally succeeds add no frames of their own: 15 frames of waiting
  // and 1 for the press make the 16 expected below.
  EXPECT_PASSES(run(R"(
call UiDriverProbe.RevealLater
until 1 pressable UiDriverProbe.OpenHidden true
press UiDriverProbe.OpenHidden
)"));
  EXPECT_EQ(probe().calls, Strings{"OpenHidden"});
  // Revealed in the 15th frame (0.25 s of game time), then one frame for the press.
  EXPECT_EQ(engine.time().frameCount, before + 16);
}

// ---- labels, fills and interactable ----

TEST_F(DriverUi, TextReadsTheLabelTheReferenceDesignates) {
  openMenu();
  // A reference to the label and a reference to its object read the same text. The number after #
  // counts labels in hierarchy order from 0: the caption under Play is 0 and Score is 1, so
  // setText on UiText#1 changes what scoreLabel reads.
  EXPECT_PASSES(run(R"(
expect text UiDriverProbe.scoreLabel = "30"
expect text UiDriverProbe.scoreObject = "30"
expect text UiText#0 = "Play"
call UiText#1.setText "45 coins"
expect text UiDriverProbe.scoreLabel = "45 coins"
)"));
  // The whole text is compared, so the matching start "45" is not enough; in the next check a
  // single trailing space is a difference too.
  expectFailure(run("expect text UiDriverProbe.scoreLabel = \"45\""), 1,
                "expected text UiDriverProbe.scoreLabel = \"45\", found \"45 coins\"");
  expectFailure(run("expect text UiDriverProbe.scoreObject = \"45 coins \""), 1,
                "expected text UiDriverProbe.scoreObject = \"45 coins \", found \"45 coins\"");
  // The button's object holds no label itself; its caption is a child.
  expectFailure(run("expect text UiDriverProbe.play = \"Play\""), 1,
                "expected text UiDriverProbe.play = \"Play\", found no UiText on \"Canvas/Play\" "
                "(UiDriverProbe.play); \"Canvas/Play/Caption\" below it has one");
  // Nothing below the bar holds a label, so this message ends without the hint that pointed to the
  // button's caption.
  expectFailure(run("expect text UiDriverProbe.bar = \"\""), 1,
                "expected text UiDriverProbe.bar = \"\", found no UiText on \"Canvas/Bar\" "
                "(UiDriverProbe.bar)");
}

TEST_F(DriverUi, FillReadsTheImageWithinAThousandth) {
  openMenu();
  // 0.2509 and 0.2491 both lie 0.0009 from the scene's 0.25 and pass; 0.2515 further down is
  // 0.0015 away and fails. Play's image sets no fill amount and reads as 1. The last lines follow
  // the slider's own reference to its fill image, which goes from 0 to 0.6 with the slider's
  // value.
  EXPECT_PASSES(run(R"(
expect fill UiDriverProbe.bar = 0.25
expect fill UiDriverProbe.bar = 0.2509
expect fill UiDriverProbe.bar = 0.2491
expect fill UiDriverProbe.play = 1
expect fill UiSlider.fill = 0
call UiSlider.setValue 0.6
expect fill UiSlider.fill = 0.6
)"));
  expectFailure(run("expect fill UiDriverProbe.bar = 0.2515"), 1,
                "expected fill UiDriverProbe.bar = 0.2515, found 0.25");
  expectFailure(run("expect fill UiDriverProbe.scoreObject = 1"), 1,
                "expected fill UiDriverProbe.scoreObject = 1, found no UiImage on \"Canvas/Score\" "
                "(UiDriverProbe.scoreObject)");
}

TEST_F(DriverUi, InteractableFollowsTheFlagActivityAndGroups) {
  openMenu();
  // Three separate causes give false: Locked has its own flag off, Grouped stands under a group
  // that is not interactable, and Hidden is inactive. UiButton#0 is Play, the first button in the
  // hierarchy.
  EXPECT_PASSES(run(R"(
expect interactable UiDriverProbe.play true
expect interactable UiButton#0 true
expect interactable UiDriverProbe.locked false
expect interactable UiDriverProbe.grouped false
expect interactable UiDriverProbe.hidden false
)"));
  // Two of the three obstacles are lifted and the group is left alone, so grouped must still read
  // false below.
  object("Canvas/Locked").getComponent<UiControl>()->setInteractable(true);
  object("Canvas/Hidden").setActive(true);
  EXPECT_PASSES(
      run("expect interactable UiDriverProbe.locked true\n"
          "expect interactable UiDriverProbe.hidden true"));
  expectFailure(run("expect interactable UiDriverProbe.grouped true"), 1,
                "expected interactable UiDriverProbe.grouped true, found false");
  // A missing control is an error, not a false: the step fails although false was expected.
  expectFailure(run("expect interactable UiDriverProbe.scoreObject false"), 1,
                "expected interactable UiDriverProbe.scoreObject false, found no UiControl on "
                "\"Canvas/Score\" (UiDriverProbe.scoreObject)");
}

// ---- keys ----

TEST_F(DriverUi, KeyIsDownForOneFrameAndHoldForItsDuration) {
  openMenu();
  // Returns a copy of the entries from the given index on. The index is the log's size before a
  // step, so it has to be taken again ahead of every step.
  auto keysSince = [&](std::size_t from) {
    const Strings& all = probe().keyFrames;
    return Strings(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  };
  EXPECT_PASSES(run("frames 1"));
  std::size_t at = probe().keyFrames.size();
  EXPECT_PASSES(run("key E"));
  // A tap covers two frames. Held is already true in the frame of the press and false in the frame
  // of the release.
  EXPECT_EQ(keysSince(at), (Strings{"E:DH-", "E:--U"}));
  at = probe().keyFrames.size();
  EXPECT_PASSES(run("hold W 0.1"));  // six frames at 60 per second
  // Six held frames, of which the first also carries the down edge, then a seventh entry for the
  // release.
  EXPECT_EQ(keysSince(at),
            (Strings{"W:DH-", "W:-H-", "W:-H-", "W:-H-", "W:-H-", "W:-H-", "W:--U"}));
  at = probe().keyFrames.size();
  // A hold of no duration still gives the press and release frames of a tap. The extra frame shows
  // that no state lingers after the release.
  EXPECT_PASSES(run("hold Space 0\nframes 1"));
  EXPECT_EQ(keysSince(at), (Strings{"Space:DH-", "Space:--U", ""}));
}

TEST_F(DriverUi, EveryScriptKeyIsTheInputKeyOfItsName) {
  openMenu();
  // Right is taken as the last enumerator, so a key added after it would not be covered until this
  // bound is moved.
  for (int i = 0; i <= static_cast<int>(ScriptKey::Right); ++i) {
    // One name is used both as the word in the script and as the name the probe gets from keyName,
    // so a script key wired to another input key shows up as a different entry.
    const std::string name = scriptKeyName(static_cast<ScriptKey>(i));
    SCOPED_TRACE(name);
    const std::size_t at = probe().keyFrames.size();
    EXPECT_PASSES(run("key " + name));
    EXPECT_EQ(Strings(probe().keyFrames.begin() + static_cast<std::ptrdiff_t>(at),
                      probe().keyFrames.end()),
              (Strings{name + ":DH-", name + ":--U"}));
  }
}

// ---- the plugin ----

TEST(DriverUiPlugin, FillsTheUiAndInputHooksOfEveryDriver) {
  // There is no fixture here, so the echo is switched off by hand and has to be switched on again
  // at the end for the tests that follow.
  Log::setEcho(false);
  Engine engine;
  Automation plugged(engine, menuScenes());
  const AutomationHooks& h = plugged.hooks();
  // The hooks are tested as conditions: one that no plugin has filled counts as false.
  EXPECT_TRUE(h.labelText && h.fillAmount && h.interactable && h.controlShown && h.press &&
              h.setKey);
  // The false in the options leaves the plugins out, so these hooks stay empty; the driver above,
  // made with default options, has them.
  Automation bare(engine, menuScenes(), {1.0 / 60, false});
  EXPECT_FALSE(bare.hooks().press || bare.hooks().setKey);
  Log::setEcho(true);
}

}  // namespace

}  // namespace driver_ui_test
