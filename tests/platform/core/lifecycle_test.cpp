// Order of the lifecycle moments: activation, scene load, disabled components, destruction.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/game_object.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

using J = std::vector<std::string>;

TEST_F(EngineTest, ActivationRunsCreateThenEnableAndFirstFrameBeforeFrame) {
  GameObject* o = makeObject("A", {"a", "b"});
  // All hooks of one component run before the next component starts: a is created and enabled
  // before b is created.
  EXPECT_EQ(journal(), (J{"a.create", "a.enable", "b.create", "b.enable"}));
  journal().clear();
  // Only a logs its frames, so b shows up just with b.first. That entry stands before a.frame,
  // which shows that the first-frame hooks of both components run before the first onFrame.
  rec(o, 0)->logFrames = true;
  frames(2);
  EXPECT_EQ(journal(), (J{"a.first", "b.first", "a.frame", "a.after", "a.frame", "a.after"}));
}

TEST_F(EngineTest, DisabledComponentIsCreatedButNotEnabledUntilEnabled) {
  GameObject* o = engine.createObject("A");
  // The object is switched off first because adding to an active object runs onCreate inside
  // addComponent, before the label and the disabled state could be set.
  o->setActive(false);
  auto* r = o->addComponent<Recorder>();
  r->label = "d";
  r->setEnabled(false);
  o->setActive(true);
  EXPECT_EQ(journal(), (J{"d.create"}));
  frames(3);
  EXPECT_EQ(r->frames, 0);
  EXPECT_EQ(journal(), (J{"d.create"})) << "no first frame while disabled";
  r->setEnabled(true);
  frames(1);
  EXPECT_EQ(journal(), (J{"d.create", "d.enable", "d.first"}));
  EXPECT_EQ(r->frames, 1);
  // Switching off and on between two frames logs both hooks at once, but the component counts as
  // started already, so no second d.first follows.
  r->setEnabled(false);
  r->setEnabled(true);
  frames(1);
  EXPECT_EQ(journal(), (J{"d.create", "d.enable", "d.first", "d.disable", "d.enable"}))
      << "the first frame runs once only";
}

TEST_F(EngineTest, ChildOfInactiveParentIsCreatedWhenParentActivates) {
  // The last argument of makeObject is the object's own active flag. C is active itself, yet gets
  // no hooks while P is not: activity counts through the whole parent chain.
  GameObject* parent = makeObject("P", {"p"}, nullptr, false);
  makeObject("C", {"c"}, parent, true);
  EXPECT_TRUE(journal().empty());
  parent->setActive(true);
  EXPECT_EQ(journal(), (J{"p.create", "p.enable", "c.create", "c.enable"}));
  journal().clear();
  parent->setActive(false);
  EXPECT_EQ(journal(), (J{"p.disable", "c.disable"}));
  journal().clear();
  parent->setActive(true);
  EXPECT_EQ(journal(), (J{"p.enable", "c.enable"})) << "creation happens once";
}

TEST_F(EngineTest, AddingToActiveObjectRunsCreateAtOnce) {
  GameObject* o = engine.createObject("A");
  auto* r = o->addComponent<Recorder>();
  // The label is still "r" here, since both hooks have run before addComponent returns and the
  // caller has had no chance to change it.
  EXPECT_EQ(journal(), (J{"r.create", "r.enable"}));
  EXPECT_TRUE(r->isActiveAndEnabled());
}

TEST_F(EngineTest, DestroyRunsDisableThenDestroyAtEndOfFrame) {
  GameObject* o = makeObject("A", {"a"});
  makeObject("B", {"b"}, o);
  journal().clear();
  // The test holds a handle because o dangles once the object is gone; only the handle may be
  // asked afterwards.
  ObjectRef ref = o;
  engine.destroy(o);
  EXPECT_TRUE(ref) << "queued destruction waits for the end of the frame";
  frames(1);
  EXPECT_FALSE(ref);
  // The queued objects still get their first frame, as they live until the frame ends. The whole
  // tree is then disabled before the first destroy hook runs, so b is still undestroyed while a is
  // being disabled.
  EXPECT_EQ(journal(),
            (J{"a.first", "b.first", "a.disable", "b.disable", "a.destroy", "b.destroy"}));
}

// Disable and destroy hooks are paired with enable and create: a component that never ran onCreate
// goes away silently.
TEST_F(EngineTest, NeverActivatedObjectGetsNoHooksWhenDestroyed) {
  GameObject* o = makeObject("A", {"a"}, nullptr, false);
  engine.destroyImmediate(o);
  EXPECT_TRUE(journal().empty());
}

TEST_F(EngineTest, DelayedDestroyUsesGameTime) {
  GameObject* o = makeObject("A", {"a"});
  ObjectRef ref = o;
  engine.destroy(o, 1.0);
  // The bounds fit a step of about 1/60 s: 59 frames make about 0.983 s, short of the delay, and
  // 61 make about 1.017 s. Frame 60 is not checked, since the summed steps may land on either side
  // of 1.0.
  frames(59);
  EXPECT_TRUE(ref);
  frames(2);
  EXPECT_FALSE(ref);
}

TEST_F(EngineTest, ComponentDestroyedAloneLeavesItsObject) {
  GameObject* o = makeObject("A", {"a", "b"});
  Ref<Recorder> a = rec(o, 0);
  engine.destroy(a.get());
  frames(1);
  EXPECT_FALSE(a);
  ASSERT_EQ(o->components().size(), 1u);
  // The remaining component moves up, so index 0 now means b. Component indices do not stay valid
  // across a removal.
  EXPECT_EQ(rec(o, 0)->label, "b");
}

TEST_F(EngineTest, FrameHookDestroyingALaterComponentSkipsIt) {
  // a's frame hook destroys b, which comes later in the same every-frame list.
  GameObject* a = makeObject("A", {"a"});
  GameObject* b = makeObject("B", {"b"});
  // This frame gets both components started, so the next one tests removal from a list that is
  // being walked.
  frames(1);
  Ref<Recorder> rb = rec(b);
  rec(a)->victim = b;
  frames(1);
  EXPECT_FALSE(rb);
  // One call from each of the two frames: shortening the list during the walk neither skips a nor
  // calls it twice.
  EXPECT_EQ(rec(a)->frames, 2);
  frames(1);
  EXPECT_EQ(rec(a)->frames, 3);
}

TEST_F(EngineTest, HandlesToDestroyedObjectsReadEmpty) {
  GameObject* o = makeObject("A", {"a"});
  ObjectRef obj = o;
  Ref<Recorder> comp = rec(o);
  // A handle converted to the base class follows the same component and must read empty along with
  // the original.
  Ref<Component> base = comp;
  engine.destroyImmediate(o);
  EXPECT_FALSE(obj);
  EXPECT_EQ(obj.get(), nullptr);
  EXPECT_FALSE(comp);
  EXPECT_FALSE(base);
  // A new object may take the same slot; the old handles still read empty.
  GameObject* n = makeObject("N", {"n"});
  // This proves that the slot really was reused; without it the checks below would pass even if
  // handles compared the slot index alone.
  EXPECT_EQ(n->handle().index, obj.id().index);
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
}

TEST_F(EngineTest, FrameOrderIsFrameThenDelayedCallsThenAfterFrame) {
  GameObject* o = makeObject("A", {"a"});
  auto* r = rec(o);
  r->logFrames = true;
  frames(1);
  journal().clear();
  // A delay of 0 does not call at once: the call waits for the next frame and runs there between
  // onFrame and onAfterFrame.
  r->invoke("Ping", 0);
  frames(1);
  EXPECT_EQ(journal(), (J{"a.frame", "a.Ping", "a.after"}));
}

TEST_F(EngineTest, ScaledFrameTimeIsCapped) {
  engine.frame(2.0);
  EXPECT_FLOAT_EQ(engine.time().deltaTime, Time::kMaxDelta);
  EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime, 2.0f);
  engine.setTimeScale(0.5f);
  // Scaling gives 0.1 * 0.5 = 0.05, which the cap leaves alone.
  engine.frame(0.1);
  EXPECT_FLOAT_EQ(engine.time().deltaTime, 0.05f);
  EXPECT_EQ(engine.time().frameCount, 2u);
  // Real time adds up the raw steps, 2.0 + 0.1, untouched by the cap or the time scale.
  EXPECT_NEAR(engine.time().realTime, 2.1, 1e-9);
}

TEST_F(EngineTest, FindFirstSkipsInactiveAndFollowsHierarchyOrder) {
  GameObject* a = makeObject("A", {"a"}, nullptr, false);
  GameObject* b = makeObject("B", {});
  makeObject("C", {"c"}, b);
  makeObject<OtherRecorder>("D", {"d"});
  // The search goes depth first: A is inactive, B has no recorder, so B's child C is found before
  // the later root D.
  EXPECT_EQ(engine.findFirst<Recorder>()->label, "c");
  a->setActive(true);
  EXPECT_EQ(engine.findFirst<Recorder>()->label, "a");
  EXPECT_EQ(engine.findFirst<OtherRecorder>()->label, "d");
  std::vector<Component*> all;
  engine.findAll(classOf<Recorder>(), all);
  // The three are a, c and d, the last being an OtherRecorder.
  EXPECT_EQ(all.size(), 3u) << "subclasses count as instances of the base class";
  EXPECT_EQ(engine.findObject("B/C")->name, "C");
  EXPECT_EQ(b->getComponentInChildren<Recorder>()->label, "c");
  // The search upwards starts at the object itself: C answers with its own recorder, and its
  // parent B has none.
  EXPECT_EQ(engine.findObject("B/C")->getComponentInParent<Recorder>()->label, "c");
}

// ---- scenes ----

class SceneTest : public EngineTest {
 protected:
  // Staged objects run no hooks while they are being built, so a label set after addComponent
  // still appears in the create entry. A builder returns just the roots; children are reached
  // through their parents. The scenes are defined before useTestScenes is called.
  SceneTest() {
    defineScene("One", [this](Engine& e) {
      GameObject* root = e.createStaged("Root", nullptr);
      root->addComponent<Recorder>()->label = "one.root";
      GameObject* child = e.createStaged("Child", root);
      child->addComponent<Recorder>()->label = "one.child";
      return std::vector<GameObject*>{root};
    });
    defineScene("Two", [](Engine& e) {
      GameObject* root = e.createStaged("Root2", nullptr);
      root->addComponent<Recorder>()->label = "two";
      return std::vector<GameObject*>{root};
    });
    useTestScenes();
  }
};

TEST_F(SceneTest, LoadedSceneIsCreatedInHierarchyOrder) {
  ASSERT_TRUE(engine.loadScene("One"));
  EXPECT_EQ(journal(),
            (J{"one.root.create", "one.root.enable", "one.child.create", "one.child.enable"}));
  EXPECT_EQ(engine.activeScene(), "One");
}

TEST_F(SceneTest, LoadReplacesEverythingButSurvivors) {
  GameObject* keep = makeObject("Keep", {"keep"});
  makeObject("Child", {"keepchild"}, keep);
  engine.markSurvive(keep->children()[0]);  // marking a child marks its root
  GameObject* drop = makeObject("Drop", {"drop"});
  ObjectRef dropRef = drop, keepRef = keep;
  ASSERT_TRUE(engine.loadScene("One"));
  journal().clear();
  ASSERT_TRUE(engine.loadScene("Two"));
  EXPECT_FALSE(dropRef);
  EXPECT_TRUE(keepRef);
  EXPECT_TRUE(keep->survivesSceneChange());
  // The old scene is disabled and destroyed completely before the new one is created, and the
  // survivors get no hook at all.
  EXPECT_EQ(journal(), (J{"one.root.disable", "one.child.disable", "one.root.destroy",
                          "one.child.destroy", "two.create", "two.enable"}));
  ASSERT_EQ(engine.roots().size(), 2u);
  EXPECT_EQ(engine.roots()[0], keep) << "survivors keep their place in the hierarchy order";
}

TEST_F(SceneTest, AsyncLoadSpansFramesAndReportsProgress) {
  makeObject("Old", {"old"});
  auto op = engine.loadSceneAsync("One");
  EXPECT_FALSE(op->done);
  frames(1);
  EXPECT_FALSE(op->done);
  EXPECT_GT(op->progress, 0.0f);
  EXPECT_LT(op->progress, 1.0f);
  EXPECT_TRUE(engine.findObject("Old")) << "the old scene stays until the new one is ready";
  journal().clear();
  frames(1);
  EXPECT_TRUE(op->done);
  EXPECT_FALSE(op->failed);
  EXPECT_FLOAT_EQ(op->progress, 1.0f);
  // The swap comes early in the second frame, before the first-frame step, so the new objects get
  // their first hooks in that same frame. A load requested from inside a frame differs: it waits
  // for the frame's end.
  EXPECT_EQ(journal(),
            (J{"old.disable", "old.destroy", "one.root.create", "one.root.enable",
               "one.child.create", "one.child.enable", "one.root.first", "one.child.first"}));
}

TEST_F(SceneTest, FailedLoadLeavesTheWorldAsItWas) {
  makeObject("Old", {"old"});
  EXPECT_FALSE(engine.loadScene("Missing"));
  EXPECT_TRUE(engine.findObject("Old"));
  EXPECT_EQ(Log::count("no scene named \"Missing\""), 1u);
  auto op = engine.loadSceneAsync("Missing");
  frames(2);
  // A failed operation also ends as done, so a caller that waits for done must then look at
  // failed.
  EXPECT_TRUE(op->done);
  EXPECT_TRUE(op->failed);
  EXPECT_TRUE(engine.findObject("Old"));
}

TEST_F(SceneTest, LoadRequestedInsideAFrameHappensAtItsEnd) {
  // The caller is part of the scene being replaced; it must finish its hook first.
  GameObject* o = makeObject("Old", {"old"});
  rec(o)->logFrames = true;
  frames(1);
  journal().clear();
  rec(o)->loadOnFrame = "Two";
  frames(1);
  // The rest of the frame, including old.after, runs before the swap. There is no two.first,
  // because the new scene's first frame is the next one.
  EXPECT_EQ(journal(), (J{"old.frame", "old.after", "old.disable", "old.destroy", "two.create",
                          "two.enable"}));
  EXPECT_EQ(engine.activeScene(), "Two");
}

}  // namespace
}  // namespace elimia::test

namespace elimia::test {
namespace {

// Removes its own object while being created when another one is already in charge.
class SelfRemover : public Component {
 public:
  // Being static, this outlives each engine and test, so a test has to reset it before relying on
  // it. As a Ref it reads empty once its component is destroyed, which lets a later component take
  // over.
  static inline Ref<SelfRemover> Instance;
  void onCreate() override {
    if (Instance) {
      // This destroys the component whose hook is running, so the hook must return at once without
      // touching its own members.
      Engine::current().destroyImmediate(&object());
      return;
    }
    Instance = this;
  }
};
ELIMIA_COMPONENT(SelfRemover, Component) {}

TEST_F(EngineTest, ComponentDestroyingItsObjectWhileCreatedIsSafe) {
  SelfRemover::Instance = nullptr;
  GameObject* first = engine.createObject("First");
  first->addComponent<SelfRemover>();
  GameObject* second = engine.createObject("Second");
  ObjectRef secondRef = second;
  // addComponent reports a component that removed itself during onCreate as nullptr. The pointer
  // second is dead from here on, hence secondRef.
  EXPECT_EQ(second->addComponent<SelfRemover>(), nullptr) << "the duplicate is gone at once";
  EXPECT_FALSE(secondRef);
  // The same when the duplicate comes with an object that activates with children.
  GameObject* third = makeObject("Third", {"t"}, nullptr, false);
  // Added while the object is inactive, so the removal happens inside setActive: after recorder t
  // has had its turn and before Kid has been reached. The activation walk must cope with losing
  // the object and its children halfway.
  third->addComponent<SelfRemover>();
  makeObject("Kid", {"kid"}, third);
  ObjectRef thirdRef = third;
  third->setActive(true);
  EXPECT_FALSE(thirdRef);
  frames(2);
  EXPECT_TRUE(SelfRemover::Instance);
  // The duplicates' removal must leave the first instance in charge.
  EXPECT_EQ(&SelfRemover::Instance->object(), first);
}

}  // namespace
}  // namespace elimia::test

namespace elimia::test {
namespace {

TEST_F(SceneTest, TwoLoadsFinishingInOneFrameLeaveOnlyTheLastScene) {
  // The second commit replaces the first scene before its objects were ever activated.
  auto first = engine.loadSceneAsync("One");
  auto second = engine.loadSceneAsync("Two");
  frames(3);
  // The first load reports done although its scene was replaced at once; done does not mean that
  // the scene is still there.
  EXPECT_TRUE(first->done);
  EXPECT_TRUE(second->done);
  EXPECT_EQ(engine.activeScene(), "Two");
  EXPECT_EQ(engine.findObject("Root"), nullptr);
  ASSERT_NE(engine.findObject("Root2"), nullptr);
  EXPECT_EQ(journal(), (J{"two.create", "two.enable", "two.first"}))
      << "the replaced scene's objects never ran a hook";
}

}  // namespace
}  // namespace elimia::test

// ---- frame order between classes ----

namespace elimia::test {
using J = std::vector<std::string>;

// Four classes registered in this order; each notes its class name every frame and after it.
template <int N>
class OrderProbe : public Component {
 public:
  // N only makes four distinct classes from one body. The name logged is the registered one, so
  // the journal tells them apart.
  void onFrame() override { journal().push_back(std::string(classInfo().name) + ".frame"); }
  void onAfterFrame() override { journal().push_back(std::string(classInfo().name) + ".after"); }
};
using OrderLate = OrderProbe<0>;
using OrderZulu = OrderProbe<1>;
using OrderAlpha = OrderProbe<2>;
using OrderEarly = OrderProbe<3>;

ELIMIA_COMPONENT(OrderLate, Component) {
  r.order(5);
}
// Zulu and Alpha set no order and so tie between -5 and 5. Zulu is registered first but sorts
// after Alpha by name, which tells the two rules apart.
ELIMIA_COMPONENT(OrderZulu, Component) {}
ELIMIA_COMPONENT(OrderAlpha, Component) {}
ELIMIA_COMPONENT(OrderEarly, Component) {
  r.order(-5);
}

namespace {

TEST_F(EngineTest, ClassesRunByExplicitOrderThenByNameNotByRegistrationOrObjects) {
  // Objects made in yet another order; each class appears twice.
  for (int i = 0; i < 2; ++i) {
    engine.createObject("z")->addComponent<OrderZulu>();
    engine.createObject("l")->addComponent<OrderLate>();
    engine.createObject("a")->addComponent<OrderAlpha>();
    engine.createObject("e")->addComponent<OrderEarly>();
  }
  frames(1);
  journal().clear();
  frames(1);
  // Calls are grouped by class, not by object: both instances of a class run before the next class
  // starts, and every onFrame comes before the first onAfterFrame.
  EXPECT_EQ(journal(),
            (J{"OrderEarly.frame", "OrderEarly.frame", "OrderAlpha.frame", "OrderAlpha.frame",
               "OrderZulu.frame", "OrderZulu.frame", "OrderLate.frame", "OrderLate.frame",
               "OrderEarly.after", "OrderEarly.after", "OrderAlpha.after", "OrderAlpha.after",
               "OrderZulu.after", "OrderZulu.after", "OrderLate.after", "OrderLate.after"}));
}

TEST(FrameOrder, RanksFollowOrderThenNameAndFollowersComeAfterWhatTheyFollow) {
  std::vector<const ClassInfo*> all(Registry::get().classes().begin(),
                                    Registry::get().classes().end());
  std::sort(all.begin(), all.end(),
            [](const ClassInfo* a, const ClassInfo* b) { return a->frameRank < b->frameRank; });
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Ranks run from 0 without gaps or repeats, so two classes never share one.
    EXPECT_EQ(all[i]->frameRank, static_cast<int>(i));
    if (i == 0) continue;
    const ClassInfo& p = *all[i - 1];
    const ClassInfo& c = *all[i];
    // Both comparisons are strict: classes with equal order need different names, or their rank
    // would be undecided.
    EXPECT_TRUE(p.frameOrder < c.frameOrder || (p.frameOrder == c.frameOrder && p.name < c.name))
        << p.name << " before " << c.name;
  }
  // The shipped after-movement classes: vehicles move their wheels, cameras follow, and the
  // minimap reads the final placement last.
  auto rank = [](const char* name) { return Registry::get().find(name)->frameRank; };
  // Together with the Minimap checks this also puts VehicleController before Minimap. The two
  // cameras are not compared with each other.
  EXPECT_LT(rank("VehicleController"), rank("ThirdPersonCamera"));
  EXPECT_LT(rank("VehicleController"), rank("VehicleCamera"));
  EXPECT_LT(rank("ThirdPersonCamera"), rank("Minimap"));
  EXPECT_LT(rank("VehicleCamera"), rank("Minimap"));
}

}  // namespace
}  // namespace elimia::test

// ---- re-enabling during an every-frame step ----

namespace elimia::test {

// Runs at frame order -5, 0 or 5 (N = 0, 1, 2). Notes its own calls when `label` is set, and
// re-enables `target` once, from its onFrame or its onAfterFrame, when armed.
template <int N>
class ReEnableProbe : public Component {
 public:
  // An empty label keeps the probe silent, so an enabler adds nothing to the journal that is
  // compared with the target's calls.
  std::string label;
  Component* target = nullptr;
  bool armed = false;
  bool fromAfterFrame = false;
  void onFrame() override {
    if (!label.empty()) journal().push_back(label + ".frame");
    if (!fromAfterFrame) fire();
  }
  void onAfterFrame() override {
    if (!label.empty()) journal().push_back(label + ".after");
    if (fromAfterFrame) fire();
  }
  void fire() {
    if (!armed || !target) return;
    // Cleared before the call, so that one arming re-enables the target once and later frames
    // leave it alone.
    armed = false;
    target->setEnabled(true);
  }
};
using ReEnableEarly = ReEnableProbe<0>;
using ReEnableMiddle = ReEnableProbe<1>;
using ReEnableLate = ReEnableProbe<2>;

ELIMIA_COMPONENT(ReEnableEarly, Component) {
  r.order(-5);
}
ELIMIA_COMPONENT(ReEnableMiddle, Component) {}
ELIMIA_COMPONENT(ReEnableLate, Component) {
  r.order(5);
}

namespace {

TEST_F(EngineTest, AComponentReEnabledDuringAStepIsFirstCalledByTheNextStepWhateverTheRanks) {
  // The target (rank of ReEnableMiddle) was started and then disabled; another component
  // re-enables it from inside an every-frame step. That step never calls it, whether the
  // re-enabler's class runs before, with or after the target's; the next steps do.
  struct Case {
    const char* name;
    int enablerRank;  // 0: runs before the target's class, 1: the target's own, 2: after it
    bool fromAfterFrame;
    J sameFrame;  // the target's calls in the frame it is re-enabled
  };
  // A re-enable during onFrame misses that step but is in time for onAfterFrame, hence t.after.
  // One during onAfterFrame has no step left in the frame, hence nothing.
  const Case cases[] = {
      {"from an earlier class's onFrame", 0, false, {"t.after"}},
      {"from its own class's onFrame", 1, false, {"t.after"}},
      {"from a later class's onFrame", 2, false, {"t.after"}},
      {"from an earlier class's onAfterFrame", 0, true, {}},
      {"from its own class's onAfterFrame", 1, true, {}},
      {"from a later class's onAfterFrame", 2, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = engine.createObject(c.name);
    auto* target = o->addComponent<ReEnableMiddle>();
    target->label = "t";
    // Wires up an enabler but leaves it unarmed, so the preparing frames below change nothing;
    // calling the returned function arms it. The parameter is generic because the three enablers
    // are different types. The returned function copies the enabler pointer, as the parameter is
    // gone by the time it runs.
    auto arm = [&](auto* enabler) {
      enabler->target = target;
      enabler->fromAfterFrame = c.fromAfterFrame;
      return [enabler] { enabler->armed = true; };
    };
    // Stays empty for a rank outside 0 to 2, and calling it would then throw, so a new case must
    // use one of these ranks.
    std::function<void()> fire;
    if (c.enablerRank == 0) fire = arm(o->addComponent<ReEnableEarly>());
    // This enabler is a second, unlabelled component of the target's class, added after it.
    if (c.enablerRank == 1) fire = arm(o->addComponent<ReEnableMiddle>());
    if (c.enablerRank == 2) fire = arm(o->addComponent<ReEnableLate>());
    frames(1);  // first frames done
    target->setEnabled(false);
    // A whole frame passes with the target disabled, so the re-enable below starts from a settled
    // state and not from a change made in the same frame.
    frames(1);
    journal().clear();
    fire();
    frames(1);
    EXPECT_EQ(journal(), c.sameFrame);
    EXPECT_TRUE(target->enabled());
    journal().clear();
    frames(1);
    EXPECT_EQ(journal(), (J{"t.frame", "t.after"})) << "the next frame calls it";
    // The cases share one engine, so each removes its object and empties the journal before the
    // next one starts.
    engine.destroyImmediate(o);
    frames(1);
    journal().clear();
  }
}

}  // namespace
}  // namespace elimia::test
