// Drawing camera passes with OpenGL 3.3 core (and nothing that OpenGL ES 3.0 lacks): meshes
// cached on the GPU by mesh id, a sky gradient, lit and fogged meshes, blob shadows, sprites and
// the water's reflection, into the screen or a render texture's framebuffer.
#include "platform/desktop/gl_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/physics/vehicle.h"
#include "platform/render/mesh.h"
#include "platform/render/render_camera.h"
#include "platform/render/render_components.h"

namespace elimia {

namespace {

// Skinned meshes: four joints and weights per vertex, the joint matrices (mesh space) in a
// uniform block of 64 (4 KiB, well inside OpenGL ES 3.0's 16 KiB).
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
layout(std140) uniform Joints { mat4 uJoints[64]; };
uniform int uSkinned;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec4 vShadow;
void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 n = aNormal;
  if (uSkinned == 1) {
    mat4 s = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
             aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    p = s * p;
    n = mat3(s) * n;
  }
  vec4 w = uModel * p;
  vWorld = w.xyz;
  vNormal = uNormalMat * n;
  vColor = aColor;
  vUv = aUv;
  vShadow = uLightViewProj * w;
  gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec4 vShadow;
uniform vec4 uTint;
uniform sampler2D uTex;
uniform float uCutoff;
uniform vec3 uEmission;
uniform int uUseShadow;
uniform highp sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFog;
uniform vec2 uFogRange;
uniform vec3 uCamPos;
uniform int uUseReflect;
uniform sampler2D uReflect;
uniform mat4 uReflectProj;
uniform vec3 uSurfaceScale;
uniform float uReflectAlpha;
uniform float uReflectIntensity;
out vec4 fragColor;
void main() {
  vec4 base = vColor * uTint * texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
  if (base.a < uCutoff) discard;
  vec3 n = normalize(vNormal);
  float ndl = max(dot(n, -uLightDir), 0.0);
  float lit = 1.0;
  if (uUseShadow == 1) {
    // Four filtered compares around the point: soft edges without a blurred map.
    vec3 sc = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (sc.x > 0.0 && sc.x < 1.0 && sc.y > 0.0 && sc.y < 1.0 && sc.z < 1.0) {
      float bias = 0.0015;
      float sum = 0.0;
      sum += texture(uShadowMap, vec3(sc.xy + vec2(-0.5, -0.5) * uShadowTexel, sc.z - bias));
      sum += texture(uShadowMap, vec3(sc.xy + vec2(0.5, -0.5) * uShadowTexel, sc.z - bias));
      sum += texture(uShadowMap, vec3(sc.xy + vec2(-0.5, 0.5) * uShadowTexel, sc.z - bias));
      sum += texture(uShadowMap, vec3(sc.xy + vec2(0.5, 0.5) * uShadowTexel, sc.z - bias));
      lit = sum * 0.25;
    }
  }
  ndl *= lit;
  vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
  vec3 toEye = normalize(uCamPos - vWorld);
  vec3 h = normalize(toEye - uLightDir);
  float shine = pow(max(dot(n, h), 0.0), 32.0) * 0.12 * step(0.0, ndl) * lit;
  vec3 c = base.rgb * (ambient + uLightColor * ndl) + uLightColor * shine + uEmission;
  float alpha = base.a;
  if (uUseReflect == 1) {
    // "_ProjMatrix" carries the surface's inverse scale; giving it the world point times that
    // scale yields the point's place on the main camera's view, where the reflection lies.
    vec4 p = uReflectProj * vec4(vWorld * uSurfaceScale, 1.0);
    vec2 uv = p.xy / max(p.w, 1e-4);
    vec3 r = texture(uReflect, uv).rgb;
    c = mix(c, r, uReflectIntensity);
    alpha = uReflectAlpha;
  }
  float d = length(uCamPos - vWorld);
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
  fragColor = vec4(mix(c, uFog, f), alpha);
}
)";

const char* kSpriteVertex = R"(
layout(location = 0) in vec2 aCorner;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uUvRect;
out vec2 vUv;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aCorner - 0.5, 0.0, 1.0);
  vWorld = w.xyz;
  vUv = mix(uUvRect.xy, uUvRect.zw, aCorner);
  gl_Position = uViewProj * w;
}
)";

const char* kSpriteFragment = R"(
in vec2 vUv;
in vec3 vWorld;
uniform sampler2D uTex;
uniform vec4 uTint;
uniform vec3 uFog;
uniform vec2 uFogRange;
uniform vec3 uCamPos;
out vec4 fragColor;
void main() {
  vec4 c = texture(uTex, vec2(vUv.x, 1.0 - vUv.y)) * uTint;
  if (c.a < 0.01) discard;
  float d = length(uCamPos - vWorld);
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
  fragColor = vec4(mix(c.rgb, uFog, f * 0.6), c.a);
}
)";

const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  // On the far plane: drawn after the opaque meshes with the depth test, it fills only the
  // pixels that nothing else covered.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGroundColor;
out vec4 fragColor;
void main() {
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - uCamPos);
  vec3 c = dir.y > 0.0 ? mix(uHorizon, uZenith, pow(dir.y, 0.6))
                       : mix(uHorizon, uGroundColor, min(-dir.y * 5.0, 1.0));
  fragColor = vec4(c, 1.0);
}
)";

const char* kBlobVertex = R"(
layout(location = 0) in vec2 aCorner;
uniform mat4 uViewProj;
uniform vec3 uCentre;
uniform vec2 uRadius;
out vec2 vLocal;
void main() {
  vLocal = aCorner * 2.0 - 1.0;
  vec3 w = uCentre + vec3(vLocal.x * uRadius.x, 0.0, vLocal.y * uRadius.y);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* kBlobFragment = R"(
in vec2 vLocal;
out vec4 fragColor;
void main() {
  float r = length(vLocal);
  float a = (1.0 - smoothstep(0.35, 1.0, r)) * 0.5;
  if (a <= 0.0) discard;
  fragColor = vec4(0.05, 0.03, 0.08, a);
}
)";

constexpr Color kDefaultZenith{0.32f, 0.55f, 0.86f, 1};
constexpr Color kDefaultHorizon{0.78f, 0.86f, 0.95f, 1};
constexpr Color kDefaultGround{0.42f, 0.40f, 0.38f, 1};

std::uint64_t targetKey(RenderTextureId id) {
  return (static_cast<std::uint64_t>(id.index) << 32) | id.generation;
}

GLint loc(GLuint program, const char* name) {
  return glGetUniformLocation(program, name);
}

void setColor3(GLuint p, const char* name, Color c) {
  glUniform3f(loc(p, name), c.r, c.g, c.b);
}

Mat4 normalMatrix(const Mat4& model) {
  return model.inverse().transpose();
}

void uploadMat3(GLint location, const Mat4& m) {
  float v[9];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) v[c * 3 + r] = m.m[c][r];
  glUniformMatrix3fv(location, 1, GL_FALSE, v);
}

void uploadMat4(GLint location, const Mat4& m) {
  glUniformMatrix4fv(location, 1, GL_FALSE, &m.m[0][0]);
}

Vec3 cameraPosition(const Mat4& view) {
  return view.inverse().multiplyPoint({0, 0, 0});
}

}  // namespace

GlRenderer::GlRenderer(PictureCache& pictures, int width, int height)
    : pictures_(pictures), width_(width), height_(height) {}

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
  for (GLuint p : {litProgram_, spriteProgram_, skyProgram_, blobProgram_})
    if (p) glDeleteProgram(p);
  if (jointsUbo_) glDeleteBuffers(1, &jointsUbo_);
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
  if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
}

bool GlRenderer::init(std::string& error) {
  litProgram_ = gl::buildProgram("lit", kLitVertex, kLitFragment, error);
  if (!litProgram_) return false;
  spriteProgram_ = gl::buildProgram("sprite", kSpriteVertex, kSpriteFragment, error);
  if (!spriteProgram_) return false;
  skyProgram_ = gl::buildProgram("sky", kSkyVertex, kSkyFragment, error);
  if (!skyProgram_) return false;
  blobProgram_ = gl::buildProgram("blob", kBlobVertex, kBlobFragment, error);
  if (!blobProgram_) return false;

  const float corners[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glGenVertexArrays(1, &emptyVao_);
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  whiteTexture_ = uploadTexture(white, 1, 1, true);
  for (GLuint p : {litProgram_, spriteProgram_}) {
    glUseProgram(p);
    glUniform1i(loc(p, "uTex"), 0);
  }
  glUseProgram(litProgram_);
  glUniform1i(loc(litProgram_, "uReflect"), 1);
  glUniform1i(loc(litProgram_, "uShadowMap"), 2);
  glUseProgram(0);
  const GLuint block = glGetUniformBlockIndex(litProgram_, "Joints");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(litProgram_, block, 0);
  glGenBuffers(1, &jointsUbo_);
  glBindBuffer(GL_UNIFORM_BUFFER, jointsUbo_);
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

void GlRenderer::setScreenSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

void GlRenderer::renderTextureCreated(RenderTextureId id, const RenderTextureDesc& desc) {
  Target t;
  t.size = desc.size;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, desc.size, desc.size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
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
  shadows_ = level.shadows;
}

GlRenderer::GpuMesh& GlRenderer::upload(const Mesh& mesh) {
  auto [it, fresh] = meshes_.try_emplace(mesh.id);
  GpuMesh& g = it->second;
  g.lastFrame = frame_;
  if (!fresh) return g;
  const std::size_t n = mesh.positions.size();
  // A skinned mesh carries its four joints (as floats) and weights after the rest.
  const bool skinned = mesh.joints.size() == n && mesh.weights.size() == n && n > 0;
  const std::size_t floats = skinned ? 20 : 12;
  std::vector<float> v;
  v.reserve(n * floats);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p = mesh.positions[i];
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
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  const GLsizei stride = static_cast<GLsizei>(floats * sizeof(float));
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
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void GlRenderer::beginFrame() {
  frameStart_ = nowSeconds();
  ++frame_;
  passes_ = draws_ = 0;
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
  // Meshes no visual drew for a while (their scene is gone) give their GPU memory back.
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.lastFrame + 240 < frame_) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (measure) {
    glFinish();
    drawSeconds += nowSeconds() - frameStart_;
  }
}

// The character and the cars get a soft dark disc on the ground under them.
void GlRenderer::findBlobs() {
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
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
      if (!o.activeInHierarchy()) return;
      for (Component* k : o.components()) {
        auto* v = dynamic_cast<MeshVisual*>(k);
        if (!v || !v->isActiveAndEnabled() || !v->castShadows) continue;
        const MeshBounds b = v->worldBounds();
        const Vec3 bl = b.min(), bh = b.max();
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
    b.centre = {(lo.x + hi.x) * 0.5f, lo.y + 0.03f, (lo.z + hi.z) * 0.5f};
    b.radiusX = std::max(0.3f, (hi.x - lo.x) * 0.65f);
    b.radiusZ = std::max(0.3f, (hi.z - lo.z) * 0.65f);
    blobs_.push_back(b);
  }
}

void GlRenderer::drawPass(const CameraPass& pass) {
  ++passes_;
  Target* t = pass.target ? target(pass.target) : nullptr;
  if (pass.target && !t) {
    if (const RenderTextureDesc* d = Graphics::get().renderTexture(pass.target)) {
      renderTextureCreated(pass.target, *d);
      t = target(pass.target);
    }
    if (!t) return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : 0);
  glViewport(pass.viewportX, pass.viewportY, pass.viewportWidth, pass.viewportHeight);
  glEnable(GL_SCISSOR_TEST);
  glScissor(pass.viewportX, pass.viewportY, pass.viewportWidth, pass.viewportHeight);

  Scene s;
  s.view = pass.view;
  s.projection = pass.projection;
  s.cameraPos = cameraPosition(pass.view);
  s.invertCulling = pass.invertCulling;
  const float farPlane = pass.camera ? pass.camera->farPlane : 1000;
  s.fogNear = farPlane * 0.3f;
  s.fogFar = farPlane * 0.95f;
  Color horizon = kDefaultHorizon;
  if (pass.sky) horizon = pass.sky->getColor("_HorizonColor", kDefaultHorizon);
  s.fog = pass.clear == ClearMode::Colour ? pass.background : horizon;
  s.lightDir = Vec3{0.35f, -1, 0.45f}.normalized();
  s.lightColor = {0.62f, 0.6f, 0.57f, 1};
  for (const LightItem& l : pass.lights)
    if (l.kind == LightKind::Directional) {
      s.lightDir = l.direction.normalized();
      const float k = l.intensity * 0.7f;
      s.lightColor = {l.color.r * k, l.color.g * k, l.color.b * k, 1};
      break;
    }
  s.cull = true;
  // The sun's shadows, on quality levels with shadows, for passes to the screen (a mirror's
  // reflection does without them).
  if (shadows_ && shadowMapReady_ && !pass.target) {
    drawShadowMap(pass, s);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(pass.viewportX, pass.viewportY, pass.viewportWidth, pass.viewportHeight);
    glEnable(GL_SCISSOR_TEST);
    glScissor(pass.viewportX, pass.viewportY, pass.viewportWidth, pass.viewportHeight);
  }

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
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::Nothing:
      break;
  }
  drawItems(pass.draws, s);
  glDisable(GL_SCISSOR_TEST);
}

void GlRenderer::drawSky(const CameraPass& pass, const Scene& s) {
  // Only where the depth buffer still holds the cleared far plane: the pixels the opaque meshes
  // left. Drawn first and over the whole screen it shaded every pixel once more for nothing.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(skyProgram_);
  uploadMat4(loc(skyProgram_, "uInvViewProj"), (s.projection * s.view).inverse());
  glUniform3f(loc(skyProgram_, "uCamPos"), s.cameraPos.x, s.cameraPos.y, s.cameraPos.z);
  const Material* m = pass.sky;
  setColor3(skyProgram_, "uZenith", m ? m->getColor("_SkyColor", kDefaultZenith) : kDefaultZenith);
  setColor3(skyProgram_, "uHorizon", s.fog);
  setColor3(skyProgram_, "uGroundColor",
            m ? m->getColor("_GroundColor", kDefaultGround) : kDefaultGround);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

namespace {
// Whether a world-space box lies wholly outside one plane of the view volume.
bool outsideView(const MeshBounds& b, const Mat4& viewProj) {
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
  for (int k : outside)
    if (k == 8) return true;
  return false;
}
}  // namespace

bool GlRenderer::bindJoints(const DrawItem& d) {
  if (!d.jointMatrices || d.jointCount <= 0 || !d.mesh || !d.mesh->skinned()) return false;
  const int n = std::min(d.jointCount, 64);
  glBindBuffer(GL_UNIFORM_BUFFER, jointsUbo_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(n * sizeof(Mat4)), d.jointMatrices);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return true;
}

void GlRenderer::drawShadowMap(const CameraPass& pass, Scene& s) {
  const float farPlane = pass.camera ? pass.camera->farPlane : 1000;
  // The map covers the first 40 m of the view: where shadows are seen; farther away fog and
  // size hide their absence. 1024 texels across keep the software renderer's depth pass near
  // the cost of the screen's own.
  s.lightViewProj =
      shadowMap_.fit(pass.view, pass.projection, s.lightDir, std::min(farPlane, 40.0f));
  shadowMap_.begin();
  const GLuint p = shadowMap_.program();
  uploadMat4(loc(p, "uLightViewProj"), s.lightViewProj);
  const GLint uModel = loc(p, "uModel"), uSkinned = loc(p, "uSkinned");
  for (const DrawItem& d : pass.draws) {
    if (d.kind != DrawItem::Kind::Mesh || !d.castShadows || !d.mesh || d.mesh->indices.empty())
      continue;
    const Material& m = *d.material;
    if (m.getFloat("_AlphaMode") >= 2 || !m.getTexture("_ReflectionTex").empty()) continue;
    const bool skinned = d.jointMatrices && d.mesh->skinned();
    // Only what stands inside the light's box can cast into the map.
    if (!skinned && outsideView(d.mesh->bounds.transformed(d.model), s.lightViewProj)) continue;
    GpuMesh& g = upload(*d.mesh);
    uploadMat4(uModel, d.model);
    glUniform1i(uSkinned, bindJoints(d) ? 1 : 0);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    ++draws_;
  }
  glBindVertexArray(0);
  shadowMap_.end();
  s.shadowed = true;
}

void GlRenderer::drawItems(const std::vector<DrawItem>& draws, const Scene& s) {
  const Mat4 viewProj = s.projection * s.view;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(s.invertCulling ? GL_CCW : GL_CW);

  // Opaque meshes first, then transparent meshes and sprites back to front.
  std::vector<const DrawItem*> opaque, blended;
  for (const DrawItem& d : draws) {
    const bool transparent = d.kind == DrawItem::Kind::Sprite ||
                             d.material->getColor("_Color").a < 0.999f ||
                             d.material->getFloat("_AlphaMode") >= 2 ||
                             !d.material->getTexture("_ReflectionTex").empty();
    (transparent ? blended : opaque).push_back(&d);
  }
  auto depthOf = [&](const DrawItem* d) {
    const Vec3 p = d->model.multiplyPoint({0, 0, 0});
    return (p - s.cameraPos).length();
  };
  std::stable_sort(blended.begin(), blended.end(), [&](const DrawItem* a, const DrawItem* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return depthOf(a) > depthOf(b);
  });
  // Opaque meshes nearest first: what a near mesh covers then fails the depth test before it is
  // shaded, which on a software rasteriser is most of a frame's work. The distance is taken
  // once per mesh; ties keep the scene's order.
  {
    sortScratch_.clear();
    for (const DrawItem* d : opaque) sortScratch_.push_back({depthOf(d), d});
    std::stable_sort(sortScratch_.begin(), sortScratch_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < opaque.size(); ++i) opaque[i] = sortScratch_[i].second;
  }

  glUseProgram(litProgram_);
  const GLuint p = litProgram_;
  uploadMat4(loc(p, "uViewProj"), viewProj);
  glUniform3f(loc(p, "uLightDir"), s.lightDir.x, s.lightDir.y, s.lightDir.z);
  setColor3(p, "uLightColor", s.lightColor);
  // A soft sky-and-ground ambient; with the sun straight above, a lit top face comes out at
  // about its own colour, and faces turned away keep half of it.
  glUniform3f(loc(p, "uSky"), 0.38f, 0.40f, 0.47f);
  glUniform3f(loc(p, "uGround"), 0.24f, 0.22f, 0.24f);
  setColor3(p, "uFog", s.fog);
  glUniform2f(loc(p, "uFogRange"), s.fogNear, s.fogFar);
  glUniform3f(loc(p, "uCamPos"), s.cameraPos.x, s.cameraPos.y, s.cameraPos.z);
  const GLint uModel = loc(p, "uModel"), uNormal = loc(p, "uNormalMat"), uTint = loc(p, "uTint"),
              uUseReflect = loc(p, "uUseReflect"), uSkinned = loc(p, "uSkinned"),
              uCutoff = loc(p, "uCutoff"), uEmission = loc(p, "uEmission"),
              uUseShadow = loc(p, "uUseShadow");
  uploadMat4(loc(p, "uLightViewProj"), s.lightViewProj);
  glUniform1f(loc(p, "uShadowTexel"), 1.0f / float(std::max(shadowMap_.size(), 1)));
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadowMapReady_ ? shadowMap_.texture() : 0);
  glActiveTexture(GL_TEXTURE0);

  auto drawMesh = [&](const DrawItem& d) {
    if (!d.mesh || d.mesh->indices.empty()) return;
    const bool skinned = d.jointMatrices && d.mesh->skinned();
    // A skinned mesh's bind-pose box says little about its pose: only rigid ones are culled.
    if (s.cull && !skinned && outsideView(d.mesh->bounds.transformed(d.model), viewProj)) return;
    GpuMesh& g = upload(*d.mesh);
    glUniform1i(uSkinned, bindJoints(d) ? 1 : 0);
    glUniform1i(uUseShadow, s.shadowed && d.receiveShadows ? 1 : 0);
    uploadMat4(uModel, d.model);
    uploadMat3(uNormal, normalMatrix(d.model));
    const Material& m = *d.material;
    const Color c = m.getColor("_Color");
    glUniform4f(uTint, c.r * d.color.r, c.g * d.color.g, c.b * d.color.b, c.a * d.color.a);
    // Alpha mode 1 (mask) cuts at "_Cutoff"; double-sided materials ("_Cull" 0) draw both faces.
    const bool masked = m.getFloat("_AlphaMode") >= 1 && m.getFloat("_AlphaMode") < 2;
    glUniform1f(uCutoff, masked ? m.getFloat("_Cutoff", 0.5f) : -1.0f);
    const Color e = m.getColor("_EmissionColor", Color::black());
    glUniform3f(uEmission, e.r, e.g, e.b);
    const bool twoSided = m.getFloat("_Cull", 1) == 0;
    if (twoSided) glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    const MaterialTexture main = m.getTexture("_MainTex");
    const Picture* pic = main.asset.empty() ? nullptr : pictures_.get(main.asset);
    glBindTexture(GL_TEXTURE_2D, pic ? pic->texture : whiteTexture_);
    const MaterialTexture refl = m.getTexture("_ReflectionTex");
    const GLuint reflTex = refl.renderTexture ? renderTextureColor(refl.renderTexture) : 0;
    glUniform1i(uUseReflect, reflTex ? 1 : 0);
    if (reflTex) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, reflTex);
      uploadMat4(loc(p, "uReflectProj"), m.getMatrix("_ProjMatrix"));
      const Vec3 sc = d.visual ? d.visual->transform().lossyScale() : Vec3{1, 1, 1};
      glUniform3f(loc(p, "uSurfaceScale"), sc.x, sc.y, sc.z);
      glUniform1f(loc(p, "uReflectAlpha"), clamp01(m.getFloat("_Alpha", 0.85f)));
      glUniform1f(loc(p, "uReflectIntensity"), clamp01(m.getFloat("_ReflectionIntensity", 0.6f)));
      glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    if (twoSided) glEnable(GL_CULL_FACE);
    ++draws_;
  };

  glDisable(GL_BLEND);
  for (const DrawItem* d : opaque) drawMesh(*d);
  drawBlobs(s);
  if (s.sky) {
    drawSky(*s.sky, s);
    glEnable(GL_CULL_FACE);
    glUseProgram(litProgram_);
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const DrawItem* d : blended) {
    if (d->kind == DrawItem::Kind::Mesh) {
      glUseProgram(litProgram_);
      glEnable(GL_CULL_FACE);
      drawMesh(*d);
      continue;
    }
    const Picture* pic = pictures_.get(d->sprite);
    if (!pic) continue;
    glUseProgram(spriteProgram_);
    glDisable(GL_CULL_FACE);
    uploadMat4(loc(spriteProgram_, "uViewProj"), viewProj);
    uploadMat4(loc(spriteProgram_, "uModel"), d->model);
    glUniform4f(loc(spriteProgram_, "uUvRect"), d->uvRect.x, d->uvRect.y, d->uvRect.z, d->uvRect.w);
    const Color tint = d->color;
    const Color mc = d->material->getColor("_Color");
    glUniform4f(loc(spriteProgram_, "uTint"), tint.r * mc.r, tint.g * mc.g, tint.b * mc.b,
                tint.a * mc.a);
    setColor3(spriteProgram_, "uFog", s.fog);
    glUniform2f(loc(spriteProgram_, "uFogRange"), s.fogNear, s.fogFar);
    glUniform3f(loc(spriteProgram_, "uCamPos"), s.cameraPos.x, s.cameraPos.y, s.cameraPos.z);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pic->texture);
    glBindVertexArray(quadVao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++draws_;
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

void GlRenderer::drawBlobs(const Scene& s) {
  if (blobs_.empty()) return;
  glUseProgram(blobProgram_);
  uploadMat4(loc(blobProgram_, "uViewProj"), s.projection * s.view);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  glBindVertexArray(quadVao_);
  for (const Blob& b : blobs_) {
    glUniform3f(loc(blobProgram_, "uCentre"), b.centre.x, b.centre.y, b.centre.z);
    glUniform2f(loc(blobProgram_, "uRadius"), b.radiusX, b.radiusZ);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++draws_;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glUseProgram(litProgram_);
}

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
