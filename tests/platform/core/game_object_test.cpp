// World transforms through rotated and non-uniformly scaled parents, and re-parenting that keeps
// (or on request drops) the world placement. Expected positions are worked out by hand, or
// composed afresh from the local values where a kept world placement must follow a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/game_object.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

// How far apart two rotations put the axes (Quat::angle reads a few hundredths of a degree even
// for equal rotations, from acos near 1 in float).
float gap(Quat a, Quat b) {
  float g = 0;
  for (Vec3 v : {Vec3::right(), Vec3::up(), Vec3::forward()})
    g = std::max(g, Vec3::distance(a * v, b * v));
  return g;
}

void expectNear(Vec3 got, Vec3 want, const char* what) {
  EXPECT_LT(Vec3::distance(got, want), 1e-4f)
      << what << ": got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
      << ", " << want.y << ", " << want.z << ")";
}

class TransformTest : public EngineTest {
 protected:
  // Parent at (10, 0, 0), turned a quarter to the right, scaled (2, 3, 4).
  GameObject* turnedParent() {
    GameObject* p = engine.createObject("Parent");
    p->transform.localPosition = {10, 0, 0};
    p->transform.localRotation = Quat::angleAxis(90, Vec3::up());
    p->transform.localScale = {2, 3, 4};
    return p;
  }
};

TEST_F(TransformTest, ChildOfRotatedScaledParentIsScaledThenTurnedThenMoved) {
  GameObject* p = turnedParent();
  GameObject* c = engine.createObject("Child", p);
  c->transform.localPosition = {1, 1, 1};
  c->transform.localRotation = Quat::angleAxis(90, Vec3::right());
  // Scaled: (2, 3, 4); a quarter turn right sends +Z to +X and +X to -Z: (4, 3, -2); moved.
  expectNear(c->transform.position(), {14, 3, -2}, "child position");
  expectNear(c->transform.localToWorld().multiplyPoint({0, 0, 0}), {14, 3, -2}, "matrix origin");
  // World rotation is the parent's turn after the child's own tilt.
  expectNear(c->transform.forward(), {0, -1, 0}, "child forward");  // tilted down, turn keeps it
  EXPECT_LT(gap(c->transform.rotation(),
                Quat::angleAxis(90, Vec3::up()) * Quat::angleAxis(90, Vec3::right())),
            1e-4f);
  expectNear(c->transform.lossyScale(), {2, 3, 4}, "lossy scale");

  // A grandchild sees both levels.
  GameObject* g = engine.createObject("Grandchild", c);
  g->transform.localPosition = {0, 0, 1};
  g->transform.localScale = {0.5f, 0.5f, 0.5f};
  // Child's tilt sends local +Z to -Y; parent scale (Y by 3) then turn leave it (0, -3, 0).
  expectNear(g->transform.position(), {14, 0, -2}, "grandchild position");
  expectNear(g->transform.lossyScale(), {1, 1.5f, 2}, "grandchild lossy scale");

  // Setting a world position under the parents lands exactly there.
  g->transform.setPosition({3, -7, 5});
  expectNear(g->transform.position(), {3, -7, 5}, "set world position");
  const Quat want = Quat::euler({10, 20, 30});
  g->transform.setRotation(want);
  EXPECT_LT(gap(g->transform.rotation(), want), 1e-4f);
}

TEST_F(TransformTest, ReparentingKeepsWorldPlacementUnlessAskedNotTo) {
  GameObject* a = turnedParent();
  GameObject* b = engine.createObject("Other");
  b->transform.localPosition = {-5, 2, 8};
  b->transform.localRotation = Quat::euler({0, -45, 30});
  b->transform.localScale = {1, 0.5f, 2};
  GameObject* c = engine.createObject("Child", a);
  c->transform.localPosition = {1, 2, 3};
  c->transform.localRotation = Quat::euler({15, 25, 35});
  const Vec3 worldPos = c->transform.position();
  const Quat worldRot = c->transform.rotation();

  c->setParent(b);
  EXPECT_EQ(c->parent(), b);
  expectNear(c->transform.position(), worldPos, "kept under another parent");
  EXPECT_LT(gap(c->transform.rotation(), worldRot), 1e-4f);

  c->setParent(nullptr);
  expectNear(c->transform.position(), worldPos, "kept as a root");
  expectNear(c->transform.localPosition, worldPos, "a root's local position is its world one");
  EXPECT_LT(gap(c->transform.rotation(), worldRot), 1e-4f);

  // keepWorld = false keeps the local values: the object moves with its new parent.
  c->setParent(a);
  const Vec3 local = c->transform.localPosition;
  c->setParent(b, false);
  expectNear(c->transform.localPosition, local, "local kept");
  expectNear(c->transform.position(), b->transform.localToWorld().multiplyPoint(local),
             "placed by the new parent");
}

// The world matrix composed afresh from every local value up to the root, nothing kept.
Mat4 composed(const GameObject* o) {
  Mat4 m;
  for (const GameObject* a = o; a; a = a->parent())
    m = Mat4::trs(a->transform.localPosition, a->transform.localRotation, a->transform.localScale) *
        m;
  return m;
}

Quat composedRotation(const GameObject* o) {
  Quat q;
  for (const GameObject* a = o; a; a = a->parent()) q = a->transform.localRotation * q;
  return q;
}

float matrixGap(const Mat4& a, const Mat4& b) {
  float g = 0;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) g = std::max(g, std::fabs(a.m[c][r] - b.m[c][r]));
  return g;
}

// A chain grand -> parent -> child, and another root to move things under.
struct Chain {
  GameObject *grand, *parent, *child, *other;
};

// Every change above an object whose world placement was read before shows in the next read:
// local values written (as physics, the animator's pose and IK write them), world setters,
// re-parenting of the object or of an ancestor, an ancestor destroyed after the object left it.
TEST_F(TransformTest, AKeptWorldPlacementFollowsEveryChangeAbove) {
  struct Case {
    const char* what;
    std::function<void(Engine&, Chain&)> change;
    bool moves = true;  // the child's world placement differs afterwards
  };
  const Case cases[] = {
      {"parent's local position written",
       [](Engine&, Chain& c) { c.parent->transform.localPosition.x += 3; }},
      {"grandparent's local rotation written",
       [](Engine&, Chain& c) {
         c.grand->transform.localRotation = Quat::euler({0, 120, 0});
       }},
      {"grandparent's local scale written",
       [](Engine&, Chain& c) {
         c.grand->transform.localScale = {2, 0.5f, 3};
       }},
      {"child's own local values written",
       [](Engine&, Chain& c) {
         c.child->transform.localPosition = {1, -1, 0};
         c.child->transform.localRotation = Quat::euler({0, 0, 70});
       }},
      {"parent's world position set",
       [](Engine&, Chain& c) {
         c.parent->transform.setPosition({-9, 4, 2});
       }},
      {"parent's world rotation set",
       [](Engine&, Chain& c) {
         c.parent->transform.setRotation(Quat::euler({45, 0, 10}));
       }},
      {"parent turned by rotate()",
       [](Engine&, Chain& c) {
         c.parent->transform.rotate({0, 90, 0});
       }},
      {"child moved under another root, local values kept",
       [](Engine&, Chain& c) { c.child->setParent(c.other, false); }},
      {"parent moved under another root, local values kept",
       [](Engine&, Chain& c) { c.parent->setParent(c.other, false); }},
      {"child made a root, local values kept",
       [](Engine&, Chain& c) { c.child->setParent(nullptr, false); }},
      {"child moved under its grandparent and its old parent destroyed",
       [](Engine& e, Chain& c) {
         c.child->setParent(c.grand, false);
         e.destroyImmediate(c.parent);
         c.parent = nullptr;
       }},
      {"the same values written again",
       [](Engine&, Chain& c) {
         c.parent->transform.localPosition = c.parent->transform.localPosition;
       },
       false},
      {"child moved under another root keeping its world placement",
       [](Engine&, Chain& c) { c.child->setParent(c.other, true); }, false},
  };
  for (const Case& k : cases) {
    Chain c;
    c.grand = engine.createObject("Grand");
    c.grand->transform.localPosition = {1, 2, 3};
    c.grand->transform.localRotation = Quat::euler({0, 30, 0});
    c.grand->transform.localScale = {1, 2, 1};
    c.parent = engine.createObject("Parent", c.grand);
    c.parent->transform.localPosition = {0, 1, 0};
    c.parent->transform.localRotation = Quat::euler({20, 0, 0});
    c.child = engine.createObject("Child", c.parent);
    c.child->transform.localPosition = {0, 0, 2};
    c.child->transform.localScale = {0.5f, 0.5f, 0.5f};
    c.other = engine.createObject("Other");
    c.other->transform.localPosition = {-4, 0, 1};
    c.other->transform.localRotation = Quat::euler({0, 0, 40});
    c.other->transform.localScale = {3, 3, 3};
    // Read at every level, so that each has a placement kept.
    for (GameObject* o : {c.grand, c.parent, c.child, c.other}) (void)o->transform.position();
    const Vec3 before = c.child->transform.position();
    const Vec3 forwardBefore = c.child->transform.forward();
    k.change(engine, c);
    const Mat4 want = composed(c.child);
    EXPECT_LT(matrixGap(c.child->transform.localToWorld(), want), 1e-4f) << k.what;
    expectNear(c.child->transform.position(), want.multiplyPoint({0, 0, 0}), k.what);
    EXPECT_LT(gap(c.child->transform.rotation(), composedRotation(c.child)), 1e-4f) << k.what;
    Vec3 scale = Vec3::one();
    for (const GameObject* a = c.child; a; a = a->parent())
      scale = Vec3::scale(scale, a->transform.localScale);
    expectNear(c.child->transform.lossyScale(), scale, k.what);
    const float moved = std::max(Vec3::distance(c.child->transform.position(), before),
                                 Vec3::distance(c.child->transform.forward(), forwardBefore));
    if (k.moves)
      EXPECT_GT(moved, 0.1f) << k.what << ": the case does not move the child";
    else
      EXPECT_LT(moved, 1e-4f) << k.what;
    for (GameObject* o : {c.grand, c.other}) engine.destroyImmediate(o);
  }
}

// A change at the top of a long chain reaches its bottom, read there alone before and after.
TEST_F(TransformTest, AChangeAtTheTopOfALongChainReachesItsBottom) {
  GameObject* top = engine.createObject("Top");
  GameObject* o = top;
  for (int i = 0; i < 40; ++i) {
    o = engine.createObject("Link", o);
    o->transform.localPosition = {0, 0.25f, 0};
    o->transform.localRotation = Quat::euler({0, 0, 3});
  }
  const Vec3 before = o->transform.position();
  top->transform.localRotation = Quat::euler({0, 90, 0});
  const Vec3 after = o->transform.position();
  expectNear(after, composed(o).multiplyPoint({0, 0, 0}), "bottom of the chain");
  EXPECT_GT(Vec3::distance(after, before), 1.0f);
}

}  // namespace
}  // namespace elimia::test
