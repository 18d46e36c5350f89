// Vehicle controller: a car on ray-cast wheels driven by its button operations reaches a
// trigger volume, stops when frozen, keeps to its top speed, brakes and reverses, steers from
// the input chosen by the global switches; the chase camera and its settings.
#include <gtest/gtest.h>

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
