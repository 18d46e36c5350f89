// Destruction driven from inside destruction hooks: a hook that destroys its own object, a later
// component, a child or another root, or that enables, activates, adds or re-parents what is
// being destroyed. Each row must run clean under AddressSanitizer (no use after free, no leak)
// and give every component exactly one onDisable and one onDestroy.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/game_object.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

using J = std::vector<std::string>;

// A recorder whose destruction hooks run a step set by the test.
class HookActor : public Recorder {
 public:
  // Each step receives the actor itself, so a row can reach its object without capturing it. An
  // unset step is skipped.
  std::function<void(HookActor&)> whenDisabled, whenDestroyed;
  void onDisable() override {
    Recorder::onDisable();
    // The step is copied to a local before it is called, so the closure stays alive even if the
    // step destroys this actor along with the member that held it. The recorder's own line is
    // journaled first, hence ahead of anything the step causes.
    if (auto f = whenDisabled) f(*this);
  }
  void onDestroy() override {
    Recorder::onDestroy();
    if (auto f = whenDestroyed) f(*this);
  }
};
ELIMIA_COMPONENT(HookActor, Recorder) {}

// Declared ahead because the two types need each other: a case's run takes the fixture, and the
// fixture is parameterised by the case.
class DestroyBatch;
struct BatchCase {
  // Becomes the test's name suffix through the generator at the instantiation, so it must be
  // unique and hold no spaces or punctuation.
  const char* name;
  // Builds the objects, sets the hooks and destroys; returns the handles that must read empty.
  std::function<std::vector<ObjectRef>(DestroyBatch&)> run;
  // Compared whole and in order after one more frame, so a surviving object's first-frame line
  // belongs here too, as out.first does in the last row.
  J journal;  // after the set-up's own create/enable lines
};

// The using declarations make the fixture's engine and frames public, because the rows are lambdas
// outside the class.
class DestroyBatch : public EngineTest, public ::testing::WithParamInterface<BatchCase> {
 public:
  using EngineTest::engine;
  using EngineTest::frames;
  HookActor* actor(GameObject* o, std::size_t i = 0) { return rec<HookActor>(o, i); }
  GameObject* make(const std::string& name, std::vector<std::string> labels,
                   GameObject* parent = nullptr) {
    return makeObject<HookActor>(name, std::move(labels), parent);
  }
  void setScenes() {
    defineScene("Next", [](Engine& e) {
      // The root is staged, so the label is set before the creation hooks run and they log
      // fresh.create. A recorder added to a live object logs r.create instead.
      GameObject* root = e.createStaged("Fresh", nullptr);
      root->addComponent<Recorder>()->label = "fresh";
      return std::vector<GameObject*>{root};
    });
    useTestScenes();
  }
};

const BatchCase kCases[] = {
    {"OnDestroyOfALoneComponentDestroysItsOwnObjectAtOnce",
     [](DestroyBatch& t) {
       GameObject* o = t.make("O", {"a", "b"});
       // Only component a is being destroyed when this runs, and its object then follows. The
       // journal shows b getting both of its hooks while a's are not repeated.
       t.actor(o, 0)->whenDestroyed = [](HookActor& a) {
         Engine::current().destroyImmediate(&a.object());
       };
       journal().clear();
       // Handles are taken before the destruction, because the raw pointers can't be used to ask
       // afterwards whether the object is gone.
       const std::vector<ObjectRef> gone{o};
       t.engine.destroyImmediate(t.actor(o, 0));
       return gone;
     },
     {"a.disable", "a.destroy", "b.disable", "b.destroy"}},
    {"OnDisableDestroysALaterComponentOfTheDyingObject",
     [](DestroyBatch& t) {
       GameObject* o = t.make("O", {"a", "b", "c"});
       Component* b = t.actor(o, 1);
       // The nested destroy gives b no early end: b.destroy still waits for c.disable and
       // a.destroy, in component order.
       t.actor(o, 0)->whenDisabled = [b](HookActor&) { Engine::current().destroyImmediate(b); };
       journal().clear();
       const std::vector<ObjectRef> gone{o};
       t.engine.destroyImmediate(o);
       return gone;
     },
     {"a.disable", "b.disable", "c.disable", "a.destroy", "b.destroy", "c.destroy"}},
    {"OnDisableDestroysAChildOfTheDyingObject",
     [](DestroyBatch& t) {
       GameObject* p = t.make("P", {"p"});
       GameObject* c = t.make("C", {"c"}, p);
       t.make("G", {"g"}, c);
       // C has a child of its own, so the nested destroy covers a whole subtree. G's lines show
       // that it is neither skipped nor visited twice.
       t.actor(p)->whenDisabled = [c](HookActor&) { Engine::current().destroyImmediate(c); };
       journal().clear();
       const std::vector<ObjectRef> gone{p, c};
       t.engine.destroyImmediate(p);
       return gone;
     },
     {"p.disable", "c.disable", "g.disable", "p.destroy", "c.destroy", "g.destroy"}},
    {"SceneChangeWhereANewerRootsOnDisableDestroysAnOlderRoot",
     [](DestroyBatch& t) {
       t.setScenes();
       GameObject* older = t.make("Older", {"old"});
       t.make("OlderKid", {"kid"}, older);
       GameObject* newer = t.make("Newer", {"new"});
       // Roots are disabled newest first, so Older is still untouched when this hook names it. Its
       // child follows it, and both are destroyed before fresh.create.
       t.actor(newer)->whenDisabled = [older](HookActor&) {
         Engine::current().destroyImmediate(older);
       };
       journal().clear();
       const std::vector<ObjectRef> gone{older, newer};
       EXPECT_TRUE(t.engine.loadScene("Next"));
       return gone;
     },
     {"new.disable", "old.disable", "kid.disable", "new.destroy", "old.destroy", "kid.destroy",
      "fresh.create", "fresh.enable", "fresh.first"}},
    {"QueuedDestroyFromAHookJoinsTheRunningBatch",
     [](DestroyBatch& t) {
       GameObject* o = t.make("O", {"a", "b"});
       GameObject* other = t.make("Other", {"x"});
       t.actor(o, 0)->whenDestroyed = [other](HookActor&) { Engine::current().destroy(other); };
       journal().clear();
       const std::vector<ObjectRef> gone{o, other};
       t.engine.destroyImmediate(o);
       // Checked inside the row, before the test body runs its frame, since afterwards an
       // end-of-frame destroy would look the same.
       EXPECT_FALSE(ObjectRef(gone[1])) << "the queued destroy did not wait for the frame's end";
       return gone;
     },
     // x joins after every onDisable due so far and before the next onDestroy.
     {"a.disable", "b.disable", "a.destroy", "x.disable", "b.destroy", "x.destroy"}},
    {"HooksReEnablingAndReActivatingWhatIsDyingChangeNothing",
     [](DestroyBatch& t) {
       GameObject* o = t.make("O", {"a", "b"});
       t.actor(o, 0)->whenDisabled = [o](HookActor& a) {
         a.setEnabled(true);
         o->setActive(false);
         o->setActive(true);
         // The result is ignored; the point is that a search made while its matches are dying does
         // no harm.
         Engine::current().findFirst<HookActor>();
       };
       t.actor(o, 1)->whenDestroyed = [](HookActor& b) {
         b.setEnabled(false);
         b.setEnabled(true);
       };
       journal().clear();
       const std::vector<ObjectRef> gone{o};
       // A queued destroy leaves the object alive into the next frame, which is why a.first and
       // b.first come before the disables.
       t.engine.destroy(o);
       t.frames(1);
       return gone;
     },
     {"a.first", "b.first", "a.disable", "b.disable", "a.destroy", "b.destroy"}},
    {"OnDisableDeactivatingTheLivingParentDisablesItOnce",
     [](DestroyBatch& t) {
       GameObject* p = t.make("P", {"p"});
       GameObject* c = t.make("C", {"c"}, p);
       // P is not part of the batch, so it gets p.disable between C's two hooks but no p.destroy.
       // Being inactive, it logs no p.first in the later frame either.
       t.actor(c)->whenDisabled = [p](HookActor&) { p->setActive(false); };
       journal().clear();
       const std::vector<ObjectRef> gone{c};
       t.engine.destroyImmediate(c);
       EXPECT_FALSE(p->activeSelf());
       EXPECT_TRUE(p->children().empty());
       return gone;
     },
     {"c.disable", "p.disable", "c.destroy"}},
    {"ComponentsAndChildrenAddedToADyingObjectGoWithIt",
     [](DestroyBatch& t) {
       GameObject* o = t.make("O", {"a"});
       // Both recorders arrive after a.destroy, when the batch is nearly over, yet each still gets
       // a full create, enable, disable and destroy.
       t.actor(o)->whenDestroyed = [](HookActor& a) {
         a.object().addComponent<Recorder>();  // named "r" while its creation hooks run
         Engine::current().createObject("LateKid", &a.object())->addComponent<Recorder>();
       };
       journal().clear();
       const std::vector<ObjectRef> gone{o};
       t.engine.destroyImmediate(o);
       return gone;
     },
     {"a.disable", "a.destroy", "r.create", "r.enable", "r.create", "r.enable", "r.disable",
      "r.disable", "r.destroy", "r.destroy"}},
    {"MovingAnObjectOutOfOrIntoADyingSubtreeIsRefused",
     [](DestroyBatch& t) {
       GameObject* p = t.make("P", {"p"});
       GameObject* c = t.make("C", {"c"}, p);
       GameObject* outside = t.make("Outside", {"out"});
       // One call tries to take a dying child out, the other to bring a living root in. Outside
       // must stay a root, so it survives to log out.first.
       t.actor(p)->whenDisabled = [c, outside](HookActor&) {
         c->setParent(outside);
         outside->setParent(c);
       };
       journal().clear();
       const std::vector<ObjectRef> gone{p, c};
       t.engine.destroyImmediate(p);
       EXPECT_TRUE(outside->children().empty());
       EXPECT_EQ(outside->parent(), nullptr);
       EXPECT_EQ(Log::count("setParent: \"C\" or its new parent is being destroyed"), 1u);
       EXPECT_EQ(Log::count("setParent: \"Outside\" or its new parent is being destroyed"), 1u);
       return gone;
     },
     {"p.disable", "c.disable", "p.destroy", "c.destroy", "out.first"}},
};

TEST_P(DestroyBatch, HooksMayDestroyAnythingAndEveryComponentEndsOnce) {
  const BatchCase& c = GetParam();
  std::vector<ObjectRef> gone = c.run(*this);
  frames(1);
  // Exact equality also catches a hook that runs twice or not at all, not just a wrong order.
  EXPECT_EQ(journal(), c.journal);
  for (const ObjectRef& r : gone) EXPECT_FALSE(r) << "a destroyed object is still reachable";
  // Lines beginning with "setParent:" are exempt because the re-parenting row provokes them on
  // purpose; any other error fails the row.
  for (const LogLine& l : Log::lines())
    if (l.text.rfind("setParent:", 0) != 0) {
      EXPECT_NE(l.level, LogLevel::Error) << l.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyBatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine's own end destroys every root in one batch too: a newer root's onDestroy that
// destroys an older root, and one that creates a root while the engine ends.
TEST(DestroyBatchShutdown, HooksDestroyingAndCreatingRootsWhileTheEngineEnds) {
  Log::setEcho(false);
  journal().clear();
  {
    // The inner block ends the engine before the journal is compared, so its destructor's hooks
    // are included.
    Engine engine;
    auto make = [&](const char* name, const char* label) {
      GameObject* o = engine.createObject(name);
      auto* a = o->addComponent<HookActor>();
      a->label = label;
      return o;
    };
    GameObject* older = make("Older", "old");
    GameObject* newer = make("Newer", "new");
    static_cast<HookActor*>(newer->components()[0])->whenDestroyed = [older](HookActor&) {
      // Engine::current() must still answer while the engine is ending. Older has already had
      // old.disable by now, so this adds no second one.
      Engine::current().destroyImmediate(older);
      Engine::current().createObject("Late")->addComponent<Recorder>();
    };
    journal().clear();
  }
  // Late is created between new.destroy and old.destroy, and its recorder is still disabled and
  // destroyed before the engine is gone.
  EXPECT_EQ(journal(), (J{"new.disable", "old.disable", "new.destroy", "r.create", "r.enable",
                          "old.destroy", "r.disable", "r.destroy"}));
  // Echo is switched back on for the tests that run after this one in the same process.
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia::test
