// What the renderer's own files share and nothing else includes: its shader bodies, the
// default sky colours and the small uniform helpers.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/core/math.h"
#include "platform/desktop/gl_api.h"
#include "platform/render/mesh.h"
#include "platform/render/rendering.h"

namespace elimia {

namespace gl_shaders {
extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kSpriteVertex;
extern const char* const kSpriteFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kBlobVertex;
extern const char* const kBlobFragment;
extern const char* const kKeptMapVertex;
extern const char* const kKeptMapFragment;
}  // namespace gl_shaders

namespace gl_draw {

constexpr Color kDefaultZenith{0.32f, 0.55f, 0.86f, 1};
constexpr Color kDefaultHorizon{0.78f, 0.86f, 0.95f, 1};
constexpr Color kDefaultGround{0.42f, 0.40f, 0.38f, 1};

inline std::uint64_t targetKey(RenderTextureId id) {
  return (static_cast<std::uint64_t>(id.index) << 32) | id.generation;
}

inline GLint loc(GLuint program, const char* name) {
  return glGetUniformLocation(program, name);
}

inline void setColor3(GLuint p, const char* name, Color c) {
  glUniform3f(loc(p, name), c.r, c.g, c.b);
}

inline Mat4 normalMatrix(const Mat4& model) {
  return model.inverse().transpose();
}

inline void uploadMat3(GLint location, const Mat4& m) {
  float v[9];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) v[c * 3 + r] = m.m[c][r];
  glUniformMatrix3fv(location, 1, GL_FALSE, v);
}

inline void uploadMat4(GLint location, const Mat4& m) {
  glUniformMatrix4fv(location, 1, GL_FALSE, &m.m[0][0]);
}

// Whether a world-space box lies wholly outside one plane of the view volume of `viewProj`;
// with `sidesOnly`, of its four side planes (near and far left out).
inline bool outsideView(const MeshBounds& b, const Mat4& viewProj, bool sidesOnly = false) {
  int outside[6] = {};
  for (int i = 0; i < 8; ++i) {
    const Vec3 c =
        b.center + Vec3{(i & 1) ? b.extents.x : -b.extents.x, (i & 2) ? b.extents.y : -b.extents.y,
                        (i & 4) ? b.extents.z : -b.extents.z};
    const Vec4 p = viewProj * Vec4{c.x, c.y, c.z, 1};
    outside[0] += p.x < -p.w;
    outside[1] += p.x > p.w;
    outside[2] += p.y < -p.w;
    outside[3] += p.y > p.w;
    outside[4] += p.z < -p.w;
    outside[5] += p.z > p.w;
  }
  for (int k = 0; k < (sidesOnly ? 4 : 6); ++k)
    if (outside[k] == 8) return true;
  return false;
}

// How many pixels across a box's bounding sphere shows at most on a target `height` pixels
// high seen through `viewProj` (perspective or orthographic); a very large number when the
// sphere reaches the eye.
inline float pixelsAcross(const MeshBounds& b, const Mat4& viewProj, float height) {
  const float r = b.extents.length();
  const Vec3 c = b.center;
  const float w = viewProj.at(3, 0) * c.x + viewProj.at(3, 1) * c.y + viewProj.at(3, 2) * c.z +
                  viewProj.at(3, 3);
  const bool perspective =
      std::fabs(viewProj.at(3, 0)) + std::fabs(viewProj.at(3, 1)) + std::fabs(viewProj.at(3, 2)) >
      1e-6f;
  if (perspective && w <= r) return 1e30f;
  if (!(w > 0)) return 1e30f;
  const float yScale = Vec3{viewProj.at(1, 0), viewProj.at(1, 1), viewProj.at(1, 2)}.length();
  return r * yScale * height / w;
}

// Meshes whose bounding sphere shows smaller than this many pixels are left out of a pass: at
// most a pixel or so of the picture, for a whole draw's vertices.
constexpr float kMinPixelsAcross = 1.0f;

// A plane of a view volume: points x with dot(normal, x) + d >= 0 are on its inner side.
struct ViewPlane {
  Vec3 normal;
  float d = 0;
};

// The six planes of the view volume of `viewProj` (left, right, bottom, top, near, far).
inline void viewPlanes(const Mat4& viewProj, ViewPlane out[6]) {
  auto row = [&](int r) {
    return Vec4{viewProj.at(r, 0), viewProj.at(r, 1), viewProj.at(r, 2), viewProj.at(r, 3)};
  };
  const Vec4 w = row(3);
  for (int i = 0; i < 3; ++i) {
    const Vec4 a = row(i);
    out[2 * i] = {{w.x + a.x, w.y + a.y, w.z + a.z}, w.w + a.w};
    out[2 * i + 1] = {{w.x - a.x, w.y - a.y, w.z - a.z}, w.w - a.w};
  }
}

// Whether a box moved any distance along `dir` stays wholly outside one of the planes: what
// the box can shade along the sun's light never reaches inside them.
inline bool sweptOutside(const MeshBounds& b, Vec3 dir, const ViewPlane* planes, int count) {
  for (int i = 0; i < count; ++i) {
    const ViewPlane& p = planes[i];
    const Vec3 n = p.normal;
    const float reach =
        std::fabs(n.x) * b.extents.x + std::fabs(n.y) * b.extents.y + std::fabs(n.z) * b.extents.z;
    if (Vec3::dot(n, b.center) + p.d + reach < 0 && Vec3::dot(n, dir) <= 0) return true;
  }
  return false;
}

inline Vec3 cameraPosition(const Mat4& view) {
  return view.inverse().multiplyPoint({0, 0, 0});
}

}  // namespace gl_draw

}  // namespace elimia
