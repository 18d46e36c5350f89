// The automated player's navigation mesh of the town: one walking-mesh build over the static
// colliders of "Gameplay" with level 10 playing, built in tiles (as the game builds it) beside
// the whole town as one tile (the former build). Besides the time, `peak_MiB` is the most memory
// Recast and Detour held at once during a build (docs/PERFORMANCE.md, "The whole game").
#include <DetourAlloc.h>
#include <RecastAlloc.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/core/assets.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/navigation/navmesh.h"
#include "platform/scene/scene_loader.h"

namespace elimia {
namespace {

// Counts the bytes Recast and Detour hold: each block carries its size in front of it.
std::atomic<long long> held{0}, peak{0};
constexpr std::size_t kHeader = 16;

void* countedAlloc(std::size_t size) {
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!p) return nullptr;
  *reinterpret_cast<std::size_t*>(p) = size;
  const long long now = held += static_cast<long long>(size);
  long long was = peak.load();
  while (now > was && !peak.compare_exchange_weak(was, now)) {
  }
  return p + kHeader;
}
void countedFree(void* ptr) {
  if (!ptr) return;
  auto* p = static_cast<unsigned char*>(ptr) - kHeader;
  held -= static_cast<long long>(*reinterpret_cast<std::size_t*>(p));
  std::free(p);
}
void* recastAlloc(std::size_t size, rcAllocHint) {
  return countedAlloc(size);
}
void* detourAlloc(std::size_t size, dtAllocHint) {
  return countedAlloc(size);
}

// The town's static geometry as the automated player collects it, level 10 under way.
const NavGeometry& townGeometry() {
  static const NavGeometry g = [] {
    Log::setEcho(false);
    Engine engine;
    SceneFileOptions o;
    o.cook = false;
    engine.setSceneSource(fileSceneSource(assetDirectory() / "scenes", o));
    engine.setPrefs(Preferences::inMemory());
    engine.prefs().setInt("SelectedLevel", 10);
    engine.prefs().setInt("UnlockedLevels", 15);
    NavGeometry out;
    if (engine.loadScene("Gameplay")) {
      for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60);
      out = collectStaticGeometry(engine);
    }
    return out;
  }();
  return g;
}

// Argument: cells along a side of a tile (100000: the whole town is one tile).
void BM_TownNavMeshBuild(benchmark::State& state) {
  const NavGeometry& g = townGeometry();
  if (g.triangles.empty()) {
    state.SkipWithError("the town did not load");
    return;
  }
  rcAllocSetCustom(recastAlloc, countedFree);
  dtAllocSetCustom(detourAlloc, countedFree);
  NavMeshSettings s;
  s.tileCells = static_cast<int>(state.range(0));
  int polygons = 0;
  for (auto _ : state) {
    peak = held.load();
    std::string error;
    auto mesh = NavMesh::build(g, s, &error);
    if (!mesh) {
      state.SkipWithError(error.c_str());
      break;
    }
    polygons = mesh->polygonCount();
  }
  state.counters["peak_MiB"] = static_cast<double>(peak.load()) / (1024.0 * 1024.0);
  state.counters["polygons"] = polygons;
  state.counters["triangles"] = static_cast<double>(g.triangles.size() / 3);
  rcAllocSetCustom(nullptr, nullptr);
  dtAllocSetCustom(nullptr, nullptr);
}
BENCHMARK(BM_TownNavMeshBuild)->Arg(128)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace elimia
