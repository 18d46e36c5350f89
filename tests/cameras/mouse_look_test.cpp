// Drag-look in its three modes (clamping, the pitch left alone by MouseX, no drag over the UI,
// the physics body frozen) and the glide towards a marker (its blend, its stop within 0.1).
#include "cameras/mouse_look.h"

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/physics/physics.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

void expectRotation(Quat actual, Quat expected, const char* what) {
  EXPECT_LT(Quat::angle(actual, expected), 0.01f)
      << what << ": found " << actual.eulerAngles().x << ", " << actual.eulerAngles().y << ", "
      << actual.eulerAngles().z;
}

class MouseLookTest : public EngineTest {
 protected:
  // Drags for `n` frames, moving the pointer by `delta` pixels each frame (axis units are a tenth
  // of a pixel: pointerAxisScale).
  void drag(Vec2 delta, int n) {
    in.queuePointerButton(true);
    for (int i = 0; i < n; ++i) {
      in.queuePointerMotion(delta);
      frames(1);
    }
    in.queuePointerButton(false);
    frames(1);
  }
  MouseLook2* looker(RotationAxes axes, Vec3 euler) {
    GameObject* o = engine.createObject("Cam");
    o->transform.localRotation = Quat::euler(euler);
    auto* m = o->addComponent<MouseLook2>();
    m->axes = axes;
    return m;
  }
  InputSystem& in = InputSystem::get();
};

TEST_F(MouseLookTest, DragTurnsByModeAndClampsThePitch) {
  struct Case {
    const char* what;
    RotationAxes axes;
    Vec3 start;
    Vec2 delta;  // pixels per frame
    int frames;
    Quat expected;  // local rotation
    float rotationY;
  };
  const Case cases[] = {
      // 10 px = 1 unit of "Mouse X" = 5 degrees of yaw per frame, about the object's own
      // vertical axis; the vertical motion is ignored.
      {"yaw only", RotationAxes::MouseX, {0, 10, 0}, {10, 40}, 2, Quat::euler({0, 20, 0}), 0},
      {"yaw only, pitched",
       RotationAxes::MouseX,
       {20, 10, 0},
       {10, 40},
       2,
       Quat::euler({20, 10, 0}) * Quat::angleAxis(10, Vec3::up()),
       0},
      // Pitch 30 per frame from 0 (not from the object's 20), clamped at 60; roll to 0.
      {"both, up to the limit",
       RotationAxes::MouseXAndY,
       {20, 10, 5},
       {10, 60},
       3,
       Quat::euler({-60, 25, 0}),
       60},
      {"both, down to the limit",
       RotationAxes::MouseXAndY,
       {0, 10, 0},
       {0, -100},
       2,
       Quat::euler({60, 10, 0}),
       -60},
      {"pitch only keeps the yaw",
       RotationAxes::MouseY,
       {20, 10, 5},
       {10, 60},
       3,
       Quat::euler({-60, 10, 0}),
       60},
      {"pitch only, one step",
       RotationAxes::MouseY,
       {0, 90, 0},
       {0, 20},
       1,
       Quat::euler({-10, 90, 0}),
       10},
  };
  for (const Case& c : cases) {
    MouseLook2* m = looker(c.axes, c.start);
    drag(c.delta, c.frames);
    expectRotation(m->transform().localRotation, c.expected, c.what);
    EXPECT_FLOAT_EQ(m->rotationY, c.rotationY) << c.what;
    engine.destroyImmediate(&m->object());
  }
}

TEST_F(MouseLookTest, NothingTurnsWithoutTheButtonOrOverTheUi) {
  MouseLook2* m = looker(RotationAxes::MouseXAndY, {0, 10, 0});
  in.queuePointerMotion({50, 50});  // moving without the button
  frames(2);
  expectRotation(m->transform().localRotation, Quat::euler({0, 10, 0}), "no button");

  GameObject* canvas = engine.createObject("Canvas");
  canvas->addComponent<UiCanvas>();
  GameObject* pad = engine.createObject("Panel", canvas);
  pad->addComponent<UiRect>()->size = {400, 400};
  pad->addComponent<UiImage>();
  in.queuePointerPosition({640, 360});
  frames(1);
  drag({10, 10}, 3);  // stays inside the panel
  expectRotation(m->transform().localRotation, Quat::euler({0, 10, 0}), "over the UI");
  EXPECT_EQ(m->rotationY, 0);
}

TEST_F(MouseLookTest, FreezesTheRotationOfAPhysicsBodyAtItsFirstFrame) {
  GameObject* o = engine.createObject("Body");
  auto* body = o->addComponent<Rigidbody>();
  o->addComponent<MouseLook2>();
  EXPECT_FALSE(body->freezeRotation);
  frames(1);
  EXPECT_TRUE(body->freezeRotation);
}

class MoveCameraTest : public EngineTest {
 protected:
  MoveCamera* glider(Vec3 pos, Vec3 euler, Vec3 markerPos, Vec3 markerEuler) {
    marker = engine.createObject("Marker");
    marker->transform.localPosition = markerPos;
    marker->transform.localRotation = Quat::euler(markerEuler);
    GameObject* o = engine.createObject("Cam");
    o->transform.localPosition = pos;
    o->transform.localRotation = Quat::euler(euler);
    auto* m = o->addComponent<MoveCamera>();
    m->CamPosition = marker;
    return m;
  }
  GameObject* marker = nullptr;
};

TEST_F(MoveCameraTest, StartingWithinAHairOfTheMarkerItNeverTurns) {
  MoveCamera* m = glider({0.05f, 0, 0}, {0, 180, 0}, {0, 0, 0}, {0, 0, 0});
  frames(30, 0.1);
  EXPECT_EQ(m->transform().position(), (Vec3{0.05f, 0, 0}));
  expectRotation(m->transform().rotation(), Quat::euler({0, 180, 0}), "turned away, never turns");
}

TEST_F(MoveCameraTest, BlendsByHalfTheFrameTimeAndStopsForGoodWithinATenth) {
  MoveCamera* m = glider({10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 90, 0});
  frames(1, 0.1);  // fraction 0.05
  EXPECT_NEAR(m->transform().position().x, 9.5f, 1e-5f);
  EXPECT_NEAR(Quat::angle(m->transform().rotation(), Quat::identity()), 4.11f, 0.01f)
      << "normalised blend of 5 % towards a quarter turn";

  engine.setTimeScale(0);
  frames(10, 0.1);
  EXPECT_NEAR(m->transform().position().x, 9.5f, 1e-5f) << "no game time, no glide";
  engine.setTimeScale(1);

  int n = 0;
  while (Vec3::distance(m->transform().position(), {}) > 0.1f && n < 10000) ++n, frames(1, 0.1);
  ASSERT_LT(n, 10000);
  const Vec3 stopped = m->transform().position();
  const Quat turned = m->transform().rotation();
  frames(20, 0.1);
  EXPECT_EQ(m->transform().position(), stopped);
  EXPECT_EQ(m->transform().rotation(), turned);
  EXPECT_GT(Quat::angle(turned, Quat::euler({0, 90, 0})), 0.0f)
      << "the rotation stops with the position, short of the marker's";

  engine.destroyImmediate(marker);
  frames(2, 0.1);  // a missing marker is skipped
}

TEST_F(MoveCameraTest, TurnsTheShortWayWhicheverSignTheMarkersRotationHas) {
  // The two signs of a quaternion are one rotation: the glide turns towards the marker either way.
  for (float sign : {1.0f, -1.0f}) {
    MoveCamera* m = glider({10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 90, 0});
    const Quat q = marker->transform.localRotation;
    marker->transform.localRotation = Quat{q.x * sign, q.y * sign, q.z * sign, q.w * sign};
    frames(1, 0.1);  // fraction 0.05
    EXPECT_NEAR(Quat::angle(m->transform().rotation(), Quat::euler({0, 90, 0})), 90 - 4.11f, 0.02f)
        << "sign " << sign;
    engine.destroyImmediate(&m->object());
    engine.destroyImmediate(marker);
  }
}

}  // namespace
}  // namespace elimia::test
