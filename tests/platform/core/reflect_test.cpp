// The registry: field parsing from data, operations by name, copies of objects with references.
#include "platform/core/reflect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/game_object.h"
#include "platform/core/scene_event.h"
#include "support/recorder.h"

namespace elimia::test {

// The names given to ELIMIA_ENUM below stand in the same order as these values, so a new value
// needs its name at the same place there.
enum class Mood { Calm, Happy, Cross };

// A plain record, not a component: its static reflect function lists the fields that data may set.
// It also serves as the element type of a list, and its own list shows that nesting works.
struct Level {
  float levelTime = 0;
  bool onFoot = false;
  std::vector<int> stars;
  static void reflect(RecordBuilder<Level>& r) {
    r.field("levelTime", &Level::levelTime)
        .field("onFoot", &Level::onFoot)
        .field("stars", &Level::stars);
  }
};

// Gathers many kinds of field in one component: references, lists, an event, an enum, records, a
// colour and a rotation. It leaves onFrame alone, and a test relies on that.
class RefHolder : public Component {
 public:
  ObjectRef target;
  Ref<Recorder> recorder;
  std::vector<ObjectRef> list;
  SceneEvent onClick;
  Mood mood = Mood::Calm;
  std::vector<Level> levels;
  Color tint;
  Quat turn;
  std::string text;
};

}  // namespace elimia::test

// The type's name is written out in full, and error texts repeat it in that form, as in "unknown
// elimia::test::Mood value".
ELIMIA_ENUM(elimia::test::Mood, "Calm", "Happy", "Cross");

namespace elimia::test {

// Here each name is typed by hand beside the member, so the text and the member could drift apart.
// The macros further down take both from one word.
ELIMIA_COMPONENT(RefHolder, Component) {
  r.field("target", &RefHolder::target);
  r.field("recorder", &RefHolder::recorder);
  r.field("list", &RefHolder::list);
  r.field("onClick", &RefHolder::onClick);
  r.field("mood", &RefHolder::mood);
  r.field("levels", &RefHolder::levels);
  r.field("tint", &RefHolder::tint);
  r.field("turn", &RefHolder::turn);
  r.field("text", &RefHolder::text);
}

// Registered with the member-once macros, including members of a base class and one name that
// is no C++ identifier.
class MacroBase : public Component {
 public:
  int baseCount = 0;
  void Reset() { baseCount = 0; }
};
class MacroHolder : public MacroBase {
 public:
  float MaxTime = 0;
  void StartTimer(int seconds) { MaxTime = static_cast<float>(seconds); }
};
// Shows that ELIMIA_FIELD works with a record's builder as well as with a component's.
struct MacroLevel {
  float levelTime = 0;
  static void reflect(RecordBuilder<MacroLevel>& r) { ELIMIA_FIELD(r, levelTime); }
};
// The base registers nothing, so baseCount and Reset can be found on MacroHolder only because
// MacroHolder registers these inherited members itself.
ELIMIA_COMPONENT(MacroBase, Component) {}
ELIMIA_COMPONENT(MacroHolder, MacroBase) {
  ELIMIA_FIELD(r, MaxTime);
  ELIMIA_FIELD(r, baseCount);
  ELIMIA_OP(r, StartTimer);
  ELIMIA_OP(r, Reset);
  // A second name for the same method. The macro always uses the member's own name, so a different
  // one has to be given in this form.
  r.op("_StartTimer", &MacroHolder::StartTimer);
}

namespace {

DataNode scalar(std::string s, int line = 1) {
  DataNode n;
  n.kind = DataNode::Kind::Scalar;
  n.scalar = std::move(s);
  n.mark = {internFileName("t.yaml"), line, 3};
  return n;
}
DataNode seq(std::vector<DataNode> items) {
  DataNode n;
  n.kind = DataNode::Kind::Sequence;
  n.items = std::move(items);
  n.mark = {internFileName("t.yaml"), 1, 1};
  return n;
}
// The keys are plain strings without a place of their own; only the values and the map itself
// carry a mark.
DataNode map(std::vector<std::pair<std::string, DataNode>> e) {
  DataNode n;
  n.kind = DataNode::Kind::Map;
  n.entries = std::move(e);
  n.mark = {internFileName("t.yaml"), 1, 1};
  return n;
}

// Stands in for the scene loader: it notes which references were asked for and resolves none, so
// the handles stay unset.
struct NoRefs : LoadContext {
  std::vector<std::string> paths;
  void deferObjectRef(HandleId*, const DataNode& p) override { paths.push_back(p.scalar); }
  // The class name in front shows which component type the field asked for, as in
  // "Recorder:Canvas/Button".
  void deferComponentRef(HandleId*, const ClassInfo& c, const DataNode& p) override {
    paths.push_back(c.name + ":" + p.scalar);
  }
};

// Parses one node into a new value and returns the error text, or an empty string if it was
// accepted. Only DataError is caught, so another kind of exception fails the test.
template <class V>
std::string parseError(const DataNode& n) {
  V v{};
  NoRefs ctx;
  try {
    typeOf<V>().parse(typeOf<V>(), &v, n, ctx);
  } catch (const DataError& e) {
    return e.what();
  }
  return "";
}

TEST(Registry, ClassesFieldsAndOperationsAreFoundByName) {
  const ClassInfo* c = Registry::get().find("OtherRecorder");
  ASSERT_NE(c, nullptr);
  // The relation must hold in one direction only: the derived class is a Recorder, but Recorder is
  // not the derived class.
  EXPECT_TRUE(c->isA(classOf<Recorder>()));
  EXPECT_FALSE(classOf<Recorder>().isA(*c));
  EXPECT_NE(c->op("Ping"), nullptr) << "operations are inherited";
  EXPECT_EQ(c->op("Add")->arg, ArgKind::Int);
  EXPECT_TRUE(c->op("Blink")->sequence);
  EXPECT_NE(c->field("label"), nullptr);
  EXPECT_EQ(c->op("Missing"), nullptr);
  EXPECT_TRUE(c->hasFrame);
  EXPECT_FALSE(classOf<RefHolder>().hasFrame) << "no onFrame override, no every-frame slot";
}

TEST(Registry, MemberMacrosRegisterTheMembersOwnNames) {
  const ClassInfo& c = classOf<MacroHolder>();
  for (const char* f : {"MaxTime", "baseCount"}) EXPECT_NE(c.field(f), nullptr) << f;
  ASSERT_NE(c.op("StartTimer"), nullptr);
  EXPECT_EQ(c.op("StartTimer")->arg, ArgKind::Int);
  EXPECT_EQ(c.op("Reset")->arg, ArgKind::None);
  EXPECT_EQ(c.op("_StartTimer")->arg, ArgKind::Int) << "the explicit form stays";
  EXPECT_NE(typeOf<MacroLevel>().field("levelTime"), nullptr);

  MacroHolder h;
  h.baseCount = 4;
  *static_cast<float*>(c.field("MaxTime")->address(&h)) = 2;
  EXPECT_EQ(h.MaxTime, 2);
  // The address must be that of the member inside the base part of h, so the 4 set directly has to
  // be read back through it.
  EXPECT_EQ(*static_cast<int*>(c.field("baseCount")->address(&h)), 4);
  // The argument travels as an integer and StartTimer turns it into a float, so MaxTime becomes 7.
  c.op("_StartTimer")->call(h, OpArg{7});
  EXPECT_EQ(h.MaxTime, 7);
  // An operation without a parameter is called with an empty argument.
  c.op("Reset")->call(h, OpArg{});
  EXPECT_EQ(h.baseCount, 0);
}

TEST(Registry, ScalarValuesParseAndBadOnesNameThePlace) {
  struct Case {
    std::string error;
    std::string expected;
  };
  // Each text starts with the place of the node at fault. The list of two numbers is blamed as a
  // whole, at its own 1:1, since no single number in it is wrong. The misspelt field is reported
  // at its value, 5:3.
  const Case cases[] = {
      {parseError<int>(scalar("12")), ""},
      {parseError<int>(scalar("1.5", 4)), "t.yaml:4:3: expected int, found \"1.5\""},
      {parseError<float>(scalar("abc", 2)), "t.yaml:2:3: expected float, found \"abc\""},
      {parseError<bool>(scalar("maybe", 7)),
       "t.yaml:7:3: expected bool (true or false), found \"maybe\""},
      {parseError<Vec3>(seq({scalar("1"), scalar("2")})),
       "t.yaml:1:1: expected vector3 as a list of 3 numbers"},
      {parseError<Mood>(scalar("Sad", 9)),
       "t.yaml:9:3: unknown elimia::test::Mood value \"Sad\" (one of: Calm, Happy, Cross)"},
      {parseError<Color>(scalar("#12345")), "t.yaml:1:3: expected colour #RRGGBB or #RRGGBBAA"},
      {parseError<Level>(map({{"levelTme", scalar("3", 5)}})),
       "t.yaml:5:3: unknown record field \"levelTme\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected);
}

TEST(Registry, CompositeValuesParse) {
  NoRefs ctx;
  std::vector<Level> levels;
  // One list holding one record, which holds a list again, so a single parse goes through all
  // three kinds of node.
  DataNode n = seq({map({{"levelTime", scalar("7200")},
                         {"onFoot", scalar("true")},
                         {"stars", seq({scalar("1"), scalar("2")})}})});
  typeOf<std::vector<Level>>().parse(typeOf<std::vector<Level>>(), &levels, n, ctx);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_FLOAT_EQ(levels[0].levelTime, 7200);
  EXPECT_TRUE(levels[0].onFoot);
  EXPECT_EQ(levels[0].stars, (std::vector<int>{1, 2}));
  Color c;
  typeOf<Color>().parse(typeOf<Color>(), &c, scalar("#FF800040"), ctx);
  // The digits 80 are 128, so green is 128/255, about 0.502. The last pair, 40, is 64 and gives an
  // alpha of about 0.251.
  EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(c.a, 64 / 255.0f, 1e-6);
  Quat q;
  // A rotation is written as three angles in degrees, not as the four numbers of a quaternion.
  typeOf<Quat>().parse(typeOf<Quat>(), &q, seq({scalar("0"), scalar("90"), scalar("0")}), ctx);
  EXPECT_NEAR(q.eulerAngles().y, 90, 1e-3);
  Ref<Recorder> r;
  // Parsing does not look the object up. It hands the path to the context, since the target may
  // not exist yet while a scene is loading.
  typeOf<Ref<Recorder>>().parse(typeOf<Ref<Recorder>>(), &r, scalar("Canvas/Button"), ctx);
  EXPECT_EQ(ctx.paths, (std::vector<std::string>{"Recorder:Canvas/Button"}));
}

TEST(Registry, OperationArgumentsParseByKind) {
  struct Case {
    ArgKind kind;
    const char* text;
    bool ok;
  };
  // Stricter than C++ conversions: a number must use up the whole text and be finite, a bool must
  // be a word and not 1, and an operation without an argument accepts only empty text.
  const Case cases[] = {
      {ArgKind::Int, "42", true},     {ArgKind::Int, "4x", false},   {ArgKind::Float, "0.5", true},
      {ArgKind::Float, "nan", false}, {ArgKind::Bool, "true", true}, {ArgKind::Bool, "1", false},
      {ArgKind::Text, "any", true},   {ArgKind::None, "", true},     {ArgKind::None, "x", false}};
  for (const auto& c : cases) {
    OpArg a;
    EXPECT_EQ(parseOpArg(c.kind, c.text, a), c.ok) << argKindName(c.kind) << " " << c.text;
  }
}

// Numbers are read by a fast reader where it can and by strtof otherwise: every text must read
// to the very float strtof gives it (bit for bit), and be refused where strtof's reading is not
// the whole text or not finite.
TEST(Registry, FloatTextsReadExactlyAsStrtofReadsThem) {
  // Covers the edges of the float range: 1e39 overflows and is refused, while 1e-50 becomes 0 and
  // is accepted. 16777217 is one above 2 to the power 24, so it has no exact float and rounds to
  // 16777216.
  const char* texts[] = {"0.5",
                         "+2.25",
                         "-1e3",
                         "0.1",
                         "3.4028234e38",
                         "1e39",
                         "1e-40",
                         "1e-50",
                         "0x1p-2",
                         "inf",
                         "-nan",
                         "1.5x",
                         " 1",
                         "1e",
                         ".5",
                         "5.",
                         "00012.5",
                         "-0",
                         "+",
                         "1.17549435e-38",
                         "16777217",
                         "0.30000001192092896"};
  for (const char* t : texts) {
    std::string_view body = t;
    // One leading plus is removed before the comparison, so "+" alone becomes empty and counts as
    // refused.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    const std::string copy(body);
    char* end = nullptr;
    // The end pointer shows how much strtof used. For "1.5x" it stops at the x and for "1e" after
    // the 1, so both count as refused although a number was read.
    const float expected = std::strtof(copy.c_str(), &end);
    const bool expectedOk =
        !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(expected);
    OpArg a;
    ASSERT_EQ(parseOpArg(ArgKind::Float, t, a), expectedOk) << t;
    if (expectedOk) {
      ASSERT_TRUE(std::holds_alternative<float>(a)) << t;
      // Comparing the bits also catches a lost sign: -0 and 0 are equal as floats but differ in
      // one bit.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(a)),
                std::bit_cast<std::uint32_t>(expected))
          << t;
    }
  }
}

TEST_F(EngineTest, CopyPointsInnerReferencesIntoTheCopy) {
  GameObject* outside = makeObject("Outside", {"out"});
  GameObject* root = engine.createObject("Root");
  GameObject* child = makeObject("Child", {"in"}, root);
  auto* h = root->addComponent<RefHolder>();
  h->target = child;
  h->recorder = rec(child);
  // One entry lies inside the tree to be copied and one outside, so the same list shows both
  // outcomes: the first must change to the copied child, the second must stay.
  h->list = {child, outside};
  h->onClick.bind(child, "Recorder", "Ping");
  h->mood = Mood::Cross;
  h->text = "hello";
  // Creating the originals wrote to the journal too; after this it holds only what the copying
  // causes.
  journal().clear();

  GameObject* copy = engine.instantiate(*root);
  auto* hc = copy->getComponent<RefHolder>();
  ASSERT_NE(hc, nullptr);
  GameObject* childCopy = copy->find("Child");
  ASSERT_NE(childCopy, nullptr);
  EXPECT_NE(childCopy, child);
  EXPECT_EQ(hc->target.get(), childCopy);
  EXPECT_EQ(hc->recorder.get(), rec(childCopy));
  EXPECT_EQ(hc->list[0].get(), childCopy);
  EXPECT_EQ(hc->list[1].get(), outside) << "references outside the copied tree stay";
  EXPECT_EQ(hc->mood, Mood::Cross);
  EXPECT_EQ(hc->text, "hello");
  EXPECT_EQ(rec(childCopy)->label, "in");
  // The copied child goes through its own creation and enabling, once each and in that order, and
  // the originals add nothing.
  EXPECT_EQ(journal(), (std::vector<std::string>{"in.create", "in.enable"}));
  hc->onClick.raise();
  EXPECT_EQ(journal().back(), "in.Ping") << "the copied binding calls the copy";
  EXPECT_EQ(rec(child)->frames, 0);
}

TEST_F(EngineTest, SceneEventCallsInOrderThenListeners) {
  GameObject* a = makeObject("A", {"a"});
  GameObject* b = makeObject("B", {"b"});
  SceneEvent ev;
  // b is bound before a although a was created first, so the journal shows that calls follow the
  // order of binding.
  EXPECT_TRUE(ev.bind(b, "Recorder", "Ping"));
  EXPECT_TRUE(ev.bind(a, "Recorder", "Ping"));
  EXPECT_TRUE(ev.bind(a, "Recorder", "Add", 5));
  // An unknown operation is refused when it is bound and adds no call, so raising the event later
  // has nothing to trip over.
  EXPECT_FALSE(ev.bind(a, "Recorder", "Nope"));
  ev.subscribe([] { journal().push_back("listener"); });
  journal().clear();
  ev.raise();
  // Add is missing here because it changes only the counter, which the next line checks.
  EXPECT_EQ(journal(), (std::vector<std::string>{"b.Ping", "a.Ping", "listener"}));
  EXPECT_EQ(rec(a)->counter, 5);
  // The argument is part of the question: a binding of Add with 5 does not count as one with 6.
  // Ping takes no argument, so null is passed for it.
  OpArg five = 5, six = 6;
  EXPECT_TRUE(ev.callsOperation("Recorder", "Add", &five));
  EXPECT_FALSE(ev.callsOperation("Recorder", "Add", &six));
  EXPECT_TRUE(ev.callsOperation("Recorder", "Ping", nullptr));
  // The event is not told that b is gone and still holds the binding, so raising it must notice
  // that by itself.
  engine.destroyImmediate(b);
  journal().clear();
  ev.raise();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.Ping", "listener"}))
      << "destroyed targets are skipped";
}

}  // namespace
}  // namespace elimia::test
