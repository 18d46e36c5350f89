// The planar reflection: its matrices with worked values (reflection, camera-space plane,
// oblique projection, surface-to-texture), sgn, alpha and the shader levels, the material
// properties, the reflection camera (name, depth, culling mask, sky copy), the shared texture's
// life, the culling switch around the reflection render, and the whole path through the headless
// renderer, also from a scene file that holds every effect of this layer.
#include "cameras/mirror_reflection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cameras/mouse_look.h"
#include "cameras/scene_effects.h"
#include "platform/core/game_object.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_loader.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

// Entries are filled row by row from index 0, and whatever the lists leave out stays zero because
// the matrix starts at zero. Give at most four rows of four values: the indices follow the lists
// and are not limited here.
Mat4 rows(std::initializer_list<std::initializer_list<float>> r) {
  Mat4 m = Mat4::zero();
  int i = 0;
  for (auto row : r) {
    int j = 0;
    for (float v : row) m.at(i, j++) = v;
    ++i;
  }
  return m;
}

// Compares element by element with an absolute tolerance. Failure messages count rows and columns
// from 1, so "row 2, column 4" is at(1, 3), the same counting as in the comments of these tests.
void expectMat(const Mat4& actual, const Mat4& expected, const std::string& what,
               float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.at(r, c), expected.at(r, c), tol)
          << what << ": row " << r + 1 << ", column " << c + 1;
}

void expectVec(Vec3 a, Vec3 b, const std::string& what, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Compares the four numbers, not the geometric plane: (0, 1, 0, -2.1) and (0, -1, 0, 2.1) hold the
// same points but face opposite ways, and count as different here.
void expectPlane(Vec4 a, Vec4 b, const std::string& what, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
  EXPECT_NEAR(a.w, b.w, tol) << what;
}

// Mirror image of p in the plane (n, w), n unit length.
Vec3 reflectPoint(Vec3 p, Vec3 n, float w) {
  // dot(n, p) + w is the signed distance to the plane, and going back twice that distance along n
  // gives the image. For (0, 1, 0, -0.1) and p = (1, 2, 3) the distance is 1.9, so y becomes 2 -
  // 3.8 = -1.8. A normal that is not of unit length would scale the step wrongly.
  return p - n * (2 * (Vec3::dot(n, p) + w));
}

// Normalised device depth of a camera-space point under `projection`.
float ndcDepth(const Mat4& projection, Vec3 cameraSpace) {
  // The division by w turns clip space into device depth, so the point must not have w = 0. The
  // near plane is at depth -1 in this convention.
  Vec4 c = projection * Vec4{cameraSpace.x, cameraSpace.y, cameraSpace.z, 1};
  return c.z / c.w;
}

TEST(MirrorMath, SgnIsOneMinusOneOrZero) {
  // The values of size 1e-30 show that there is no dead zone around zero, and -0.0f must count as
  // zero, not as negative.
  const std::pair<float, float> cases[] = {{2.5f, 1},     {1e-30f, 1}, {-0.5f, -1},
                                           {-1e-30f, -1}, {0.0f, 0},   {-0.0f, 0}};
  for (auto [a, s] : cases) EXPECT_EQ(MirrorReflection::sgn(a), s) << a;
}

// Checks the matrix in two independent ways: against numbers worked out by hand, and by its effect
// on points. With n = (0, 0.6, 0.8) and w = -2, row 2 holds 1 - 2 * 0.36 = 0.28, then -2 * 0.6 *
// 0.8 = -0.96, and the shift -2 * 0.6 * -2 = 2.4.
TEST(MirrorMath, ReflectionMatrixOfAPlaneAtHeightAndOfTiltedPlanes) {
  struct Case {
    const char* what;
    Vec4 plane;
    Mat4 expected;
  };
  // A surface at height h facing up gives the plane (0, 1, 0, -h - 0.1) and row 2 of
  // (0, -1, 0, 2h + 0.2).
  const Case cases[] = {
      {"water at height 0",
       {0, 1, 0, -0.1f},
       rows({{1, 0, 0, 0}, {0, -1, 0, 0.2f}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
      {"water at height 2",
       {0, 1, 0, -2.1f},
       rows({{1, 0, 0, 0}, {0, -1, 0, 4.2f}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
      {"water at height -3.5",
       {0, 1, 0, 3.4f},
       rows({{1, 0, 0, 0}, {0, -1, 0, -6.8f}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
      {"tilted towards z",
       {0, 0.6f, 0.8f, -2},
       rows({{1, 0, 0, 0}, {0, 0.28f, -0.96f, 2.4f}, {0, -0.96f, -0.28f, 3.2f}, {0, 0, 0, 1}})},
      {"tilted towards x",
       {0.6f, 0.8f, 0, 1},
       rows({{0.28f, -0.96f, 0, -1.2f}, {-0.96f, -0.28f, 0, -1.6f}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
  };
  const Vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 7}, {10, -3, -2}};
  for (const Case& c : cases) {
    // Starting from zero instead of identity shows that the call writes the diagonal and the
    // bottom-right 1 itself.
    Mat4 m = Mat4::zero();
    MirrorReflection::CalculateReflectionMatrix(m, c.plane);
    expectMat(m, c.expected, c.what);
    const Vec3 n{c.plane.x, c.plane.y, c.plane.z};
    for (Vec3 p : points) {
      // For the plane tilted towards z and p = (1, 2, 3), the distance is 1.2 + 2.4 - 2 = 1.6, so
      // both ways give (1, 0.08, 0.44).
      expectVec(m.multiplyPoint(p), reflectPoint(p, n, c.plane.w), c.what);
      // A reflection is its own inverse, so applying it twice must give the point back. The
      // reflection camera's view relies on this.
      expectVec(m.multiplyPoint(m.multiplyPoint(p)), p, std::string(c.what) + ", twice");
    }
  }
}

class MirrorTest : public EngineTest {
 protected:
  Camera* mainCamera(Vec3 pos, Vec3 euler, const std::string& name = "Main Camera") {
    GameObject* o = engine.createObject(name);
    o->tag = "MainCamera";
    o->transform.localPosition = pos;
    o->transform.localRotation = Quat::euler(euler);
    return o->addComponent<Camera>();
  }
  // The renderer gets its material before the mirror is added, because the mirror has taken over
  // that name by the time addComponent returns. With the order reversed, there would be no
  // material to find at that moment.
  MirrorReflection* water(const std::string& name, Vec3 pos,
                          const std::string& material = "Ocean") {
    GameObject* o = engine.createObject(name);
    // The surface sits on the layer that the reflection camera leaves out, so the water is not
    // drawn into its own reflection.
    o->layer = MirrorReflection::kWaterLayer;
    o->transform.localPosition = pos;
    o->addComponent<MeshShape>()->shape = MeshShapeKind::Plane;
    o->addComponent<MeshVisual>()->materials = {material};
    return o->addComponent<MirrorReflection>();
  }
  // On the default layer 0 both cameras see the box; on the water layer only the main camera does.
  MeshVisual* box(const std::string& name, Vec3 pos, int layer = 0) {
    GameObject* o = engine.createObject(name);
    o->layer = layer;
    o->transform.localPosition = pos;
    o->addComponent<MeshShape>();
    return o->addComponent<MeshVisual>();
  }
  Graphics& g = Graphics::get();
  // Needs the headless renderer to be the active one: the pointer is dereferenced without a check.
  NullRenderBackend& backend() { return *g.nullBackend(); }
  Material& ocean() { return g.material("Ocean"); }
};

// The expected plane is the camera-space unit normal n with w = -dot(n, p), where p is the given
// point moved 0.1 along the normal as passed in. For height 2 that is 2.1, so w = -2.1. A normal
// of length 2 moves the point by 0.2 before being normalised, hence -2.2. A side of -1 negates all
// four numbers.
TEST_F(MirrorTest, CameraSpacePlaneMovesByTheOffsetAndFacesTheSideSign) {
  MirrorReflection* m = water("Water", {});
  struct Case {
    const char* what;
    Vec3 camPos, camEuler;
    Vec3 pos, normal;
    float side;
    Vec4 expected;
  };
  const Case cases[] = {
      {"camera at the origin", {}, {}, {0, 2, 0}, {0, 1, 0}, 1, {0, 1, 0, -2.1f}},
      {"other side", {}, {}, {0, 2, 0}, {0, 1, 0}, -1, {0, -1, 0, 2.1f}},
      // 2.9 below a camera looking along +x: (0, -2.9, -3) in camera space.
      {"camera above, turned", {0, 5, 0}, {0, 90, 0}, {3, 2, 0}, {0, 1, 0}, 1, {0, 1, 0, 2.9f}},
      // Looking straight down, world up is the camera's backward (+z) axis; the plane lies 0.9
      // ahead.
      {"camera looking down", {}, {90, 0, 0}, {0, -1, 0}, {0, 1, 0}, 1, {0, 0, 1, 0.9f}},
      {"normal not unit length", {}, {}, {0, 2, 0}, {0, 2, 0}, 1, {0, 1, 0, -2.2f}},
  };
  for (const Case& c : cases) {
    Camera* cam = mainCamera(c.camPos, c.camEuler, c.what);
    expectPlane(m->CameraSpacePlane(*cam, c.pos, c.normal, c.side), c.expected, c.what);
    // Each case makes its own camera, and removing it at once keeps the tagged main cameras of
    // earlier cases from piling up.
    engine.destroyImmediate(&cam->object());
  }
}

TEST_F(MirrorTest, ObliqueProjectionPutsTheClipPlaneOnTheNearPlane) {
  const Mat4 p = Mat4::perspective(60, 1.5f, 0.3f, 1000);
  struct Case {
    const char* what;
    Vec3 normal;  // camera space, towards what stays visible
    Vec3 point;   // a point on the plane, camera space
  };
  const Case cases[] = {
      {"facing plane 5 ahead", {0, 0, -1}, {0, 0, -5}},
      {"tilted up", {0, 0.3f, -1}, {0, 0, -4}},
      {"tilted left and down", {-0.4f, -0.2f, -1}, {1, -1, -6}},
      {"water below the camera", {0, 1, -0.2f}, {0, -2, -3}},
  };
  for (const Case& c : cases) {
    const Vec3 n = c.normal.normalized();
    // w is chosen so that the plane passes through the point: for the plane 5 ahead, n = (0, 0,
    // -1) gives dot = 5 and w = -5. A point at z = -10 then yields 10 - 5 = 5, which is positive
    // and so on the visible side.
    const Vec4 plane{n.x, n.y, n.z, -Vec3::dot(n, c.point)};
    const Mat4 o = MirrorReflection::CalculateObliqueMatrix(p, plane);
    // Rows 1, 2 and 4 give x, y and the divisor w. Leaving them exactly alone keeps every point at
    // the same place in the picture; only its depth changes.
    for (int r : {0, 1, 3})
      for (int col = 0; col < 4; ++col)
        EXPECT_EQ(o.at(r, col), p.at(r, col)) << c.what << ": only row 3 changes";
    // Row 3 as written: c' = c * 2 / (c . q), q = inverse(P) (sgn x, sgn y, 1, 1), minus row 4.
    const Vec4 q =
        p.inverse() * Vec4{MirrorReflection::sgn(plane.x), MirrorReflection::sgn(plane.y), 1, 1};
    // Why this scale works: the new row 3 gives s * (plane . x) - w. On the plane the first part
    // is 0, so the depth is -w / w = -1. At q, where w is 1, it gives 2 - 1 = 1, so that corner of
    // the view volume lands on the far depth.
    const float s = 2 / (plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w * q.w);
    EXPECT_NEAR(o.at(2, 2), plane.z * s - p.at(3, 2), 1e-4f) << c.what;
    EXPECT_NEAR(o.at(2, 3), plane.w * s - p.at(3, 3), 1e-4f) << c.what;
    // Points of the plane land at depth -1; points beyond it inside the view stay in front.
    const Vec3 along = Vec3::cross(n, Vec3{1, 0, 0}).normalized();
    // The vector along is perpendicular to n, so stepping by k stays within the plane. It would
    // vanish for a normal parallel to the x axis, which no case uses.
    for (float k : {0.0f, 0.5f, -1.0f})
      EXPECT_NEAR(ndcDepth(o, c.point + along * k), -1, 1e-3f) << c.what << " at " << k;
    EXPECT_GT(ndcDepth(o, c.point + n * 0.5f), -1) << c.what;
  }
}

// The level is 200 with reflection and 100 without, plus 50 while the stored alpha is below 1. So
// -0.3 with reflection is stored as 0 and gives 250, while 1.5 is stored as 1 and gives 200. The
// clamped value is written back to the component as well as to the material.
TEST_F(MirrorTest, AlphaIsClampedAndPicksOneOfFourShaderLevels) {
  MirrorReflection* m = water("Water", {});
  struct Case {
    float alpha;
    bool reflect;
    float stored;
    int lod;
  };
  const Case cases[] = {{1.5f, true, 1, 200},      {1.5f, false, 1, 100},
                        {0.99f, true, 0.99f, 250}, {0.99f, false, 0.99f, 150},
                        {-0.3f, true, 0, 250},     {1, false, 1, 100}};
  for (const Case& c : cases) {
    m->alpha = c.alpha;
    m->enableMirrorReflection = c.reflect;
    frames(1);
    EXPECT_FLOAT_EQ(m->alpha, c.stored) << c.alpha;
    EXPECT_EQ(ocean().shader().maximumLod(), c.lod) << c.alpha << (c.reflect ? " on" : " off");
    EXPECT_FLOAT_EQ(ocean().getFloat("_Alpha", -1), c.stored) << c.alpha;
    // The level picks the variant drawn: the water reflects only while the mirror does, and is
    // see-through only below full alpha.
    EXPECT_EQ(ocean().shader().activeVariant(), c.lod);
    const SurfaceForm form = surfaceForm(ocean());
    // No camera exists in this test, so the mirror sets no _ReflectionTex. The form therefore does
    // not reflect even at the reflecting levels, and its opacity follows alpha alone.
    EXPECT_EQ(form.reflects, c.reflect && ocean().hasProperty("_ReflectionTex")) << c.alpha;
    EXPECT_EQ(form.opacity < 1, !form.reflects && c.stored < 1) << c.alpha;
  }
  EXPECT_NE(&ocean().shader(), &Graphics::get().shader(Material::kDefaultShader))
      << "the water's level limits no other material";
  // Not a number: the clamp leaves it, and it does not count as below 1.
  m->alpha = std::nanf("");
  // The last case left the reflection off; without switching it on again the level would be 100.
  // Comparisons with NaN are false, so the "below 1" choice is not taken and 200 results.
  m->enableMirrorReflection = true;
  frames(1);
  EXPECT_TRUE(std::isnan(m->alpha));
  EXPECT_EQ(ocean().shader().maximumLod(), 200);
}

// The level and alpha do not depend on a camera, but the texture, the matrix and the reflection
// camera are made only once a main camera is found. The search is repeated in later frames, so a
// camera may be created after the water.
TEST_F(MirrorTest, WithoutACameraOnlyTheLevelAndAlphaAreSet) {
  MirrorReflection* m = water("Water", {});
  m->alpha = 0.5f;
  frames(2);
  EXPECT_EQ(ocean().shader().maximumLod(), 250);
  EXPECT_FLOAT_EQ(ocean().getFloat("_Alpha", -1), 0.5f);
  EXPECT_FALSE(ocean().hasProperty("_ReflectionTex"));
  EXPECT_FALSE(ocean().hasProperty("_ProjMatrix"));
  EXPECT_EQ(g.renderTextureCount(), 0u);
  EXPECT_EQ(m->reflectionCamera(), nullptr);
  EXPECT_FALSE(m->cam);

  // A main camera appearing later is picked up.
  Camera* c = mainCamera({0, 2, -5}, {});
  frames(1);
  EXPECT_EQ(m->cam.get(), c);
  EXPECT_NE(m->reflectionCamera(), nullptr);
}

TEST_F(MirrorTest, TheOceanMaterialComesFromTheRendererWhenEmpty) {
  MirrorReflection* m = water("Water", {}, "Harbour");
  EXPECT_EQ(m->oceanMaterial, "Harbour");
  GameObject* bare = engine.createObject("Bare");
  MirrorReflection* none = bare->addComponent<MirrorReflection>();
  EXPECT_EQ(none->oceanMaterial, "");
  // With a main camera present, the empty material name is what keeps the bare mirror from making
  // a reflection camera.
  mainCamera({0, 2, -5}, {});
  frames(1);  // a mirror without material skips its writes and makes nothing
  EXPECT_EQ(none->reflectionCamera(), nullptr);
}

TEST_F(MirrorTest, MaterialReceivesTextureAndSurfaceToTextureMatrix) {
  // Uneven values for position, all three angles, order and field of view make a swapped or
  // forgotten one show up in the checks below.
  Camera* c = mainCamera({1, 4, -8}, {20, 30, 5});
  c->order = 3;
  c->verticalFov = 45;
  MirrorReflection* m = water("Water", {0, 1.5f, 2});
  m->transform().localScale = {2, 1, 4};
  frames(1);
  const RenderTextureId tex = MirrorReflection::m_ReflectionTexture;
  ASSERT_TRUE(g.renderTexture(tex));
  EXPECT_EQ(ocean().getTexture("_ReflectionTex").renderTexture, tex);
  // Maps clip coordinates from -1..1 to texture coordinates 0..1 before the divide by w: -1
  // becomes -0.5 + 0.5 = 0, and 1 becomes 1.
  const Mat4 t = rows({{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1}});
  // The scale matrix holds the reciprocals of the water's local scale: (2, 1, 4) gives 0.5, 1 and
  // 0.25.
  const Mat4 s = rows({{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.25f, 0}, {0, 0, 0, 1}});
  // Read from right to left: undo the scale, go to camera space, project, then shift into texture
  // range. The order matters, since these matrices do not commute.
  expectMat(ocean().getMatrix("_ProjMatrix"), t * c->projectionMatrix() * c->viewMatrix() * s,
            "T x P x V x S", 1e-4f);
  EXPECT_FLOAT_EQ(ocean().getFloat("_Alpha", -1), 1);
  EXPECT_EQ(ocean().shader().maximumLod(), 200);

  // The reflection camera: name, depth, field of view, culling mask, placement and matrices.
  Camera* r = m->reflectionCamera();
  ASSERT_NE(r, nullptr);
  // Both instance ids are in the name, so it is distinct for each pairing of a mirror and a
  // viewing camera, and the object can be looked up by it.
  EXPECT_EQ(r->object().name, "Mirror Refl Camera id" + std::to_string(m->instanceId()) + " for " +
                                  std::to_string(c->instanceId()));
  // One less than the main camera's 3. Lower orders render first, so the texture is filled before
  // the water samples it.
  EXPECT_EQ(r->order, 2);
  EXPECT_EQ(r->verticalFov, 45);
  // 16 is 1 << 4, so the mask holds all layers except layer 4.
  EXPECT_EQ(r->layerMask, ~16);
  EXPECT_NE(r->getComponent<CameraSky>(), nullptr);
  EXPECT_NE(r->getComponent<ReflectionCameraControl>(), nullptr);
  expectVec(r->transform().position(), {1, 4, -8}, "at the camera");
  const Vec3 e = c->transform().eulerAngles();
  // The pitch of 20 degrees is dropped while yaw and roll are kept. Comparing by the angle between
  // the rotations avoids a mismatch between different Euler triples of the same rotation.
  EXPECT_LT(Quat::angle(r->transform().rotation(), Quat::euler({0, e.y, e.z})), 0.01f);
  // The explicit matrices decide what is drawn. The object itself stays at the main camera's
  // position and is not mirrored below the water.
  ASSERT_TRUE(r->hasExplicitView());
  ASSERT_TRUE(r->hasExplicitProjection());
  // The reflection camera sees a point's mirror image where the main camera sees the point: the
  // plane is the surface raised by the clip offset.
  const float h = 1.5f + 0.1f;
  for (Vec3 p : {Vec3{0, 3, 5}, Vec3{-2, 8, 1}, Vec3{4, 2, 10}}) {
    // The image height is 2h - y: with h = 1.6, a point at height 3 has its image at 0.2. The view
    // reflects first and then applies the main view, so reflecting the image gives p back.
    const Vec3 image{p.x, 2 * h - p.y, p.z};
    expectVec(r->viewMatrix().multiplyPoint(image), c->viewMatrix().multiplyPoint(p), "image");
  }
  // Its near plane lies on that plane.
  for (Vec3 onPlane : {Vec3{0, h, 6}, Vec3{3, h, 9}, Vec3{-2, h, 4}})
    EXPECT_NEAR(ndcDepth(r->projectionMatrix(), r->viewMatrix().multiplyPoint(onPlane)), -1, 1e-3f);
}

TEST_F(MirrorTest, CullingMaskNeverHoldsLayerFour) {
  mainCamera({0, 2, -5}, {});
  MirrorReflection* m = water("Water", {});
  // Pairs of requested layers and resulting mask. 0b110110 loses bit 4 and becomes 0b100110, and
  // 16 alone leaves an empty mask; a request without that bit passes unchanged.
  const std::pair<int, int> cases[] = {{-1, ~16}, {0b110110, 0b100110}, {16, 0}, {1, 1}};
  for (auto [layers, mask] : cases) {
    m->m_ReflectLayers = layers;
    frames(1);
    EXPECT_EQ(m->reflectionCamera()->layerMask, mask) << layers;
  }
}

TEST_F(MirrorTest, SkyAndCameraModesAreCopied) {
  Camera* c = mainCamera({0, 2, -5}, {});
  MirrorReflection* m = water("Water", {});
  c->nearPlane = 0.7f;
  c->farPlane = 300;
  c->orthographic = true;
  c->orthoSize = 9;
  c->fixedAspect = 1.25f;
  c->background = {0.1f, 0.2f, 0.3f, 1};
  CameraSky* sky = c->object().addComponent<CameraSky>();
  sky->material = "Dusk";
  frames(1);
  Camera* r = m->reflectionCamera();
  CameraSky* rsky = r->getComponent<CameraSky>();
  EXPECT_TRUE(rsky->enabled());
  EXPECT_EQ(rsky->material, "Dusk");
  EXPECT_EQ(r->nearPlane, 0.7f);
  EXPECT_EQ(r->farPlane, 300);
  EXPECT_TRUE(r->orthographic);
  EXPECT_EQ(r->orthoSize, 9);
  EXPECT_EQ(r->aspect(), 1.25f);
  EXPECT_EQ(r->background, c->background);

  sky->material.clear();  // a sky component without material: the copy's sky is off
  frames(1);
  EXPECT_FALSE(rsky->enabled());
  sky->material = "Dawn";
  frames(1);
  EXPECT_TRUE(rsky->enabled());
  EXPECT_EQ(rsky->material, "Dawn");
  // The pointer sky is dangling from here on and must not be used again.
  engine.destroyImmediate(sky);  // no sky component: off
  frames(1);
  EXPECT_FALSE(rsky->enabled());

  // Switched on by hand so that a write would show: the main camera has no sky component now, and
  // in the sky mode the mirror would switch this off again.
  rsky->setEnabled(true);
  c->clearMode = ClearMode::Colour;  // not the sky mode: the copy's sky is left as it is
  frames(1);
  EXPECT_EQ(r->clearMode, ClearMode::Colour);
  EXPECT_TRUE(rsky->enabled());
}

TEST_F(MirrorTest, SharedTextureIsMadeOnceAndAgainAfterARelease) {
  mainCamera({0, 2, -5}, {});
  MirrorReflection* a = water("WaterA", {});
  MirrorReflection* b = water("WaterB", {10, 0, 0});
  // Two mirrors over two frames give four chances to create a texture, yet only one may be made,
  // because the id is static and shared.
  frames(2);
  EXPECT_EQ(g.renderTextureCount(), 1u);
  EXPECT_EQ(backend().texturesCreated(), 1);
  const RenderTextureId first = MirrorReflection::m_ReflectionTexture;
  const RenderTextureDesc* d = g.renderTexture(first);
  ASSERT_NE(d, nullptr);
  // WaterA ran first and made the texture, so its id is in the name.
  EXPECT_EQ(d->name, "__MirrorReflection" + std::to_string(a->instanceId()));
  EXPECT_EQ(d->size, 512);
  EXPECT_EQ(d->depthBits, 16);
  EXPECT_TRUE(d->powerOfTwo);
  EXPECT_TRUE(d->keepAlive);
  ASSERT_NE(a->reflectionCamera(), nullptr);
  ASSERT_NE(b->reflectionCamera(), nullptr);
  EXPECT_NE(a->reflectionCamera(), b->reflectionCamera()) << "a camera per mirror";

  const std::string aCamera = a->reflectionCamera()->object().name;
  // Disabling one mirror releases the shared texture although the other still uses it. That works
  // because a mirror that finds no live texture makes a new one in its next frame.
  a->setEnabled(false);
  EXPECT_EQ(g.renderTexture(first), nullptr) << "released at once";
  EXPECT_FALSE(MirrorReflection::m_ReflectionTexture);
  EXPECT_EQ(engine.findObject(aCamera), nullptr) << "its camera destroyed at once";
  EXPECT_NE(b->reflectionCamera(), nullptr) << "the other mirror keeps its camera";

  frames(1);  // the other mirror makes a new one, named after itself
  const RenderTextureId second = MirrorReflection::m_ReflectionTexture;
  ASSERT_TRUE(g.renderTexture(second));
  EXPECT_NE(second, first);
  EXPECT_EQ(g.renderTexture(second)->name, "__MirrorReflection" + std::to_string(b->instanceId()));
  EXPECT_EQ(ocean().getTexture("_ReflectionTex").renderTexture, second);
  frames(1);
  EXPECT_EQ(b->reflectionCamera()->output(), second) << "the camera follows the new texture";

  a->setEnabled(true);  // re-enabled: a new camera of its own, the same shared texture
  frames(1);
  EXPECT_NE(a->reflectionCamera(), nullptr);
  EXPECT_EQ(g.renderTextureCount(), 1u);
}

TEST_F(MirrorTest, ReflectionRendersFirstWithReversedCullingIntoTheTexture) {
  mainCamera({0, 3, -10}, {15, 0, 0});
  MirrorReflection* m = water("Water", {0, 0.5f, 0});
  box("Boat", {2, 1.5f, 4});
  // The buoy stands on the water layer, so it must appear in the main pass but not in the
  // reflection.
  box("Buoy", {-3, 0.6f, 2}, MirrorReflection::kWaterLayer);
  frames(1);
  const std::string reflection = m->reflectionCamera()->object().path();
  const auto& passes = backend().lastFrame();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].cameraObject, reflection) << "one below the main camera's depth";
  EXPECT_TRUE(passes[0].invertCulling);
  EXPECT_FALSE(passes[0].target) << "the first render, before the target is set";
  EXPECT_EQ(passes[1].cameraObject, "Main Camera");
  EXPECT_FALSE(passes[1].invertCulling);
  EXPECT_FALSE(g.invertCulling()) << "switched off after the reflection";

  frames(1);
  const auto& next = backend().lastFrame();
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].target, MirrorReflection::m_ReflectionTexture);
  EXPECT_EQ(next[0].drawn(), std::vector<std::string>{"Boat"}) << "nothing of layer 4";
  // Sorted in a copy, since the draw order within the main pass is not what this test checks.
  std::vector<std::string> all = next[1].drawn();
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"Boat", "Buoy", "Water"}));
  expectMat(next[0].view, m->reflectionCamera()->viewMatrix(), "the pass uses the explicit view");
}

// A mirrored view reverses the winding of triangles, so without the switch the reflection would
// show back faces. The hooks are called directly here, without rendering, to look at the state
// between them.
TEST_F(MirrorTest, CullingSwitchAroundARenderAndOffWhenDestroyed) {
  GameObject* o = engine.createObject("Refl");
  Camera* c = o->addComponent<Camera>();
  auto* control = o->addComponent<ReflectionCameraControl>();
  // No mirror exists in this test, so the shared texture that the control hands to its camera is
  // set by hand.
  MirrorReflection::m_ReflectionTexture = g.createRenderTexture({"t", 64, 16, true});
  control->beforeCameraRender(*c);
  EXPECT_TRUE(g.invertCulling());
  control->afterCameraRender(*c);
  EXPECT_FALSE(g.invertCulling());
  EXPECT_EQ(c->output(), MirrorReflection::m_ReflectionTexture);

  control->beforeCameraRender(*c);
  // The switch is global. Left on, it would make the cameras drawn afterwards cull the wrong side.
  engine.destroyImmediate(o);  // destroyed between the two moments
  EXPECT_FALSE(g.invertCulling());
  // The static id outlives the fixture, so the texture is released and the id cleared to keep a
  // stale one from reaching the next test.
  g.releaseRenderTexture(MirrorReflection::m_ReflectionTexture);
  MirrorReflection::m_ReflectionTexture = {};
}

TEST_F(MirrorTest, WithTheReflectionOffTheCameraStaysWithItsLastSettings) {
  Camera* c = mainCamera({0, 2, -5}, {});
  MirrorReflection* m = water("Water", {});
  frames(1);
  Camera* r = m->reflectionCamera();
  const Mat4 view = r->viewMatrix();
  m->enableMirrorReflection = false;
  // Moving the main camera makes an unwanted update visible: if the mirror still followed it, the
  // view would differ from the saved copy.
  c->transform().localPosition = {5, 5, 5};
  frames(2);
  EXPECT_EQ(m->reflectionCamera(), r);
  expectMat(r->viewMatrix(), view, "unchanged");
  EXPECT_EQ(backend().lastFrame().size(), 2u) << "and keeps rendering";
  EXPECT_EQ(ocean().shader().maximumLod(), 100);
}

TEST_F(MirrorTest, InstanceIsTheFirstActiveMirrorAndFollowsItsDestruction) {
  // The hidden mirror is created first, so a search that ignored the active state would return it
  // instead of WaterA.
  GameObject* hidden = engine.createObject("Hidden");
  hidden->setActive(false);
  hidden->addComponent<MirrorReflection>();
  MirrorReflection* a = water("WaterA", {});
  MirrorReflection* b = water("WaterB", {});
  EXPECT_EQ(MirrorReflection::instance(), a);
  // Asked twice, so that a remembered answer is checked as well as the first search.
  EXPECT_EQ(MirrorReflection::instance(), a);
  engine.destroyImmediate(&a->object());
  EXPECT_EQ(MirrorReflection::instance(), b);
  engine.destroyImmediate(&b->object());
  EXPECT_EQ(MirrorReflection::instance(), nullptr);
}

TEST_F(MirrorTest, WaterSceneFromAFileRunsTheWholePath) {
  SceneFileOptions options;
  options.cook = false;
  engine.setSceneSource(fileSceneSource(ELIMIA_TEST_DIR "/cameras/scenes", options));
  ASSERT_TRUE(engine.loadScene("Water")) << Log::lines().back().text;
  // Two frames are needed: the reflection camera's first render has no target yet, and the second
  // goes into the texture.
  frames(2);
  auto* m = engine.findObject("Water")->getComponent<MirrorReflection>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->oceanMaterial, "Ocean");
  Camera* main = engine.findObject("Main Camera")->getComponent<Camera>();
  EXPECT_EQ(m->cam.get(), main);
  Camera* r = m->reflectionCamera();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->getComponent<CameraSky>()->material, "HarbourSky");
  const auto& passes = backend().lastFrame();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].target, MirrorReflection::m_ReflectionTexture);
  EXPECT_EQ(passes[0].drawn(), std::vector<std::string>{"Boat"});
  // The overlay sets the water's alpha to 0.7 from its first pass: level 250 with reflection.
  EXPECT_FLOAT_EQ(m->alpha, 0.7f);
  EXPECT_EQ(g.material("Ocean").shader().maximumLod(), 250);

  // The other effects' scene fields.
  auto* route = engine.findObject("Route")->getComponent<DemoPathShowing>();
  // The size is asserted first, as the next check indexes element 1.
  ASSERT_EQ(route->PathArrows.size(), 2u);
  EXPECT_EQ(route->PathArrows[1].get(), engine.findObject("Route/A1"));
  EXPECT_EQ(route->GlowingArrow.get(), engine.findObject("Glow"));
  EXPECT_EQ(route->i, 1) << "the first arrow is lit";
  EXPECT_TRUE(engine.findObject("Glow")->getComponent<SpriteVisual>()->flipX);
  auto* wheel = engine.findObject("Wheel")->getComponent<TyreSpin>();
  EXPECT_EQ(wheel->speed, 20);
  EXPECT_EQ(wheel->z, -2);
  auto* look = engine.findObject("Look")->getComponent<MouseLook2>();
  EXPECT_EQ(look->axes, RotationAxes::MouseY);
  EXPECT_EQ(look->minimumY, -30);
  EXPECT_EQ(look->maximumY, 45);
  EXPECT_EQ(engine.findObject("Look")->getComponent<MoveCamera>()->CamPosition.get(),
            engine.findObject("Boat"));
  // The namespace is spelled out because inside a fixture plain Test names GoogleTest's own base
  // class.
  EXPECT_EQ(engine.findObject("Dropper")->getComponent<elimia::Test>()->testObject.get(),
            engine.findObject("Boat"));

  // Replacing the scene takes the mirror, its camera and the texture away.
  ASSERT_TRUE(engine.loadScene("Water"));
  // Checked before any frame runs, so the texture must already be released during the load. The
  // component pointers taken above belong to the replaced scene and are not used past this point.
  EXPECT_EQ(g.renderTextureCount(), 0u);
  frames(2);
  EXPECT_EQ(g.renderTextureCount(), 1u);
  EXPECT_EQ(backend().lastFrame().size(), 2u);
}

}  // namespace
}  // namespace elimia::test
