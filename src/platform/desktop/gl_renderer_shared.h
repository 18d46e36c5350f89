// What the renderer's own files share and nothing else includes: its shader bodies, the
// default sky colours and the small uniform helpers.
#pragma once

#include <cstdint>

#include "platform/core/math.h"
#include "platform/desktop/gl_api.h"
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

inline Vec3 cameraPosition(const Mat4& view) {
  return view.inverse().multiplyPoint({0, 0, 0});
}

}  // namespace gl_draw

}  // namespace elimia
