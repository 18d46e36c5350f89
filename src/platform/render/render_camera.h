// Camera: a view of the world with its projection, clear mode, layer mask and output (the screen
// or a render texture), plus the helpers that map between world, viewport and screen. CameraSky
// gives one camera its own sky material. Graphics (rendering.h) renders the live cameras.
#pragma once

#include <optional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/rendering.h"

namespace elimia {

// A ray from a screen point into the world.
struct ScreenRay {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 at(float distance) const { return origin + direction * distance; }
};

// Matrices follow OpenGL's conventions so that a backend uses them as they are: the view matrix
// maps world to a right-handed camera space looking along -Z (our world is left-handed, so the
// view flips Z), and the projection maps to clip space with depth -1..1. Screen points are in
// pixels of the camera's output with the origin at the bottom left; their z is the distance in
// front of the camera along its forward axis.
class Camera : public Component {
 public:
  float order = 0;         // passes run from the lowest order up; equal orders keep enable order
  float verticalFov = 60;  // degrees
  float nearPlane = 0.3f;
  float farPlane = 1000;
  ClearMode clearMode = ClearMode::Sky;
  Color background{0.19f, 0.3f, 0.47f, 0};
  bool orthographic = false;
  float orthoSize = 5;        // half the view's height in world units
  float fixedAspect = 0;      // width / height; 0: from the output's pixel size
  int layerMask = -1;         // bit n set: objects on layer n are drawn
  Vec4 viewport{0, 0, 1, 1};  // x, y, width, height as fractions of the output
  std::string outputTexture;  // name of a render texture; empty: the screen

  // The first live camera tagged "MainCamera" (see Graphics::mainCamera), or null.
  static Camera* main();

  // ---- matrices ----
  // From the transform (position and rotation; scale is ignored), unless set explicitly.
  Mat4 viewMatrix() const;
  void setViewMatrix(const Mat4& m) { explicitView_ = m; }
  void resetViewMatrix() { explicitView_.reset(); }
  bool hasExplicitView() const { return explicitView_.has_value(); }
  // From the field of view (or orthographic size), aspect and planes, unless set explicitly.
  Mat4 projectionMatrix() const;
  void setProjectionMatrix(const Mat4& m) { explicitProjection_ = m; }
  void resetProjectionMatrix() { explicitProjection_.reset(); }
  bool hasExplicitProjection() const { return explicitProjection_.has_value(); }
  float aspect() const;
  void setAspect(float a) { fixedAspect = a > 0 ? a : 0; }
  void resetAspect() { fixedAspect = 0; }

  // ---- output ----
  // The render texture drawn into: the one set by id while it lives, else the one named by
  // outputTexture; empty: the screen.
  RenderTextureId output() const;
  void setOutput(RenderTextureId id);
  // Pixel size of the output (render texture side or screen), before the viewport.
  int outputWidth() const;
  int outputHeight() const;
  // Pixel size of the viewport inside the output.
  int pixelWidth() const;
  int pixelHeight() const;
  bool drawsLayer(int layer) const;

  // ---- mapping ----
  Vec3 worldToViewport(Vec3 world) const;  // x, y in 0..1 over the viewport; z distance
  Vec3 viewportToWorld(Vec3 viewport) const;
  Vec3 worldToScreen(Vec3 world) const;  // x, y in output pixels; z distance
  Vec3 screenToWorld(Vec3 screen) const;
  ScreenRay screenRay(Vec2 screen) const;  // starts on the near plane
  // The look ray through the centre of the view: from the world point at viewport (0.5, 0.5)
  // and depth 0 (the camera's own position for a perspective view) along the view direction.
  ScreenRay centreRay() const;

  void onEnable() override;
  void onDisable() override;

 private:
  std::optional<Mat4> explicitView_;
  std::optional<Mat4> explicitProjection_;
  RenderTextureId outputId_;
};

// A camera's own sky: used by its Sky clear mode instead of Graphics::skyMaterial while this
// component is enabled and names a material.
class CameraSky : public Component {
 public:
  std::string material;
};

}  // namespace elimia
