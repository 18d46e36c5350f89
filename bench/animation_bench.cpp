// Posing and skinning characters, loading a model from its cooked copy, and a frame of each
// shipped level with every character in it posed. A character is a
// made-up 40-joint skeleton (a spine of 8 with four limbs of 8) with a looping clip that turns
// every joint (linear, 31 keys), skinned by one 2,000-vertex mesh; each frame advances its
// animator, samples and writes the pose and computes the 40 skinning matrices. Baselines in the
// same run: writing 40 local transforms and computing 40 world matrices with no sampling, and
// copying the cooked bytes that the decoder reads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "platform/animation/animation.h"
#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/render/model.h"
#include "platform/scene/scene_loader.h"

namespace elimia {
namespace {

constexpr int kJoints = 40;

std::shared_ptr<ModelData> character() {
  auto m = std::make_shared<ModelData>();
  m->file = "bench/character.glb";
  // Node 0 is the root, node 1 the mesh, nodes 2.. the joints: a spine of 8, then four limbs
  // of 8 hanging from the spine's top.
  m->nodes.push_back({"Root", -1, {}, {}, {}, Vec3::one(), -1, -1});
  m->nodes.push_back({"Body", 0, {}, {}, {}, Vec3::one(), 0, 0});
  m->nodes[0].children.push_back(1);
  for (int j = 0; j < kJoints; ++j) {
    const int index = 2 + j;
    int parent = j == 0 ? 0 : index - 1;
    if (j >= 8 && (j - 8) % 8 == 0) parent = 2 + 7;  // a limb starts at the spine's top
    m->nodes.push_back(
        {"Joint" + std::to_string(j), parent, {}, {0, 0.1f, 0}, {}, Vec3::one(), -1, -1});
    m->nodes[std::size_t(parent)].children.push_back(index);
  }
  m->roots = {0};
  ModelSkin skin;
  for (int j = 0; j < kJoints; ++j) {
    skin.joints.push_back(2 + j);
    skin.inverseBind.push_back(Mat4::identity());
  }
  m->skins.push_back(skin);
  auto mesh = std::make_shared<Mesh>();
  for (int v = 0; v < 2000; ++v) {
    mesh->positions.push_back({float(v % 7) * 0.01f, float(v) * 0.002f, 0});
    mesh->normals.push_back({0, 0, 1});
    mesh->joints.push_back({std::uint16_t(v % kJoints), std::uint16_t((v + 1) % kJoints), 0, 0});
    mesh->weights.push_back({0.7f, 0.3f, 0, 0});
  }
  for (std::uint32_t t = 0; t + 2 < 2000; t += 3)
    mesh->indices.insert(mesh->indices.end(), {t, t + 1, t + 2});
  mesh->recalculateBounds();
  mesh->id = Mesh::newId();
  m->meshes.push_back({"Body", {{mesh, -1}}});
  AnimationClip clip;
  clip.name = "Walk";
  for (int j = 0; j < kJoints; ++j) {
    ClipChannel c;
    c.node = 2 + j;
    c.property = ClipProperty::Rotation;
    for (int k = 0; k <= 30; ++k) {
      c.times.push_back(float(k) / 30.0f);
      const Quat q = Quat::angleAxis(20 * std::sin(float(k + j) * 0.2f), Vec3::right());
      c.values.insert(c.values.end(), {q.x, q.y, q.z, q.w});
    }
    clip.channels.push_back(std::move(c));
  }
  clip.recalculateDuration();
  m->clips.push_back(std::move(clip));
  return m;
}

struct Crowd {
  Engine engine;
  std::vector<Animator*> animators;
  std::vector<SkinnedMeshVisual*> skins;
  explicit Crowd(int n) {
    Log::setEcho(false);
    ModelLibrary::get().add("bench/character.glb", character());
    AnimControllerData data;
    AnimLayerData layer;
    AnimStateData walk;
    walk.name = "Walk";
    walk.clip = "Walk";
    walk.loop = true;
    layer.states.push_back(walk);
    data.layers.push_back(layer);
    std::string error;
    auto ctrl = AnimController::build("BenchWalk", data, error);
    for (int i = 0; i < n; ++i) {
      GameObject* o = engine.createObject("Character" + std::to_string(i));
      o->transform.localPosition = {float(i), 0, 0};
      o->addComponent<Model>()->setFile("bench/character.glb");
      Animator* a = o->addComponent<Animator>();
      a->assignController(ctrl);
      animators.push_back(a);
      skins.push_back(o->find("Root/Body")->getComponent<SkinnedMeshVisual>());
    }
    std::vector<DrawItem> draws;
    for (auto* s : skins) s->collect(Graphics::get(), draws);  // binds the joints
  }
  void frame() {
    for (Animator* a : animators) {
      a->advance(1.0f / 60);
      a->applyPose();
    }
    for (SkinnedMeshVisual* s : skins) s->updateJointMatrices();
  }
};

void BM_PoseAndSkin(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    crowd.frame();
    benchmark::DoNotOptimize(crowd.skins[0]->jointMatrices().data());
  }
  state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_PoseAndSkin)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// Baseline: the same transforms written and the same world matrices computed, nothing sampled.
void BM_PoseBaselineWriteOnly(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  std::vector<std::vector<GameObject*>> joints;
  for (Animator* a : crowd.animators) {
    std::vector<GameObject*> js;
    for (int j = 0; j < kJoints; ++j) js.push_back(a->getComponent<Model>()->nodeObject(2 + j));
    joints.push_back(js);
  }
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    for (auto& js : joints)
      for (GameObject* o : js) o->transform.localRotation = Quat{0, 0, std::sin(t), 1}.normalized();
    for (SkinnedMeshVisual* s : crowd.skins) s->updateJointMatrices();
    benchmark::DoNotOptimize(crowd.skins[0]->jointMatrices().data());
  }
}
BENCHMARK(BM_PoseBaselineWriteOnly)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// A 2 MiB model (a 40-joint character whose mesh has grown to about 38,000 vertices) from its
// cooked copy, and the copy of its bytes alone.
std::string bigCooked() {
  auto m = character();
  auto mesh = std::make_shared<Mesh>(*m->meshes[0].primitives[0].mesh);
  while (mesh->positions.size() < 38000) {
    const std::size_t n = mesh->positions.size();
    for (std::size_t v = 0; v < 2000; ++v) {
      mesh->positions.push_back(mesh->positions[v] + Vec3{0, 0, float(n) * 1e-4f});
      mesh->normals.push_back(mesh->normals[v]);
      mesh->joints.push_back(mesh->joints[v]);
      mesh->weights.push_back(mesh->weights[v]);
    }
    for (std::uint32_t t = 0; t + 2 < 2000; t += 3)
      mesh->indices.insert(mesh->indices.end(), {std::uint32_t(n) + t, std::uint32_t(n) + t + 1,
                                                 std::uint32_t(n) + t + 2});
  }
  m->meshes[0].primitives[0].mesh = mesh;
  return cookModel(*m, {{"", 1}});
}

void BM_ModelLoadCooked(benchmark::State& state) {
  const std::string bytes = bigCooked();
  for (auto _ : state) {
    ModelData m;
    std::vector<ModelSourceHash> sources;
    benchmark::DoNotOptimize(uncookModel(bytes, "big.glb", m, sources));
  }
  state.counters["MiB"] = double(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ModelLoadCooked)->Unit(benchmark::kMillisecond);

void BM_ModelLoadBaselineCopy(benchmark::State& state) {
  const std::string bytes = bigCooked();
  for (auto _ : state) {
    std::string copy(bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["MiB"] = double(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ModelLoadBaselineCopy)->Unit(benchmark::kMillisecond);

// ---- a frame of a shipped level with every character posed ----

// One headless frame of level N of the shipped "Gameplay" scene with every skinned model in it
// posed and skinned each frame: a model no animator plays a clip on is given one that loops its
// "Idle" clip (else its first), on the model's object (replacing a controller whose states play
// no clip); the frame's render computes every skinned mesh's joint matrices, headless as in the
// window. Beside BM_LevelFrame (bench/levels_bench.cpp) in the same run, the
// difference is what posing the level's characters costs.
struct PosedLevel {
  Engine engine;
  int level = 0;
  std::vector<SkinnedMeshVisual*> skins;
  int characters = 0, joints = 0;

  explicit PosedLevel(int n) : level(n) {
    Log::setEcho(false);
    SceneFileOptions options;
    options.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", options));
    engine.setPrefs(Preferences::inMemory());
    start();
  }

  void start() {
    engine.prefs().setInt("SelectedLevel", level);
    engine.prefs().setInt("UnlockedLevels", 15);
    engine.loadScene("Gameplay");
    for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60);
    skins.clear();
    characters = joints = 0;
    std::vector<Model*> models;
    engine.forEachObject(
        [&](GameObject& o) {
          if (!o.activeInHierarchy()) return;
          if (auto* m = o.getComponent<Model>(); m && m->data() && !m->data()->skins.empty())
            models.push_back(m);
          for (Component* c : o.components())
            if (auto* s = dynamic_cast<SkinnedMeshVisual*>(c)) skins.push_back(s);
        },
        false);
    for (Model* m : models) {
      GameObject& o = m->object();
      auto playsAClip = [](GameObject* at) {
        auto* a = at ? at->getComponent<Animator>() : nullptr;
        return a && a->isActiveAndEnabled() && a->currentClip(0);
      };
      ++characters;
      if (playsAClip(&o) || playsAClip(o.parent()) || m->data()->clips.empty()) continue;
      const std::string clip = m->data()->findClip("Idle") ? "Idle" : m->data()->clips.front().name;
      AnimControllerData data;
      AnimLayerData layer;
      AnimStateData loop;
      loop.name = "Loop";
      loop.clip = clip;
      loop.loop = true;
      layer.states.push_back(loop);
      data.layers.push_back(layer);
      std::string error;
      Animator* a = o.getComponent<Animator>();
      if (!a) a = o.addComponent<Animator>();
      a->assignController(AnimController::build("BenchLoop", data, error));
    }
    // Binds each mesh to its joints; keeps the skinned ones.
    std::vector<DrawItem> draws;
    for (SkinnedMeshVisual* s : skins) s->collect(Graphics::get(), draws);
    std::erase_if(skins, [](SkinnedMeshVisual* s) { return s->joints.empty(); });
    for (SkinnedMeshVisual* s : skins) joints += static_cast<int>(s->joints.size());
    for (int i = 0; i < 10; ++i) frame();
  }

  // Not inlined, so that an instruction count (callgrind) can name it. The frame's headless
  // render collects every mesh and so computes the joint matrices, as the window's does.
  [[gnu::noinline]] void frame() { engine.frame(1.0 / 60); }
};

void BM_LevelFramePosed(benchmark::State& state) {
  PosedLevel posed(static_cast<int>(state.range(0)));
  int frames = 0;
  for (auto _ : state) {
    if (++frames == 3000) {  // well inside every level's time, as BM_LevelFrame
      state.PauseTiming();
      posed.start();
      frames = 0;
      state.ResumeTiming();
    }
    posed.frame();
  }
  state.counters["characters"] = posed.characters;
  state.counters["skinned"] = double(posed.skins.size());
  state.counters["joints"] = posed.joints;
  state.SetLabel("level " + std::to_string(posed.level));
}
BENCHMARK(BM_LevelFramePosed)->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace elimia
