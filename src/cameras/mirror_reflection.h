// Planar water reflection. MirrorReflection, on the water surface, keeps a hidden reflection
// camera that renders the world mirrored in the surface's plane (with an oblique near plane at
// the surface) into one shared square texture, and hands the ocean material that texture, the
// matrix that maps the surface onto it and the water's transparency. ReflectionCameraControl, on
// the reflection camera, reverses the culling around its render and aims it at the texture.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/render_camera.h"
#include "platform/render/rendering.h"

namespace elimia {

class MirrorReflection : public Component {
 public:
  static constexpr int kWaterLayer = 4;  // never drawn into the reflection
  static constexpr const char* kAlpha = "_Alpha";
  static constexpr const char* kReflectionTex = "_ReflectionTex";
  static constexpr const char* kProjMatrix = "_ProjMatrix";
  static constexpr const char* kOceanShader = "Ocean";  // the water's shader, given to its material

  int m_ReflectLayers = -1;                           // layers the reflection draws (less layer 4)
  static inline RenderTextureId m_ReflectionTexture;  // shared by every mirror
  std::string oceanMaterial;  // material name; empty at creation: the renderer's on this object
  Ref<Camera> cam;            // the camera reflected; empty at a frame: the main camera
  bool enableMirrorReflection = true;
  float alpha = 1;  // kept within 0..1

  // The first active mirror among the loaded objects (cached), or null.
  static MirrorReflection* instance();
  static float sgn(float a);

  // ---- the steps of the per-frame update (public for tests and the benchmark) ----
  // The reflection about the plane (x, y, z, w) whose points satisfy n.p + w = 0.
  static void CalculateReflectionMatrix(Mat4& reflectionMat, Vec4 plane);
  // The plane through pos (moved by the clip offset along normal) in cam's camera space, facing
  // sideSign.
  Vec4 CameraSpacePlane(const Camera& c, Vec3 pos, Vec3 normal, float sideSign) const;
  Vec4 CameraSpacePlane(const Mat4& view, Vec3 pos, Vec3 normal, float sideSign) const;
  // `projection` with its near plane replaced by the camera-space clipPlane.
  static Mat4 CalculateObliqueMatrix(const Mat4& projection, Vec4 clipPlane);
  // Makes the shared texture and this mirror's reflection camera when missing; places the
  // camera and hands it back through reflectionCamera.
  void CreateMirrorObjects(Camera& currentCamera, Camera*& reflectionCamera);
  // Copies the clear mode, background, sky, planes, projection kind, field of view and aspect.
  static void UpdateCameraModes(const Camera& src, Camera* dest);

  int textureSize() const { return m_TextureSize; }
  float clipPlaneOffset() const { return m_ClipPlaneOffset; }
  Camera* reflectionCamera() const { return m_ReflectionCamera.get(); }

  void onCreate() override;
  void onAfterFrame() override;  // the per-frame update
  void onDisable() override;     // drops the shared texture and this mirror's camera

 private:
  int m_TextureSize = 512;
  float m_ClipPlaneOffset = 0.1f;
  Ref<Camera> m_ReflectionCamera;
  static inline Ref<MirrorReflection> _instance;
};

// On a reflection camera: reversed culling for its render (the mirrored view turns the triangles'
// winding around), then the output set to the shared reflection texture.
class ReflectionCameraControl : public Component, public CameraRenderHooks {
 public:
  void beforeCameraRender(Camera& camera) override;
  void afterCameraRender(Camera& camera) override;
  void onDestroy() override;
};

}  // namespace elimia
