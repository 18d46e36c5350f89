// Fault isolation: an empty reference raises MissingReference naming its class, and an error
// escaping any hook, delayed call, sequence step or scene-event call is logged as one line
// naming class, operation and object, while every other component and frame goes on.
#include "platform/core/fault.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/core/scene_event.h"
#include "support/recorder.h"

namespace elimia::test {

// Counts each of its moments; the one named in `throwIn` dereferences an empty reference once.
class Faulty : public Component {
 public:
  std::string throwIn;
  Ref<Recorder> missing;  // never set
  std::map<std::string, int> ran;

  void at(const std::string& where) {
    ++ran[where];
    if (throwIn != where) return;
    throwIn.clear();
    missing->Ping();  // raises
    ran["unreachable"]++;
  }
  void onCreate() override { at("onCreate"); }
  void onEnable() override { at("onEnable"); }
  void onFirstFrame() override { at("onFirstFrame"); }
  void onFrame() override { at("onFrame"); }
  void onAfterFrame() override { at("onAfterFrame"); }
  void onGui() override { at("onGui"); }
  void onDisable() override { at("onDisable"); }
  void onDestroy() override { at("onDestroy"); }
  void Boom() { at("Boom"); }
  Sequence Steps() {
    co_await Wait(0.05);
    at("Steps");
    co_await NextFrame();
    at("Steps.after");
  }
  Sequence Inner() {
    co_await NextFrame();
    at("Inner");
  }
  Sequence Outer() {
    co_await Inner();
    at("Outer.after");
  }
};

// Destroys its own object at once from onFrame, then fails.
class SelfDestroyer : public Component {
 public:
  void onFrame() override {
    Engine::current().destroyImmediate(&object());
    throw std::runtime_error("gone");
  }
};

ELIMIA_COMPONENT(SelfDestroyer, Component) {}

ELIMIA_COMPONENT(Faulty, Component) {
  r.op("Boom", &Faulty::Boom);
  r.op("Steps", &Faulty::Steps);
  r.op("Inner", &Faulty::Inner);
  r.op("Outer", &Faulty::Outer);
}

namespace {

std::vector<std::string> errors() {
  std::vector<std::string> out;
  for (const LogLine& l : Log::lines())
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

TEST(MissingReferenceTest, EmptyReferencesRaiseNamingTheirClassAndStillReadAsEmpty) {
  Engine engine;
  Ref<Recorder> never;
  ObjectRef noObject;
  EXPECT_EQ(never.get(), nullptr);
  EXPECT_FALSE(noObject);
  try {
    never->Ping();
    ADD_FAILURE() << "no error raised";
  } catch (const MissingReference& e) {
    EXPECT_EQ(e.className(), "Recorder");
    EXPECT_STREQ(e.what(), "missing reference to Recorder");
  }
  EXPECT_THROW(*noObject, MissingReference);
  try {
    (void)noObject->name;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "missing reference to GameObject");
  }
  // A reference whose target was destroyed is empty too; a set one reads through as before.
  GameObject* o = engine.createObject("Target");
  Ref<Recorder> gone = o->addComponent<Recorder>();
  ObjectRef goneObject = o;
  EXPECT_NO_THROW(gone->Ping());
  EXPECT_EQ(goneObject->name, "Target");
  engine.destroyImmediate(o);
  EXPECT_THROW(gone->Ping(), MissingReference);
  EXPECT_THROW((void)goneObject->name, MissingReference);
  Ref<Component> base;
  EXPECT_THROW((void)base->enabled(), MissingReference);
}

class FaultTest : public EngineTest {
 protected:
  // Two objects of the same class, side by side: "A" fails where told, "B" never does.
  void build(const std::string& throwIn) {
    GameObject* root = engine.createObject("Level");
    root->setActive(false);
    a = engine.createObject("A", root)->addComponent<Faulty>();
    b = engine.createObject("B", root)->addComponent<Faulty>();
    a->throwIn = throwIn;
    root->setActive(true);
  }
  Faulty* a = nullptr;
  Faulty* b = nullptr;
};

TEST_F(FaultTest, AnErrorEscapingAHookIsOneLineAndNothingElseIsSkipped) {
  for (const char* hook : {"onCreate", "onEnable", "onFirstFrame", "onFrame", "onAfterFrame",
                           "onGui", "onDisable", "onDestroy"}) {
    SCOPED_TRACE(hook);
    Log::clear();
    build(hook);
    frames(3);
    Ref<Faulty> ra = a;
    const std::map<std::string, int> aRan = a->ran, bRan = b->ran;
    engine.destroyImmediate(a->object().parent());
    EXPECT_FALSE(ra);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{std::string("Faulty.") + hook +
                                        " on \"Level/A\": missing reference to Recorder"}));
    // Every other moment of A, and all of B, ran as usual: three frames each.
    for (const char* m : {"onFrame", "onAfterFrame", "onGui"}) {
      EXPECT_EQ(aRan.at(m), 3) << m;
      EXPECT_EQ(bRan.at(m), 3) << m;
    }
    for (const char* m : {"onCreate", "onEnable", "onFirstFrame"}) {
      EXPECT_EQ(aRan.at(m), 1) << m;
      EXPECT_EQ(bRan.at(m), 1) << m;
    }
    EXPECT_EQ(aRan.count("unreachable"), 0u);
  }
}

TEST_F(FaultTest, AHookThatDestroysItsOwnObjectBeforeFailingIsStillReported) {
  GameObject* doomed = engine.createObject("Doomed");
  doomed->addComponent<SelfDestroyer>();
  build("");
  frames(2);
  EXPECT_EQ(engine.findObject("Doomed"), nullptr);
  EXPECT_EQ(errors(), (std::vector<std::string>{"SelfDestroyer.onFrame on (destroyed): gone"}));
  EXPECT_EQ(b->ran["onFrame"], 2);
}

TEST_F(FaultTest, DelayedCallsSequencesAndEventCallsAreContainedOneByOne) {
  build("");
  frames(1);
  // Delayed calls: A's fails, B's (due at the same time, scheduled after) still runs.
  a->throwIn = "Boom";
  a->invoke("Boom", 0.1);
  b->invoke("Boom", 0.1);
  frames(10);
  EXPECT_EQ(a->ran["Boom"], 1);
  EXPECT_EQ(b->ran["Boom"], 1);
  // A sequence step: the failing one ends, the other one goes on to its end.
  a->throwIn = "Steps";
  a->startSequence("Steps");
  b->startSequence("Steps");
  frames(10);
  EXPECT_EQ(a->ran["Steps"], 1);
  EXPECT_EQ(a->ran.count("Steps.after"), 0u) << "the failed sequence ends";
  EXPECT_EQ(b->ran["Steps.after"], 1);
  // An awaited child's error ends its parent too, reported against the started sequence.
  a->throwIn = "Inner";
  a->startSequence("Outer");
  frames(3);
  EXPECT_EQ(a->ran["Inner"], 1);
  EXPECT_EQ(a->ran.count("Outer.after"), 0u);
  // A scene event: the failing call is skipped, the next call and the listeners run.
  SceneEvent ev;
  ev.bind(&a->object(), "Faulty", "Boom");
  ev.bind(&b->object(), "Faulty", "Boom");
  ev.subscribe([] { throw std::runtime_error("listener broke"); });
  ev.subscribe([] { journal().push_back("second listener"); });
  a->throwIn = "Boom";
  ev.raise();
  EXPECT_EQ(b->ran["Boom"], 2);
  EXPECT_EQ(journal().back(), "second listener");
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "Faulty.Boom on \"Level/A\": missing reference to Recorder",
                          "Faulty.Steps on \"Level/A\": missing reference to Recorder",
                          "Faulty.Outer on \"Level/A\": missing reference to Recorder",
                          "Faulty.Boom on \"Level/A\": missing reference to Recorder",
                          "SceneEvent listener: listener broke",
                      }));
  // The engine goes on: later frames run every component.
  const int before = a->ran["onFrame"];
  frames(2);
  EXPECT_EQ(a->ran["onFrame"], before + 2);
}

}  // namespace
}  // namespace elimia::test
