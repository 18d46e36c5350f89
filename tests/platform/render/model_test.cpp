// Models: the glTF reader (axes, meshes, skins, materials, clips), the cooked copy (used when it
// matches, refused when damaged, rebuilt when stale), the Model component (nodes as named child
// objects reachable from scene references, the placeholder for a bad file) and each bad file's
// message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/character.h"
#include "platform/render/model.h"
#include "platform/scene/scene_loader.h"
#include "support/gltf_builder.h"
#include "support/read_file.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;
using test::GltfBuilder;
using test::testRig;

class Models : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("elimia_model_test_" + std::to_string(rd()));
    fs::create_directories(dir_ / "models");
    ModelLibrary::get().setDirectory(dir_ / "models");
    ModelLibrary::get().setCookDirectory(dir_ / "cooked");
  }
  void TearDown() override {
    ModelLibrary::get().setDirectory(dir_ / "gone");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& rel, const std::string& bytes) {
    fs::create_directories((dir_ / "models" / rel).parent_path());
    std::ofstream(dir_ / "models" / rel, std::ios::binary) << bytes;
  }
  std::shared_ptr<const ModelData> load(const std::string& file, std::string& error) {
    ModelLibrary::get().clear();
    return ModelLibrary::get().load(file, error);
  }
  std::string lastError() const {
    for (auto it = Log::lines().rbegin(); it != Log::lines().rend(); ++it)
      if (it->level == LogLevel::Error) return it->text;
    return "";
  }
  fs::path dir_;
  Engine engine_;
};

TEST_F(Models, TheRigReadsIntoTheEnginesAxesWithItsSkinMaterialAndClips) {
  write("rig.glb", testRig());
  std::string error;
  auto m = load("rig.glb", error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->nodes.size(), 5u);
  EXPECT_EQ(m->nodes[2].name, "Shoulder");
  EXPECT_EQ(m->nodes[3].parent, 2);
  // X is mirrored: glTF's (0.2, 1, 0) is the engine's (-0.2, 1, 0).
  EXPECT_FLOAT_EQ(m->nodes[2].translation.x, -0.2f);
  EXPECT_FLOAT_EQ(m->nodes[2].translation.y, 1.0f);
  ASSERT_EQ(m->skins.size(), 1u);
  EXPECT_EQ(m->skins[0].joints, (std::vector<int>{2, 3, 4}));
  // The inverse bind of the shoulder takes its bind place back to the origin.
  const Vec3 back = m->skins[0].inverseBind[0].multiplyPoint({-0.2f, 1, 0});
  EXPECT_NEAR(back.x, 0, 1e-6);
  EXPECT_NEAR(back.y, 0, 1e-6);
  const Mesh& mesh = *m->meshes[0].primitives[0].mesh;
  EXPECT_EQ(mesh.vertexCount(), 12u);
  EXPECT_TRUE(mesh.skinned());
  EXPECT_EQ(mesh.joints[11][0], 2);
  EXPECT_FLOAT_EQ(mesh.weights[11].x, 1.0f);
  // Triangles still face out after the mirror: each face normal agrees with its vertex normals.
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const auto a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    const Vec3 face =
        Vec3::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
    EXPECT_GT(Vec3::dot(face, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]), 0) << t;
  }
  // v is flipped for GL: glTF's v = 0 (the top row of the picture) is 1.
  EXPECT_FLOAT_EQ(mesh.uvs[0].y, 1.0f);
  ASSERT_EQ(m->materials.size(), 1u);
  EXPECT_EQ(m->materials[0].alphaMode, ModelAlphaMode::Mask);
  EXPECT_FLOAT_EQ(m->materials[0].alphaCutoff, 0.25f);
  EXPECT_TRUE(m->materials[0].doubleSided);
  EXPECT_FLOAT_EQ(m->materials[0].baseColor.g, 0.8f);
  ASSERT_EQ(m->textures.size(), 1u);
  EXPECT_EQ(m->textures[0].bytes.substr(1, 3), "PNG");
  ASSERT_EQ(m->clips.size(), 2u);
  EXPECT_FLOAT_EQ(m->findClip("Bend")->duration, 1.0f);
  EXPECT_FLOAT_EQ(m->findClip("Raise")->duration, 2.0f);
  EXPECT_EQ(m->findClip("Raise")->channels[0].interpolation, ClipInterpolation::Step);
}

TEST_F(Models, TheCookedCopyServesLaterLoadsAndIsRebuiltWhenDamagedOrStale) {
  write("rig.glb", testRig());
  std::string error;
  auto first = load("rig.glb", error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(ModelLibrary::get().lastLoadCooked());
  const fs::path cooked = dir_ / "cooked" / "rig.glb.cooked";
  ASSERT_TRUE(fs::exists(cooked));

  auto second = load("rig.glb", error);
  ASSERT_TRUE(second) << error;
  EXPECT_TRUE(ModelLibrary::get().lastLoadCooked());
  EXPECT_EQ(second->nodes.size(), first->nodes.size());
  EXPECT_EQ(second->materials, first->materials);
  EXPECT_EQ(second->textures, first->textures);
  EXPECT_EQ(second->meshes[0].primitives[0].mesh->indices,
            first->meshes[0].primitives[0].mesh->indices);
  EXPECT_EQ(second->clips[0].channels[0].values, first->clips[0].channels[0].values);

  // One flipped byte in the middle: the checksum refuses the copy, the glTF is read again.
  std::string bytes;
  {
    std::ifstream in(cooked, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes[bytes.size() / 2] ^= 0x40;
  std::ofstream(cooked, std::ios::binary) << bytes;
  ASSERT_TRUE(load("rig.glb", error)) << error;
  EXPECT_FALSE(ModelLibrary::get().lastLoadCooked());
  ASSERT_TRUE(load("rig.glb", error));
  EXPECT_TRUE(ModelLibrary::get().lastLoadCooked());

  // A changed model makes the copy stale.
  GltfBuilder g;
  g.nodes = {"{\"name\":\"Only\"}"};
  write("rig.glb", g.glb());
  auto changed = load("rig.glb", error);
  ASSERT_TRUE(changed) << error;
  EXPECT_FALSE(ModelLibrary::get().lastLoadCooked());
  EXPECT_EQ(changed->nodes.size(), 1u);
}

// A later load takes the cooked copy on the model file's size and write time alone when that
// time lies well before the cooking; any rewrite is still seen, even one of the same size, and
// even one at the very same write time when the file was cooked right after it was written
// (such a file is read and compared every time).
TEST_F(Models, AModelRewrittenAfterItsCookIsReadAgainWhateverItsSizeAndTime) {
  struct Case {
    const char* what;
    std::chrono::seconds writtenBefore;  // how long before the first load the file was written
    bool sameTime;                       // the rewrite keeps the first write's time
  };
  const Case cases[] = {{"written long before, rewritten later", std::chrono::hours(1), false},
                        {"written just before, rewritten at the same time", {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelLibrary::get().setCookDirectory(dir_ / ("cooked_" + std::to_string(c.sameTime)));
    const std::string original = testRig();
    write("rig.glb", original);
    const fs::path file = dir_ / "models" / "rig.glb";
    const fs::file_time_type at = fs::file_time_type::clock::now() - c.writtenBefore;
    fs::last_write_time(file, at);
    std::string error;
    ASSERT_TRUE(load("rig.glb", error)) << error;
    ASSERT_TRUE(load("rig.glb", error)) << error;
    EXPECT_TRUE(ModelLibrary::get().lastLoadCooked());
    // Same length: one node renamed.
    std::string changed = original;
    const std::size_t name = changed.find("Shoulder");
    ASSERT_NE(name, std::string::npos);
    changed.replace(name, 8, "Shouldex");
    write("rig.glb", changed);
    if (c.sameTime) fs::last_write_time(file, at);
    auto m = load("rig.glb", error);
    ASSERT_TRUE(m) << error;
    EXPECT_FALSE(ModelLibrary::get().lastLoadCooked()) << "the stale copy was served";
    EXPECT_EQ(m->nodes[2].name, "Shouldex");
  }
}

TEST_F(Models, AGltfWithAnExternalBufferIsCookedAndGoesStaleWhenTheBufferChanges) {
  // The rig's own JSON and buffer, split into a .gltf and its .bin.
  GltfBuilder g;
  const int p = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
  g.meshes = {"{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) + "}}]}"};
  g.nodes = {"{\"name\":\"Tri\",\"mesh\":0}"};
  write("props/tri.gltf", g.json("tri.bin"));
  write("props/tri.bin", g.bin());
  std::string error;
  auto m = load("props/tri.gltf", error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->meshes[0].primitives[0].mesh->vertexCount(), 3u);
  ASSERT_TRUE(load("props/tri.gltf", error));
  EXPECT_TRUE(ModelLibrary::get().lastLoadCooked());
  std::string bin = g.bin();
  bin[4] = 0x11;  // the first vertex moves
  write("props/tri.bin", bin);
  ASSERT_TRUE(load("props/tri.gltf", error)) << error;
  EXPECT_FALSE(ModelLibrary::get().lastLoadCooked());
}

TEST_F(Models, NodesBecomeNamedChildObjectsWithVisualsAndSharedMaterials) {
  write("characters/Rig.glb", testRig());
  GameObject* hero = engine_.createObject("Hero");
  hero->addComponent<Model>()->setFile("characters/Rig.glb");
  engine_.frame(1.0 / 60);
  GameObject* hand = hero->find("Root/Shoulder/Elbow/Hand");
  ASSERT_TRUE(hand) << lastError();
  EXPECT_NEAR(hand->transform.position().y, 2.0f, 1e-5);
  EXPECT_NEAR(hand->transform.position().x, -0.2f, 1e-5);
  GameObject* arm = hero->find("Root/Arm");
  ASSERT_TRUE(arm);
  auto* skinned = arm->getComponent<SkinnedMeshVisual>();
  ASSERT_TRUE(skinned);
  std::vector<DrawItem> draws;
  skinned->collect(Graphics::get(), draws);
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].jointCount, 3);
  // In the bind pose every joint matrix is the identity.
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(draws[0].jointMatrices[j].m[c][r], c == r ? 1.0f : 0.0f, 1e-5) << j;
  // Turned by code, the elbow carries the hand: the hand's joint matrix takes the hand's bind
  // place (-0.2, 2, 0) to where the hand now stands, in the mesh node's space.
  hero->find("Root/Shoulder/Elbow")->transform.localRotation = Quat::angleAxis(90, Vec3::forward());
  draws.clear();
  skinned->collect(Graphics::get(), draws);
  const Vec3 bound = draws[0].jointMatrices[2].multiplyPoint({-0.2f, 2, 0});
  const Vec3 now = arm->transform.worldToLocal().multiplyPoint(hand->transform.position());
  EXPECT_LT(Vec3::distance(bound, now), 1e-4f);
  EXPECT_GT(Vec3::distance(now, {-0.2f, 2, 0}), 0.4f);
  const Material& mat = *draws[0].material;
  EXPECT_EQ(mat.name(), "characters/Rig.glb#0");
  EXPECT_FLOAT_EQ(mat.getFloat("_AlphaMode"), 1.0f);
  EXPECT_FLOAT_EQ(mat.getFloat("_Cull", 1), 0.0f);
  EXPECT_EQ(mat.getTexture("_MainTex").asset, "model:characters/Rig.glb#0");
  EXPECT_TRUE(ModelLibrary::get().texture("model:characters/Rig.glb#0"));
  EXPECT_FALSE(ModelLibrary::get().texture("model:characters/Rig.glb#9"));

  // A copy of the object keeps one set of nodes, its own.
  GameObject* copy = engine_.instantiate(*hero);
  engine_.frame(1.0 / 60);
  ASSERT_EQ(copy->children().size(), 1u);
  EXPECT_EQ(copy->getComponent<Model>()->nodeObject(4), copy->find("Root/Shoulder/Elbow/Hand"));
}

TEST_F(Models, SceneReferencesReachModelNodesByPath) {
  write("characters/Rig.glb", testRig());
  const fs::path scenes = dir_ / "scenes";
  fs::create_directories(scenes);
  std::ofstream(scenes / "Main.yaml") << R"(objects:
  - name: Hero
    components:
      - {class: Model, file: characters/Rig.glb}
  - name: Camera
    components:
      - {class: ThirdPersonCamera, target: Hero/Root/Shoulder/Elbow/Hand}
)";
  SceneFileOptions o;
  o.cookDir = dir_ / "scene-cook";
  engine_.setSceneSource(fileSceneSource(scenes, o));
  ASSERT_TRUE(engine_.loadScene("Main")) << lastError();
  engine_.frame(1.0 / 60);
  auto* cam = engine_.findFirst(classOf<ThirdPersonCamera>());
  ASSERT_TRUE(cam);
  GameObject* target = static_cast<ThirdPersonCamera*>(cam)->target.get();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path(), "Hero/Root/Shoulder/Elbow/Hand");
  EXPECT_EQ(target->parent()->children().size(), 1u);  // not made twice by onCreate
}

// The skinning matrices come from one pass over the joints, each from its parent's; every one
// must still be the joint's world matrix, brought into the mesh object's space, times its
// inverse bind matrix: under a moved, turned and unevenly scaled mesh object, with joints whose
// parent is no joint (beside the mesh, in another part of the scene, below the mesh itself), a
// joint listed before its parent, and a bind matrix that is not affine.
TEST_F(Models, SkinningMatricesAreEachJointsWorldTimesItsInverseBind) {
  GameObject* figure = engine_.createObject("Figure");
  figure->transform.localPosition = {3, -1, 2};
  figure->transform.localRotation = Quat::euler({10, 70, -20});
  figure->transform.localScale = {1.5f, 0.5f, 2};
  GameObject* body = engine_.createObject("Body", figure);
  body->transform.localPosition = {0.2f, 0.1f, 0};
  body->transform.localRotation = Quat::euler({0, -30, 5});
  GameObject* hips = engine_.createObject("Hips", figure);
  GameObject* spine = engine_.createObject("Spine", hips);
  GameObject* neck = engine_.createObject("Neck", spine);
  GameObject* head = engine_.createObject("Head", neck);
  // Joints below no object the mesh is under, and below the mesh object itself.
  GameObject* elsewhere = engine_.createObject("Elsewhere");
  elsewhere->transform.localPosition = {-4, 2, 1};
  elsewhere->transform.localRotation = Quat::euler({0, 0, 40});
  GameObject* tail = engine_.createObject("Tail", elsewhere);
  GameObject* badge = engine_.createObject("Badge", body);
  float turn = 5;
  for (GameObject* o : {hips, spine, neck, head, tail, badge}) {
    o->transform.localPosition = {0.1f * turn, 0.3f, -0.05f * turn};
    o->transform.localRotation = Quat::euler({turn, 2 * turn, -turn});
    o->transform.localScale = {1 + 0.02f * turn, 1, 1 - 0.01f * turn};
    turn += 13;
  }
  auto* skin = body->addComponent<SkinnedMeshVisual>();
  // The head before its neck (it is worked out on its own); the neck follows the spine, the
  // spine the hips.
  const std::vector<GameObject*> joints = {hips, spine, head, neck, tail, badge};
  for (std::size_t j = 0; j < joints.size(); ++j) {
    skin->joints.push_back(joints[j]->ref());
    Mat4 ibm = Mat4::trs({0.1f * float(j), -0.2f, 0.3f}, Quat::euler({float(j) * 9, 4, 0}),
                         {1, 1.2f, 0.9f});
    skin->inverseBind.push_back(ibm);
  }
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    skin->resetJointCache();
    skin->updateJointMatrices();
    ASSERT_EQ(skin->jointMatrices().size(), joints.size());
    const Mat4 toLocal = body->transform.worldToLocal();
    for (std::size_t j = 0; j < joints.size(); ++j) {
      const Mat4 expected = toLocal * joints[j]->transform.localToWorld() * skin->inverseBind[j];
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
          EXPECT_NEAR(skin->jointMatrices()[j].m[c][r], expected.m[c][r], 1e-4)
              << joints[j]->name << " [" << c << "][" << r << "]";
    }
  };
  check("affine bind matrices");
  skin->inverseBind[3].m[1][3] = 0.25f;  // a projective term, as a damaged file may hold
  check("one bind matrix not affine");
}

// Each broken file: the model is refused with a message naming the file and the fault, and the
// object shows the placeholder.
TEST_F(Models, BadFilesAreRefusedWithAMessageAndAPlaceholder) {
  auto rigWith = [](const std::string& from, const std::string& to) {
    // Rebuild the rig's JSON with one piece replaced; the binary chunk stays as it was.
    const std::string glb = testRig();
    std::uint32_t jsonLen;
    std::memcpy(&jsonLen, glb.data() + 12, 4);
    std::string json = glb.substr(20, jsonLen);
    const std::string bin = glb.substr(20 + jsonLen + 8);
    const auto at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) json.replace(at, from.size(), to);
    return GltfBuilder::packGlb(json, bin);
  };
  std::string joints65;
  for (int i = 0; i < 65; ++i) joints65 += i ? ",2" : "2";
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"not glTF", "hello, world", "not a readable glTF file"},
      {"truncated", testRig().substr(0, 200), "not a readable glTF file"},
      {"accessor past its buffer",
       rigWith("\"count\":12,\"type\":\"VEC3\"", "\"count\":4000,\"type\":\"VEC3\""),
       "accessor 0 reads past its buffer view"},
      {"joint past the skin",
       rigWith("\"joints\":[2,3,4],\"inverseBindMatrices\":6", "\"joints\":[2,3]"),
       "names joint 2, past the skin's 2"},
      {"too many joints", rigWith("\"joints\":[2,3,4]", "\"joints\":[" + joints65 + "]"),
       "has 65 joints, at most 64"},
      {"missing mesh", rigWith("\"mesh\":0,", "\"mesh\":7,"), "node 1 \"Arm\" names mesh 7"},
      {"two parents", rigWith("{\"name\":\"Hand\",", "{\"name\":\"Hand\",\"children\":[2],"),
       "more than one parent, or the node graph is cyclic"},
      {"cycle outside the scene",
       rigWith("{\"name\":\"Hand\",\"translation\":[0,0.5,0]}",
               "{\"name\":\"Hand\",\"translation\":[0,0.5,0]},{\"name\":\"A\",\"children\":[6]},"
               "{\"name\":\"B\",\"children\":[5]}"),
       "cyclic node graph"},
      {"channel on a missing node", rigWith("{\"node\":3,", "{\"node\":40,"),
       "animation 0 \"Bend\" channel 0 names node 40"},
      {"keys out of order",
       rigWith("\"interpolation\":\"STEP\"", "\"interpolation\":\"CUBICSPLINE\""),
       "values for 3 keys"},
      {"missing accessor", rigWith("\"indices\":5", "\"indices\":99"), "accessor out of bounds"},
      {"missing bind matrices", rigWith("\"inverseBindMatrices\":6", "\"inverseBindMatrices\":99"),
       "accessor"},
      // A picture's view is read by the glTF library itself, before any accessor is checked.
      {"picture's view starts past its buffer",
       rigWith("\"byteOffset\":1060,", "\"byteOffset\":9255,"),
       "image 0's buffer view 11 covers bytes 9255 to 9341 of buffer 0, which holds 1146"},
      {"picture's view runs past its buffer",
       rigWith("\"byteOffset\":1060,\"byteLength\":86", "\"byteOffset\":1060,\"byteLength\":87"),
       "image 0's buffer view 11 covers bytes 1060 to 1147 of buffer 0, which holds 1146"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("bad.glb", c.bytes);
    std::string error;
    EXPECT_FALSE(load("bad.glb", error));
    EXPECT_NE(error.find("bad.glb: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The component's side: one error line naming the object and the file, and the placeholder.
  Log::clear();
  write("broken.glb", "nonsense");
  GameObject* o = engine_.createObject("Prop");
  o->addComponent<Model>()->setFile("broken.glb");
  EXPECT_NE(lastError().find("Model on \"Prop\": broken.glb: not a readable glTF file"),
            std::string::npos)
      << lastError();
  EXPECT_TRUE(o->find(Model::kPlaceholderName));
  GameObject* missing = engine_.createObject("Missing");
  missing->addComponent<Model>()->setFile("../outside.glb");
  EXPECT_NE(lastError().find("not a file inside"), std::string::npos) << lastError();
  EXPECT_TRUE(missing->find(Model::kPlaceholderName));
}

// The fuzzer's find, kept: a picture whose buffer view starts far past the buffer, in a file
// with other damage too. It is refused with the picture's fault, never read.
TEST_F(Models, TheKeptFuzzFindIsRefusedAtItsPicture) {
  write("found.glb", test::readFile(fs::path(ELIMIA_TEST_DIR) / "data/fuzz/model" /
                                    "picture_past_its_buffer.glb"));
  std::string error;
  EXPECT_FALSE(load("found.glb", error));
  EXPECT_NE(error.find("found.glb: not a readable glTF file (image 0's buffer view 11 covers "
                       "bytes 9255 to 9341 of buffer 0, which holds 1146)"),
            std::string::npos)
      << error;
}

TEST_F(Models, AGltfMayNotReadFilesOutsideItsFolder) {
  GltfBuilder g;
  const int p = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
  g.meshes = {"{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) + "}}]}"};
  g.nodes = {"{\"name\":\"Tri\",\"mesh\":0}"};
  std::ofstream(dir_ / "secret.bin", std::ios::binary) << g.bin();
  write("tri.gltf", g.json("../secret.bin"));
  std::string error;
  EXPECT_FALSE(load("tri.gltf", error));
  EXPECT_NE(error.find("tri.gltf: "), std::string::npos) << error;
}

}  // namespace
}  // namespace elimia
