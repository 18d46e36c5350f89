// World transforms through rotated and non-uniformly scaled parents, and re-parenting that keeps
// (or on request drops) the world placement. Expected positions are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace elimia::test
