// The names that scene data and delayed calls bind to for the camera behaviours and effects:
// each component, its scene fields, its operations and sequences, and the values of its
// enumeration, registered exactly as the scenes write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cameras/mouse_look.h"
#include "platform/core/reflect.h"
#include "support/registered_names.h"

namespace elimia::test {
namespace {

using Names = RegisteredNames;

const Names kCameraNames[] = {
    {"MouseLook2",
     {"axes", "sensitivityX", "sensitivityY", "minimumY", "maximumY", "rotationY"},
     {},
     {}},
    {"MoveCamera", {"CamPosition"}, {}, {}},
    {"DemoPathShowing", {"GlowingArrow", "PathArrows", "i"}, {}, {"Followpath"}},
    {"TyreSpin", {"speed", "x", "y", "z"}, {}, {}},
    {"Test", {"testObject"}, {}, {}},
    {"MirrorReflection",
     {"m_ReflectLayers", "oceanMaterial", "cam", "enableMirrorReflection", "alpha"},
     {},
     {}},
    {"ReflectionCameraControl", {}, {}, {}},
    {"FrameCount", {"directLight", "mirrorReflection", "oceanMat"}, {"GetFrameCount"}, {}},
};

TEST(CameraNames, EveryComponentFieldOperationAndSequenceIsRegisteredAsTheScenesWriteIt) {
  expectRegistered(kCameraNames);
  EXPECT_EQ(static_cast<int>(RotationAxes::MouseXAndY), 0);
  EXPECT_EQ(static_cast<int>(RotationAxes::MouseX), 1);
  EXPECT_EQ(static_cast<int>(RotationAxes::MouseY), 2);
  EXPECT_EQ(EnumNames<RotationAxes>::names(),
            (std::vector<std::string>{"MouseXAndY", "MouseX", "MouseY"}));
}

}  // namespace
}  // namespace elimia::test
