// The reflection's per-frame update, its matrices and its hidden camera; the culling switch of
// the reflection camera. The path through the renderer is drawn in docs/RENDERING.md.
#include "cameras/mirror_reflection.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/render_components.h"

namespace elimia {

// The result of a successful search is kept in the static reference, so later calls skip the
// search while that reference still yields a mirror. A failed search is not remembered: with no
// mirror present, each call searches again, and without an engine it returns null at once.
MirrorReflection* MirrorReflection::instance() {
  MirrorReflection* m = _instance.get();
  if (!m && Engine::exists()) {
    m = Engine::current().findFirst<MirrorReflection>();
    _instance = m;
  }
  return m;
}

float MirrorReflection::sgn(float a) {
  if (a > 0) return 1;
  if (a < 0) return -1;
  return 0;
}

// The normal (x, y, z) must have unit length, or the matrix also scales. For the plane y = 2.1, p
// is (0, 1, 0, -2.1) and the second row becomes 0, -1, 0, 4.2, so a point at height 5 lands at
// -0.8.
void MirrorReflection::CalculateReflectionMatrix(Mat4& m, Vec4 p) {
  m.at(0, 0) = 1 - 2 * p.x * p.x;
  m.at(0, 1) = -2 * p.x * p.y;
  m.at(0, 2) = -2 * p.x * p.z;
  m.at(0, 3) = -2 * p.w * p.x;
  m.at(1, 0) = -2 * p.y * p.x;
  m.at(1, 1) = 1 - 2 * p.y * p.y;
  m.at(1, 2) = -2 * p.y * p.z;
  m.at(1, 3) = -2 * p.w * p.y;
  m.at(2, 0) = -2 * p.z * p.x;
  m.at(2, 1) = -2 * p.z * p.y;
  m.at(2, 2) = 1 - 2 * p.z * p.z;
  m.at(2, 3) = -2 * p.w * p.z;
  m.at(3, 0) = 0;
  m.at(3, 1) = 0;
  m.at(3, 2) = 0;
  m.at(3, 3) = 1;
}

Vec4 MirrorReflection::CameraSpacePlane(const Camera& c, Vec3 pos, Vec3 normal,
                                        float sideSign) const {
  return CameraSpacePlane(c.viewMatrix(), pos, normal, sideSign);
}

Vec4 MirrorReflection::CameraSpacePlane(const Mat4& view, Vec3 pos, Vec3 normal,
                                        float sideSign) const {
  const Vec3 offsetPos = pos + normal * m_ClipPlaneOffset;
  const Vec3 cpos = view.multiplyPoint(offsetPos);
  const Vec3 cnormal = view.multiplyVector(normal).normalized() * sideSign;
  // The plane's w makes the dot product zero for points on the plane; with sideSign 1 it is
  // positive on the side the normal points to, which is the side that stays visible.
  return {cnormal.x, cnormal.y, cnormal.z, -Vec3::dot(cpos, cnormal)};
}

Mat4 MirrorReflection::CalculateObliqueMatrix(const Mat4& projection, Vec4 c) {
  // The camera-space point that the projection sends to the far-plane corner on the clip plane's
  // positive side. Where c.x or c.y is 0, sgn gives 0 and the middle of that edge is used.
  const Vec4 q = projection.inverse() * Vec4{sgn(c.x), sgn(c.y), 1, 1};
  // Scales the plane so that its product with q is 2. Since q has clip w = 1 and the new row gives
  // z + w = 2 there, its z is 1 and q stays on the far plane.
  const float s = 2.0f / (c.x * q.x + c.y * q.y + c.z * q.z + c.w * q.w);
  const Vec4 cs{c.x * s, c.y * s, c.z * s, c.w * s};
  Mat4 r = projection;
  // Only the depth row changes, so the picture's x, y and w stay as they were. Subtracting the w
  // row makes z + w equal the plane's product, which is 0 on the clip plane: the near limit.
  r.at(2, 0) = cs.x - projection.at(3, 0);
  r.at(2, 1) = cs.y - projection.at(3, 1);
  r.at(2, 2) = cs.z - projection.at(3, 2);
  r.at(2, 3) = cs.w - projection.at(3, 3);
  return r;
}

void MirrorReflection::CreateMirrorObjects(Camera& currentCamera, Camera*& reflectionCamera) {
  Graphics& g = Graphics::get();
  // The texture handle is static, so a second mirror finds the first one's texture here and reuses
  // it.
  if (!g.renderTexture(m_ReflectionTexture)) {
    RenderTextureDesc d;
    d.name = "__MirrorReflection" + std::to_string(instanceId());
    d.size = m_TextureSize;
    d.depthBits = 16;
    d.powerOfTwo = true;
    d.keepAlive = true;
    m_ReflectionTexture = g.createRenderTexture(d);
  }
  reflectionCamera = m_ReflectionCamera.get();
  if (!reflectionCamera) {
    GameObject* go =
        Engine::current().createObject("Mirror Refl Camera id" + std::to_string(instanceId()) +
                                       " for " + std::to_string(currentCamera.instanceId()));
    reflectionCamera = go->addComponent<Camera>();
    go->addComponent<CameraSky>();
    reflectionCamera->setEnabled(true);
    m_ReflectionCamera = reflectionCamera;
    go->addComponent<ReflectionCameraControl>();
  }
  reflectionCamera->order = currentCamera.order - 1;
  reflectionCamera->verticalFov = currentCamera.verticalFov;
  Transform& rt = reflectionCamera->transform();
  // A starting placement only: onAfterFrame later moves the camera to the viewer's position.
  rt.setPosition(transform().position());
  rt.setRotation(transform().rotation());
}

void MirrorReflection::UpdateCameraModes(const Camera& src, Camera* dest) {
  if (!dest) return;
  dest->clearMode = src.clearMode;
  dest->background = src.background;
  if (src.clearMode == ClearMode::Sky) {
    const CameraSky* sky = src.getComponent<CameraSky>();
    CameraSky* mysky = dest->getComponent<CameraSky>();
    if (mysky) {
      // Without a sky material on the source, the copy's sky is switched off, so it cannot keep
      // showing an earlier one.
      if (!sky || sky->material.empty()) {
        mysky->setEnabled(false);
      } else {
        mysky->setEnabled(true);
        mysky->material = sky->material;
      }
    }
  }
  dest->farPlane = src.farPlane;
  dest->nearPlane = src.nearPlane;
  dest->orthographic = src.orthographic;
  dest->verticalFov = src.verticalFov;
  dest->setAspect(src.aspect());
  dest->orthoSize = src.orthoSize;
}

void MirrorReflection::onCreate() {
  if (oceanMaterial.empty())
    if (const MeshVisual* r = getComponent<MeshVisual>()) oceanMaterial = r->sharedMaterialName();
}

void MirrorReflection::onAfterFrame() {
  alpha = clamp01(alpha);
  Graphics& g = Graphics::get();
  Material* mat = oceanMaterial.empty() ? nullptr : &g.material(oceanMaterial);
  if (mat) {
    // The water's own shader, with its four variants (reflective or plain, see-through or
    // opaque): the level written below picks the one drawn. Left on the shared standard shader,
    // the level would limit every other material too and switch nothing off.
    if (mat->shader().name() == Material::kDefaultShader) mat->setShader(kOceanShader);
    if (mat->shader().variantLods().empty()) mat->shader().setVariantLods({250, 200, 150, 100});
    // Gives 250 for reflective and see-through, 200 for reflective and opaque, 150 for plain and
    // see-through, 100 for plain and opaque. It is set before the early return below, so that
    // switching the reflection off still reaches the shader.
    mat->shader().setMaximumLod((enableMirrorReflection ? 200 : 100) + (alpha < 1 ? 50 : 0));
    mat->setFloat(kAlpha, alpha);
  }
  if (!enableMirrorReflection) return;
  if (!cam) cam = Camera::main();
  Camera* c = cam.get();
  if (!mat || !c) return;

  Camera* reflection = nullptr;
  CreateMirrorObjects(*c, reflection);

  const Vec3 pos = transform().position();
  const Vec3 normal = transform().up();
  UpdateCameraModes(*c, reflection);

  // The view reflected in the plane moved by the clip offset; the near plane on the surface.
  const float d = -Vec3::dot(normal, pos) - m_ClipPlaneOffset;
  Mat4 reflectionMat;
  CalculateReflectionMatrix(reflectionMat, {normal.x, normal.y, normal.z, d});
  const Mat4 view = c->viewMatrix();
  const Mat4 projection = c->projectionMatrix();
  reflection->setViewMatrix(view * reflectionMat);
  // Reads the reflection camera's view matrix, so the mirrored view must already be set.
  const Vec4 clipPlane = CameraSpacePlane(*reflection, pos, normal, 1.0f);
  reflection->setProjectionMatrix(CalculateObliqueMatrix(projection, clipPlane));
  // Clears the water's bit, so the surface is not drawn into the texture it samples: a mask of -1
  // becomes -17.
  reflection->layerMask = m_ReflectLayers & ~(1 << kWaterLayer);

  const Vec3 euler = c->transform().eulerAngles();
  Transform& rt = reflection->transform();
  rt.setPosition(c->transform().position());
  rt.setRotation(Quat::euler({0, euler.y, euler.z}));

  mat->setTexture(kReflectionTex, m_ReflectionTexture);
  // Surface to texture: clip space -1..1 to 0..1, after the camera's projection and view, with
  // the surface's scale undone.
  const Mat4 toTexture = Mat4::trs({0.5f, 0.5f, 0.5f}, Quat::identity(), {0.5f, 0.5f, 0.5f});
  const Vec3 s = transform().lossyScale();
  const Mat4 unscale = Mat4::trs({}, Quat::identity(), {1 / s.x, 1 / s.y, 1 / s.z});
  // Applied from right to left. The viewer's unmirrored view serves here because points on the
  // mirror plane project to the same place in both views.
  mat->setMatrix(kProjMatrix, toTexture * projection * view * unscale);
}

void MirrorReflection::onDisable() {
  // The texture is shared, so other mirrors lose it too; an active one creates it again in its
  // next update through CreateMirrorObjects.
  if (Graphics* g = Graphics::find()) g->releaseRenderTexture(m_ReflectionTexture);
  m_ReflectionTexture = {};
  if (Camera* rc = m_ReflectionCamera.get()) Engine::current().destroyImmediate(&rc->object());
  m_ReflectionCamera = {};
}

// ---- ReflectionCameraControl ----

void ReflectionCameraControl::beforeCameraRender(Camera&) {
  Graphics::get().setInvertCulling(true);
}

void ReflectionCameraControl::afterCameraRender(Camera& camera) {
  // The static handle is read at each call, so a recreated texture is picked up.
  camera.setOutput(MirrorReflection::m_ReflectionTexture);
  // The flag belongs to the shared Graphics object; left on, it would reverse the culling for
  // other cameras as well.
  Graphics::get().setInvertCulling(false);
}

void ReflectionCameraControl::onDestroy() {
  // Covers destruction between the two render hooks, when afterCameraRender would no longer reset
  // the flag.
  if (Graphics* g = Graphics::find()) g->setInvertCulling(false);
}

ELIMIA_COMPONENT(MirrorReflection, Component) {
  ELIMIA_FIELD(r, m_ReflectLayers);
  ELIMIA_FIELD(r, oceanMaterial);
  ELIMIA_FIELD(r, cam);
  ELIMIA_FIELD(r, enableMirrorReflection);
  ELIMIA_FIELD(r, alpha);
}

ELIMIA_COMPONENT(ReflectionCameraControl, Component) {}

}  // namespace elimia
