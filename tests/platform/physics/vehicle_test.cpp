// Vehicle controller: a car on ray-cast wheels driven by its button operations reaches a
// trigger volume, stops when frozen, keeps to its top speed, brakes and reverses, steers from
// the input chosen by the global switches; the chase camera and its settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/physics/physics_fixture.h"
#include "platform/physics/vehicle.h"

namespace elimia::testing {
namespace {

// Drives a simulated car through its named operations and measures where it goes, how fast it gets
// and which trigger events it causes. The fixture builds the ground and the car; a typical test
// lets the car settle, presses a control, advances the simulation and then reads the controller
// and the transform. The steering cases run the same car over a table of switches and inputs, and
// the camera tests add a camera that follows it. The steering switches are static, so their values
// outlive a single test.
class VehicleTest : public PhysicsFixture {
 public:
  VehicleTest() {
    VehicleSteering::tiltSteering = false;
    VehicleSteering::wheelSteering = false;
    ground();
    car = object("Car", {0, 0.8f, 0}, "Player");
    body(car, 1000);
    auto* shell = box(car, {1.8f, 0.6f, 4.2f});
    // Raising the centre to 0.65 keeps the underside of the shell above the car's origin, so the
    // wheels carry the car and not the box.
    shell->center = {0, 0.65f, 0};
    vc = car->addComponent<VehicleController>();
    rb = car->getComponent<Rigidbody>();
  }
  // Runs after a failed test as well, so a switch turned on by a steering case does not carry over
  // into the next test.
  ~VehicleTest() override {
    VehicleSteering::tiltSteering = false;
    VehicleSteering::wheelSteering = false;
  }

  // Calls a registered operation by name, as a button binding would.
  void press(const char* op) {
    // An unknown name gives null. ASSERT_NE then returns from press alone, so the calling test
    // continues without the control pressed.
    const OpInfo* info = vc->classInfo().op(op);
    ASSERT_NE(info, nullptr) << op;
    info->call(*vc, {});
  }

  GameObject* car = nullptr;
  VehicleController* vc = nullptr;
  Rigidbody* rb = nullptr;
};

TEST_F(VehicleTest, SettlesOnItsWheels) {
  seconds(2);
  EXPECT_NEAR(car->transform.position().y, 0.22f, 0.05f)
      << "wheel radius + rest length - sag - mount height";
  EXPECT_LT(rb->velocity().length(), 0.05f);
  for (int i = 0; i < vc->rig()->wheelCount(); ++i) EXPECT_TRUE(vc->rig()->wheel(i).grounded) << i;
}

TEST_F(VehicleTest, DrivenCarReachesTheTriggerAndFreezingStopsIt) {
  GameObject* finish = object("Finish", {0, 1, 30}, "Finish");
  box(finish, {6, 3, 6}, true);
  record(finish, "finish");
  seconds(1);
  press("pressAccelerate");
  // A step is 0.02 s, so the cap of 500 steps allows 10 s. A car that does not arrive ends the
  // loop there and fails the assertion after it.
  int waited = 0;
  while (events("finish").empty() && waited < 500) steps(1), ++waited;
  ASSERT_EQ(events("finish"), "enter:Player") << "after " << waited << " steps";
  EXPECT_LT(waited, 300) << "30 m from rest within 6 s";
  EXPECT_GT(vc->currentSpeed(), 20.0f);
  EXPECT_NEAR(car->transform.position().x, 0.0f, 0.5f) << "drives straight";

  rb->isKinematic = true;  // parked: the accelerator is still held
  const Vec3 parked = car->transform.position();
  seconds(2);
  // Two seconds are 100 steps with the accelerator held, and the comparison is exact: a kinematic
  // body must not creep at all.
  EXPECT_EQ(car->transform.position(), parked);
  EXPECT_NEAR(vc->currentSpeed(), 0.0f, 1e-3);
  EXPECT_EQ(events("finish"), "enter:Player stay+") << "freezing inside reports no exit";
}

TEST_F(VehicleTest, EngineStopsPushingAtTheTopSpeed) {
  vc->maxSpeed = 40;
  vc->engineTorque = 4000;
  seconds(1);
  press("pressAccelerate");
  float fastest = 0;
  for (int i = 0; i < 250; ++i) {  // 5 s; the car would reach 40 km/h in about 1 s
    steps(1);
    // The peak is taken at each step because the final speed alone would hide a brief overshoot
    // past the limit.
    fastest = std::max(fastest, vc->currentSpeed());
  }
  EXPECT_GT(fastest, 39.0f);
  EXPECT_LT(fastest, 42.0f);
  EXPECT_NEAR(vc->currentSpeed(), 40.0f, 1.5f);
}

TEST_F(VehicleTest, BrakeStopsTheCarThenReverses) {
  seconds(1);
  press("pressAccelerate");
  seconds(3);
  const float fast = vc->currentSpeed();
  // Braking from a near standstill would prove nothing, so the test ends here if the car has not
  // picked up speed.
  ASSERT_GT(fast, 20.0f);
  press("releaseAccelerate");
  press("pressBrake");
  float lowest = fast;
  // Allows up to 6 s of braking and leaves at 0.5 km/h, before the brake that is still held can
  // begin to drive the car backwards.
  for (int i = 0; i < 300 && vc->currentSpeed() > 0.5f; ++i) {
    steps(1);
    lowest = std::min(lowest, vc->currentSpeed());
  }
  EXPECT_LT(vc->currentSpeed(), 1.0f) << "stops";
  seconds(3);
  EXPECT_LT(vc->currentSpeed(), -5.0f) << "holding the brake at rest reverses";
  EXPECT_GT(vc->currentSpeed(), -vc->maxReverseSpeed - 3);
}

TEST_F(VehicleTest, SetCurrentSpeedChangesTheForwardSpeedAtOnce) {
  seconds(1);
  vc->setCurrentSpeed(50);
  // Read back before any step runs, so the new speed must not wait for the next simulation step.
  EXPECT_NEAR(vc->currentSpeed(), 50.0f, 0.01f);
  steps(1);
  EXPECT_NEAR(vc->currentSpeed(), 50.0f, 3.0f);
}

TEST_F(VehicleTest, RightArrowTurnsTheCarRight) {
  seconds(1);
  press("pressAccelerate");
  press("pressRight");
  seconds(3);
  EXPECT_GT(car->transform.position().x, 2.0f) << "right is +X";
  EXPECT_GT(car->transform.eulerAngles().y, 20.0f);
  // The upper bound rules out a left turn: a yaw of -20 degrees reported as 340 would pass the
  // check above.
  EXPECT_LT(car->transform.eulerAngles().y, 180.0f);
}

TEST_F(VehicleTest, DisabledControllerIgnoresItsInputs) {
  seconds(1);
  vc->setEnabled(false);
  press("pressAccelerate");
  seconds(2);
  EXPECT_NEAR(car->transform.position().z, 0.0f, 0.05f);
  // The accelerator was pressed while the controller was off and is not pressed again, so a car
  // that moves now would have remembered that press.
  vc->setEnabled(true);  // starts from released controls
  seconds(1);
  EXPECT_NEAR(car->transform.position().z, 0.0f, 0.05f);
}

TEST(VehicleSetup, MissingBodyIsReportedOnce) {
  Log::setEcho(false);
  Log::clear();
  Engine e;
  GameObject* o = e.createObject("Broken");
  o->addComponent<VehicleController>();
  for (int i = 0; i < 5; ++i) e.frame(0.02);
  EXPECT_EQ(Log::count("VehicleController on \"Broken\": needs a Rigidbody on the same object"),
            1u);
}

// ---- steering input ----

struct SteerCase {
  // The wheel and tilt values are sent in each case, even when a switch makes the controller
  // ignore them, so a wrongly used source shows up as a wrong target.
  const char* name;
  bool tiltSwitch, wheelSwitch;
  bool left, right;
  float wheel, tilt;
  float expected;
};

void PrintTo(const SteerCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds just the parameter, since VehicleTest already brings the gtest base
// class; TestWithParam would bring a second one.
class SteeringInput : public VehicleTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(SteeringInput, FollowsTheGlobalSwitches) {
  const SteerCase& c = GetParam();
  VehicleSteering::tiltSteering = c.tiltSwitch;
  VehicleSteering::wheelSteering = c.wheelSwitch;
  if (c.left) press("pressLeft");
  if (c.right) press("pressRight");
  vc->classInfo().op("setSteeringWheel")->call(*vc, c.wheel);
  vc->classInfo().op("setTilt")->call(*vc, c.tilt);
  // The target must follow the inputs with no step in between; the actual steering gets there
  // gradually and is checked after 50 steps.
  EXPECT_FLOAT_EQ(vc->steeringTarget(), c.expected);
  seconds(1);  // steering eases towards the target
  EXPECT_NEAR(vc->steering(), c.expected, 1e-4);
}

// Columns follow SteerCase: tilt switch, wheel switch, left, right, wheel, tilt, expected. Right
// counts +1 and left -1, so both together give 0. A wheel value of 3 is limited to 1, and with
// both switches on the tilt of -0.4 beats the wheel's 0.9.
const SteerCase kSteerCases[] = {
    {"ArrowsRight", false, false, false, true, -0.8f, 0.6f, 1},
    {"ArrowsLeft", false, false, true, false, 0.8f, 0.6f, -1},
    {"ArrowsBothCancel", false, false, true, true, 0.8f, 0.6f, 0},
    {"WheelIgnoresArrows", false, true, false, true, -0.5f, 0.6f, -0.5f},
    {"WheelValueIsClamped", false, true, false, false, 3.0f, 0, 1},
    {"TiltIgnoresArrowsAndWheel", true, false, true, false, 0.9f, 0.3f, 0.3f},
    {"TiltWinsWhenBothAreOn", true, true, false, false, 0.9f, -0.4f, -0.4f},
};

INSTANTIATE_TEST_SUITE_P(Cases, SteeringInput, ::testing::ValuesIn(kSteerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- steering with the keys, against speed ----

// The steering angle at the front wheels after holding a key, at a speed kept by the test.
struct KeySteerCase {
  float kmh;
  double held;           // seconds the key is held
  float minDeg, maxDeg;  // the angle at the wheels then
};

void PrintTo(const KeySteerCase& c, std::ostream* os) {
  *os << c.kmh << " km/h, held " << c.held << " s";
}

class KeySteering : public VehicleTest, public ::testing::WithParamInterface<KeySteerCase> {
 public:
  // Runs physics steps at the given speed (set before each step, as a cruise control would).
  void cruise(float kmh, double s) {
    for (int i = 0; i < static_cast<int>(s / 0.02 + 0.5); ++i) {
      vc->setCurrentSpeed(kmh);
      steps(1);
    }
  }
  float wheelAngle() const { return vc->steering() * vc->maxSteerAngle; }
};

TEST_P(KeySteering, AngleEasesWithSpeedAndHoldTime) {
  const KeySteerCase& c = GetParam();
  vc->maxSteerAngle = 34;  // the hatchback's
  seconds(1);
  cruise(c.kmh, 0.2);
  press("pressRight");
  cruise(c.kmh, c.held);
  EXPECT_GE(wheelAngle(), c.minDeg);
  EXPECT_LE(wheelAngle(), c.maxDeg);
}

// Full lock in a third of a second at a standstill; at speed the keys reach less, in the same
// time: half at 40 km/h, a seventh at 100, a thirteenth at 140.
const KeySteerCase kKeySteerCases[] = {
    {0, 0.1, 9, 12},        {0, 0.34, 33, 34},        {0, 1.8, 33.9f, 34},
    {40, 0.1, 4.5f, 6},     {40, 0.34, 16.5f, 17.1f}, {40, 1.8, 16.5f, 17.1f},
    {100, 0.1, 1.2f, 1.7f}, {100, 0.34, 4.4f, 4.8f},  {100, 1.8, 4.4f, 4.8f},
    {140, 1.8, 2.4f, 2.7f},
};

INSTANTIATE_TEST_SUITE_P(Table, KeySteering, ::testing::ValuesIn(kKeySteerCases));

TEST_F(KeySteering, AtSpeedAHeldKeyFollowsABendAndTheReleaseCentres) {
  seconds(1);
  cruise(100, 0.5);
  const float yaw0 = car->transform.eulerAngles().y;
  press("pressRight");
  cruise(100, 1.8);
  const float turned = car->transform.eulerAngles().y - yaw0;
  EXPECT_GT(turned, 30.0f) << "it still turns";
  EXPECT_LT(turned, 120.0f) << "not round on the spot";
  press("releaseRight");
  cruise(100, 0.1);
  EXPECT_NEAR(vc->steering(), 0.0f, 1e-4f) << "the wheels come back at once";
  // Steering over to the other side passes the centre briskly, then eases out.
  press("pressRight");
  cruise(100, 0.5);
  press("releaseRight");
  press("pressLeft");
  cruise(100, 0.04);
  EXPECT_LT(vc->steering(), 0.0f);
}

TEST(KeySteerLock, HalfAtItsSpeedEitherWayAndSafeOnBadInput) {
  EXPECT_FLOAT_EQ(keySteerLock(0, 40), 1);
  EXPECT_FLOAT_EQ(keySteerLock(40, 40), 0.5f);
  EXPECT_FLOAT_EQ(keySteerLock(-40, 40), 0.5f) << "reversing eases alike";
  EXPECT_FLOAT_EQ(keySteerLock(80, 40), 0.2f);
  EXPECT_FLOAT_EQ(keySteerLock(80, 0), 1) << "no easing set: full lock";
  EXPECT_FLOAT_EQ(keySteerLock(std::nanf(""), 40), 1);
}

// ---- camera ----

class VehicleCameraTest : public VehicleTest {
 public:
  // The base constructor has already built the car, so the settings can be attached to it. The
  // camera starts 20 behind the car, well away from the distances the tests expect.
  VehicleCameraTest() {
    camObj = object("Camera", {0, 10, -20});
    cam = camObj->addComponent<VehicleCamera>();
    settings = car->addComponent<VehicleCameraSettings>();
  }
  float horizontalDistance() const {
    Vec3 d = camObj->transform.position() - car->transform.position();
    d.y = 0;
    return d.length();
  }
  GameObject* camObj;
  VehicleCamera* cam;
  VehicleCameraSettings* settings;
};

TEST_F(VehicleCameraTest, FollowsTheActiveVehicleBehindIt) {
  // Set before the first step and without naming a camera or calling apply: the camera has to find
  // the car and its settings by itself.
  settings->distance = 7;
  seconds(2);
  EXPECT_NEAR(horizontalDistance(), 7.0f, 0.2f) << "takes the vehicle's settings";
  EXPECT_LT(camObj->transform.position().z, car->transform.position().z) << "behind";
  const Vec3 look = camObj->transform.forward();
  // For a unit vector, z above 0.8 means looking within about 37 degrees of +Z, which leaves room
  // for the downward tilt.
  EXPECT_GT(look.z, 0.8f);
}

// With no target of its own the camera follows the first live vehicle, found again whenever
// one is switched on or off (a disabled controller, a deactivated or destroyed car, a new one).
TEST_F(VehicleCameraTest, FollowsWhicheverVehicleIsLiveAsTheyAreSwitchedOnAndOff) {
  GameObject* van = object("Van", {60, 0.8f, 0});
  body(van, 1000);
  box(van, {1.8f, 0.6f, 4.2f})->center = {0, 0.65f, 0};
  auto* vanController = van->addComponent<VehicleController>();
  vanController->setEnabled(false);
  const ObjectRef carRef = car->ref(), vanRef = van->ref();
  // Which vehicle the camera stands behind (within 15 m), or null.
  auto near = [&]() -> GameObject* {
    for (const ObjectRef& r : {carRef, vanRef})
      if (GameObject* o = r.get();
          o && Vec3::distance(camObj->transform.position(), o->transform.position()) < 15)
        return o;
    return nullptr;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    GameObject** followed;  // null: the camera stays where it is
  };
  GameObject* none = nullptr;
  const Case cases[] = {
      {"the car alone is live", [] {}, &car},
      {"the car's controller disabled, the van's enabled",
       [&] {
         vc->setEnabled(false);
         vanController->setEnabled(true);
       },
       &van},
      {"the van deactivated, the car's controller enabled again",
       [&] {
         van->setActive(false);
         vc->setEnabled(true);
       },
       &car},
      {"the van active again: the car, first in the scene, is kept", [&] { van->setActive(true); },
       &car},
      {"the car destroyed", [&] { engine.destroy(car); }, &van},  // `car` is not read again
      {"the van disabled: no vehicle is live", [&] { vanController->setEnabled(false); }, &none},
  };
  for (const Case& k : cases) {
    GameObject* before = near();
    k.change();
    seconds(2);
    if (*k.followed)
      EXPECT_EQ(near(), *k.followed) << k.what;
    else
      EXPECT_EQ(near(), before) << k.what << ": the camera holds still";
  }
}

TEST_F(VehicleCameraTest, DistanceChangesOnlyWhenSettingsAreApplied) {
  settings->camera = cam;
  settings->applyCameraSettings();
  seconds(2);
  const float before = horizontalDistance();
  EXPECT_NEAR(before, settings->distance, 0.2f);
  // Changing the field must have no effect by itself, even over 100 steps, until the operation
  // below hands the settings to the camera.
  settings->distance *= 2;
  seconds(2);
  EXPECT_NEAR(horizontalDistance(), before, 0.2f) << "not applied yet";
  const OpInfo* apply = settings->classInfo().op("applyCameraSettings");
  ASSERT_NE(apply, nullptr);
  apply->call(*settings, {});
  seconds(2);
  EXPECT_NEAR(horizontalDistance(), 2 * before, 0.3f);
  EXPECT_EQ(cam->target.get(), car);
}

// The chase on its own: a target moved by hand at a set speed and heading, frame by frame, so
// that the camera's swing can be read against the speed without the wheels in the way.
class ChaseCameraTest : public ::testing::Test {
 public:
  ChaseCameraTest() {
    Log::setEcho(false);
    Log::clear();
    car = engine.createObject("Car");
    camObj = engine.createObject("Camera");
    camObj->transform.setPosition({0, 2.2f, -6});
    cam = camObj->addComponent<VehicleCamera>();
    cam->target = car;
    frames(30);  // settled behind the car, facing +z
  }
  static Vec3 along(float headingDeg) {
    const float r = headingDeg / 57.29578f;
    return {std::sin(r), 0, std::cos(r)};
  }
  // Drives the target for n frames of 1/60 s at kmh along its heading, turning degPerSec.
  void drive(float kmh, int n, float degPerSec = 0) {
    for (int i = 0; i < n; ++i) {
      heading += degPerSec / 60;
      car->transform.setRotation(Quat::angleAxis(heading, Vec3::up()));
      car->transform.setPosition(car->transform.position() + along(heading) * (kmh / 3.6f / 60));
      engine.frame(1.0 / 60);
    }
  }
  void frames(int n) { drive(0, n); }
  // How far the camera's view (about up) trails the car's heading, degrees.
  float yawLag() const {
    Vec3 look = camObj->transform.forward();
    look.y = 0;
    const float camYaw = std::atan2(look.x, look.z) * 57.29578f;
    float d = std::fmod(heading - camYaw + 540.0f, 360.0f) - 180.0f;
    return std::fabs(d);
  }
  float horizontalDistance() const {
    Vec3 d = camObj->transform.position() - car->transform.position();
    d.y = 0;
    return d.length();
  }
  Engine engine;
  GameObject* car;
  GameObject* camObj;
  VehicleCamera* cam;
  float heading = 0;
};

// The car turns a quarter round at once and drives on at a speed for a second: how far the
// camera still trails. Slow cars are not chased round; at speed the camera is behind.
TEST_F(ChaseCameraTest, SwingsBehindTheCarFasterTheFasterItGoes) {
  struct Case {
    float kmh;
    float lagAtLeast, lagAtMost;  // degrees after 1 s
  };
  const Case cases[] = {
      {0, 60, 90},    // standing: barely turns with it
      {5, 55, 85},    // walking pace: still mostly where it was
      {20, 15, 45},   // half the full-swing speed: on its way round
      {40, 0, 8},     // full swing: behind
      {120, 0, 8},    // beyond it: no faster than at full swing, still behind
      {-20, 15, 45},  // reversing swings by the speed too, and ends behind, not in front
  };
  float previous = 91;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kmh);
    heading = 0;
    drive(60, 120);  // straight ahead until the camera is behind again
    ASSERT_LT(yawLag(), 1.0f);
    heading = 90;
    drive(c.kmh, 60, 0);
    EXPECT_GE(yawLag(), c.lagAtLeast);
    EXPECT_LE(yawLag(), c.lagAtMost);
    if (c.kmh > 0 && c.kmh <= 40) {
      EXPECT_LT(yawLag(), previous) << "less lag at more speed";
    }
    if (c.kmh > 0) previous = yawLag();
  }
}

// Through a long bend the camera sees the car a little from the outside, by an angle that
// grows with the turn rate and shrinks with speed, and keeps its distance at any speed.
TEST_F(ChaseCameraTest, TrailsABendByASteadyAngleAndKeepsItsDistance) {
  struct Case {
    float kmh, degPerSec;
    float lagAtLeast, lagAtMost;
  };
  const Case cases[] = {
      {60, 30, 5, 15},   // rate 3/s: 30/3 = 10 degrees
      {60, 60, 12, 28},  // twice the turn, about twice the angle
      {20, 30, 12, 28},  // half the full-swing speed: half the rate, twice the angle
      {100, 0, 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kmh << " km/h, " << c.degPerSec << " deg/s");
    drive(c.kmh, 180, c.degPerSec);
    EXPECT_GE(yawLag(), c.lagAtLeast);
    EXPECT_LE(yawLag(), c.lagAtMost);
    EXPECT_NEAR(horizontalDistance(), cam->distance, 0.3f) << "not dragged out by the speed";
    EXPECT_NEAR(camObj->transform.position().y - car->transform.position().y, cam->height, 0.1f);
  }
}

TEST_F(ChaseCameraTest, SettlesBehindEvenWhenStoppedAndStartsBehindANewTarget) {
  heading = 150;
  frames(1);
  EXPECT_GT(yawLag(), 140.0f) << "a turn on the spot is not chased at once";
  frames(60 * 20);
  EXPECT_LT(yawLag(), 2.0f) << "but the camera comes round in the end";

  GameObject* other = engine.createObject("Van");
  other->transform.setPosition({30, 0, 0});
  other->transform.setRotation(Quat::angleAxis(-90, Vec3::up()));
  cam->target = other;
  engine.frame(1.0 / 60);
  EXPECT_NEAR(cam->chaseYaw(), -90.0f, 0.5f) << "a new target is chased from behind it";
}

TEST(VehicleCameraSetup, ApplyingWithoutACameraIsReported) {
  Log::setEcho(false);
  Log::clear();
  Engine e;
  GameObject* o = e.createObject("Van");
  o->addComponent<VehicleCameraSettings>()->applyCameraSettings();
  EXPECT_EQ(
      Log::count("VehicleCameraSettings on \"Van\": no VehicleCamera to apply the settings to"),
      1u);
}

}  // namespace
}  // namespace elimia::testing
