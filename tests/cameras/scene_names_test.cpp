// The names that scene data and delayed calls bind to for the camera behaviours and effects:
// each component, its scene fields, its operations and sequences, and the values of its
// enumeration, registered exactly as the scenes write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cameras/mouse_look.h"
#include "platform/core/reflect.h"

namespace elimia::test {
namespace {

struct Names {
  const char* cls;
  std::vector<const char*> fields;
  std::vector<const char*> ops;
  std::vector<const char*> sequences;
};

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
  for (const Names& n : kCameraNames) {
    SCOPED_TRACE(n.cls);
    const ClassInfo* cls = Registry::get().find(n.cls);
    ASSERT_NE(cls, nullptr);
    for (const char* f : n.fields) EXPECT_NE(cls->field(f), nullptr) << "field " << f;
    for (const char* o : n.ops) {
      const OpInfo* op = cls->op(o);
      ASSERT_NE(op, nullptr) << "operation " << o;
      EXPECT_FALSE(op->sequence) << o;
    }
    for (const char* s : n.sequences) {
      const OpInfo* op = cls->op(s);
      ASSERT_NE(op, nullptr) << "sequence " << s;
      EXPECT_TRUE(op->sequence) << s;
    }
  }
  EXPECT_EQ(static_cast<int>(RotationAxes::MouseXAndY), 0);
  EXPECT_EQ(static_cast<int>(RotationAxes::MouseX), 1);
  EXPECT_EQ(static_cast<int>(RotationAxes::MouseY), 2);
  EXPECT_EQ(EnumNames<RotationAxes>::names(),
            (std::vector<std::string>{"MouseXAndY", "MouseX", "MouseY"}));
}

}  // namespace
}  // namespace elimia::test
