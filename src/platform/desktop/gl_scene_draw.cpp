// Drawing one pass's scene: the sun's shadow map, opaque meshes nearest first, the discs under
// bodies, the sky in what the meshes left, then transparent meshes and sprites back to front.
#include <algorithm>
#include <cmath>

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
  ++counted().programs;
  uploadMat4(loc(skyProgram_, "uInvViewProj"), (s.projection * s.view).inverse());
  glUniform3f(loc(skyProgram_, "uCamPos"), s.cameraPos.x, s.cameraPos.y, s.cameraPos.z);
  const Material* m = pass.sky;
  setColor3(skyProgram_, "uZenith", m ? m->getColor("_SkyColor", kDefaultZenith) : kDefaultZenith);
  setColor3(skyProgram_, "uHorizon", s.fog);
  setColor3(skyProgram_, "uGroundColor",
            m ? m->getColor("_GroundColor", kDefaultGround) : kDefaultGround);
  glBindVertexArray(emptyVao_);
  ++counted().arrays;
  glDrawArrays(GL_TRIANGLES, 0, 3);
  countDraw(3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

namespace {
// Meshes of at least this many indices on the screen are tested for being hidden (a box of 36
// stands in for a hidden one).
constexpr std::size_t kOcclusionMinIndices = 600;

// The world box a draw covers. A skinned mesh's pose may reach past its bind-pose box (an arm
// raised, a bow): its box is grown by its own largest half-size on every side, three times as
// wide and high, which still leaves out a character far outside the view.
MeshBounds drawBounds(const DrawItem& d, bool skinned) {
  MeshBounds b = d.mesh->bounds;
  if (skinned) {
    const float grow = std::max({b.extents.x, b.extents.y, b.extents.z});
    b.extents = b.extents + Vec3{grow, grow, grow};
  }
  return b.transformed(d.model);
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
  const float reach = std::min(farPlane, 40.0f);
  s.lightViewProj = shadowMap_.fit(pass.view, pass.projection, s.lightDir, reach);
  // The part of the view the map serves: the camera's view volume out to twice `reach` (the
  // map's sphere around the first `reach` metres also covers points somewhat beyond them). A
  // caster whose box, carried along the light, never enters it throws no shadow seen there.
  ViewPlane seen[6];
  viewPlanes(pass.projection * pass.view, seen);
  {
    const Vec3 eye = cameraPosition(pass.view);
    const Vec3 forward = Vec3{-pass.view.at(2, 0), -pass.view.at(2, 1), -pass.view.at(2, 2)};
    seen[5] = {forward * -1.0f, Vec3::dot(forward, eye) + 2 * reach};
  }
  countPass_ = RenderCounts::Shadow;
  ++counted().passes;
  ++counted().targets;
  ++counted().programs;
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
    {
      const MeshBounds b = drawBounds(d, skinned);
      if (outsideView(b, s.lightViewProj) || sweptOutside(b, s.lightDir, seen, 6) ||
          pixelsAcross(b, s.lightViewProj, float(shadowMap_.size())) < kMinPixelsAcross)
        continue;
    }
    GpuMesh& g = upload(*d.mesh);
    uploadMat4(uModel, d.model);
    glUniform1i(uSkinned, bindJoints(d) ? 1 : 0);
    glBindVertexArray(g.vao);
    ++counted().arrays;
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    countDraw(g.indexCount);
  }
  glBindVertexArray(0);
  shadowMap_.end();
  countPass_ = pass.target ? RenderCounts::Mirror : RenderCounts::Screen;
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
    ++counted().programs;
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
  ++counted().textures;
  glActiveTexture(GL_TEXTURE0);

  auto drawMesh = [&](const DrawItem& d) {
    if (!d.mesh || d.mesh->indices.empty()) return;
    const bool skinned = d.jointMatrices && d.mesh->skinned();
    const MeshBounds bounds = drawBounds(d, skinned);
    if (s.cull) {
      const MeshBounds& b = bounds;
      if (outsideView(b, viewProj)) return;
      if (s.pixelHeight > 0 && pixelsAcross(b, viewProj, s.pixelHeight) < kMinPixelsAcross) return;
    }
    const Material& m = *d.material;
    const SurfaceForm form = surfaceForm(m);
    // Large opaque meshes on the screen answer to occlusion (meshQueries_): one that showed no
    // pixel last frame is drawn as its box, into nothing but the query. A camera inside or
    // next to the box always draws the mesh: the box's faces would be clipped away.
    GLuint occlusion = 0;
    if (countPass_ == RenderCounts::Screen && s.cull && !form.blends && !form.reflects &&
        d.mesh->indices.size() >= kOcclusionMinIndices) {
      const Vec3 off = s.cameraPos - bounds.center;
      const Vec3 reach = bounds.extents + Vec3{1, 1, 1};
      const bool inside =
          std::fabs(off.x) < reach.x && std::fabs(off.y) < reach.y && std::fabs(off.z) < reach.z;
      if (!inside) {
        MeshQuery& q = meshQueries_[{d.visual, d.mesh->id, d.material, screenPass_}];
        if (!q.query) glGenQueries(1, &q.query);
        const bool hidden = hiddenLastFrame(q);
        q.frame = frame_;
        occlusion = q.query;
        if (hidden) {
          const GLuint boxProgram = shadowMap_.program();
          glUseProgram(boxProgram);
          ++counted().programs;
          p = 0;  // the next mesh binds its lit program again
          uploadMat4(loc(boxProgram, "uLightViewProj"), viewProj);
          uploadMat4(loc(boxProgram, "uModel"), Mat4::trs(bounds.center, Quat{}, bounds.extents));
          glUniform1i(loc(boxProgram, "uSkinned"), 0);
          glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
          glDepthMask(GL_FALSE);
          glDisable(GL_CULL_FACE);
          glBindVertexArray(boxVao_);
          ++counted().arrays;
          glBeginQuery(GL_ANY_SAMPLES_PASSED, occlusion);
          glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr);
          glEndQuery(GL_ANY_SAMPLES_PASSED);
          countDraw(36);
          glEnable(GL_CULL_FACE);
          glDepthMask(GL_TRUE);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
          return;
        }
      }
    }
    const MaterialTexture main = m.getTexture("_MainTex");
    const Picture* pic = main.asset.empty() ? nullptr : pictures_.get(main.asset);
    const MaterialTexture refl = m.getTexture("_ReflectionTex");
    const GLuint reflTex =
        form.reflects && refl.renderTexture ? renderTextureColor(refl.renderTexture) : 0;
    // Alpha mode 1 (mask) cuts at "_Cutoff"; double-sided materials ("_Cull" 0) draw both faces.
    const bool masked = m.getFloat("_AlphaMode") >= 1 && m.getFloat("_AlphaMode") < 2;
    // A mesh wholly outside the shadow map's box is lit everywhere (the shader leaves a point
    // outside the map unshadowed), so it is drawn without reading the map.
    const bool shadowed =
        s.shadowed && d.receiveShadows && shadowMapReady_ && !outsideView(bounds, s.lightViewProj);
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
    ++counted().textures;
    if (reflTex) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, reflTex);
      ++counted().textures;
      uploadMat4(loc(p, "uReflectProj"), m.getMatrix("_ProjMatrix"));
      const Vec3 sc = d.visual ? d.visual->transform().lossyScale() : Vec3{1, 1, 1};
      glUniform3f(loc(p, "uSurfaceScale"), sc.x, sc.y, sc.z);
      glUniform1f(loc(p, "uReflectAlpha"), clamp01(m.getFloat("_Alpha", 0.85f)));
      glUniform1f(loc(p, "uReflectIntensity"), clamp01(m.getFloat("_ReflectionIntensity", 0.6f)));
      glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(g.vao);
    ++counted().arrays;
    // A reflecting surface on the screen: whether any of its pixels shows decides whether its
    // reflection is drawn next frame.
    GLuint query = occlusion;
    if (reflTex && countPass_ == RenderCounts::Screen) {
      SurfaceQueries& q = surfaceQueries_[targetKey(refl.renderTexture)];
      if (q.frame != frame_) {
        q.frame = frame_;
        q.used = 0;
      }
      if (q.used == q.queries.size()) {
        q.queries.push_back(0);
        glGenQueries(1, &q.queries.back());
      }
      query = q.queries[q.used++];
      glBeginQuery(GL_ANY_SAMPLES_PASSED, query);
    }
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    if (query) glEndQuery(GL_ANY_SAMPLES_PASSED);
    if (twoSided) glEnable(GL_CULL_FACE);
    countDraw(g.indexCount);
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
    ++counted().programs;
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
    counted().textures += 1;
    counted().arrays += 1;
    glDrawArrays(GL_TRIANGLES, 0, 6);
    countDraw(6);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

void GlRenderer::drawBlobs(const Scene& s) {
  if (blobs_.empty()) return;
  glUseProgram(blobProgram_);
  ++counted().programs;
  uploadMat4(loc(blobProgram_, "uViewProj"), s.projection * s.view);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  glBindVertexArray(quadVao_);
  ++counted().arrays;
  for (const Blob& b : blobs_) {
    glUniform3f(loc(blobProgram_, "uCentre"), b.centre.x, b.centre.y, b.centre.z);
    glUniform2f(loc(blobProgram_, "uRadius"), b.radiusX, b.radiusZ);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    countDraw(6);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glUseProgram(0);
}

}  // namespace elimia
