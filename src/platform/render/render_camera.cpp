// Camera matrices, output size and the world/viewport/screen mappings; CameraSky registration.
#include "platform/render/render_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"

namespace elimia {

// Turns a camera's fields and transform into matrices, pixel sizes and point mappings. No result
// is cached: output() picks the target, its size times the viewport fractions gives the pixel
// size, that gives the aspect, and the aspect feeds the projection. The mappings combine
// projection and view, so explicit matrices set on the camera change them too. Size queries reach
// Graphics through get(), which needs a current engine, while registration follows enabling and
// disabling.
Camera* Camera::main() {
  Graphics* g = Graphics::find();
  return g ? g->mainCamera() : nullptr;
}

void Camera::onEnable() {
  Graphics::get().addCamera(*this);
}

// Uses find(), not get(): disabling during shutdown must not add a new Graphics to the engine just
// to leave its list.
void Camera::onDisable() {
  if (Graphics* g = Graphics::find()) g->removeCamera(*this);
}

// ---- matrices ----

Mat4 Camera::viewMatrix() const {
  if (explicitView_) return *explicitView_;
  // Inverse of the rigid placement (rotation and position only), then Z flipped to turn our
  // left-handed world into a right-handed camera space looking along -Z.
  Quat inv = transform().rotation().normalized().inverse();
  // The inverse of "rotate, then move by p" rotates by the inverse and moves by the
  // inverse-rotated -p. For an unrotated camera at (0, 0, -10), the world origin lands at z = 10,
  // and the flip below makes it -10, ten units ahead.
  Mat4 v = Mat4::trs(inv * -transform().position(), inv, Vec3::one());
  for (int c = 0; c < 4; ++c) v.at(2, c) = -v.at(2, c);
  return v;
}

Mat4 Camera::projectionMatrix() const {
  if (explicitProjection_) return *explicitProjection_;
  // Keep the matrix finite whatever the scene says: near above 0 for a perspective, far beyond
  // near, the field of view inside (0, 180).
  float n = orthographic ? nearPlane : std::max(nearPlane, 1e-4f);
  // Builds on the already raised n, so near 0 and far 0 in a perspective give 0.0001 and 0.0011,
  // not two equal planes.
  float f = std::max(farPlane, n + 1e-3f);
  float a = aspect();
  if (orthographic) {
    // A negative size counts by its magnitude, and zero is raised so that the top and bottom edges
    // never meet.
    float h = std::max(std::fabs(orthoSize), 1e-6f);
    return Mat4::ortho(-h * a, h * a, -h, h, n, f);
  }
  return Mat4::perspective(clampf(verticalFov, 1e-3f, 179.0f), a, n, f);
}

float Camera::aspect() const {
  if (fixedAspect > 0) return fixedAspect;
  // The viewport's shape counts, not the whole output's: half the width of a 1920 x 1080 screen
  // gives 960 / 1080, about 0.89.
  int w = pixelWidth(), h = pixelHeight();
  return h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

// ---- output ----

RenderTextureId Camera::output() const {
  Graphics& g = Graphics::get();
  // An id whose texture was released no longer resolves, so the choice falls through to the name
  // and then to the screen.
  if (outputId_ && g.renderTexture(outputId_)) return outputId_;
  if (outputTexture.empty()) return {};
  return g.findRenderTexture(outputTexture);
}

// Clears the name as well, otherwise an empty or later released id would fall back to the old
// named texture instead of the screen.
void Camera::setOutput(RenderTextureId id) {
  outputId_ = id;
  outputTexture.clear();
}

// Render textures are square, so size serves as both width and height.
int Camera::outputWidth() const {
  Graphics& g = Graphics::get();
  const RenderTextureDesc* t = g.renderTexture(output());
  return t ? t->size : g.screenWidth();
}

int Camera::outputHeight() const {
  Graphics& g = Graphics::get();
  const RenderTextureDesc* t = g.renderTexture(output());
  return t ? t->size : g.screenHeight();
}

// Rounds to the nearest pixel and never goes below 1, because the screen mappings divide by this
// value.
int Camera::pixelWidth() const {
  float w = clamp01(viewport.z) * static_cast<float>(outputWidth());
  return std::max(1, static_cast<int>(std::lround(w)));
}

int Camera::pixelHeight() const {
  float h = clamp01(viewport.w) * static_cast<float>(outputHeight());
  return std::max(1, static_cast<int>(std::lround(h)));
}

// The range check keeps the shift inside 32 bits. The mask is shifted as unsigned, so -1 reads as
// all bits set.
bool Camera::drawsLayer(int layer) const {
  if (layer < 0 || layer > 31) return false;
  return (static_cast<unsigned>(layerMask) >> static_cast<unsigned>(layer)) & 1u;
}

// ---- mapping ----

Vec3 Camera::worldToViewport(Vec3 world) const {
  Mat4 v = viewMatrix();
  Vec4 eye = v * Vec4{world.x, world.y, world.z, 1};
  Vec4 clip = projectionMatrix() * eye;
  // Keeps the division finite for points level with the camera. In a perspective, points behind it
  // have negative w and come out mirrored in x and y, so callers must check that the returned z is
  // positive.
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -eye.z};
}

Vec3 Camera::viewportToWorld(Vec3 vp) const {
  // The points on the near and far planes under the viewport point, then the one between them
  // at the asked distance (works for perspective, orthographic and oblique projections alike).
  Mat4 view = viewMatrix();
  Mat4 inv = (projectionMatrix() * view).inverse();
  float x = vp.x * 2 - 1, y = vp.y * 2 - 1;
  Vec3 a = inv.multiplyPoint({x, y, -1}), b = inv.multiplyPoint({x, y, 1});
  float da = -view.multiplyPoint(a).z, db = -view.multiplyPoint(b).z;
  // Interpolates by distance: with planes at 0.3 and 1000, z = 0.3 gives t = 0 and z = 500.15
  // gives t = 0.5. Distances outside the planes extrapolate along the same line.
  float t = std::fabs(db - da) > 1e-12f ? (vp.z - da) / (db - da) : 0.0f;
  return a + (b - a) * t;
}

Vec3 Camera::worldToScreen(Vec3 world) const {
  Vec3 vp = worldToViewport(world);
  // Must stay the same offset as in screenToWorld, so that the two undo each other. On an 800
  // pixel wide output with viewport x and width 0.5, viewport point 0.5 maps to 400 + 0.5 * 400 =
  // 600.
  float ox = clamp01(viewport.x) * static_cast<float>(outputWidth());
  float oy = clamp01(viewport.y) * static_cast<float>(outputHeight());
  return {ox + vp.x * static_cast<float>(pixelWidth()),
          oy + vp.y * static_cast<float>(pixelHeight()), vp.z};
}

Vec3 Camera::screenToWorld(Vec3 s) const {
  float ox = clamp01(viewport.x) * static_cast<float>(outputWidth());
  float oy = clamp01(viewport.y) * static_cast<float>(outputHeight());
  return viewportToWorld({(s.x - ox) / static_cast<float>(pixelWidth()),
                          (s.y - oy) / static_cast<float>(pixelHeight()), s.z});
}

ScreenRay Camera::screenRay(Vec2 s) const {
  float ox = clamp01(viewport.x) * static_cast<float>(outputWidth());
  float oy = clamp01(viewport.y) * static_cast<float>(outputHeight());
  float x = (s.x - ox) / static_cast<float>(pixelWidth()) * 2 - 1;
  float y = (s.y - oy) / static_cast<float>(pixelHeight()) * 2 - 1;
  Mat4 inv = (projectionMatrix() * viewMatrix()).inverse();
  Vec3 a = inv.multiplyPoint({x, y, -1}), b = inv.multiplyPoint({x, y, 1});
  return {a, (b - a).normalized()};
}

// Both depths may lie before the near plane, where viewportToWorld extrapolates backwards; only
// their difference gives the direction.
ScreenRay Camera::centreRay() const {
  Vec3 origin = viewportToWorld({0.5f, 0.5f, 0});
  Vec3 ahead = viewportToWorld({0.5f, 0.5f, 1});
  return {origin, (ahead - origin).normalized()};
}

// The explicit matrices and the output id are not registered; of the output choice, only the
// texture name is.
ELIMIA_COMPONENT(Camera, Component) {
  ELIMIA_FIELD(r, order);
  ELIMIA_FIELD(r, verticalFov);
  ELIMIA_FIELD(r, nearPlane);
  ELIMIA_FIELD(r, farPlane);
  ELIMIA_FIELD(r, clearMode);
  ELIMIA_FIELD(r, background);
  ELIMIA_FIELD(r, orthographic);
  ELIMIA_FIELD(r, orthoSize);
  ELIMIA_FIELD(r, fixedAspect);
  ELIMIA_FIELD(r, layerMask);
  ELIMIA_FIELD(r, viewport);
  ELIMIA_FIELD(r, outputTexture);
  ELIMIA_OP(r, resetViewMatrix);
  ELIMIA_OP(r, resetProjectionMatrix);
  ELIMIA_OP(r, resetAspect);
  ELIMIA_OP(r, setAspect);
}

ELIMIA_COMPONENT(CameraSky, Component) {
  ELIMIA_FIELD(r, material);
}

}  // namespace elimia
