// The sun's shadow map (gl_shadow_map.h).
#include "platform/desktop/gl_shadow_map.h"

#include <algorithm>
#include <cmath>

namespace elimia {

namespace {

// Casters: positions (skinned like the lit shader's) into the light's clip space.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
layout(std140) uniform Joints { mat4 uJoints[64]; };
uniform int uSkinned;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() {
  vec4 p = vec4(aPos, 1.0);
  if (uSkinned == 1) {
    mat4 s = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
             aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    p = s * p;
  }
  gl_Position = uLightViewProj * (uModel * p);
}
)";

const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

}  // namespace

ShadowMap::~ShadowMap() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (depth_) glDeleteTextures(1, &depth_);
  if (program_) glDeleteProgram(program_);
}

bool ShadowMap::init(int size, std::string& error) {
  program_ = gl::buildProgram("shadow depth", kDepthVertex, kDepthFragment, error);
  if (!program_) return false;
  const GLuint block = glGetUniformBlockIndex(program_, "Joints");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program_, block, 0);
  size_ = size;
  glGenTextures(1, &depth_);
  glBindTexture(GL_TEXTURE_2D, depth_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
  // A depth-only framebuffer: no colour is read or written.
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) error = "the shadow map's framebuffer is incomplete";
  return ok;
}

Mat4 ShadowMap::fit(const Mat4& view, const Mat4& projection, Vec3 lightDir, float distance) const {
  // The camera's view volume out to `distance`: its corners in world space, from the inverse of
  // a projection whose far plane is cut there.
  const Mat4 inv = (projection * view).inverse();
  Vec3 corners[8];
  Vec3 centre;
  const Vec3 eye = view.inverse().multiplyPoint({0, 0, 0});
  for (int i = 0; i < 8; ++i) {
    const Vec4 ndc{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 1};
    const Vec4 w = inv * ndc;
    Vec3 p = Vec3{w.x, w.y, w.z} / (std::fabs(w.w) > 1e-9f ? w.w : 1e-9f);
    const Vec3 ray = p - eye;
    if (ray.length() > distance) p = eye + ray.normalized() * distance;
    corners[i] = p;
    centre += p / 8.0f;
  }
  float radius = 1;
  for (const Vec3& c : corners) radius = std::max(radius, Vec3::distance(c, centre));
  radius = std::ceil(radius);  // a steady size while the camera turns
  // The light's view: looking along lightDir, any up that is not parallel to it.
  const Vec3 f = lightDir.normalized();
  const Vec3 upHint = std::fabs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  const Vec3 r = Vec3::cross(upHint, f).normalized();
  const Vec3 u = Vec3::cross(f, r);
  // Whole texels: the centre moves across the map in steps of one texel.
  const float texel = 2 * radius / float(std::max(size_, 1));
  float cx = Vec3::dot(centre, r), cy = Vec3::dot(centre, u);
  cx = std::floor(cx / texel) * texel;
  cy = std::floor(cy / texel) * texel;
  const float cz = Vec3::dot(centre, f);
  const float back = radius + 80;  // casters behind the volume (toward the sun) still cast
  // World to light space (the light looks along -Z of its view, OpenGL style).
  Mat4 lv;
  const Vec3 axes[3] = {r, u, -f};
  const float origin[3] = {cx, cy, -cz};
  for (int row = 0; row < 3; ++row) {
    lv.at(row, 0) = axes[row].x;
    lv.at(row, 1) = axes[row].y;
    lv.at(row, 2) = axes[row].z;
    lv.at(row, 3) = -origin[row];
  }
  return Mat4::ortho(-radius, radius, -radius, radius, -back, radius) * lv;
}

void ShadowMap::begin() {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, size_, size_);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Both faces cast: thin props and open meshes keep their shadows.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(program_);
}

void ShadowMap::end() {
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace elimia
