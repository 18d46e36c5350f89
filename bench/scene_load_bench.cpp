// Scene loading speed: a generated scene file of 10,000 objects (groups of ten, each child with a
// component holding a number, a text, a vector and a reference) loaded end to end through
// fileSceneSource into an engine, from YAML and from its cooked copy, beside the bare yaml-cpp
// parse of the same file. Figures are objects per second. A second family builds worlds of 1k,
// 10k and 100k objects from instances of one prefab (the route past the loader's bound on values
// per file) and reports the heap each object holds once loaded.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/scene/scene_loader.h"

namespace elimia {
namespace {

namespace fs = std::filesystem;

class SceneBenchMover : public Component {
 public:
  float speed = 0;
  std::string label;
  Vec3 offset;
  ObjectRef target;
};
ELIMIA_COMPONENT(SceneBenchMover, Component) {
  r.field("speed", &SceneBenchMover::speed);
  r.field("label", &SceneBenchMover::label);
  r.field("offset", &SceneBenchMover::offset);
  r.field("target", &SceneBenchMover::target);
}

constexpr int kObjects = 10000;

std::string benchSceneText() {
  std::string s = "objects:\n";
  for (int g = 0; g < kObjects / 10; ++g) {
    std::string group = "Group" + std::to_string(g);
    s +=
        "  - name: " + group + "\n    position: [" + std::to_string(g) + ", 0, 0]\n    children:\n";
    for (int c = 0; c < 9; ++c) {
      s += "      - name: Item" + std::to_string(c) + "\n";
      s += "        position: [" + std::to_string(c) + ".5, 1, 2]\n";
      s += "        rotation: [0, 90, 0]\n";
      s += "        components:\n";
      s += "          - class: SceneBenchMover\n";
      s += "            speed: 2.5\n";
      s += "            label: \"item " + std::to_string(c) + "\"\n";
      s += "            offset: [0, 1, 0]\n";
      s += "            target: " + group + "\n";
    }
  }
  return s;
}

// A scene folder holding "Bench" (the big scene) and "Empty", removed when done.
struct BenchFolder {
  BenchFolder() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("elimia_scene_bench_" + std::to_string(rd()));
    fs::create_directories(dir);
    text = benchSceneText();
    std::ofstream(dir / "Bench.yaml", std::ios::binary) << text;
    std::ofstream(dir / "Empty.yaml", std::ios::binary) << "objects: []\n";
    // The prefab: one group of ten objects, as in the big scene; and one scene per world size
    // made of its instances, each placed on its own.
    fs::create_directories(dir / "prefabs");
    std::string group = "name: Group\nchildren:\n";
    for (int c = 0; c < 9; ++c)
      group += "  - name: Item" + std::to_string(c) + "\n    position: [" + std::to_string(c) +
               ".5, 1, 2]\n    rotation: [0, 90, 0]\n    components:\n      - class: "
               "SceneBenchMover\n        speed: 2.5\n        label: \"item " +
               std::to_string(c) + "\"\n        offset: [0, 1, 0]\n        target: ..\n";
    std::ofstream(dir / "prefabs" / "BenchGroup.yaml", std::ios::binary) << group;
    for (int n : {1000, 10000, 100000}) {
      std::string world = "objects:\n";
      for (int g = 0; g < n / 10; ++g)
        world += "  - prefab: BenchGroup\n    name: G" + std::to_string(g) + "\n    position: [" +
                 std::to_string(g % 300) + ", 0, " + std::to_string(g / 300) + "]\n";
      std::ofstream(dir / ("Prefabs" + std::to_string(n) + ".yaml"), std::ios::binary) << world;
    }
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string text;
};

BenchFolder& folder() {
  static BenchFolder f;
  return f;
}

// Baseline: yaml-cpp's own document parse of the same text.
void BM_YamlCppLoad(benchmark::State& state) {
  const std::string& text = folder().text;
  for (auto _ : state) {
    YAML::Node n = YAML::Load(text);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_YamlCppLoad)->Unit(benchmark::kMillisecond);

// The loader's YAML reading: parser events straight into a data tree.
void BM_YamlToDataTree(benchmark::State& state) {
  const std::string& text = folder().text;
  for (auto _ : state) {
    DataNode n = parseYamlData(text, "Bench.yaml");
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_YamlToDataTree)->Unit(benchmark::kMillisecond);

// Reading the cooked copy alone (hashing the source to check it, decoding the tree).
void BM_CookedToDataTree(benchmark::State& state) {
  const std::string& text = folder().text;
  const std::uint64_t hash = hashSourceText(text);
  const std::string cooked = cookDataTree(parseYamlData(text, "Bench.yaml"), hash);
  for (auto _ : state) {
    DataNode n;
    bool ok = hashSourceText(text) == hash && uncookDataTree(cooked, hash, "Bench.yaml", n);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_CookedToDataTree)->Unit(benchmark::kMillisecond);

// End to end: Engine::loadScene from the file to committed, enabled objects. The previous
// copy of the scene is cleared outside the timed region.
void sceneLoad(benchmark::State& state, bool cook) {
  Log::setEcho(false);
  Engine engine;
  SceneFileOptions o;
  o.cook = cook;
  o.cookDir = folder().dir / ".cooked";
  engine.setSceneSource(fileSceneSource(folder().dir, o));
  if (!engine.loadScene("Bench")) {  // also writes the cooked copy
    state.SkipWithError("the bench scene did not load");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    engine.loadScene("Empty");
    state.ResumeTiming();
    engine.loadScene("Bench");
  }
  if (engine.roots().size() != kObjects / 10) state.SkipWithError("wrong object count");
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_SceneLoadFromYaml(benchmark::State& state) {
  sceneLoad(state, false);
}
BENCHMARK(BM_SceneLoadFromYaml)->Unit(benchmark::kMillisecond);

void BM_SceneLoadCooked(benchmark::State& state) {
  sceneLoad(state, true);
}
BENCHMARK(BM_SceneLoadCooked)->Unit(benchmark::kMillisecond);

// Worlds of prefab instances, from their cooked copies: objects per second end to end, and the
// heap in use per loaded object (malloc's own count of bytes handed out, small blocks and mapped
// ones, with the world loaded against the empty scene).
void BM_SceneLoadCookedPrefabs(benchmark::State& state) {
  Log::setEcho(false);
  const auto objects = static_cast<int>(state.range(0));
  const std::string name = "Prefabs" + std::to_string(objects);
  Engine engine;
  SceneFileOptions o;
  o.cookDir = folder().dir / ".cooked";
  engine.setSceneSource(fileSceneSource(folder().dir, o));
  engine.loadScene("Empty");
  auto heapInUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  const std::size_t before = heapInUse();
  if (!engine.loadScene(name)) {  // also writes the cooked copies
    state.SkipWithError("the prefab world did not load");
    return;
  }
  const std::size_t loaded = heapInUse();
  for (auto _ : state) {
    state.PauseTiming();
    engine.loadScene("Empty");
    state.ResumeTiming();
    engine.loadScene(name);
  }
  if (engine.roots().size() != static_cast<std::size_t>(objects / 10))
    state.SkipWithError("wrong object count");
  state.SetItemsProcessed(state.iterations() * objects);
  state.counters["bytes_per_object"] =
      static_cast<double>(loaded > before ? loaded - before : 0) / objects;
}
BENCHMARK(BM_SceneLoadCookedPrefabs)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace elimia
