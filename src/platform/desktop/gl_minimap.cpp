// The minimap's picture: every live visual's meshes seen from straight above, orthographic,
// into the renderer's own square texture. The still meshes are drawn into a wider picture that
// is kept between frames and shown turned and shifted under the map; only what moves is drawn
// each frame (TopDownCache decides which is which and when the kept picture is drawn again).
#include <algorithm>
#include <cstdint>

#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/gl_renderer_shared.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"

namespace elimia {

using namespace gl_draw;

namespace {
constexpr float kMapBackground[3] = {0.22f, 0.30f, 0.24f};
}  // namespace

GlRenderer::Scene GlRenderer::topDownScene(Vec3 centre, float radius, Vec3 up) {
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
  return s;
}

void GlRenderer::squareTarget(Target& t, int size) {
  if (t.size == size && t.fbo) return;
  if (t.fbo) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
  }
  t = {};
  t.size = size;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
}

GLuint GlRenderer::drawTopDown(Vec3 centre, float radius, Vec3 up, int size) {
  size = std::clamp(size, 16, 1024);

  // The frame's meshes, each named by its visual and its place among that visual's draws.
  scratch_.clear();
  Graphics& graphics = Graphics::get();
  for (Visual* v : graphics.visuals())
    if (v->isActiveAndEnabled()) v->collect(graphics, scratch_);
  topDownItems_.clear();
  topDownDraws_.clear();
  const Visual* last = nullptr;
  std::uint64_t ordinal = 0;
  for (const DrawItem& d : scratch_) {
    if (d.kind != DrawItem::Kind::Mesh) continue;
    ordinal = d.visual == last ? ordinal + 1 : 0;
    last = d.visual;
    // Visuals lie far more than 64 bytes apart, so no two (visual, place) pairs share a key.
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(d.visual) * 64 + ordinal;
    const bool skinned = d.jointMatrices && d.mesh && d.mesh->skinned();
    topDownDraws_.push_back({key, d.model, d.color, d.material, skinned});
    topDownItems_.push_back(d);
  }
  // Counted per picture drawn, not per frame: a frame that shows the map twice (a screenshot
  // draws the frame again) must not take every mesh for two draws of one key.
  topDownCache_.plan(topDownDraws_, centre, radius, size, ++topDownCalls_, topDownPlan_);
  const TopDownCache::Plan& plan = topDownPlan_;

  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  countPass_ = RenderCounts::Minimap;
  if (plan.redraw) {
    ++counted().passes;
    ++counted().targets;
    // The still town, north up, as wide as the map may reach before it is drawn again, at the
    // map's own pixels per metre.
    const int keptSize = std::min(2048, static_cast<int>(size * TopDownCache::kReach));
    squareTarget(topDownKept_, keptSize);
    glBindFramebuffer(GL_FRAMEBUFFER, topDownKept_.fbo);
    glViewport(0, 0, keptSize, keptSize);
    glClearColor(kMapBackground[0], kMapBackground[1], kMapBackground[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    topDownPicked_.clear();
    for (std::size_t i : plan.kept) topDownPicked_.push_back(topDownItems_[i]);
    Scene kept = topDownScene(plan.centre, plan.radius, {0, 0, 1});
    kept.blobs = false;
    drawItems(topDownPicked_, kept);
  }

  squareTarget(topDown_, size);
  ++counted().passes;
  ++counted().targets;
  glBindFramebuffer(GL_FRAMEBUFFER, topDown_.fbo);
  glViewport(0, 0, size, size);
  glClearColor(kMapBackground[0], kMapBackground[1], kMapBackground[2], 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The kept picture under the map: a point of the map at (x, y) from its centre in radii lies
  // at centre + radius * (x * right + y * up) in the world, and the kept picture is north up
  // around its own centre.
  const Scene now = topDownScene(centre, radius, up);
  const Vec3 right{now.view.at(0, 0), 0, now.view.at(0, 2)};
  const Vec3 mapUp{now.view.at(1, 0), 0, now.view.at(1, 2)};
  const float k = 0.5f / plan.radius;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(keptMapProgram_);
  ++counted().programs;
  glUniform2f(loc(keptMapProgram_, "uOrigin"), 0.5f + (centre.x - plan.centre.x) * k,
              0.5f + (centre.z - plan.centre.z) * k);
  glUniform2f(loc(keptMapProgram_, "uAxisX"), right.x * radius * k, right.z * radius * k);
  glUniform2f(loc(keptMapProgram_, "uAxisY"), mapUp.x * radius * k, mapUp.z * radius * k);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, topDownKept_.color);
  glBindVertexArray(quadVao_);
  counted().textures += 1;
  counted().arrays += 1;
  glDrawArrays(GL_TRIANGLES, 0, 6);
  countDraw(6);
  glBindVertexArray(0);

  // What moves, over it.
  topDownPicked_.clear();
  for (std::size_t i : plan.live) topDownPicked_.push_back(topDownItems_[i]);
  if (!topDownPicked_.empty()) drawItems(topDownPicked_, now);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ++counted().targets;
  countPass_ = RenderCounts::Screen;
  glViewport(0, 0, width_, height_);
  return topDown_.color;
}

}  // namespace elimia
