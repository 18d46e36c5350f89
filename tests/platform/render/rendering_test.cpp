// Cameras (matrices, explicit overrides, main camera, mappings), render textures, materials,
// shader levels of detail, quality levels and the rendering step as the headless backend sees it.
#include "platform/render/rendering.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/render_camera.h"
#include "platform/render/render_components.h"

namespace elimia {
namespace {

// Checks entry by entry with EXPECT rather than ASSERT, so one wrong entry does not hide the
// others: a transposed matrix shows up as several failures, with row and column named.
void expectMat(const Mat4& actual, const Mat4& expected, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.at(r, c), expected.at(r, c), tol) << "row " << r << " column " << c;
}

// The tolerance is absolute and by default ten times wider than expectMat's. The screen round
// trips pass a wider one still, 2e-3.
void expectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Builds a matrix from row lists, so the expected values read as they would on paper. Entries left
// out stay 0. Nothing checks the lengths: more than four rows, or four values in a row, would
// index past the matrix.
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

// Each test gets its own Engine and builds its scene through the helpers. Rendering state is
// reached through Graphics::get(), and what was drawn is read back from the headless backend.
class RenderingTest : public ::testing::Test {
 protected:
  // Tests that count a message expect exactly one, so lines logged earlier must be gone before the
  // body runs.
  void SetUp() override { Log::clear(); }
  // The object is created without a parent, so the local position and rotation given here are the
  // camera's world placement. Angles are in degrees: {90, 0, 0} looks straight down, {0, 90, 0}
  // along +X. The returned pointer is for use only while the object lives.
  Camera* camera(const std::string& name, Vec3 pos = {}, Vec3 euler = {}) {
    GameObject* o = engine.createObject(name);
    o->transform.localPosition = pos;
    o->transform.localRotation = Quat::euler(euler);
    return o->addComponent<Camera>();
  }
  // The visual names no material, so it draws with "Default" until a test fills its list. The
  // layer is what a camera's layerMask is tested against.
  MeshVisual* cube(const std::string& name, int layer = 0) {
    GameObject* o = engine.createObject(name);
    o->layer = layer;
    o->addComponent<MeshShape>();
    return o->addComponent<MeshVisual>();
  }
  // Looks the backend up at the call instead of keeping it, and dereferences the result unchecked:
  // use it only while a NullRenderBackend, or a class derived from it, is installed.
  NullRenderBackend& backend() { return *Graphics::get().nullBackend(); }
  Engine engine;
};

// ---- projection and view ----

TEST_F(RenderingTest, PerspectiveAndOrthographicProjectionsHaveKnownEntries) {
  Camera* c = camera("Cam");
  c->verticalFov = 90;
  c->fixedAspect = 2;
  c->nearPlane = 1;
  c->farPlane = 3;
  // Half of 90 degrees has tangent 1, so the y scale is 1 and the x scale 1 / aspect = 0.5. Depth
  // uses near 1 and far 3: -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) = -3, which sends near
  // to -1 and far to 1.
  expectMat(c->projectionMatrix(),
            rows({{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}}));

  c->orthographic = true;
  c->orthoSize = 5;
  c->nearPlane = 0.5f;
  c->farPlane = 10.5f;
  // orthoSize is half the view's height: 1 / 5 = 0.2 for y, and with the aspect of 2 still fixed 1
  // / 10 = 0.1 for x. Depth spans 10 units: -2 / 10 = -0.2 and -(10.5 + 0.5) / 10 = -1.1.
  expectMat(c->projectionMatrix(),
            rows({{0.1f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, -0.2f, -1.1f}, {0, 0, 0, 1}}));
}

TEST_F(RenderingTest, AspectComesFromTheOutputUnlessFixed) {
  Camera* c = camera("Cam");
  backend().setScreenSize(1280, 720);
  EXPECT_NEAR(c->aspect(), 1280.0f / 720.0f, 1e-6f);
  c->viewport = {0, 0, 0.5f, 1};  // left half of the screen
  EXPECT_NEAR(c->aspect(), 640.0f / 720.0f, 1e-6f);
  RenderTextureId rt = Graphics::get().createRenderTexture({"rt", 256, 16});
  // The full viewport comes back first; half the width of a square texture would give 0.5 and not
  // 1.
  c->viewport = {0, 0, 1, 1};
  c->setOutput(rt);
  EXPECT_FLOAT_EQ(c->aspect(), 1.0f);
  c->setAspect(3);
  EXPECT_FLOAT_EQ(c->aspect(), 3.0f);
  // The x scale is the y scale divided by the aspect, so multiplying by 3 must give the y scale
  // back. This shows that the fixed aspect reaches the projection too.
  EXPECT_NEAR(c->projectionMatrix().at(0, 0) * 3, c->projectionMatrix().at(1, 1), 1e-6f);
  c->resetAspect();
  EXPECT_FLOAT_EQ(c->aspect(), 1.0f);
}

TEST_F(RenderingTest, ViewMatrixMapsWorldPointsIntoCameraSpace) {
  // Camera space looks along -Z with +X right and +Y up.
  struct Case {
    const char* what;
    Vec3 pos, euler, scale, world, view;
  };
  // An unrotated camera looks along world +Z, while view space looks along -Z, so the view matrix
  // also flips depth: from z = 3 the point at z = 13 lands at -10. After a yaw of 90 forward is +X
  // and right is -Z.
  const Case cases[] = {
      {"ahead", {1, 2, 3}, {}, {1, 1, 1}, {1, 2, 13}, {0, 0, -10}},
      {"right", {1, 2, 3}, {}, {1, 1, 1}, {2, 2, 3}, {1, 0, 0}},
      {"up", {1, 2, 3}, {}, {1, 1, 1}, {1, 3, 3}, {0, 1, 0}},
      {"yaw 90 looks along +X", {1, 2, 3}, {0, 90, 0}, {1, 1, 1}, {11, 2, 3}, {0, 0, -10}},
      {"yaw 90 has its right along -Z", {1, 2, 3}, {0, 90, 0}, {1, 1, 1}, {1, 2, 2}, {1, 0, 0}},
      {"pitch 90 looks down", {0, 10, 0}, {90, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, -10}},
      {"scale is ignored", {1, 2, 3}, {}, {2, 5, 3}, {1, 2, 13}, {0, 0, -10}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Camera* c = camera(k.what, k.pos, k.euler);
    // Only the last case has a scale other than one. If the view took it in, the point 10 ahead
    // would come out at 10 / 3 instead of 10.
    c->transform().localScale = k.scale;
    expectVec(c->viewMatrix().multiplyPoint(k.world), k.view);
  }
}

TEST_F(RenderingTest, ExplicitMatricesOverrideUntilReset) {
  Camera* c = camera("Cam", {0, 0, -5});
  Mat4 view = Mat4::trs({1, 2, 3}, Quat::euler({10, 20, 30}), Vec3::one());
  Mat4 proj = rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 5}, {0, 0, -1, 0}});
  c->setViewMatrix(view);
  c->setProjectionMatrix(proj);
  // Changing the transform and the settings does not touch an explicit matrix.
  c->transform().localPosition = {7, 7, 7};
  // Set while the overrides are in force, this and the position above must show no effect now but
  // must count once the overrides are reset.
  c->verticalFov = 20;
  expectMat(c->viewMatrix(), view);
  expectMat(c->projectionMatrix(), proj);
  // The pass hands the explicit matrices to the backend.
  Graphics::get().render();
  ASSERT_EQ(backend().lastFrame().size(), 1u);
  expectMat(backend().lastFrame()[0].view, view);
  expectMat(backend().lastFrame()[0].projection, proj);

  c->resetViewMatrix();
  c->resetProjectionMatrix();
  EXPECT_FALSE(c->hasExplicitView());
  EXPECT_FALSE(c->hasExplicitProjection());
  // The camera is now at {7, 7, 7}, the place it was given during the override, and unrotated, so
  // a point one unit further along +Z is one unit ahead.
  expectVec(c->viewMatrix().multiplyPoint({7, 7, 8}), {0, 0, -1});
  // The y scale is one over the tangent of half the field of view: 20 degrees gives 1 / tan(10),
  // about 5.67.
  EXPECT_NEAR(c->projectionMatrix().at(1, 1), 1.0f / std::tan(10 * kDegToRad), 1e-4f);
}

// ---- main camera ----

TEST_F(RenderingTest, MainCameraIsTheFirstLiveCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  // Created before the others on purpose of order: once it is tagged further down, it must win
  // over "Second", which has been live and tagged all along.
  Camera* untagged = camera("Untagged");
  Camera* disabled = camera("Disabled");
  disabled->object().tag = "MainCamera";
  disabled->setEnabled(false);
  Camera* inactive = camera("Inactive");
  inactive->object().tag = "MainCamera";
  inactive->object().setActive(false);
  Camera* first = camera("First");
  first->object().tag = "MainCamera";
  Camera* second = camera("Second");
  second->object().tag = "MainCamera";
  EXPECT_EQ(Camera::main(), first);

  first->setEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  untagged->object().tag = "MainCamera";  // tags are read at the call
  EXPECT_EQ(Camera::main(), untagged);
  // After these two calls no tagged camera is live: "Disabled" and "First" are switched off and
  // "Inactive" has an inactive object. They still exist, so enabling one is enough to bring a main
  // camera back.
  engine.destroyImmediate(&untagged->object());
  engine.destroyImmediate(&second->object());
  EXPECT_EQ(Camera::main(), nullptr);
  disabled->setEnabled(true);
  EXPECT_EQ(Camera::main(), disabled);
}

// ---- mappings ----

TEST_F(RenderingTest, WorldToScreenAndBackRoundTrips) {
  backend().setScreenSize(800, 600);
  RenderTextureId rt = Graphics::get().createRenderTexture({"square", 512, 24});
  struct Setup {
    const char* what;
    Vec3 pos, euler;
    bool ortho;
    Vec4 viewport;
    bool toTexture;
  };
  // Varies one thing at a time: rotation, projection kind, a viewport that does not start at the
  // origin, and an output whose size differs from the screen's.
  const Setup setups[] = {
      {"perspective", {0, 1, -10}, {}, false, {0, 0, 1, 1}, false},
      {"rotated", {3, 4, 5}, {20, 130, 10}, false, {0, 0, 1, 1}, false},
      {"orthographic", {0, 50, 0}, {90, 0, 0}, true, {0, 0, 1, 1}, false},
      {"corner viewport", {0, 1, -10}, {}, false, {0.5f, 0.25f, 0.5f, 0.5f}, false},
      {"render texture", {1, 2, 3}, {0, -45, 0}, false, {0, 0, 1, 1}, true},
  };
  // Not every point is in front of every camera. For the "render texture" setup {0, 1, 0} lies
  // about 1.4 units behind, so the round trip must also hold for negative distances.
  const Vec3 points[] = {{0, 1, 0}, {2, -1, 7}, {-3, 2, 4}, {0.5f, 0.5f, 30}};
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    Camera* c = camera(s.what, s.pos, s.euler);
    c->orthographic = s.ortho;
    c->viewport = s.viewport;
    if (s.toTexture) c->setOutput(rt);
    for (Vec3 p : points) {
      // The z of the result is the distance from the camera along its view. Two screen coordinates
      // name only a line, so the way back needs that third value.
      Vec3 screen = c->worldToScreen(p);
      expectVec(c->screenToWorld(screen), p, 2e-3f);
      expectVec(c->viewportToWorld(c->worldToViewport(p)), p, 2e-3f);
    }
  }
}

TEST_F(RenderingTest, ScreenCentreLiesOnTheForwardAxis) {
  backend().setScreenSize(800, 600);
  Camera* c = camera("Cam", {1, 2, 3}, {0, 90, 0});
  Vec3 s = c->worldToScreen({11, 2, 3});
  // Half of 800 by 600 gives 400 and 300, and the point is 10 units ahead along +X. Since a higher
  // point has a larger y below, screen y grows upwards.
  expectVec(s, {400, 300, 10});
  // Right of the camera is to the right on screen, up is up.
  EXPECT_GT(c->worldToScreen({11, 2, 2}).x, 400);
  EXPECT_GT(c->worldToScreen({11, 3, 3}).y, 300);
  ScreenRay ray = c->screenRay({400, 300});
  expectVec(ray.direction, {1, 0, 0});
  // A screen ray starts on the near plane and not at the camera itself, hence the offset along +X,
  // the way this camera looks. centreRay differs here: it starts at the camera's position.
  expectVec(ray.origin, {1 + c->nearPlane, 2, 3});
  // A point behind the camera has a negative distance.
  EXPECT_LT(c->worldToScreen({-5, 2, 3}).z, 0);
}

TEST_F(RenderingTest, CentreRayStartsAtTheCameraAndLooksAlongItsView) {
  Camera* c = camera("Cam", {1, 2, 3}, {0, 90, 0});
  ScreenRay ray = c->centreRay();
  expectVec(ray.origin, {1, 2, 3}, 1e-3f);
  expectVec(ray.direction, {1, 0, 0}, 1e-4f);
  // Pitched down: the ray follows the view, whatever the screen's shape.
  backend().setScreenSize(300, 900);
  c->transform().setEulerAngles({30, 0, 0});
  ray = c->centreRay();
  expectVec(ray.direction, c->transform().forward(), 1e-4f);
  expectVec(ray.origin, {1, 2, 3}, 1e-3f);
}

TEST_F(RenderingTest, FrontFacesAppearClockwiseOnScreen) {
  // The drawing backend culls by screen winding: a triangle facing the camera must come out
  // clockwise (negative signed area with y up), one facing away counter-clockwise.
  Mesh box = Mesh::box({2, 2, 2});
  struct View {
    Vec3 pos, euler;
  };
  // The first view faces one side of the box squarely. The second stands off a corner and looks
  // back at it, so sides along all three axes are turned towards the camera and rotation takes
  // part in the check.
  for (View v : {View{{0, 0, -10}, {}}, View{{6, 5, 4}, {30, 235, 0}}}) {
    Camera* c = camera("Cam", v.pos, v.euler);
    int front = 0;
    for (std::size_t t = 0; t < box.indices.size(); t += 3) {
      Vec3 a = box.positions[box.indices[t]], b = box.positions[box.indices[t + 1]],
           d = box.positions[box.indices[t + 2]];
      // Decides facing in world space, from the triangle's normal and the direction to the camera,
      // without using the projection. The screen test below therefore has something independent to
      // agree with.
      bool facing = Vec3::dot(Vec3::cross(b - a, d - a), v.pos - a) > 0;
      Vec3 sa = c->worldToScreen(a), sb = c->worldToScreen(b), sd = c->worldToScreen(d);
      // Twice the triangle's signed area on screen, which is enough because only the sign is used.
      // With y up, corners {0, 0}, {0, 1}, {1, 0} run clockwise and give 0 * 0 - 1 * 1 = -1.
      float area = (sb.x - sa.x) * (sd.y - sa.y) - (sb.y - sa.y) * (sd.x - sa.x);
      EXPECT_EQ(area < 0, facing) << "triangle " << t / 3;
      front += facing;
    }
    // Without this, a view in which no triangle faces the camera could pass while testing only the
    // back-facing half of the rule.
    EXPECT_GT(front, 0);
  }
}

// ---- render textures ----

TEST_F(RenderingTest, RenderTexturesAreCreatedFoundAndReleased) {
  Graphics& g = Graphics::get();
  RenderTextureId a = g.createRenderTexture({"__Mirror", 512, 16, true});
  ASSERT_TRUE(a);
  ASSERT_NE(g.renderTexture(a), nullptr);
  EXPECT_EQ(g.renderTexture(a)->size, 512);
  EXPECT_EQ(g.renderTexture(a)->depthBits, 16);
  EXPECT_EQ(g.findRenderTexture("__Mirror"), a);
  EXPECT_EQ(g.renderTextureCount(), 1u);
  EXPECT_EQ(backend().texturesCreated(), 1);

  g.releaseRenderTexture(a);
  EXPECT_EQ(g.renderTexture(a), nullptr);
  EXPECT_FALSE(g.findRenderTexture("__Mirror"));
  EXPECT_EQ(g.renderTextureCount(), 0u);
  EXPECT_EQ(backend().texturesReleased(), 1);
  g.releaseRenderTexture(a);  // twice: ignored
  EXPECT_EQ(backend().texturesReleased(), 1);

  // The slot is reused but the old id stays dead.
  RenderTextureId b = g.createRenderTexture({"__Mirror", 256, 0});
  // Both ids name the same slot, so the index alone cannot tell them apart. Were it all that is
  // compared, the lookup of the old id below would return the new 256 pixel texture.
  EXPECT_EQ(b.index, a.index);
  EXPECT_EQ(g.renderTexture(a), nullptr);
  EXPECT_EQ(g.renderTexture(b)->size, 256);
}

TEST_F(RenderingTest, BadRenderTextureDescriptionsAreRefusedWithAnError) {
  struct Case {
    RenderTextureDesc desc;
    const char* error;
  };
  // One description under the size range, one over it and one with a depth that is not among the
  // listed values. The text is compared in full, so it must name the texture and the value found.
  const Case cases[] = {
      {{"zero", 0, 16}, "createRenderTexture \"zero\": size must be 1 to 8192 pixels, found 0"},
      {{"huge", 9000, 16},
       "createRenderTexture \"huge\": size must be 1 to 8192 pixels, found 9000"},
      {{"depth", 64, 8},
       "createRenderTexture \"depth\": depth buffer bits must be 0, 16, 24 or 32, found 8"},
  };
  for (const Case& k : cases) {
    // A refusal comes back as an id that tests false; callers can check it in the same way as the
    // result of a failed lookup by name.
    EXPECT_FALSE(Graphics::get().createRenderTexture(k.desc));
    EXPECT_EQ(Log::count(k.error), 1u) << k.error;
  }
  EXPECT_EQ(Graphics::get().renderTextureCount(), 0u);
}

TEST_F(RenderingTest, CameraOutputFallsBackToTheScreenWhenItsTextureGoes) {
  Graphics& g = Graphics::get();
  backend().setScreenSize(640, 480);
  Camera* c = camera("Cam");
  RenderTextureId rt = g.createRenderTexture({"target", 128, 16});
  c->setOutput(rt);
  EXPECT_EQ(c->output(), rt);
  EXPECT_EQ(c->outputWidth(), 128);
  g.releaseRenderTexture(rt);
  // Nothing told the camera about the release. It still holds the id, and output() has to notice
  // that the texture behind it is gone.
  EXPECT_FALSE(c->output());
  EXPECT_EQ(c->outputWidth(), 640);
  // By name, as scene data gives it: found once it exists.
  c->outputTexture = "byName";
  // A name with no texture behind it yet means the screen. The name is looked up again later, so
  // the camera and its texture may be created in either order.
  EXPECT_FALSE(c->output());
  RenderTextureId named = g.createRenderTexture({"byName", 64, 0});
  EXPECT_EQ(c->output(), named);
  EXPECT_EQ(c->pixelHeight(), 64);
}

// ---- materials and shaders ----

TEST_F(RenderingTest, MaterialPropertiesKeepTheirKindAndUnsetOnesReadDefaults) {
  Graphics& g = Graphics::get();
  Material& m = g.material("Ocean");
  RenderTextureId rt = g.createRenderTexture({"refl", 512, 16});
  // Scales by a half and then adds a half, mapping -1..1 to 0..1: -1 becomes 0 and 1 becomes 1.
  // Its entries differ from the identity, which is what a failed lookup returns.
  Mat4 proj = Mat4::trs({0.5f, 0.5f, 0.5f}, Quat::identity(), {0.5f, 0.5f, 0.5f});
  std::uint64_t v0 = m.version();
  m.setFloat("_Alpha", 0.7f);
  m.setTexture("_ReflectionTex", rt);
  m.setTexture("_MainTex", "water.png");
  m.setMatrix("_ProjMatrix", proj);
  m.setFloat("_Alpha", 0.25f);  // overwrite
  // Five setter calls, five steps: the overwrite of "_Alpha" counts like a first setting. Anything
  // comparing versions can thus see a changed value even when no property was added.
  EXPECT_EQ(m.version(), v0 + 5);

  EXPECT_FLOAT_EQ(m.getFloat("_Alpha"), 0.25f);
  EXPECT_EQ(m.getTexture("_ReflectionTex").renderTexture, rt);
  // A texture property holds either a render texture or an asset name, and reading one must leave
  // the other empty.
  EXPECT_TRUE(m.getTexture("_ReflectionTex").asset.empty());
  EXPECT_EQ(m.getTexture("_MainTex").asset, "water.png");
  expectMat(m.getMatrix("_ProjMatrix"), proj);
  // Unknown names, and known names of another kind, read the defaults.
  EXPECT_FLOAT_EQ(m.getFloat("_Unknown"), 0.0f);
  EXPECT_FLOAT_EQ(m.getFloat("_Unknown", 4.8f), 4.8f);
  EXPECT_FLOAT_EQ(m.getFloat("_ProjMatrix", -1), -1.0f);
  EXPECT_TRUE(m.getTexture("_Alpha").empty());
  expectMat(m.getMatrix("_Alpha"), Mat4::identity());
  EXPECT_EQ(m.getColor("_Color"), Color::white());
  EXPECT_TRUE(m.hasProperty("_ProjMatrix"));
  EXPECT_FALSE(m.hasProperty("_Unknown"));
}

TEST_F(RenderingTest, VisualsNamingAMaterialShareIt) {
  MeshVisual* a = cube("A");
  MeshVisual* b = cube("B");
  a->materials = {"Brick"};
  b->materials = {"Brick"};
  // The value is set through one visual and read through the other, so a copy of the material per
  // visual would fail here.
  a->sharedMaterial().setFloat("_Glossiness", 0.4f);
  EXPECT_EQ(&a->sharedMaterial(), &b->sharedMaterial());
  EXPECT_FLOAT_EQ(b->sharedMaterial().getFloat("_Glossiness"), 0.4f);
  // A visual with an empty material list still gets a material, the shared one named "Default".
  // Changing it through this visual would change it for every visual that falls back to it.
  Material& fallback = cube("C")->sharedMaterial();
  EXPECT_EQ(&fallback, Graphics::get().findMaterial("Default"));
}

// A pass draws what the visuals hold now, after what they held when drawn before: the
// materials a visual keeps from its last lookup, and its world matrix, follow a changed
// material list, a sprite's changed material and size, and a moved parent.
TEST_F(RenderingTest, APassDrawsTheMaterialsAndPlacesAsTheyAreNow) {
  Graphics& g = Graphics::get();
  Camera* c = camera("Cam");
  GameObject* holder = engine.createObject("Holder");
  MeshVisual* mesh = cube("Mesh");
  mesh->object().setParent(holder);
  mesh->materials = {"Brick"};
  auto* sprite = engine.createObject("Pin", holder)->addComponent<SpriteVisual>();
  sprite->sprite = "pin";
  // What the pass holds for the mesh (its materials, in order, and its origin) and the sprite.
  struct Drawn {
    std::vector<std::string> meshMaterials;
    Vec3 meshAt;
    std::string spriteMaterial;
    float spriteWidth = 0;
  };
  auto draw = [&] {
    CameraPass pass;
    g.buildPass(*c, pass);
    Drawn d;
    for (const DrawItem& item : pass.draws)
      if (item.visual == mesh) {
        d.meshMaterials.push_back(item.material->name());
        // The model matrix applied to the origin gives the object's place in the world, whatever
        // its rotation or scale.
        d.meshAt = item.model.multiplyPoint({});
      } else if (item.visual == sprite) {
        d.spriteMaterial = item.material->name();
        // The length of the unit x axis after the model matrix is the drawn width, sprite size and
        // parent scale together. A vector is used because it leaves out the translation.
        d.spriteWidth = item.model.multiplyVector({1, 0, 0}).length();
      }
    return d;
  };
  // The cases build on each other: each change is applied to what the earlier ones left, and the
  // expected values describe the whole state after it. Reordering them or taking one out changes
  // what the later ones must expect.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> meshMaterials;
    Vec3 meshAt;
    std::string spriteMaterial;
    float spriteWidth;
  };
  const Case cases[] = {
      {"as first drawn", [] {}, {"Brick"}, {0, 0, 0}, "Sprite", 1},
      {"a material renamed",
       [&] { mesh->materials[0] = "Stone"; },
       {"Stone"},
       {0, 0, 0},
       "Sprite",
       1},
      {"a material added",
       [&] { mesh->materials.push_back("Moss"); },
       {"Stone", "Moss"},
       {0, 0, 0},
       "Sprite",
       1},
      {"an empty name draws the default",
       [&] { mesh->materials = {""}; },
       {"Default"},
       {0, 0, 0},
       "Sprite",
       1},
      {"no materials draw the default",
       [&] { mesh->materials.clear(); },
       {"Default"},
       {0, 0, 0},
       "Sprite",
       1},
      {"the sprite's material and size changed",
       [&] {
         sprite->material = "Glow";
         sprite->size = {3, 1};
       },
       {"Default"},
       {0, 0, 0},
       "Glow",
       3},
      {"the parent moved and grew",
       [&] {
         // The mesh and the sprite are both children of this object. The mesh moves to {4, 5, 6},
         // and the sprite's width of 3 doubles to 6 although neither child was touched.
         holder->transform.localPosition = {4, 5, 6};
         holder->transform.localScale = {2, 2, 2};
       },
       {"Default"},
       {4, 5, 6},
       "Glow",
       6},
  };
  for (const Case& k : cases) {
    k.change();
    for (int twice = 0; twice < 2; ++twice) {  // and again, from what the visuals kept
      const Drawn d = draw();
      EXPECT_EQ(d.meshMaterials, k.meshMaterials) << k.what;
      expectVec(d.meshAt, k.meshAt);
      EXPECT_EQ(d.spriteMaterial, k.spriteMaterial) << k.what;
      EXPECT_NEAR(d.spriteWidth, k.spriteWidth, 1e-5f) << k.what;
    }
  }
  // Another Graphics (the second may take the first one's address): its own materials.
  for (int i = 0; i < 2; ++i) {
    // Lives for one turn of the loop only, so the next one can land on the same address. A visual
    // that recognised its Graphics by address alone would then hand out a material that had been
    // destroyed.
    Graphics other;
    std::vector<DrawItem> out;
    mesh->collect(other, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].material, other.findMaterial("Default")) << i;
  }
}

TEST_F(RenderingTest, ShaderVariantIsTheHighestWithinBothLimits) {
  struct Case {
    int shaderMax, globalMax, expected;
  };
  // The smaller of the two limits counts and -1 sets none. With {200, 120} the limit is 120 and
  // the highest variant not above it is 100; at 99 not even the lowest fits, which gives -1.
  const Case cases[] = {
      {200, -1, 200}, {250, -1, 250}, {249, -1, 200}, {150, -1, 150},  {100, -1, 100},
      {99, -1, -1},   {-1, -1, 250},  {-1, 180, 150}, {200, 120, 100},
  };
  Graphics& g = Graphics::get();
  Material& ocean = g.material("OceanLod");
  ocean.setShader("Ocean");
  // Given out of order, so the choice cannot depend on the list being sorted.
  ocean.shader().setVariantLods({100, 250, 150, 200});
  for (const Case& k : cases) {
    ocean.shader().setMaximumLod(k.shaderMax);
    g.setGlobalMaximumLod(k.globalMax);
    EXPECT_EQ(ocean.shader().activeVariant(), k.expected)
        << "shader " << k.shaderMax << ", global " << k.globalMax;
  }
  // Shaders are shared by name too: another material on "Ocean" sees the same limit.
  Material& other = g.material("OceanCopy");
  other.setShader("Ocean");
  EXPECT_EQ(&other.shader(), &ocean.shader());
  // A shader without declared variants always draws.
  EXPECT_EQ(g.shader("Plain").activeVariant(), Shader::kNoLimit);
}

TEST_F(RenderingTest, TheWatersActiveVariantDecidesWhetherItReflectsAndLetsTheGroundThrough) {
  // The reflection texture alone used to decide: a level that asked for plain water still
  // reflected. Each level, with and without a reflection texture set.
  struct Case {
    int level;
    bool texture;
    bool drawn, reflects, blends;
    float opacity;
  };
  // At 250 the water reflects with a texture and otherwise blends by "_Alpha"; at 200 it reflects
  // with one and is otherwise opaque. At 150 and 100 the texture is ignored: the first blends by
  // "_Alpha", the second is opaque. At 99 no variant fits and nothing is drawn.
  const Case cases[] = {
      {250, true, true, true, true, 1},     {250, false, true, false, true, 0.4f},
      {200, true, true, true, true, 1},     {200, false, true, false, false, 1},
      {150, true, true, false, true, 0.4f}, {100, true, true, false, false, 1},
      {99, true, false, false, false, 1},
  };
  Graphics& g = Graphics::get();
  Material& water = g.material("WaterForms");
  water.setShader("WaterForms");
  water.shader().setVariantLods({250, 200, 150, 100});
  water.setFloat("_Alpha", 0.4f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.texture ? " with" : " without") + " texture");
    water.shader().setMaximumLod(c.level);
    // The id {1, 1} only has to count as set; no render texture is created for it, as the form
    // depends on whether the property holds an id. The empty id clears what the previous case set.
    if (c.texture)
      water.setTexture("_ReflectionTex", RenderTextureId{1, 1});
    else
      water.setTexture("_ReflectionTex", RenderTextureId{});
    const SurfaceForm f = surfaceForm(water);
    EXPECT_EQ(f.drawn, c.drawn);
    // With nothing drawn the remaining columns of the case mean nothing.
    if (!c.drawn) continue;
    EXPECT_EQ(f.reflects, c.reflects);
    EXPECT_EQ(f.blends, c.blends);
    EXPECT_FLOAT_EQ(f.opacity, c.opacity);
  }
  // A shader without variants reflects whenever the texture is set, as before.
  Material& plain = g.material("PlainSurface");
  plain.setTexture("_ReflectionTex", RenderTextureId{1, 1});
  EXPECT_TRUE(surfaceForm(plain).reflects);
  EXPECT_TRUE(surfaceForm(plain).blends);
  EXPECT_FALSE(surfaceForm(g.material("Opaque")).blends);
}

// ---- quality levels ----

TEST_F(RenderingTest, QualityLevelsAreClampedAndNamed) {
  Graphics& g = Graphics::get();
  EXPECT_EQ(g.qualityNames(), (std::vector<std::string>{"Low", "Medium", "High"}));
  struct Case {
    int asked, expected;
  };
  // Asking below the range gives the lowest level and asking above it the highest: -5 gives 0, 99
  // gives 2. The last entry checks that an ordinary change still works after a clamped one.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {-5, 0}, {99, 2}, {1, 1}};
  for (const Case& k : cases) {
    g.setQualityLevel(k.asked, false);
    EXPECT_EQ(g.qualityLevel(), k.expected) << "asked " << k.asked;
    // The backend must be told of the level actually chosen, not the one asked for.
    EXPECT_EQ(backend().lastQuality(), g.currentQuality().name);
  }
  // The starting level is clamped like any other: 7 with two levels becomes 1.
  g.setQualityLevels({{"Fast"}, {"Fancy"}}, 7);
  EXPECT_EQ(g.qualityLevel(), 1);
  EXPECT_EQ(g.currentQuality().name, "Fancy");
  g.setQualityLevels({}, 0);
  EXPECT_EQ(
      Log::count("setQualityLevels: at least one quality level is needed; the levels are kept"),
      1u);
  // The refused empty list leaves "Fast" and "Fancy" in place, so there is still a current level
  // to read.
  EXPECT_EQ(g.qualityNames().size(), 2u);
}

// ---- the rendering step ----

// Stands in for a mirror's camera control: reversed culling around its camera's pass, and the
// output switched to a texture after the first pass.
class RenderTestMirrorHooks : public Component, public CameraRenderHooks {
 public:
  void beforeCameraRender(Camera&) override {
    ++before;
    // The flag belongs to Graphics and not to the camera, so it stays on until the after-hook
    // clears it. Otherwise the cameras drawn later in the frame would have reversed culling too.
    Graphics::get().setInvertCulling(true);
  }
  void afterCameraRender(Camera& c) override {
    ++after;
    // Runs when this camera's pass is already drawn, so the new output first shows in the next
    // frame. If no texture has that name, the empty id leaves the camera on the screen.
    c.setOutput(Graphics::get().findRenderTexture("reflection"));
    Graphics::get().setInvertCulling(false);
  }
  int before = 0, after = 0;
};
ELIMIA_COMPONENT(RenderTestMirrorHooks, Component) {}

TEST_F(RenderingTest, PassesRunInCameraOrderWithLayerCulling) {
  cube("Ground", 0);
  cube("Water", 4);
  MeshVisual* hidden = cube("Hidden", 0);
  hidden->setEnabled(false);
  Camera* main = camera("Main");
  main->order = 0;
  Camera* reflection = camera("Reflection");
  reflection->order = -1;
  // All layers but 4: clearing bit 4 of -1 gives -17. "Water" is on that layer and so is missing
  // from this camera's pass.
  reflection->layerMask = -1 & ~(1 << 4);
  Camera* off = camera("Off");
  off->setEnabled(false);
  engine.frame(1.0 / 60);

  const auto& passes = backend().lastFrame();
  ASSERT_EQ(passes.size(), 2u);
  // "Reflection" was created second but has order -1, so it is drawn before "Main" with order 0.
  EXPECT_EQ(passes[0].cameraObject, "Reflection");
  EXPECT_EQ(passes[0].drawn(), (std::vector<std::string>{"Ground"}));
  EXPECT_EQ(passes[1].cameraObject, "Main");
  EXPECT_EQ(passes[1].drawn(), (std::vector<std::string>{"Ground", "Water"}));

  hidden->setEnabled(true);
  // An inactive object takes its camera out of the frame just as a disabled camera does. Only the
  // reflection pass is left, and it gains "Hidden" while still leaving out the water.
  main->object().setActive(false);
  engine.frame(1.0 / 60);
  ASSERT_EQ(backend().lastFrame().size(), 1u);
  EXPECT_EQ(backend().lastFrame()[0].drawn(), (std::vector<std::string>{"Ground", "Hidden"}));
}

TEST_F(RenderingTest, CameraHooksWrapTheirCamerasPassOnly) {
  Graphics& g = Graphics::get();
  RenderTextureId rt = g.createRenderTexture({"reflection", 512, 16});
  Camera* main = camera("Main");
  Camera* refl = camera("Refl");
  refl->order = -1;
  auto* hooks = refl->object().addComponent<RenderTestMirrorHooks>();

  engine.frame(1.0 / 60);
  ASSERT_EQ(backend().lastFrame().size(), 2u);
  // The reflection pass draws with reversed culling and, the first time, to the screen.
  EXPECT_EQ(backend().lastFrame()[0].cameraObject, "Refl");
  EXPECT_TRUE(backend().lastFrame()[0].invertCulling);
  EXPECT_FALSE(backend().lastFrame()[0].target);
  EXPECT_FALSE(backend().lastFrame()[1].invertCulling);
  EXPECT_EQ(hooks->before, 1);
  EXPECT_EQ(hooks->after, 1);

  // The second frame picks up the output set after the first pass. The main camera must stay on
  // the screen, since the hook changed its own camera only.
  engine.frame(1.0 / 60);
  EXPECT_EQ(backend().lastFrame()[0].target, rt);
  EXPECT_FALSE(backend().lastFrame()[1].target);

  hooks->setEnabled(false);
  engine.frame(1.0 / 60);
  // The count stays at the 2 of the first two frames: hooks on a disabled component are not
  // called, though their camera still renders.
  EXPECT_EQ(hooks->before, 2);
  EXPECT_FALSE(g.invertCulling());
  (void)main;
}

// Notes each camera moment into a shared journal; can disable its camera before the pass.
std::vector<std::string>& moments() {
  static std::vector<std::string> m;
  return m;
}
class RenderTestMomentHooks : public Component, public CameraRenderHooks {
 public:
  void beforeCameraRender(Camera& c) override {
    moments().push_back("before " + c.object().name);
    // The moment is noted first, so the journal shows that the hook ran even when it then cancels
    // the pass.
    if (disableCamera) c.setEnabled(false);
  }
  void afterCameraRender(Camera& c) override { moments().push_back("after " + c.object().name); }
  bool disableCamera = false;
};
ELIMIA_COMPONENT(RenderTestMomentHooks, Component) {}

class MomentBackend : public NullRenderBackend {
 public:
  // Notes the pass and then hands it on, so the frame records of the base class keep working.
  void drawPass(const CameraPass& pass) override {
    moments().push_back("draw " + pass.camera->object().name +
                        (pass.invertCulling ? " inverted" : ""));
    NullRenderBackend::drawPass(pass);
  }
};

TEST_F(RenderingTest, RenderCameraRaisesTheMomentsInFrameOrderForAnyDriver) {
  Graphics& g = Graphics::get();
  g.setBackend(std::make_unique<MomentBackend>());
  Camera* main = camera("Main");
  Camera* refl = camera("Refl");
  refl->order = -1;
  // Two hook components sit on one camera and both are called. This one reverses the culling,
  // which the journal shows as "inverted" on that camera's draw alone.
  refl->object().addComponent<RenderTestMirrorHooks>();
  refl->object().addComponent<RenderTestMomentHooks>();
  Camera* overlay = camera("Overlay");  // same order as Main: after it, in enable order
  overlay->object().addComponent<RenderTestMomentHooks>();
  const std::vector<std::string> frame = {"before Refl",  "draw Refl inverted", "after Refl",
                                          "draw Main",    "before Overlay",     "draw Overlay",
                                          "after Overlay"};
  moments().clear();
  engine.frame(1.0 / 60);
  EXPECT_EQ(moments(), frame);

  // A renderer driving its own frame gets the same moments camera by camera.
  moments().clear();
  // The list holds the live cameras in drawing order, and driving them one at a time must give the
  // same journal as engine.frame, the reversed culling included.
  for (const Ref<Camera>& c : g.camerasInRenderOrder()) EXPECT_TRUE(g.renderCamera(*c));
  EXPECT_EQ(moments(), frame);

  // A before-hook that disables its camera: no pass, no after-moment.
  overlay->getComponent<RenderTestMomentHooks>()->disableCamera = true;
  moments().clear();
  // False means that no pass was drawn. The camera was live when the call began and was switched
  // off by its own hook, so liveness has to be checked again after the before-hooks.
  EXPECT_FALSE(g.renderCamera(*overlay));
  EXPECT_EQ(moments(), std::vector<std::string>{"before Overlay"});
  EXPECT_FALSE(g.renderCamera(*overlay)) << "not live: nothing at all";
  EXPECT_EQ(moments().size(), 1u);
  (void)main;
}

TEST_F(RenderingTest, PassCarriesSkyLightsAndSpriteDraws) {
  Graphics& g = Graphics::get();
  Camera* c = camera("Cam");
  Light* sun = engine.createObject("Sun")->addComponent<Light>();
  sun->color = {1, 0.9f, 0.8f};
  sun->transform().setEulerAngles({90, 0, 0});
  GameObject* icon = engine.createObject("Icon");
  auto* sprite = icon->addComponent<SpriteVisual>();
  sprite->sprite = "pin";
  sprite->color = {1, 0, 0};
  sprite->flipX = true;

  CameraPass pass;
  // Builds the pass without drawing it, so its contents can be checked without going through the
  // backend.
  g.buildPass(*c, pass);
  EXPECT_EQ(pass.sky, nullptr);  // no sky material anywhere
  ASSERT_EQ(pass.lights.size(), 1u);
  EXPECT_EQ(pass.lights[0].color, sun->color);
  // A light shines along its object's forward axis, so a pitch of 90 points it straight down. The
  // direction is the way the light travels, not the way towards the light.
  expectVec(pass.lights[0].direction, {0, -1, 0});
  ASSERT_EQ(pass.draws.size(), 1u);
  EXPECT_EQ(pass.draws[0].kind, DrawItem::Kind::Sprite);
  EXPECT_EQ(pass.draws[0].sprite, "pin");
  EXPECT_EQ(pass.draws[0].color, Color(1, 0, 0));
  // The flip is carried by the rectangle alone: its left and right ends change places, from {0, 0,
  // 1, 1} to {1, 0, 0, 1}, and the model matrix needs no mirroring.
  EXPECT_EQ(pass.draws[0].uvRect, Vec4(1, 0, 0, 1));

  g.skyMaterial = "DaySky";
  g.buildPass(*c, pass);
  EXPECT_EQ(pass.sky, g.findMaterial("DaySky"));
  auto* own = c->object().addComponent<CameraSky>();
  // A CameraSky on the camera's object goes before the sky shared by all cameras, but only while
  // it is enabled; switching it off brings "DaySky" back.
  own->material = "NightSky";
  g.buildPass(*c, pass);
  EXPECT_EQ(pass.sky, g.findMaterial("NightSky"));
  own->setEnabled(false);
  g.buildPass(*c, pass);
  EXPECT_EQ(pass.sky, g.findMaterial("DaySky"));
  // With this clear mode the pass has no sky even though "DaySky" is still set: the clear mode is
  // decided before either sky material counts.
  c->clearMode = ClearMode::Colour;
  g.buildPass(*c, pass);
  EXPECT_EQ(pass.sky, nullptr);
}

TEST(SpriteVisualTest, FlipsSwapTheEndsOfTheirAxis) {
  struct Case {
    bool x, y;
    Vec4 uv;
  };
  const Case cases[] = {
      {false, false, {0, 0, 1, 1}},
      {true, false, {1, 0, 0, 1}},
      {false, true, {0, 1, 1, 0}},
      {true, true, {1, 1, 0, 0}},
  };
  for (const Case& k : cases) {
    // Made without an engine or an object, so uvRect may use the visual's own fields only.
    SpriteVisual s;
    s.flipX = k.x;
    s.flipY = k.y;
    EXPECT_EQ(s.uvRect(), k.uv) << k.x << k.y;
  }
}

// ---- scene data ----

struct NoDeferredRefs : LoadContext {
  void deferObjectRef(HandleId*, const DataNode&) override {}
  void deferComponentRef(HandleId*, const ClassInfo&, const DataNode&) override {}
};

TEST_F(RenderingTest, SceneDataSetsCameraFieldsByName) {
  Camera* c = camera("Cam");
  NoDeferredRefs ctx;
  // Sets a field by its name through the class information, not through the member, so the name
  // and the parser are tested as well. The ASSERT leaves only this lambda; the test itself goes on
  // after it.
  auto set = [&](const char* field, DataNode node) {
    const FieldInfo* f = c->classInfo().field(field);
    ASSERT_NE(f, nullptr) << field;
    f->type->parse(*f->type, f->address(c), node, ctx);
  };
  DataNode mode;
  mode.kind = DataNode::Kind::Scalar;
  mode.scalar = "DepthOnly";
  set("clearMode", mode);
  EXPECT_EQ(c->clearMode, ClearMode::DepthOnly);
  DataNode mask = mode;
  // -17 is every bit except bit 4, the same mask as the reflection camera's above.
  mask.scalar = "-17";
  set("layerMask", mask);
  EXPECT_FALSE(c->drawsLayer(4));
  EXPECT_TRUE(c->drawsLayer(0));
  // Layer 31 is the sign bit of the mask, set in any negative number. Layer 32 has no bit at all
  // and must read as not drawn instead of wrapping round to layer 0.
  EXPECT_TRUE(c->drawsLayer(31));
  EXPECT_FALSE(c->drawsLayer(32));
  mode.scalar = "Sideways";
  // A name that is not one of the enum's values is an error in the data and throws, so a misspelt
  // mode cannot pass for a default.
  EXPECT_THROW(set("clearMode", mode), DataError);
}

}  // namespace
}  // namespace elimia
