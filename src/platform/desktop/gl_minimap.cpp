// The minimap's picture: every live visual's meshes seen from straight above, orthographic,
// into the renderer's own square texture.
#include <algorithm>

#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/gl_renderer_shared.h"
#include "platform/render/render_components.h"

namespace elimia {

using namespace gl_draw;

GLuint GlRenderer::drawTopDown(Vec3 centre, float radius, Vec3 up, int size) {
  size = std::clamp(size, 16, 1024);
  // Every other frame the last frame's picture stands: the map moves by a fraction of a texel
  // from one frame to the next, and drawing the town from above was a sixth of a driving
  // frame's work on a software rasteriser.
  if (topDown_.size == size && topDownUse_.radius == radius && !topDownUse_.reused &&
      topDownUse_.frame + 1 == frame_) {
    topDownUse_ = {frame_, radius, true};
    return topDown_.color;
  }
  topDownUse_ = {frame_, radius, false};
  if (topDown_.size != size) {
    if (topDown_.fbo) {
      glDeleteFramebuffers(1, &topDown_.fbo);
      glDeleteTextures(1, &topDown_.color);
      glDeleteRenderbuffers(1, &topDown_.depth);
    }
    topDown_ = {};
    topDown_.size = size;
    glGenTextures(1, &topDown_.color);
    glBindTexture(GL_TEXTURE_2D, topDown_.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &topDown_.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, topDown_.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
    glGenFramebuffers(1, &topDown_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, topDown_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, topDown_.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, topDown_.depth);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, topDown_.fbo);
  glViewport(0, 0, size, size);
  glClearColor(0.22f, 0.30f, 0.24f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // A camera high above the centre looking straight down, the map's up at the top.
  Scene s;
  const float height = 200;
  const Vec3 eye = centre + Vec3{0, height, 0};
  const Vec3 u =
      Vec3{up.x, 0, up.z}.length() > 1e-4f ? Vec3{up.x, 0, up.z}.normalized() : Vec3{0, 0, 1};
  // Seen from above, the map's right is its up turned a quarter clockwise. Like every camera
  // of the left-handed world, this view flips handedness, so the usual culling applies.
  const Vec3 right{u.z, 0, -u.x};
  const Vec3 axes[3] = {right, u, Vec3{0, 1, 0}};
  Mat4 view;
  for (int r = 0; r < 3; ++r) {
    view.at(r, 0) = axes[r].x;
    view.at(r, 1) = axes[r].y;
    view.at(r, 2) = axes[r].z;
    view.at(r, 3) = -Vec3::dot(axes[r], eye);
  }
  s.view = view;
  s.projection = Mat4::ortho(-radius, radius, -radius, radius, 1, height * 2);
  s.cameraPos = eye;
  s.fog = {0, 0, 0, 1};
  s.fogNear = 1e6f;
  s.fogFar = 2e6f;
  s.lightDir = Vec3{0.2f, -1, 0.3f}.normalized();
  s.lightColor = {0.6f, 0.6f, 0.6f, 1};
  s.invertCulling = false;

  scratch_.clear();
  Graphics& g = Graphics::get();
  for (Visual* v : g.visuals())
    if (v->isActiveAndEnabled()) v->collect(g, scratch_);
  std::vector<DrawItem> meshesOnly;
  for (const DrawItem& d : scratch_)
    if (d.kind == DrawItem::Kind::Mesh) meshesOnly.push_back(d);
  drawItems(meshesOnly, s);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  return topDown_.color;
}

}  // namespace elimia
