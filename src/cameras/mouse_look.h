// Drag-look and glide cameras. MouseLook2 turns its object while the primary pointer is dragged
// (not over the UI), about its vertical axis, its horizontal axis or both; MoveCamera glides its
// object towards a marker's position and rotation and stops once close. The story dialogue uses
// MoveCamera to bring the camera to each speaker.
#pragma once

#include "platform/core/component.h"
#include "platform/core/refs.h"

namespace elimia {

enum class RotationAxes { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

class MouseLook2 : public Component {
 public:
  RotationAxes axes = RotationAxes::MouseXAndY;
  float sensitivityX = 5;  // degrees of yaw per unit of "Mouse X"
  float sensitivityY = 5;  // degrees of pitch per unit of "Mouse Y"
  float minimumY = -60;
  float maximumY = 60;
  float rotationY = 0;  // accumulated pitch; starts at 0, not at the object's pitch

  // Freezes the rotation of a physics body on the object, so that physics cannot turn it.
  void onFirstFrame() override;
  // The drag step.
  void onFrame() override;
};

class MoveCamera : public Component {
 public:
  ObjectRef CamPosition;  // the marker glided to

  static constexpr float kStopDistance = 0.1f;
  static constexpr float kRate = 0.5f;  // blend fraction per second of game time

  // The glide step.
  void onFrame() override;
};

}  // namespace elimia

ELIMIA_ENUM(elimia::RotationAxes, "MouseXAndY", "MouseX", "MouseY");
