// Character controller: walking and sprinting speeds, the input component's keys, joystick and
// disabling, movement relative to the camera, turning, kinematic bodies, and the orbit camera's
// lock flag.
#include <gtest/gtest.h>

#include "platform/physics/character.h"
#include "platform/physics/physics_fixture.h"

namespace elimia::testing {
namespace {

// Every test starts from a hero already at rest on the ground, because the constructor builds him
// and then runs half a second of physics. Tests then set input, let time pass and measure how far
// he went.
class CharacterTest : public PhysicsFixture {
 public:
  CharacterTest() {
    ground();
    hero = object("Hero", {0, 1, 0}, "Player");
    auto* capsule = hero->addComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    capsule->center = {0, 0.0f, 0};
    rb = body(hero, 60);
    input = hero->addComponent<CharacterInput>();
    controller = hero->addComponent<CharacterController>();
    seconds(0.5);  // settle on the ground
  }
  // The key hook is static, so it outlives the fixture. Clearing it here keeps a test that stops
  // early from leaving keys held for the tests after it.
  ~CharacterTest() override { CharacterInput::keyState = nullptr; }

  // Horizontal distance covered in `s` seconds.
  float travel(double s) {
    // Measures the straight line between start and end, not the path walked, so a curved walk
    // reads short. Height is dropped so that settling or bobbing does not count.
    Vec3 a = hero->transform.position();
    seconds(s);
    Vec3 d = hero->transform.position() - a;
    d.y = 0;
    return d.length();
  }

  GameObject* hero;
  Rigidbody* rb;
  CharacterInput* input;
  CharacterController* controller;
};

TEST_F(CharacterTest, WalksAtWalkSpeedAndSprintsFaster) {
  input->joystick = {0, 1};
  seconds(0.5);  // reach walking speed
  const float walked = travel(2);
  EXPECT_NEAR(walked, 2 * controller->walkSpeed, 0.3f);
  // Called by name through the class info, so the registered operation is exercised along with the
  // method behind it.
  controller->classInfo().op("sprintOn")->call(*controller, {});
  EXPECT_TRUE(controller->sprinting());
  seconds(0.5);
  const float sprinted = travel(2);
  EXPECT_NEAR(sprinted, 2 * controller->sprintSpeed, 0.5f);
  // Holds only while the default sprint speed is more than about twice the walk speed; changing
  // either default can break this line.
  EXPECT_GT(sprinted, walked * 2);
  controller->classInfo().op("sprintOff")->call(*controller, {});
  seconds(0.5);
  EXPECT_NEAR(travel(1), controller->walkSpeed, 0.3f);
}

TEST_F(CharacterTest, DisabledInputLeavesTheCharacterStill) {
  input->joystick = {0, 1};
  // A key and the joystick are both set, so disabling has to silence both sources.
  input->keyDown("W");
  input->setEnabled(false);
  EXPECT_EQ(input->move(), (Vec2{}));
  EXPECT_LT(travel(2), 0.02f);
  input->setEnabled(true);
  // Nothing is pressed again after enabling, so input set before the disabling must still count.
  EXPECT_GT(travel(1), 0.5f);
}

TEST_F(CharacterTest, DisabledControllerLeavesTheCharacterStill) {
  input->joystick = {0, 1};
  seconds(1);
  controller->setEnabled(false);
  // Unlike the disabled input test, he is already walking here and needs a moment to stop before
  // the measurement.
  seconds(0.2);
  EXPECT_LT(travel(1), 0.05f);
}

TEST_F(CharacterTest, KinematicBodyIsNotWalked) {
  rb->isKinematic = true;
  input->joystick = {1, 0};
  EXPECT_EQ(travel(1), 0.0f);
}

struct MoveCase {
  const char* name;
  const char* keys;  // held keys
  Vec2 joystick;
  // Since a negative value means no camera, a heading to the left has to be written as 270, not
  // -90.
  float cameraYaw;  // < 0: no camera
  Vec3 direction;   // expected heading of travel
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class CharacterMoves : public CharacterTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CharacterMoves, GoesTheWayTheInputPoints) {
  const MoveCase& c = GetParam();
  if (c.cameraYaw >= 0) {
    GameObject* cam = object("Cam", {0, 2, -4});
    // The 20 degree pitch means the camera's forward is not level, so the case also shows that
    // only its heading steers the walk.
    cam->transform.setEulerAngles({20, c.cameraYaw, 0});
    controller->camera = cam;
  }
  for (const char* k = c.keys; *k; ++k)
    input->classInfo().op("keyDown")->call(*input, std::string(1, *k));
  input->joystick = c.joystick;
  const Vec3 start = hero->transform.position();
  seconds(1.5);
  Vec3 d = hero->transform.position() - start;
  d.y = 0;
  // Stops the test before the heading is taken from a near-zero vector. The limit of 0.99 below
  // allows about 8 degrees of error, start-up included.
  ASSERT_GT(d.length(), 1.0f);
  EXPECT_GT(Vec3::dot(d.normalized(), c.direction.normalized()), 0.99f);
  // It turns to face the way it walks.
  EXPECT_GT(Vec3::dot(hero->transform.forward(), c.direction.normalized()), 0.98f);
  EXPECT_NEAR(hero->transform.up().y, 1.0f, 1e-3) << "stays upright";
}

// Without a camera, W means +Z and D means +X. With the camera at yaw 180 its right side is -X, so
// D leads there. Upper and lower case letters are both used, as either must work.
const MoveCase kMoveCases[] = {
    {"KeyWForward", "W", {}, -1, {0, 0, 1}},
    {"KeyDRight", "d", {}, -1, {1, 0, 0}},
    {"KeysSAndAGoBackLeft", "SA", {}, -1, {-1, 0, -1}},
    {"JoystickDiagonal", "", {0.5f, 0.5f}, -1, {1, 0, 1}},
    {"ForwardIsTheCameraHeading", "W", {}, 90, {1, 0, 0}},
    {"RightOfACameraFacingBack", "D", {}, 180, {-1, 0, 0}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CharacterMoves, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, KeyboardPollHookDrivesEveryInput) {
  // No keyDown call is made, so the walk comes from the polled hook alone.
  CharacterInput::keyState = [](char k) { return k == 'W'; };
  EXPECT_GT(travel(1), 1.0f);
  CharacterInput::keyState = nullptr;
  seconds(0.5);
  EXPECT_LT(travel(1), 0.05f);
}

TEST_F(CharacterTest, InputVectorIsClampedToUnitLength) {
  input->keyDown("W");
  input->keyDown("D");
  // The joystick alone has length 1.41, so the result exceeds 1 unless it is clamped.
  input->joystick = {1, 1};
  const Vec2 m = input->move();
  EXPECT_NEAR(std::sqrt(m.x * m.x + m.y * m.y), 1.0f, 1e-5);
  input->releaseAll();
  // Only releaseAll ran in between, so it must clear the joystick as well as the keys.
  EXPECT_EQ(input->move(), (Vec2{}));
}

// ---- orbit camera ----

class OrbitCameraTest : public CharacterTest {
 public:
  OrbitCameraTest() {
    camObj = object("CharacterCamera", {0, 3, -5});
    cam = camObj->addComponent<ThirdPersonCamera>();
    cam->target = hero;
    // Zero turns easing off, so one frame is enough to put the camera in its final place and the
    // tests can compare exact distances.
    cam->followSpeed = 0;
  }
  GameObject* camObj;
  ThirdPersonCamera* cam;
};

TEST_F(OrbitCameraTest, LockedCameraIgnoresDragAndUnlockedOneOrbits) {
  engine.frame(0.02);
  const Vec3 before = camObj->transform.position();
  EXPECT_NEAR(Vec3::distance(before, hero->transform.position() + Vec3{0, cam->height, 0}),
              cam->distance, 1e-3);
  // At 0.25 degrees per unit this drag would turn an unlocked camera by 50 degrees.
  cam->orbit(200, 0);
  engine.frame(0.02);
  EXPECT_EQ(cam->yaw, 0.0f) << "locked by default";
  EXPECT_NEAR(Vec3::distance(camObj->transform.position(), before), 0, 1e-3);

  cam->classInfo().op("unlock")->call(*cam, {});
  cam->classInfo().op("orbitX")->call(*cam, 360.0f);  // 90 degrees at 0.25 per unit
  engine.frame(0.02);
  EXPECT_NEAR(cam->yaw, 90.0f, 1e-3);
  const Vec3 p = camObj->transform.position() - hero->transform.position();
  EXPECT_LT(p.x, -3.0f) << "swung round to the left of the hero, looking along +X";
  EXPECT_GT(camObj->transform.forward().x, 0.9f);

  cam->orbit(0, -1000);
  EXPECT_EQ(cam->pitch, cam->maxPitch) << "pitch is clamped";
  cam->classInfo().op("lock")->call(*cam, {});
  // Would add 25 degrees if the lock had not taken effect again.
  cam->orbit(100, 0);
  EXPECT_NEAR(cam->yaw, 90.0f, 1e-3);
}

TEST_F(OrbitCameraTest, FollowsTheTargetAtItsDistance) {
  input->joystick = {0, 1};
  seconds(2);
  const Vec3 pivot = hero->transform.position() + Vec3{0, cam->height, 0};
  // The hero is still walking, so a camera that used his position from one step earlier would be
  // off by walkSpeed * 0.02.
  EXPECT_NEAR(Vec3::distance(camObj->transform.position(), pivot), cam->distance, 1e-2);
}

TEST_F(OrbitCameraTest, AWallBetweenHerAndTheCameraPullsItInFrontTriggersDoNot) {
  // The camera looks along +Z from 4 units behind her head (yaw 0, no pitch); a panel stands
  // between, 2 units behind her. Solid: the camera comes in front of it at once. A trigger
  // (a marker's volume): passed through.
  cam->pitch = 0;
  cam->distance = 4;
  engine.frame(0.02);
  const Vec3 head = hero->transform.position() + Vec3{0, cam->height, 0};
  ASSERT_NEAR(Vec3::distance(camObj->transform.position(), head), 4, 1e-2);
  struct Case {
    bool trigger;
    float expected;  // the camera's distance from her head
  };
  // The panel is 0.2 thick and centred 2 units behind her, so its near face is at 1.9; the camera
  // stops its collision radius short of that.
  for (const Case& c : {Case{false, 2 - 0.1f - cam->collisionRadius}, Case{true, 4}}) {
    SCOPED_TRACE(c.trigger ? "trigger" : "solid");
    GameObject* wall = object("Wall", head + Vec3{0, 0, -2});
    box(wall, {6, 6, 0.2f}, c.trigger);
    cam->followSpeed = 12;  // pulled in at once even while easing after her
    engine.frame(0.02);
    EXPECT_NEAR(Vec3::distance(camObj->transform.position(), head), c.expected, 0.05f);
    // The panel must go, and one frame must run without easing, so that the next case starts with
    // the camera back at its full 4 units.
    engine.destroyImmediate(wall);
    cam->followSpeed = 0;
    engine.frame(0.02);
  }
  // Backed against a wall right behind her, it stays no nearer than its least distance.
  GameObject* close = object("Close", head + Vec3{0, 0, -0.5f});
  // The near face is 0.45 behind her head. Taking off the collision radius would put the camera
  // closer than minDistance, so the minimum wins, even though the camera may then reach the wall.
  box(close, {6, 6, 0.1f});
  engine.frame(0.02);
  EXPECT_NEAR(Vec3::distance(camObj->transform.position(), head), cam->minDistance, 0.05f);
}

}  // namespace
}  // namespace elimia::testing
