// The OpenGL renderer's frame and resources: its programs and shared buffers, meshes cached on
// the GPU by mesh id, render textures as framebuffers, the frame's start and end, and each camera
// pass's target, clear and light (the scene itself is drawn in gl_scene_draw.cpp, the minimap's
// picture in gl_minimap.cpp, the shaders live in gl_renderer_shaders.cpp).
#include "platform/desktop/gl_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/desktop/gl_renderer_shared.h"
#include "platform/physics/character.h"
#include "platform/physics/vehicle.h"
#include "platform/render/mesh.h"
#include "platform/render/render_camera.h"
#include "platform/render/render_components.h"

namespace elimia {

using namespace gl_draw;

// Owns the renderer's OpenGL objects and carries each frame from start to end. The constructor
// makes no GL call; init() has to succeed, with a context current, before anything is drawn. A
// frame is then beginFrame(), the camera passes through drawPass(), and endFrame(). They share
// frame_, which beginFrame() advances: it ages cached meshes and queries and tells whether an
// occlusion result belongs to the frame just before. Passes to the screen may land in a smaller
// framebuffer that endFrame() stretches over the window, and passes to a render texture are
// dropped when no surface in view shows it.
GlRenderer::GlRenderer(PictureCache& pictures, int width, int height)
    : pictures_(pictures), width_(width), height_(height) {}

// Needs the GL context still current. A name of 0 means the object was not made, so this also
// works after init() stopped halfway.
GlRenderer::~GlRenderer() {
  for (auto& [id, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  auto freeTarget = [](Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  };
  for (auto& [id, t] : targets_) freeTarget(t);
  freeTarget(topDown_);
  freeTarget(topDownKept_);
  for (auto& [key, q] : meshQueries_)
    if (q.query) glDeleteQueries(1, &q.query);
  if (boxVao_) glDeleteVertexArrays(1, &boxVao_);
  if (boxVbo_) glDeleteBuffers(1, &boxVbo_);
  if (boxIbo_) glDeleteBuffers(1, &boxIbo_);
  for (auto& [id, q] : surfaceQueries_)
    if (!q.queries.empty())
      glDeleteQueries(static_cast<GLsizei>(q.queries.size()), q.queries.data());
  if (scaled_.fbo) glDeleteFramebuffers(1, &scaled_.fbo);
  if (scaled_.color) glDeleteTextures(1, &scaled_.color);
  if (scaled_.depth) glDeleteRenderbuffers(1, &scaled_.depth);
  for (const LitProgram& lp : litPrograms_)
    if (lp.program) glDeleteProgram(lp.program);
  for (GLuint p : {spriteProgram_, skyProgram_, blobProgram_, keptMapProgram_})
    if (p) glDeleteProgram(p);
  if (jointsUbo_) glDeleteBuffers(1, &jointsUbo_);
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
  if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
}

// Stops at the first program that fails, with the reason in `error`; whatever was built by then is
// freed by the destructor. The shadow map is the one part that may fail without failing init().
bool GlRenderer::init(std::string& error) {
  // The program with every feature stands in for any other that cannot be built.
  if (!litProgram(kLitAll).program) {
    error = litError_;
    return false;
  }
  spriteProgram_ =
      gl::buildProgram("sprite", gl_shaders::kSpriteVertex, gl_shaders::kSpriteFragment, error);
  if (!spriteProgram_) return false;
  skyProgram_ = gl::buildProgram("sky", gl_shaders::kSkyVertex, gl_shaders::kSkyFragment, error);
  if (!skyProgram_) return false;
  blobProgram_ =
      gl::buildProgram("blob", gl_shaders::kBlobVertex, gl_shaders::kBlobFragment, error);
  if (!blobProgram_) return false;
  keptMapProgram_ =
      gl::buildProgram("kept map", gl_shaders::kKeptMapVertex, gl_shaders::kKeptMapFragment, error);
  if (!keptMapProgram_) return false;

  // Two triangles covering the unit square, six corners of x and y, to be drawn without an index
  // buffer.
  const float corners[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  // Core OpenGL needs a vertex array bound for any draw, even one whose shader reads no
  // attributes; this one stays without any.
  glGenVertexArrays(1, &emptyVao_);
  // The stand-in box: positions only (location 0, as every mesh has them).
  const float cube[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                        -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
  // A corner's index spells its position in bits: bit 0 is x, bit 1 is y, bit 2 is z, and a set
  // bit means +1. Corner 5 (binary 101) is (1, -1, 1). Keep the two tables in step.
  const std::uint32_t cubeFaces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  glGenVertexArrays(1, &boxVao_);
  glGenBuffers(1, &boxVbo_);
  glGenBuffers(1, &boxIbo_);
  glBindVertexArray(boxVao_);
  glBindBuffer(GL_ARRAY_BUFFER, boxVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof cube, cube, GL_STATIC_DRAW);
  // The vertex array bound above records this index buffer, so binding boxVao_ later brings it
  // along. For the same reason the vertex array is unbound before other buffers are set up.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, boxIbo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof cubeFaces, cubeFaces, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  whiteTexture_ = uploadTexture(white, 1, 1, true);
  // A sampler's unit is stored in its program, so setting it once here lasts for the program's
  // life.
  for (GLuint p : {spriteProgram_, keptMapProgram_}) {
    glUseProgram(p);
    glUniform1i(loc(p, "uTex"), 0);
  }
  glUseProgram(0);
  glGenBuffers(1, &jointsUbo_);
  glBindBuffer(GL_UNIFORM_BUFFER, jointsUbo_);
  // Room for 64 joint matrices with no contents yet. Binding point 0, set below, is the one
  // litProgram() gives to the "Joints" block, so the two must agree.
  glBufferData(GL_UNIFORM_BUFFER, 64 * sizeof(Mat4), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, jointsUbo_);
  // A shadow map that cannot be made leaves the sun without shadows, never the game without a
  // picture.
  std::string shadowError;
  shadowMapReady_ = shadowMap_.init(1024, shadowError);
  if (!shadowMapReady_) Log::error("renderer: no shadow map (" + shadowError + ")");
  return true;
}

// Gives the lit program for a set of feature bits, built on first use and kept under those bits. A
// set that does not build is marked as failed, so it is not compiled again at every request, and
// the full program is returned in its place; init() builds that one first for this reason.
GlRenderer::LitProgram& GlRenderer::litProgram(unsigned features) {
  // Drops unknown bits, so the index below cannot exceed kLitAll.
  features &= kLitAll;
  LitProgram& lp = litPrograms_[features];
  if (lp.program) return lp;
  if (lp.failed) return litPrograms_[kLitAll];
  std::string defines;
  std::string name = "lit";
  const std::pair<unsigned, const char*> flags[] = {{kLitTexture, "LIT_TEXTURE"},
                                                    {kLitMask, "LIT_MASK"},
                                                    {kLitShadow, "LIT_SHADOW"},
                                                    {kLitReflect, "LIT_REFLECT"}};
  for (const auto& [bit, define] : flags)
    if (features & bit) {
      // Texture and shadow together give "#define LIT_TEXTURE" and "#define LIT_SHADOW" on lines
      // of their own, and the name "lit LIT_TEXTURE LIT_SHADOW" for error messages. Only the
      // fragment shader gets these lines; the vertex shader is the same for every set.
      defines += "#define ";
      defines += define;
      defines += "\n";
      name += ' ';
      name += define;
    }
  const std::string fragment = defines + gl_shaders::kLitFragment;
  litError_.clear();
  lp.program = gl::buildProgram(name.c_str(), gl_shaders::kLitVertex, fragment.c_str(), litError_);
  if (!lp.program) {
    lp.failed = true;
    // A failure of the full program is not logged here, because init() hands litError_ to its
    // caller.
    if (features != kLitAll) Log::error("renderer: " + litError_);
    return litPrograms_[kLitAll];
  }
  // glUniform1i acts on the program in use, hence the switch. Colour, reflection and shadow map
  // get units 0, 1 and 2, which drawing code has to bind to match.
  glUseProgram(lp.program);
  glUniform1i(loc(lp.program, "uTex"), 0);
  glUniform1i(loc(lp.program, "uReflect"), 1);
  glUniform1i(loc(lp.program, "uShadowMap"), 2);
  glUseProgram(0);
  const GLuint block = glGetUniformBlockIndex(lp.program, "Joints");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(lp.program, block, 0);
  return lp;
}

void GlRenderer::setScreenSize(int width, int height) {
  // At least 1 each way, so sizes worked out from these do not start from zero or a negative
  // number.
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

void GlRenderer::setRenderScale(float scale) {
  // NaN and infinities become full size, which std::clamp alone would not do for NaN. A scale of
  // 0.1 is raised to 0.25 and 2 is lowered to 1.
  renderScale_ = std::isfinite(scale) ? std::clamp(scale, 0.25f, 1.0f) : 1.0f;
}

// Gives the framebuffer for passes to the screen: 0, the window itself, at full scale, otherwise
// the smaller picture, made or resized on demand. A 1280 by 720 window at scale 0.75 gets 960 by
// 540.
GLuint GlRenderer::screenFramebuffer() {
  if (renderScale_ >= 1) return 0;
  const int w =
      std::max(1, static_cast<int>(std::lround(static_cast<float>(width_) * renderScale_)));
  const int h =
      std::max(1, static_cast<int>(std::lround(static_cast<float>(height_) * renderScale_)));
  if (!scaled_.fbo || scaled_.width != w || scaled_.height != h) {
    // The names are made once; a change of size only gives the same texture and renderbuffer new
    // storage.
    if (!scaled_.fbo) {
      glGenFramebuffers(1, &scaled_.fbo);
      glGenTextures(1, &scaled_.color);
      glGenRenderbuffers(1, &scaled_.depth);
    }
    scaled_.width = w;
    scaled_.height = h;
    glBindTexture(GL_TEXTURE_2D, scaled_.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, scaled_.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, scaled_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scaled_.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scaled_.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      // Without the smaller picture the passes go to the window at full size.
      Log::error("renderer: the scaled view's framebuffer is incomplete; drawing at full size");
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      renderScale_ = 1;
      return 0;
    }
  }
  // Tells endFrame() that there is a smaller picture to stretch over the window; beginFrame()
  // clears it.
  scaledDrawn_ = true;
  return scaled_.fbo;
}

void GlRenderer::renderTextureCreated(RenderTextureId id, const RenderTextureDesc& desc) {
  Target t;
  t.size = desc.size;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, desc.size, desc.size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  // The default minifying filter expects mipmaps, and this texture has a single level, so without
  // this line it could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  // Depth is optional: 0 bits makes no depth buffer, 1 to 16 give a 16-bit one and more give a
  // 24-bit one. Without one, the depth test lets everything through.
  if (desc.depthBits > 0) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          desc.depthBits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                          desc.size, desc.size);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::error("render texture \"" + desc.name + "\": the framebuffer is incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  targets_[targetKey(id)] = t;
}

void GlRenderer::renderTextureReleased(RenderTextureId id) {
  auto it = targets_.find(targetKey(id));
  // An id without a target here is ignored, as targets are also made late, by drawPass().
  if (it == targets_.end()) return;
  Target& t = it->second;
  glDeleteFramebuffers(1, &t.fbo);
  glDeleteTextures(1, &t.color);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  targets_.erase(it);
}

GlRenderer::Target* GlRenderer::target(RenderTextureId id) {
  auto it = targets_.find(targetKey(id));
  return it == targets_.end() ? nullptr : &it->second;
}

GLuint GlRenderer::renderTextureColor(RenderTextureId id) const {
  auto it = targets_.find(targetKey(id));
  return it == targets_.end() ? 0 : it->second.color;
}

void GlRenderer::qualityChanged(const QualityLevel& level, bool) {
  // Read by drawPass() for the shadow map and by findBlobs() for the discs, so a change shows from
  // the next pass or frame.
  shadows_ = level.shadows;
}

// Returns the GPU copy of a mesh, filling it the first time its id is seen. Later calls do not
// look at the vertex data again, so changed contents reach the screen only under a new id or after
// endFrame() has dropped the old copy.
GlRenderer::GpuMesh& GlRenderer::upload(const Mesh& mesh) {
  auto [it, fresh] = meshes_.try_emplace(mesh.id);
  GpuMesh& g = it->second;
  // Stamped on every request, not just the first, as endFrame() frees meshes by this age.
  g.lastFrame = frame_;
  if (!fresh) return g;
  const std::size_t n = mesh.positions.size();
  // A skinned mesh carries its four joints (as floats) and weights after the rest.
  const bool skinned = mesh.joints.size() == n && mesh.weights.size() == n && n > 0;
  // Position 3, normal 3, colour 4 and texture coordinates 2 make 12 floats; joints and weights
  // add 4 each for 20.
  const std::size_t floats = skinned ? 20 : 12;
  std::vector<float> v;
  v.reserve(n * floats);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p = mesh.positions[i];
    // Normals, colours and texture coordinates may be missing or shorter than the positions; the
    // gaps become straight up, white and zero.
    const Vec3 nn = i < mesh.normals.size() ? mesh.normals[i] : Vec3{0, 1, 0};
    const Color c = i < mesh.colors.size() ? mesh.colors[i] : Color::white();
    const Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2{};
    v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, c.r, c.g, c.b, c.a, uv.x, uv.y});
    if (skinned) {
      const auto& j = mesh.joints[i];
      const Vec4 w = mesh.weights[i];
      v.insert(v.end(), {float(j[0]), float(j[1]), float(j[2]), float(j[3]), w.x, w.y, w.z, w.w});
    }
  }
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  // Bound before the buffers, so that it records the index buffer and the attribute layout below.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  const GLsizei stride = static_cast<GLsizei>(floats * sizeof(float));
  // Sizes by attribute location, in the order the floats were written: they start at floats 0, 3,
  // 6, 10, 12 and 16. A change to the vertex layout has to be made in both places and in the
  // shaders. Plain meshes stop after the fourth.
  const int sizes[] = {3, 3, 4, 2, 4, 4};
  std::size_t offset = 0;
  for (GLuint a = 0; a < (skinned ? 6u : 4u); ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset * sizeof(float)));
    offset += static_cast<std::size_t>(sizes[a]);
  }
  glBindVertexArray(0);
  g.indexCount = static_cast<GLsizei>(mesh.indices.size());
  return g;
}

namespace {
double nowSeconds() {
  // The steady clock does not jump when the system time is set, so differences between two
  // readings hold.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void GlRenderer::beginFrame() {
  frameStart_ = nowSeconds();
  // Stepped before any pass, so a query stamped during the previous frame satisfies frame + 1 ==
  // frame_ throughout this one.
  ++frame_;
  passes_ = draws_ = 0;
  screenPass_ = 0;
  scaledDrawn_ = false;
  // With a shadow map the character and the cars cast real shadows; the discs are for
  // renderers without one.
  if (!shadowMapReady_)
    findBlobs();
  else
    blobs_.clear();
}

void GlRenderer::endFrame() {
  lastPasses_ = passes_;
  lastDraws_ = draws_;
  // Queries of draws gone for a while (their scene is gone) are given back.
  if (frame_ % 240 == 0)
    for (auto it = meshQueries_.begin(); it != meshQueries_.end();) {
      // This runs on every 240th frame only. A query last used in frame 500 survives the check at
      // 720 and goes at 960.
      if (it->second.frame + 240 < frame_) {
        glDeleteQueries(1, &it->second.query);
        it = meshQueries_.erase(it);
      } else {
        ++it;
      }
    }
  // Meshes no visual drew for a while (their scene is gone) give their GPU memory back.
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    // Checked every frame, unlike the queries: a mesh last requested in frame 100 is freed at the
    // end of frame 341. If it is drawn again later, upload() builds it anew.
    if (it->second.lastFrame + 240 < frame_) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  if (scaledDrawn_) {
    // The smaller 3D view stretched over the window; the UI is drawn over it at full size.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scaled_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Colour alone is copied; OpenGL does not allow linear filtering in a blit that includes
    // depth.
    glBlitFramebuffer(0, 0, scaled_.width, scaled_.height, 0, 0, width_, height_,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    ++counts_.part[RenderCounts::Screen].targets;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (measure) {
    // Waits for the GPU, so the time added covers its work and not just the issuing of commands.
    // The wait holds up the frame, hence the switch.
    glFinish();
    drawSeconds += nowSeconds() - frameStart_;
  }
}

// The character and the cars get a soft dark disc on the ground under them.
void GlRenderer::findBlobs() {
  // Emptied before the early return, so discs from an earlier frame do not linger once shadows are
  // turned off.
  blobs_.clear();
  if (!shadows_ || !Engine::exists()) return;
  std::vector<Component*> bodies;
  Engine& e = Engine::current();
  e.findAll(classOf<CharacterController>(), bodies);
  e.findAll(classOf<VehicleController>(), bodies);
  for (Component* c : bodies) {
    if (!c->isActiveAndEnabled()) continue;
    bool any = false;
    Vec3 lo, hi;
    // A std::function, because the walk calls itself for the children. An inactive object ends its
    // branch, and the boxes of the shadow-casting meshes found are merged into lo and hi.
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
      if (!o.activeInHierarchy()) return;
      for (Component* k : o.components()) {
        auto* v = dynamic_cast<MeshVisual*>(k);
        if (!v || !v->isActiveAndEnabled() || !v->castShadows) continue;
        const MeshBounds b = v->worldBounds();
        const Vec3 bl = b.min(), bh = b.max();
        // The first box sets the corners outright; merging it with the starting values could
        // stretch the result to a point the body does not touch.
        if (!any) {
          lo = bl;
          hi = bh;
          any = true;
        } else {
          lo = {std::min(lo.x, bl.x), std::min(lo.y, bl.y), std::min(lo.z, bl.z)};
          hi = {std::max(hi.x, bh.x), std::max(hi.y, bh.y), std::max(hi.z, bh.z)};
        }
      }
      for (const GameObject* ch : o.children()) walk(*ch);
    };
    walk(c->object());
    if (!any) continue;
    Blob b;
    // Centred under the body and lifted slightly above its lowest point, so the disc does not
    // share the ground's depth.
    b.centre = {(lo.x + hi.x) * 0.5f, lo.y + 0.03f, (lo.z + hi.z) * 0.5f};
    // The radius is 1.3 times half the extent: a body 2 wide gets 1.3. Narrow ones are held at 0.3
    // or more.
    b.radiusX = std::max(0.3f, (hi.x - lo.x) * 0.65f);
    b.radiusZ = std::max(0.3f, (hi.z - lo.z) * 0.65f);
    blobs_.push_back(b);
  }
}

// Decides whether a pass into a render texture is worth drawing: yes when an active mesh that
// samples the texture reaches into the view.
bool GlRenderer::reflectionSeen(const CameraPass& pass) {
  const Mat4 viewProj = pass.projection * pass.view;
  bool sampled = false;
  Graphics& g = Graphics::get();
  for (Visual* v : g.visuals()) {
    auto* mv = dynamic_cast<MeshVisual*>(v);
    if (!mv || !mv->isActiveAndEnabled()) continue;
    bool samples = false;
    for (const std::string& name : mv->materials)
      if (g.material(name).getTexture("_ReflectionTex").renderTexture == pass.target)
        samples = true;
    if (!samples) continue;
    sampled = true;
    // On the mirror's plane the reflected view and the camera's own see a point at the same
    // place on screen; the side planes of the view volume decide. The mirror is raised by a
    // clip offset, hence the margin.
    MeshBounds b = mv->worldBounds();
    b.extents = b.extents + Vec3{0.5f, 0.5f, 0.5f};
    if (!outsideView(b, viewProj, true)) return true;
  }
  // When no active mesh samples the texture, this scan cannot tell who uses it, so the pass is
  // drawn.
  return !sampled;
}

bool GlRenderer::hiddenLastFrame(const MeshQuery& q) const {
  // Without a query from the frame just before there is no current answer, and the mesh counts as
  // visible.
  if (!q.query || q.frame + 1 != frame_) return false;
  GLuint ready = 0, samples = 0;
  glGetQueryObjectuiv(q.query, GL_QUERY_RESULT_AVAILABLE, &ready);
  // Asking for a result that is not ready would stall until the GPU caught up, so a late answer
  // also counts as visible.
  if (!ready) return false;
  glGetQueryObjectuiv(q.query, GL_QUERY_RESULT, &samples);
  return samples == 0;
}

// True only when every query drawn for this surface in the previous frame is finished and found no
// samples. An unknown surface, a late result or a single visible part gives false, so doubt leads
// to drawing.
bool GlRenderer::surfaceHidden(RenderTextureId target) {
  auto it = surfaceQueries_.find(targetKey(target));
  if (it == surfaceQueries_.end()) return false;
  SurfaceQueries& q = it->second;
  // Only the frame just before counts: a surface not drawn then (out of view) may show now.
  if (q.used == 0 || q.frame + 1 != frame_) return false;
  // Goes by `used` and not by the size of the list, as only that many belong to the stamped frame.
  for (std::size_t i = 0; i < q.used; ++i) {
    GLuint ready = 0, samples = 0;
    glGetQueryObjectuiv(q.queries[i], GL_QUERY_RESULT_AVAILABLE, &ready);
    if (!ready) return false;
    glGetQueryObjectuiv(q.queries[i], GL_QUERY_RESULT, &samples);
    if (samples) return false;
  }
  return true;
}

void GlRenderer::drawPass(const CameraPass& pass) {
  // A reflection that no surface in view shows is not drawn: the texture keeps its last
  // picture, which nothing on screen samples.
  if (pass.target && (!reflectionSeen(pass) || surfaceHidden(pass.target))) return;
  // Counted after the test above, so skipped reflections do not show up in the totals.
  ++passes_;
  countPass_ = pass.target ? RenderCounts::Mirror : RenderCounts::Screen;
  if (!pass.target) ++screenPass_;
  Target* t = pass.target ? target(pass.target) : nullptr;
  if (pass.target && !t) {
    // A texture whose target was not made yet gets it now from its description; if Graphics does
    // not know the id, the pass is dropped.
    if (const RenderTextureDesc* d = Graphics::get().renderTexture(pass.target)) {
      renderTextureCreated(pass.target, *d);
      t = target(pass.target);
    }
    if (!t) return;
  }
  ++counted().passes;
  ++counted().targets;
  const GLuint fbo = t ? t->fbo : screenFramebuffer();
  // A pass to the screen below full size covers the same share of the smaller picture.
  int vx = pass.viewportX, vy = pass.viewportY, vw = pass.viewportWidth, vh = pass.viewportHeight;
  if (!t && fbo) {
    auto scaled = [&](int v) {
      return static_cast<int>(std::lround(static_cast<float>(v) * renderScale_));
    };
    // The far edges are scaled instead of the sizes, and before vx and vy change, so neighbouring
    // views still meet. At scale 0.5, views covering 0 to 101 and 101 to 202 become 0 to 51 and 51
    // to 101.
    const int x1 = scaled(vx + vw), y1 = scaled(vy + vh);
    vx = scaled(vx);
    vy = scaled(vy);
    vw = std::max(1, x1 - vx);
    vh = std::max(1, y1 - vy);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(vx, vy, vw, vh);
  // glClear ignores the viewport but obeys the scissor, so this keeps the clear inside the pass's
  // own rectangle.
  glEnable(GL_SCISSOR_TEST);
  glScissor(vx, vy, vw, vh);

  Scene s;
  s.view = pass.view;
  s.projection = pass.projection;
  s.cameraPos = cameraPosition(pass.view);
  s.invertCulling = pass.invertCulling;
  // Fog follows the camera's far plane: at 1000 it starts at 300 and is full at 950, before meshes
  // reach the cut-off.
  const float farPlane = pass.camera ? pass.camera->farPlane : 1000;
  s.fogNear = farPlane * 0.3f;
  s.fogFar = farPlane * 0.95f;
  Color horizon = kDefaultHorizon;
  if (pass.sky) horizon = pass.sky->getColor("_HorizonColor", kDefaultHorizon);
  // Fog takes the colour the pass is cleared to, so distant meshes fade into what lies behind
  // them.
  s.fog = pass.clear == ClearMode::Colour ? pass.background : horizon;
  s.lightDir = Vec3{0.35f, -1, 0.45f}.normalized();
  s.lightColor = {0.62f, 0.6f, 0.57f, 1};
  // The first directional light replaces the default sun set above, and later ones are ignored. An
  // intensity of 1 gives 0.7 of the light's colour.
  for (const LightItem& l : pass.lights)
    if (l.kind == LightKind::Directional) {
      s.lightDir = l.direction.normalized();
      const float k = l.intensity * 0.7f;
      s.lightColor = {l.color.r * k, l.color.g * k, l.color.b * k, 1};
      break;
    }
  s.cull = true;
  // Taken after scaling, so it is the height in pixels really drawn.
  s.pixelHeight = static_cast<float>(vh);
  // The sun's shadows, on quality levels with shadows, for passes to the screen (a mirror's
  // reflection does without them).
  if (shadows_ && shadowMapReady_ && !pass.target) {
    drawShadowMap(pass, s);
    // Set again after drawShadowMap(), so the clear and the draws below land in this pass's
    // framebuffer and rectangle.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    ++counted().targets;
    glViewport(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
  }

  // Clearing obeys the write masks, so one left off by earlier drawing would keep old depth or
  // colour in place.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  switch (pass.clear) {
    case ClearMode::Sky:
      glClearColor(horizon.r, horizon.g, horizon.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      s.sky = &pass;  // drawn by drawItems once the opaque meshes are in
      break;
    case ClearMode::Colour:
      glClearColor(pass.background.r, pass.background.g, pass.background.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::DepthOnly:
      // Leaves the colours of earlier passes, so this pass is drawn on top of them whatever their
      // depth.
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::Nothing:
      break;
  }
  drawItems(pass.draws, s);
  // Left on, the scissor would also cut clears and draws that later code makes to other targets.
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace elimia
