// Drawing one pass's scene: the sun's shadow map, opaque meshes nearest first, the discs under
// bodies, the sky in what the meshes left, then transparent meshes and sprites back to front.
#include <algorithm>

#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/gl_renderer_shared.h"
#include "platform/render/mesh.h"
#include "platform/render/render_camera.h"
#include "platform/render/render_components.h"

namespace elimia {

using namespace gl_draw;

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
    if (d.kind == DrawItem::Kind::Sprite) {
      blended.push_back(&d);
      continue;
    }
    // The water's shader draws the variant its level allows (rendering.h, surfaceForm).
    const SurfaceForm form = surfaceForm(*d.material);
    if (!form.drawn) continue;
    (form.blends ? blended : opaque).push_back(&d);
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

  // The pass's own uniforms go into each lit program the first time this pass uses it.
  ++litPass_;
  GLuint p = 0;
  GLint uModel = -1, uNormal = -1, uTint = -1, uSkinned = -1, uCutoff = -1, uEmission = -1;
  auto useLit = [&](unsigned features) {
    LitProgram& lp = litProgram(features);
    if (lp.program == p) return;
    p = lp.program;
    glUseProgram(p);
    uModel = loc(p, "uModel");
    uNormal = loc(p, "uNormalMat");
    uTint = loc(p, "uTint");
    uSkinned = loc(p, "uSkinned");
    uCutoff = loc(p, "uCutoff");
    uEmission = loc(p, "uEmission");
    if (lp.pass == litPass_) return;
    lp.pass = litPass_;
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
    uploadMat4(loc(p, "uLightViewProj"), s.lightViewProj);
    glUniform1f(loc(p, "uShadowTexel"), 1.0f / float(std::max(shadowMap_.size(), 1)));
  };
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadowMapReady_ ? shadowMap_.texture() : 0);
  glActiveTexture(GL_TEXTURE0);

  auto drawMesh = [&](const DrawItem& d) {
    if (!d.mesh || d.mesh->indices.empty()) return;
    const bool skinned = d.jointMatrices && d.mesh->skinned();
    // A skinned mesh's bind-pose box says little about its pose: only rigid ones are culled.
    if (s.cull && !skinned && outsideView(d.mesh->bounds.transformed(d.model), viewProj)) return;
    const Material& m = *d.material;
    const SurfaceForm form = surfaceForm(m);
    const MaterialTexture main = m.getTexture("_MainTex");
    const Picture* pic = main.asset.empty() ? nullptr : pictures_.get(main.asset);
    const MaterialTexture refl = m.getTexture("_ReflectionTex");
    const GLuint reflTex =
        form.reflects && refl.renderTexture ? renderTextureColor(refl.renderTexture) : 0;
    // Alpha mode 1 (mask) cuts at "_Cutoff"; double-sided materials ("_Cull" 0) draw both faces.
    const bool masked = m.getFloat("_AlphaMode") >= 1 && m.getFloat("_AlphaMode") < 2;
    // A rigid mesh wholly outside the shadow map's box is lit everywhere (the shader leaves a
    // point outside the map unshadowed), so it is drawn without reading the map.
    const bool shadowed =
        s.shadowed && d.receiveShadows && shadowMapReady_ &&
        (skinned || !outsideView(d.mesh->bounds.transformed(d.model), s.lightViewProj));
    useLit((pic ? kLitTexture : 0u) | (masked ? kLitMask : 0u) | (shadowed ? kLitShadow : 0u) |
           (reflTex ? kLitReflect : 0u));
    GpuMesh& g = upload(*d.mesh);
    glUniform1i(uSkinned, bindJoints(d) ? 1 : 0);
    uploadMat4(uModel, d.model);
    uploadMat3(uNormal, normalMatrix(d.model));
    const Color c = m.getColor("_Color");
    glUniform4f(uTint, c.r * d.color.r, c.g * d.color.g, c.b * d.color.b,
                c.a * d.color.a * form.opacity);
    if (masked) glUniform1f(uCutoff, m.getFloat("_Cutoff", 0.5f));
    const Color e = m.getColor("_EmissionColor", Color::black());
    glUniform3f(uEmission, e.r, e.g, e.b);
    const bool twoSided = m.getFloat("_Cull", 1) == 0;
    if (twoSided) glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pic ? pic->texture : whiteTexture_);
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
  if (s.blobs && !blobs_.empty()) {
    drawBlobs(s);
    p = 0;
  }
  if (s.sky) {
    drawSky(*s.sky, s);
    glEnable(GL_CULL_FACE);
    p = 0;
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const DrawItem* d : blended) {
    if (d->kind == DrawItem::Kind::Mesh) {
      glEnable(GL_CULL_FACE);
      drawMesh(*d);
      continue;
    }
    const Picture* pic = pictures_.get(d->sprite);
    if (!pic) continue;
    p = 0;  // the next mesh binds its lit program again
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
  glUseProgram(0);
}

}  // namespace elimia
