// The user-interface model: who can be pressed, event order and values, control state
// clamping, layout from anchors, hit tests, pointer taps and the change events' scene form.
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/ui/input.h"
#include "support/recorder.h"

namespace elimia::test {

// The far end of UI bindings: each operation notes itself in the shared journal.
class UiProbe : public Component {
 public:
  // The operations below report through the journal alone, so a test checks in one comparison
  // which calls ran, with what argument and in what order, listeners that write there included.
  void Ping() { journal().push_back("Ping"); }
  void Note(std::string s) { journal().push_back("Note " + s); }
  void SetLevel(int i) { journal().push_back("SetLevel " + std::to_string(i)); }
  void SetOn(bool b) { journal().push_back(std::string("SetOn ") + (b ? "true" : "false")); }
  // std::to_string prints a float with six decimals, so a volume of 2.5 is noted as "SetVolume
  // 2.500000"; expectations have to spell it that way.
  void SetVolume(float f) { journal().push_back("SetVolume " + std::to_string(f)); }
  void Broken() { (void)missing->enabled(); }  // a handler calling through an empty reference
  // Takes a bool so that bindValue accepts it on a toggle's change event; the value itself is
  // ignored and the call fails exactly as Broken does.
  void BrokenOn(bool) { Broken(); }
  Ref<UiProbe> missing;
};

// Bindings, findPressable and the "call" entries of scene data look operations up by these
// strings. Renaming one here still compiles, but every test that spells the old name stops finding
// it.
ELIMIA_COMPONENT(UiProbe, Component) {
  r.op("Ping", &UiProbe::Ping);
  r.op("Note", &UiProbe::Note);
  r.op("SetLevel", &UiProbe::SetLevel);
  r.op("SetOn", &UiProbe::SetOn);
  r.op("SetVolume", &UiProbe::SetVolume);
  r.op("Broken", &UiProbe::Broken);
  r.op("BrokenOn", &UiProbe::BrokenOn);
}

namespace {

using Strings = std::vector<std::string>;

// Builds a leaf as if it had been read from menu.yaml at column 5. The line is a parameter because
// parse errors quote it: scalar("UiProbe.SetLevel", 6) is reported as "menu.yaml:6:5".
DataNode scalar(std::string s, int line = 1) {
  DataNode n;
  n.kind = DataNode::Kind::Scalar;
  n.scalar = std::move(s);
  n.mark = {internFileName("menu.yaml"), line, 5};
  return n;
}
// The list's own mark is fixed at 1:1, since the errors expected below point at a map or a scalar
// inside the list and never at the list.
DataNode seq(std::vector<DataNode> items) {
  DataNode n;
  n.kind = DataNode::Kind::Sequence;
  n.items = std::move(items);
  n.mark = {internFileName("menu.yaml"), 1, 1};
  return n;
}
// Column 3 differs from the scalar's 5, so an expected error shows which node was blamed: "9:3" is
// a whole call entry, "6:5" is its operation name.
DataNode map(std::vector<std::pair<std::string, DataNode>> e, int line = 1) {
  DataNode n;
  n.kind = DataNode::Kind::Map;
  n.entries = std::move(e);
  n.mark = {internFileName("menu.yaml"), line, 3};
  return n;
}

// Resolves object paths at once (the scene loader defers them until every object exists).
struct PathRefs : LoadContext {
  Engine& engine;
  explicit PathRefs(Engine& e) : engine(e) {}
  // The handle is written during the parse, so the named object has to exist before the event is
  // parsed. A path that finds nothing leaves an empty handle instead of raising an error.
  void deferObjectRef(HandleId* dst, const DataNode& p) override {
    GameObject* o = engine.findObject(p.scalar);
    *dst = o ? o->handle() : HandleId{};
  }
  // Leaves the destination untouched; the event data in these tests refers to objects by path and
  // holds no component references.
  void deferComponentRef(HandleId*, const ClassInfo&, const DataNode&) override {}
};

// Each test gets a fresh fixture with one probe object to bind to, and builds its own canvases and
// controls through the helpers. Sizes and positions are in pixels with y up from the bottom of the
// screen, 1280x720 unless a test changes it.
class UiTest : public EngineTest {
 protected:
  UiTest() {
    // The name matters: scene data in the tests targets "Probe", and the expected error lines
    // quote it.
    probeObject = engine.createObject("Probe");
    probeObject->addComponent<UiProbe>();
  }
  // Gives the object a UiCanvas but no UiRect; boxes placed directly under it are laid out against
  // the whole screen.
  GameObject* canvas(const std::string& name, int sortOrder = 0,
                     UiRenderMode mode = UiRenderMode::ScreenOverlay) {
    GameObject* o = engine.createObject(name);
    auto* c = o->addComponent<UiCanvas>();
    c->sortOrder = sortOrder;
    c->renderMode = mode;
    return o;
  }
  // A rectangle with both anchors at `anchor` (a fixed-size box).
  GameObject* box(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                  Vec2 pivot = {0.5f, 0.5f}) {
    GameObject* o = engine.createObject(name, parent);
    auto* r = o->addComponent<UiRect>();
    // With both anchors on one point the parent's size adds nothing, so `size` is the final size
    // in layout units. The position is the offset from that anchor to the pivot: a centred anchor
    // with {0, 100} puts a centred pivot at (640, 460) on a 1280x720 screen.
    r->anchorMin = r->anchorMax = anchor;
    r->anchoredPosition = pos;
    r->size = size;
    r->pivot = pivot;
    return o;
  }
  // A button with a picture that catches the pointer, clicking UiProbe.Note(label).
  UiButton* button(GameObject* parent, const std::string& name, const std::string& label,
                   Vec2 pos = {0, 0}) {
    GameObject* o = box(parent, name, {0.5f, 0.5f}, pos, {200, 80});
    // The picture is what a raycast hits. Without it click() and press() could still be called
    // directly, but tapAt would find nothing at the button's place.
    o->addComponent<UiImage>();
    auto* b = o->addComponent<UiButton>();
    // The argument is stored as a std::string, the same type the tests put in the OpArg they hand
    // to findPressable for comparison.
    b->onClick.bind(probeObject, "UiProbe", "Note", std::string(label));
    return b;
  }
  // Press and release get a frame each, so the UI handles the down in one input step and the up,
  // with its click, in the next. The position is queued first so that the press already lands at
  // p.
  void tapAt(Vec2 p) {
    InputSystem& in = InputSystem::get();
    in.queuePointerPosition(p);
    in.queuePointerButton(true);
    frames(1);
    in.queuePointerButton(false);
    frames(1);
  }
  GameObject* probeObject;
};

// ---- buttons and pressing ----

TEST_F(UiTest, ClickMakesTheBoundCallsInOrderThenTheListeners) {
  GameObject* c = canvas("Menu");
  UiButton* b = button(c, "Play", "first");
  b->onClick.bind(probeObject, "UiProbe", "Ping");
  b->onClick.bind(probeObject, "UiProbe", "SetLevel", 3);
  // Listeners run after the bound calls. The helper bound "Note first" when it made the button,
  // which is why that entry leads the journal.
  b->onClick.subscribe([] { journal().push_back("listener"); });
  EXPECT_TRUE(b->click());
  EXPECT_EQ(journal(), (Strings{"Note first", "Ping", "SetLevel 3", "listener"}));
}

// Two failure paths are covered: a bound operation that fails on an empty reference and a listener
// that throws. In both, the calls after the failing one still run, and click() and tap() still
// return true.
TEST_F(UiTest, AFailingHandlerIsOneErrorLineAndTheOtherCallsStillRun) {
  GameObject* c = canvas("Menu");
  UiButton* b = button(c, "Play", "first");
  b->onClick.bind(probeObject, "UiProbe", "Broken");
  b->onClick.bind(probeObject, "UiProbe", "Ping");
  b->onClick.subscribe([] { journal().push_back("listener"); });
  GameObject* o = box(c, "Sound", {0.5f, 0.5f}, {0, 0}, {50, 50});
  auto* t = o->addComponent<UiToggle>();
  t->onValueChanged.bindValue(probeObject, "UiProbe", "BrokenOn");
  t->onValueChanged.bindValue(probeObject, "UiProbe", "SetOn");
  t->onValueChanged.subscribe([](bool) { throw std::runtime_error("listener broke"); });
  t->onValueChanged.subscribe([](bool) { journal().push_back("second listener"); });
  EXPECT_TRUE(b->click());
  EXPECT_TRUE(t->tap());
  EXPECT_EQ(journal(),
            (Strings{"Note first", "Ping", "listener", "SetOn true", "second listener"}));
  std::vector<std::string> errors;
  // Picks out the error level, so that warnings or notes logged along the way do not disturb the
  // exact comparison.
  for (const LogLine& l : Log::lines())
    if (l.level == LogLevel::Error) errors.push_back(l.text);
  // A failing binding is reported by class, operation and target object. A listener is a bare
  // function with no such name, so its line carries just the exception's text.
  EXPECT_EQ(errors, (Strings{"UiProbe.Broken on \"Probe\": missing reference to UiProbe",
                             "UiProbe.BrokenOn on \"Probe\": missing reference to UiProbe",
                             "change event listener: listener broke"}));
}

TEST_F(UiTest, ButtonsThatAreNotInteractableCannotBePressedAnyWay) {
  struct Case {
    const char* name;
    std::function<void(GameObject* canvas, GameObject* panel, UiButton* b)> spoil;
    bool pressable;
  };
  // Each row spoils a fresh canvas, panel and button in one way, and the four ways of asking
  // (find, isInteractable, press, click) have to agree on the result.
  const Case cases[] = {
      {"plain button", [](GameObject*, GameObject*, UiButton*) {}, true},
      {"interactable off", [](GameObject*, GameObject*, UiButton* b) { b->interactable = false; },
       false},
      {"group not interactable",
       [](GameObject*, GameObject* panel, UiButton*) {
         panel->addComponent<UiGroup>()->interactable = false;
       },
       false},
      {"outer group not interactable",
       [](GameObject* canvas, GameObject*, UiButton*) {
         canvas->addComponent<UiGroup>()->interactable = false;
       },
       false},
      {"disabled group has no say",
       [](GameObject*, GameObject* panel, UiButton*) {
         auto* g = panel->addComponent<UiGroup>();
         g->interactable = false;
         g->setEnabled(false);
       },
       true},
      {"inner group ignores the outer one",
       [](GameObject* canvas, GameObject* panel, UiButton*) {
         canvas->addComponent<UiGroup>()->interactable = false;
         // ignoreParentGroups ends the walk up the tree at the panel. The panel's own group is
         // interactable, so the canvas group that says no is never consulted.
         panel->addComponent<UiGroup>()->ignoreParentGroups = true;
       },
       true},
      {"button object inactive",
       [](GameObject*, GameObject*, UiButton* b) { b->object().setActive(false); }, false},
      {"parent inactive",
       [](GameObject*, GameObject* panel, UiButton*) { panel->setActive(false); }, false},
      {"button component disabled",
       [](GameObject*, GameObject*, UiButton* b) { b->setEnabled(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().clear();
    GameObject* cv = canvas("Menu");
    GameObject* panel = box(cv, "Panel", {0.5f, 0.5f}, {0, 0}, {600, 400});
    UiButton* b = button(panel, "Play", "play");
    c.spoil(cv, panel, b);
    OpArg arg = std::string("play");
    // Compares with b instead of testing for null, so a row fails as well when some other control
    // is found.
    EXPECT_EQ(findPressable("UiProbe", "Note", &arg) == b, c.pressable);
    EXPECT_EQ(b->isInteractable(), c.pressable);
    EXPECT_EQ(press(*b), c.pressable);
    EXPECT_EQ(b->click(), c.pressable);
    // press() and click() each run the bound Note once, hence two entries for a pressable button
    // and none for a blocked one.
    EXPECT_EQ(journal().size(), c.pressable ? 2u : 0u);
    // Destroyed at once, not at the end of the frame, so that the next row's findPressable cannot
    // come upon this row's button, which has the same binding.
    engine.destroyImmediate(cv);
  }
}

TEST_F(UiTest, FindPressableMatchesOperationAndArgumentAndPrefersTheFrontControl) {
  GameObject* back = canvas("Back", 0);
  GameObject* front = canvas("Front", 5);
  UiButton* frontLevel = button(front, "Level", "level");
  UiButton* backLevel = button(back, "Level", "level");
  UiButton* quit = button(back, "Quit", "quit");
  OpArg level = std::string("level"), quitArg = std::string("quit"), none = std::string("none");
  // Both canvases hold a button bound to Note("level"). Sort order 5 is in front of 0, so the
  // front one wins until it stops being interactable below.
  EXPECT_EQ(findPressable("UiProbe", "Note", &level), frontLevel) << "higher sort order in front";
  EXPECT_EQ(findPressable("UiProbe", "Note", &quitArg), quit);
  EXPECT_EQ(findPressable("UiProbe", "Note", &none), nullptr);
  // Ping is a registered operation, but no control here is bound to it, so there is nothing to
  // press.
  EXPECT_EQ(findPressable("UiProbe", "Ping", nullptr), nullptr);
  EXPECT_NE(findPressable("UiProbe", "Note", nullptr), nullptr) << "any argument";
  frontLevel->interactable = false;
  EXPECT_EQ(findPressable("UiProbe", "Note", &level), backLevel) << "falls back to the next one";
}

TEST_F(UiTest, TogglesArePressableThroughTheirChangeEvent) {
  GameObject* c = canvas("Menu");
  GameObject* o = box(c, "Sound", {0.5f, 0.5f}, {0, 0}, {50, 50});
  auto* t = o->addComponent<UiToggle>();
  t->onValueChanged.bindValue(probeObject, "UiProbe", "SetOn");
  // The toggle's binding passes the event's value and has no fixed argument, so the search is made
  // with a null argument, which matches on the operation alone.
  UiControl* found = findPressable("UiProbe", "SetOn", nullptr);
  ASSERT_EQ(found, t);
  EXPECT_TRUE(press(*found));
  EXPECT_TRUE(t->isOn());
  EXPECT_EQ(journal(), (Strings{"SetOn true"}));
}

// ---- toggles, sliders, drop-down lists ----

TEST_F(UiTest, ToggleRaisesOnlyOnChangeAndDrivesItsCheckmark) {
  GameObject* c = canvas("Menu");
  GameObject* o = box(c, "Music", {0.5f, 0.5f}, {0, 0}, {50, 50});
  auto* mark = box(o, "Check", {0.5f, 0.5f}, {0, 0}, {40, 40})->addComponent<UiImage>();
  auto* t = o->addComponent<UiToggle>();
  t->checkmark = mark;
  // Sets a known starting state before anything listens, so the first entry heard is the change to
  // true made below.
  t->setIsOnWithoutNotify(false);
  std::vector<bool> heard;
  t->onValueChanged.subscribe([&](bool v) { heard.push_back(v); });
  t->onValueChanged.bindValue(probeObject, "UiProbe", "SetOn");
  // A binding with a fixed argument sits beside one that takes the value: each change gives
  // "SetOn" with the new state and then "Note fixed", in binding order. Two changes therefore make
  // four entries.
  t->onValueChanged.bind(probeObject, "UiProbe", "Note", std::string("fixed"));
  t->setIsOn(true);
  t->setIsOn(true);  // no change, no event
  EXPECT_TRUE(mark->enabled());
  EXPECT_TRUE(t->tap());
  EXPECT_FALSE(t->isOn());
  EXPECT_FALSE(mark->enabled());
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(journal(), (Strings{"SetOn true", "Note fixed", "SetOn false", "Note fixed"}));
  // A refused tap returns false and leaves the state alone, so callers can tell it from a tap that
  // switched the toggle off.
  t->interactable = false;
  EXPECT_FALSE(t->tap());
  EXPECT_FALSE(t->isOn());
}

TEST_F(UiTest, SliderClampsRoundsAndPassesItsValue) {
  GameObject* c = canvas("Menu");
  GameObject* o = box(c, "Volume", {0.5f, 0.5f}, {0, 0}, {400, 20});
  auto* fill = box(o, "Fill", {0.5f, 0.5f}, {0, 0}, {400, 20})->addComponent<UiImage>();
  auto* s = o->addComponent<UiSlider>();
  s->minValue = 0;
  s->maxValue = 10;
  s->fill = fill;
  s->onValueChanged.bindValue(probeObject, "UiProbe", "SetVolume");
  struct Case {
    float set;
    float expected;
    bool raises;
  };
  // The rows share one slider, so each starts from the value the row before left. NaN falls to the
  // minimum, 0, which -3 has already set, so it raises nothing. Reordering the rows would change
  // the `raises` column.
  const Case cases[] = {
      {4, 4, true},
      {4, 4, false},
      {12, 10, true},
      {-3, 0, true},
      {std::numeric_limits<float>::quiet_NaN(), 0, false},
      {2.5f, 2.5f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.set);
    journal().clear();
    s->setValue(k.set);
    EXPECT_EQ(s->value(), k.expected);
    // The fill picture shows the value's share of the range: 2.5 on 0..10 fills 0.25. It has to
    // follow even in rows that raise no event.
    EXPECT_FLOAT_EQ(fill->fillAmount(), k.expected / 10);
    EXPECT_EQ(journal().size(), k.raises ? 1u : 0u);
  }
  // The journal is cleared at the start of every row, so just the last row's entry is left.
  EXPECT_EQ(journal(), (Strings{"SetVolume 2.500000"}));
  s->wholeNumbers = true;
  // Rounds to the nearest whole number, not down: 6.6 becomes 7.
  s->setValue(6.6f);
  EXPECT_EQ(s->value(), 7);
  s->setNormalizedValue(0.5f);
  EXPECT_EQ(s->value(), 5);
  s->minValue = 10, s->maxValue = 0;  // reversed range: still clamped inside it
  s->setValue(11);
  EXPECT_EQ(s->value(), 10);
  // With the range reversed, 10 is the value at minValue, so the normalized value is 0 although 10
  // is the larger number.
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0);
}

TEST_F(UiTest, DropdownPassesTheIndexAndClampsToItsOptions) {
  GameObject* c = canvas("Menu");
  GameObject* o = box(c, "Quality", {0.5f, 0.5f}, {0, 0}, {200, 40});
  auto* caption = box(o, "Label", {0.5f, 0.5f}, {0, 0}, {200, 40})->addComponent<UiText>();
  auto* d = o->addComponent<UiDropdown>();
  d->caption = caption;
  d->setOptions({"Low", "Medium", "High"});
  d->onValueChanged.bindValue(probeObject, "UiProbe", "SetLevel");
  std::vector<int> heard;
  d->onValueChanged.subscribe([&](int i) { heard.push_back(i); });
  d->setValue(2);
  EXPECT_EQ(caption->text, "High");
  d->setValue(9);  // clamps to the last option, which is already chosen
  // Below the range clamps to the first option. That is a change from 2, so it does raise an
  // event, unlike the 9 above.
  d->setValue(-1);
  EXPECT_EQ(d->value(), 0);
  EXPECT_EQ(d->selectedText(), "Low");
  EXPECT_EQ(heard, (std::vector<int>{2, 0}));
  EXPECT_EQ(journal(), (Strings{"SetLevel 2", "SetLevel 0"}));
  // Puts the index at 2 silently, so that shrinking the list to one option forces a clamp to 0.
  // The heard count at the end proves that neither step raised an event.
  d->setValueWithoutNotify(2);
  d->setOptions({"Only"});  // the index no longer fits: clamped without an event
  EXPECT_EQ(d->value(), 0);
  EXPECT_EQ(caption->text, "Only");
  // With no options there is no valid index; the selected text is then an empty string.
  d->setOptions({});
  EXPECT_EQ(d->selectedText(), "");
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(UiTest, ChangeEventsFromSceneDataPassTheValueWhereTheArgumentIsLeftOut) {
  UiChangeEvent<int> ev;
  PathRefs refs(engine);
  DataNode calls = seq({
      map({{"target", scalar("Probe")}, {"call", scalar("UiProbe.SetLevel")}}),
      map({{"target", scalar("Probe")}, {"call", scalar("UiProbe.Ping")}}),
      map({{"target", scalar("Probe")},
           {"call", scalar("UiProbe.SetLevel")},
           {"arg", scalar("7")}}),
  });
  const TypeInfo& t = typeOf<UiChangeEvent<int>>();
  // The type's parse function works on an untyped pointer, so the TypeInfo has to belong to the
  // very type `ev` has. Object targets go through `refs` and are filled in before it returns.
  t.parse(t, &ev, calls, refs);
  ev.raise(4);
  // The first call has no argument and receives the raised 4, Ping takes nothing, and the third
  // keeps its own argument, the text "7" turned into an int because SetLevel takes one.
  EXPECT_EQ(journal(), (Strings{"SetLevel 4", "Ping", "SetLevel 7"}));
  OpArg seven = 7;
  EXPECT_TRUE(ev.callsOperation("UiProbe", "SetLevel", &seven));
  EXPECT_TRUE(ev.callsOperation("UiProbe", "SetLevel", nullptr));
}

TEST_F(UiTest, ChangeEventCallsThatCannotTakeTheValueAreRefusedWithTheirPlace) {
  PathRefs refs(engine);
  // An accepted event returns an empty string, so a missing refusal shows up as a failed
  // comparison with the expected message.
  auto errorOf = [&](const TypeInfo& t, void* ev, const DataNode& n) -> std::string {
    try {
      t.parse(t, ev, n, refs);
    } catch (const DataError& e) {
      return e.what();
    }
    return "";
  };
  UiChangeEvent<bool> toggleEvent;
  UiChangeEvent<float> sliderEvent;
  EXPECT_EQ(
      errorOf(typeOf<UiChangeEvent<bool>>(), &toggleEvent,
              seq({map({{"target", scalar("Probe")}, {"call", scalar("UiProbe.SetLevel", 6)}})})),
      "menu.yaml:6:5: UiProbe.SetLevel takes int: give it an argument, or bind an operation "
      "that takes the event's value (bool)");
  EXPECT_EQ(errorOf(typeOf<UiChangeEvent<float>>(), &sliderEvent,
                    seq({map({{"target", scalar("Probe")}, {"call", scalar("UiProbe.Nope", 8)}})})),
            "menu.yaml:8:5: unknown operation \"Nope\" of class UiProbe");
  EXPECT_EQ(errorOf(typeOf<UiChangeEvent<float>>(), &sliderEvent,
                    seq({map({{"call", scalar("UiProbe.Ping")}}, 9)})),
            "menu.yaml:9:3: event call without a target object");
  // Binding from code reports the same mismatch differently from the parser: it returns false and
  // logs one line, and does not throw.
  EXPECT_FALSE(sliderEvent.bindValue(probeObject, "UiProbe", "SetLevel"));
  EXPECT_EQ(Log::count("SceneEvent: UiProbe.SetLevel takes int, not the event's value (float)"),
            1u);
}

TEST_F(UiTest, CopiedControlsCallTheCopyOfTheirTarget) {
  GameObject* c = canvas("Menu");
  GameObject* panel = box(c, "Panel", {0.5f, 0.5f}, {0, 0}, {100, 100});
  // The target lies inside the panel, so it is part of what instantiate copies. That is what
  // allows the copied slider's binding to be pointed at the copy.
  GameObject* target = engine.createObject("Target", panel);
  target->addComponent<UiProbe>();
  auto* s = panel->addComponent<UiSlider>();
  s->onValueChanged.bindValue(target, "UiProbe", "SetVolume");
  GameObject* copy = engine.instantiate(*panel, c);
  auto* s2 = copy->getComponent<UiSlider>();
  ASSERT_EQ(s2->onValueChanged.calls().size(), 1u);
  // Looks the target up below the copy: a binding that still reached the original Target would
  // fail here, though both objects have the same name.
  EXPECT_EQ(s2->onValueChanged.calls()[0].target.get(), copy->find("Target"));
}

// ---- pictures and groups ----

TEST_F(UiTest, FillAmountStaysWithinZeroAndOne) {
  auto* img = engine.createObject("Bar")->addComponent<UiImage>();
  struct Case {
    float set, expected;
  };
  const Case cases[] = {{0.25f, 0.25f},
                        {-0.5f, 0},
                        {1.5f, 1},
                        {1, 1},
                        {0, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 1}};
  for (const Case& k : cases) {
    img->setFillAmount(k.set);
    EXPECT_EQ(img->fillAmount(), k.expected) << k.set;
  }
  // A value written by scene data is clamped when the picture is created.
  GameObject* o = engine.createObject("Loaded");
  // While the object is inactive the picture is not yet created, which leaves room to write a raw
  // field value first, as scene data does. Activating the object then runs the clamp.
  o->setActive(false);
  auto* loaded = o->addComponent<UiImage>();
  // Writes through the member pointer to get past setFillAmount, which would clamp the 3 at once
  // and hide what is being tested.
  loaded->*UiImage::fillAmountField() = 3;
  o->setActive(true);
  EXPECT_EQ(loaded->fillAmount(), 1);
}

TEST_F(UiTest, GroupAlphaIsClampedAndMultipliesDownTheTree) {
  GameObject* c = canvas("Menu");
  auto* outer = c->addComponent<UiGroup>();
  outer->setAlpha(0.5f);
  GameObject* panel = box(c, "Panel", {0.5f, 0.5f}, {0, 0}, {10, 10});
  auto* inner = panel->addComponent<UiGroup>();
  inner->setAlpha(2);
  EXPECT_EQ(inner->alpha(), 1);
  auto* img = panel->addComponent<UiImage>();
  img->color.a = 0.8f;
  // The picture's own alpha times each group's on the way up: 0.8 * 1 * 0.5 = 0.4. The inner group
  // counts as 1, not 2, because setAlpha clamped it.
  EXPECT_FLOAT_EQ(img->visibleAlpha(), 0.4f);
  inner->setAlpha(0.5f);
  EXPECT_FLOAT_EQ(img->visibleAlpha(), 0.2f);
  inner->ignoreParentGroups = true;
  // The outer 0.5 drops out, leaving 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(img->visibleAlpha(), 0.4f);
  auto list = UiSystem::get().drawList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FLOAT_EQ(list[0].alpha, 0.4f);
}

// ---- layout ----

TEST_F(UiTest, ScreenRectanglesFollowAnchorsPivotsAndParents) {
  UiSystem::get().setScreenSize(1000, 500);
  GameObject* c = canvas("Menu");
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, pos, size;
    ScreenRect expected;
  };
  // The anchors mark out a region of the parent and `size` is added to it. For "stretched with
  // margins" 1000 - 40 gives 960 and 500 - 20 gives 480, centred at (20, 10). For "top strip" the
  // region has no height, so 60 is the whole height, hanging down from 500 to 440.
  const Case cases[] = {
      {"centred box",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 50},
       {450, 225, 100, 50}},
      {"offset from the centre",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {20, -10},
       {100, 50},
       {470, 215, 100, 50}},
      {"top-right corner, pivot on it",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -10},
       {100, 50},
       {890, 440, 100, 50}},
      {"bottom-left, pivot at its corner",
       {0, 0},
       {0, 0},
       {0, 0},
       {5, 5},
       {100, 50},
       {5, 5, 100, 50}},
      {"stretched full screen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1000, 500}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-40, -20},
       {20, 10, 960, 480}},
      {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 60}, {0, 440, 1000, 60}},
      {"left half", {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0, 500, 500}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameObject* o = engine.createObject(k.name, c);
    auto* r = o->addComponent<UiRect>();
    r->anchorMin = k.anchorMin, r->anchorMax = k.anchorMax, r->pivot = k.pivot;
    r->anchoredPosition = k.pos, r->size = k.size;
    // The rectangle is worked out when asked for, so no frame has to run after the fields are set.
    EXPECT_EQ(r->screenRect(), k.expected);
  }
}

TEST_F(UiTest, NestedRectanglesScaleAndCanvasScaling) {
  UiSystem& ui = UiSystem::get();
  ui.setScreenSize(1000, 500);
  GameObject* c = canvas("Menu");
  GameObject* panel = box(c, "Panel", {0.5f, 0.5f}, {0, 0}, {400, 200});  // 300..700, 150..350
  // The anchor is the panel's bottom-right corner, (700, 150). The offset puts the pivot, the
  // child's own bottom-right corner, at (690, 160), and 50 units to the left of that gives x =
  // 640.
  GameObject* child = box(panel, "Corner", {1, 0}, {-10, 10}, {50, 20}, {1, 0});
  GameObject* plain = engine.createObject("NoRect", panel);  // takes its parent's rectangle
  EXPECT_EQ(screenRectOf(*child), (ScreenRect{640, 160, 50, 20}));
  EXPECT_EQ(screenRectOf(*plain), (ScreenRect{300, 150, 400, 200}));
  panel->transform.localScale = {0.5f, 0.5f, 1};  // about the panel's pivot (its centre)
  EXPECT_EQ(screenRectOf(*panel), (ScreenRect{400, 200, 200, 100}));
  // Offsets and sizes below the panel shrink with it: the corner is now (600, 200), the offset
  // counts as (-5, 5) and the size as 25x10, giving (570, 205).
  EXPECT_EQ(screenRectOf(*child), (ScreenRect{570, 205, 25, 10}));
  panel->transform.localScale = Vec3::one();
  auto* cv = c->getComponent<UiCanvas>();
  cv->scaleFactor = 2;  // layout units are two pixels: the canvas is 500x250 units
  EXPECT_EQ(screenRectOf(*panel), (ScreenRect{100, 50, 800, 400}));
  // Once a reference size is set the scale comes from the screen's ratio to it, 1000/500 and
  // 500/500, and scaleFactor, still 2, no longer counts.
  cv->referenceSize = {500, 500};
  cv->matchHeight = 0;  // width ratio 2
  EXPECT_FLOAT_EQ(cv->effectiveScale(), 2);
  cv->matchHeight = 1;  // height ratio 1
  EXPECT_FLOAT_EQ(cv->effectiveScale(), 1);
  cv->matchHeight = 0.5f;  // geometric mean
  EXPECT_FLOAT_EQ(cv->effectiveScale(), std::sqrt(2.0f));
  GameObject* outside = engine.createObject("Loose");
  // An object under no canvas has no place on the screen and gets an empty rectangle.
  EXPECT_EQ(screenRectOf(*outside), ScreenRect{});
  // Zero and negative sizes are raised to one pixel, so later divisions by the screen size have
  // something to divide by.
  ui.setScreenSize(0, -5);
  EXPECT_EQ(ui.screenWidth(), 1);
  EXPECT_EQ(ui.screenHeight(), 1);
}

// ---- hit tests and taps ----

TEST_F(UiTest, PointerOverUiHitsOnlyLiveRaycastTargets) {
  UiSystem& ui = UiSystem::get();  // 1280x720: centre (640, 360)
  GameObject* c = canvas("Hud");
  GameObject* o = box(c, "Badge", {0.5f, 0.5f}, {0, 0}, {100, 100});
  auto* img = o->addComponent<UiImage>();
  struct Case {
    const char* name;
    std::function<void()> change;
    Vec2 at;
    bool over;
  };
  // The changes add up from row to row: each one stays in force until a later row undoes it, so
  // the order of the rows matters. The badge covers x from 590 up to but not including 690.
  const Case cases[] = {
      {"inside", [] {}, {640, 360}, true},
      {"left edge is inside", [] {}, {590, 360}, true},
      {"right edge is outside", [] {}, {690, 360}, false},
      {"outside", [] {}, {100, 100}, false},
      {"not a raycast target", [&] { img->raycastTarget = false; }, {640, 360}, false},
      {"back on", [&] { img->raycastTarget = true; }, {640, 360}, true},
      {"group lets raycasts through",
       [&] { c->addComponent<UiGroup>()->blocksRaycasts = false; },
       {640, 360},
       false},
      {"group removed",
       [&] { engine.destroyImmediate(c->getComponent<UiGroup>()); },
       {640, 360},
       true},
      {"picture disabled", [&] { img->setEnabled(false); }, {640, 360}, false},
      {"picture enabled", [&] { img->setEnabled(true); }, {640, 360}, true},
      {"canvas disabled",
       [&] { c->getComponent<UiCanvas>()->setEnabled(false); },
       {640, 360},
       false},
      {"canvas enabled", [&] { c->getComponent<UiCanvas>()->setEnabled(true); }, {640, 360}, true},
      {"object inactive", [&] { o->setActive(false); }, {640, 360}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.change();
    EXPECT_EQ(ui.isPointerOverUi(k.at), k.over);
    EXPECT_EQ(img->hitBy(k.at), k.over);
  }
  o->setActive(true);
  // The form without an argument uses the input snapshot's pointer position, which a queued
  // position reaches when the next frame's input step runs.
  InputSystem::get().queuePointerPosition({640, 360});
  frames(1);
  EXPECT_TRUE(ui.isPointerOverUi());
}

TEST_F(UiTest, RaycastAndDrawingOrderPutOverlaysAndHigherSortOrdersInFront) {
  UiSystem& ui = UiSystem::get();
  // Sort order 100 does not help this canvas: a camera-space canvas lies behind every overlay, and
  // sort orders decide among the overlays.
  GameObject* world = canvas("World", 100, UiRenderMode::CameraSpace);
  GameObject* low = canvas("Low", 0);
  GameObject* high = canvas("High", 3);
  auto* w = box(world, "W", {0.5f, 0.5f}, {0, 0}, {300, 300})->addComponent<UiImage>();
  auto* h = box(high, "H", {0.5f, 0.5f}, {0, 0}, {100, 100})->addComponent<UiImage>();
  auto* l1 = box(low, "L1", {0.5f, 0.5f}, {0, 0}, {200, 200})->addComponent<UiImage>();
  auto* l2 = box(low, "L2", {0.5f, 0.5f}, {0, 0}, {200, 200})->addComponent<UiImage>();
  std::vector<UiGraphic*> order;
  for (const auto& item : ui.drawList()) order.push_back(item.graphic);
  // The draw list runs from back to front, the reverse of the order in which a raycast prefers
  // graphics.
  EXPECT_EQ(order, (std::vector<UiGraphic*>{w, l1, l2, h}));
  EXPECT_EQ(ui.raycast({640, 360}), h);
  // 80 pixels right of the centre is outside H, which reaches 50, but inside L1 and L2, which
  // reach 100. At 130 just W, reaching 150, is left.
  EXPECT_EQ(ui.raycast({640 + 80, 360}), l2) << "later sibling is in front";
  EXPECT_EQ(ui.raycast({640 + 130, 360}), w);
  h->raycastTarget = false;
  EXPECT_EQ(ui.raycast({640, 360}), l2);
}

TEST_F(UiTest, PointerTapClicksTheButtonUnderIt) {
  GameObject* c = canvas("Menu");
  UiButton* play = button(c, "Play", "play", {0, 100});  // centre (640, 460)
  button(c, "Quit", "quit", {0, -100});                  // centre (640, 260)
  // The label has no rectangle of its own, so it covers the whole button and, as the button's
  // child, lies in front of its picture. The tap hits the label first and has to be passed up the
  // tree.
  auto* label = engine.createObject("Label", &play->object())->addComponent<UiText>();
  label->raycastTarget = true;  // a hit on the label reaches the button above it
  tapAt({640, 460});
  tapAt({640, 260});
  tapAt({100, 100});  // on nothing
  EXPECT_EQ(journal(), (Strings{"Note play", "Note quit"}));
  journal().clear();
  // Down on one button and up on the other is no tap.
  InputSystem& in = InputSystem::get();
  in.queuePointerPosition({640, 460});
  in.queuePointerButton(true);
  frames(1);
  in.queuePointerPosition({640, 260});
  in.queuePointerButton(false);
  frames(1);
  EXPECT_TRUE(journal().empty());
  play->interactable = false;
  tapAt({640, 460});
  EXPECT_TRUE(journal().empty());
}

// Two thumbs: the pointer (the first finger) and a second finger each hold the control they went
// down on, in any order of pressing and lifting, and a finger never takes a held control over.
TEST_F(UiTest, TwoFingersHoldTwoControlsEachTheOneItPressed) {
  GameObject* c = canvas("Pedals");
  UiButton* gas = button(c, "Gas", "gas tap", {300, 0});      // centre (940, 360)
  UiButton* left = button(c, "Left", "left tap", {-300, 0});  // centre (340, 360)
  gas->onPointerDown.bind(probeObject, "UiProbe", "Note", std::string("gas down"));
  gas->onPointerUp.bind(probeObject, "UiProbe", "Note", std::string("gas up"));
  left->onPointerDown.bind(probeObject, "UiProbe", "Note", std::string("left down"));
  left->onPointerUp.bind(probeObject, "UiProbe", "Note", std::string("left up"));
  InputSystem& in = InputSystem::get();
  struct Case {
    const char* what;
    bool pointerFirst;  // the pointer goes down before the second finger
    bool pointerLiftsFirst;
    Strings journal;
  };
  const Case cases[] = {
      {"pointer on the gas, then a finger on the arrow; the pointer lifts first",
       true,
       true,
       {"Note gas down", "Note left down", "Note gas up", "Note gas tap", "Note left up",
        "Note left tap"}},
      {"the finger first, lifted first",
       false,
       false,
       {"Note left down", "Note gas down", "Note left up", "Note left tap", "Note gas up",
        "Note gas tap"}},
  };
  // Both rows use the same two buttons, so each has to end with the pointer and the finger lifted,
  // or the next row would start with a control still held.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    journal().clear();
    auto pointerDown = [&] {
      in.queuePointerPosition({940, 360});
      in.queuePointerButton(true);
      frames(1);
    };
    auto fingerDown = [&] {
      in.queueTouch(1, TouchPhase::Down, {340, 360});
      frames(1);
    };
    if (k.pointerFirst) {
      pointerDown();
      fingerDown();
    } else {
      fingerDown();
      pointerDown();
    }
    // Both held while both move about on their controls.
    in.queuePointerPosition({950, 370});
    // Both new places are still inside the 200x80 buttons, so the lifts below count as taps. The
    // moves and the three frames of holding add nothing to the journal.
    in.queueTouch(1, TouchPhase::Move, {330, 350});
    frames(3);
    auto pointerUp = [&] {
      in.queuePointerButton(false);
      frames(1);
    };
    auto fingerUp = [&] {
      in.queueTouch(1, TouchPhase::Up, {330, 350});
      frames(1);
    };
    if (k.pointerLiftsFirst) {
      pointerUp();
      fingerUp();
    } else {
      fingerUp();
      pointerUp();
    }
    // Each release notes the control's up before its tap, and the entries of one finger are not
    // mixed with the other's.
    EXPECT_EQ(journal(), k.journal);
    // In the frame where it lifts, a touch is still listed with its up edge, so one more frame is
    // needed before the list is empty.
    frames(1);
    EXPECT_TRUE(in.touches().empty()) << "a lifted finger is gone a step later";
  }

  // A second finger coming down on the control the pointer holds leaves it alone, and its
  // lifting neither lets go of it nor taps it.
  journal().clear();
  in.queuePointerPosition({940, 360});
  in.queuePointerButton(true);
  frames(1);
  in.queueTouch(2, TouchPhase::Down, {945, 365});
  frames(1);
  in.queueTouch(2, TouchPhase::Up, {945, 365});
  frames(1);
  EXPECT_EQ(journal(), (Strings{"Note gas down"}));
  // The pointer kept its hold on the gas throughout, so its own release still gives the up and the
  // tap.
  in.queuePointerButton(false);
  frames(1);
  EXPECT_EQ(journal(), (Strings{"Note gas down", "Note gas up", "Note gas tap"}));

  // The focus lost: both thumbs let go at once, as the pointer alone always has.
  journal().clear();
  // No new position is queued: the pointer still rests on the gas at (940, 360).
  in.queuePointerButton(true);
  in.queueTouch(1, TouchPhase::Down, {340, 360});
  frames(1);
  in.queueReleaseAll();
  frames(1);
  // The fingers are released where they are, over their controls, so each release counts as a tap
  // too. The pointer's control is let go before the second finger's.
  EXPECT_EQ(journal(), (Strings{"Note gas down", "Note left down", "Note gas up", "Note gas tap",
                                "Note left up", "Note left tap"}));
}

TEST_F(UiTest, HoldToActControlsGetDownThenUpWhereverThePointerIsReleased) {
  GameObject* c = canvas("Hud");
  UiButton* run = button(c, "Run", "tap", {0, 100});  // centre (640, 460)
  run->onPointerDown.bind(probeObject, "UiProbe", "Note", std::string("down"));
  run->onPointerUp.bind(probeObject, "UiProbe", "Note", std::string("up"));
  InputSystem& in = InputSystem::get();
  in.queuePointerPosition({640, 460});
  in.queuePointerButton(true);
  frames(1);
  EXPECT_EQ(journal(), (Strings{"Note down"}));
  frames(5);  // held: nothing more
  EXPECT_EQ(journal(), (Strings{"Note down"}));
  in.queuePointerPosition({100, 100});  // slid off before letting go: released, no tap
  in.queuePointerButton(false);
  frames(1);
  EXPECT_EQ(journal(), (Strings{"Note down", "Note up"}));
  journal().clear();
  // The driver's press is a whole tap: down, up, click; and it finds a down or up binding.
  UiControl* found = findPressable("UiProbe", "Note", nullptr);
  ASSERT_EQ(found, run);
  OpArg up = std::string("up");
  // The button's click is bound to "tap", so this match can come only from the onPointerUp
  // binding.
  EXPECT_EQ(findPressable("UiProbe", "Note", &up), run);
  EXPECT_TRUE(press(*run));
  EXPECT_EQ(journal(), (Strings{"Note down", "Note up", "Note tap"}));
  journal().clear();
  // A control that stops being interactable while held is still let go.
  in.queuePointerPosition({640, 460});
  in.queuePointerButton(true);
  frames(1);
  // Switched off between down and up. The up still arrives, so a hold-to-act control does not stay
  // on, but the click is withheld.
  run->interactable = false;
  in.queuePointerButton(false);
  frames(1);
  EXPECT_EQ(journal(), (Strings{"Note down", "Note up"}));
  EXPECT_FALSE(press(*run));
}

// Click handlers run inside the UI system's input step; one that attaches a new system (here by
// first use) must not upset the frame loop's walk over the systems.
struct LateSystem : EngineSystem {
  // Counts the input steps this instance took part in, which shows in which frame it joined the
  // loop.
  int inputs = 0;
  void input() override { ++inputs; }
};

TEST_F(UiTest, AClickMayAttachANewSystem) {
  GameObject* c = canvas("Menu");
  UiButton* b = button(c, "Start", "start");
  b->onClick.subscribe([this] {
    for (int i = 0; i < 8; ++i) engine.addSystem<LateSystem>();  // forces the list to grow
  });
  tapAt({640, 360});
  ASSERT_NE(engine.system<LateSystem>(), nullptr);
  frames(1);
  // The click comes with the release, in tapAt's second frame. The system runs in that same input
  // step, making 1, and in the frame after it, making 2.
  EXPECT_EQ(engine.system<LateSystem>()->inputs, 2) << "it joined the input step that attached it";
}

TEST_F(UiTest, DraggingASliderSetsItsValueFromThePointer) {
  GameObject* c = canvas("Menu");
  GameObject* o = box(c, "Volume", {0.5f, 0.5f}, {0, 0}, {400, 40});  // x 440..840
  // The picture is added so that the pointer has something to hit; the slider then sits on the
  // same object and takes over the press.
  auto* s = o->addComponent<UiImage>()->object().addComponent<UiSlider>();
  InputSystem& in = InputSystem::get();
  in.queuePointerPosition({540, 360});
  in.queuePointerButton(true);
  frames(1);
  // 540 is 100 pixels into a 400-pixel track, a quarter of the slider's default range of 0 to 1.
  EXPECT_FLOAT_EQ(s->value(), 0.25f);
  in.queuePointerPosition({2000, 360});  // dragging past the end keeps the slider
  frames(1);
  EXPECT_FLOAT_EQ(s->value(), 1);
  in.queuePointerButton(false);
  frames(1);
  // Would give 0.5 if the slider were still held.
  in.queuePointerPosition({640, 360});
  frames(1);
  EXPECT_FLOAT_EQ(s->value(), 1) << "moving without the button held changes nothing";
}

TEST_F(UiTest, ACanvasKeptInTheSafeAreaStaysClearOfTheInsetsOthersDoNot) {
  // A banner's strip at the top (and one at the bottom): the top-anchored clock and the
  // bottom-anchored button of a canvas that keeps to the safe area move clear of them; a
  // full-screen overlay that does not keep to it still covers the whole screen.
  UiSystem& ui = UiSystem::get();
  ui.setScreenSize(1280, 720);
  GameObject* hud = canvas("Hud");
  hud->getComponent<UiCanvas>()->keepInSafeArea = true;
  // Hangs from the top edge: 720 - 16 puts its top at 704, and a top inset of 50 lowers that to
  // 654. The button below rises from 40 to 130 in the same way with a bottom inset of 90.
  GameObject* clock = box(hud, "Clock", {0.5f, 1}, {0, -16}, {220, 72}, {0.5f, 1});
  GameObject* run = box(hud, "Run", {1, 0}, {-40, 40}, {150, 150}, {1, 0});
  GameObject* overlay = canvas("Overlay");
  GameObject* backdrop = engine.createObject("Backdrop", overlay);
  auto* r = backdrop->addComponent<UiRect>();
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->size = {0, 0};
  struct Case {
    float top, bottom;
    float clockTop;  // the clock's top edge, pixels from the screen's bottom
    float runBottom;
  };
  // The last row checks bad input: a negative inset and NaN both count as no inset, giving the
  // same places as the first row.
  for (const Case& c : {Case{0, 0, 704, 40}, Case{50, 0, 654, 40}, Case{50, 90, 654, 130},
                        Case{-5, NAN, 704, 40}}) {
    SCOPED_TRACE(c.top);
    ui.setSafeInsets(c.top, c.bottom);
    EXPECT_FLOAT_EQ(screenRectOf(*clock).yMax(), c.clockTop);
    EXPECT_FLOAT_EQ(screenRectOf(*run).y, c.runBottom);
    EXPECT_EQ(screenRectOf(*backdrop), (ScreenRect{0, 0, 1280, 720}));
  }
  // Insets larger than the screen leave it a pixel, in proportion.
  ui.setSafeInsets(1000, 1000);
  // 720 pixels less the one that is kept leaves 719 to share. The two requests were equal, so each
  // side gets 359.5.
  EXPECT_FLOAT_EQ(ui.safeTop() + ui.safeBottom(), 719);
  EXPECT_FLOAT_EQ(ui.safeTop(), ui.safeBottom());
}

}  // namespace
}  // namespace elimia::test
