// The planar reflection's per-frame update for one mirror (its matrices and the ocean material's
// writes; no drawing), beside a baseline doing the same matrix products written inline on local
// values: reflection matrix, reflected view, camera-space clip plane, oblique projection and the
// surface-to-texture matrix. The difference is what the component's bookkeeping costs (the
// camera's matrices from its transform, the material's named properties, the camera set-up).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "cameras/mirror_reflection.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"

std::uint64_t benchAllocations();  // scheduler_bench.cpp

namespace {

using namespace elimia;

void setPerCall(benchmark::State& state, std::uint64_t allocs) {
  const double calls = static_cast<double>(state.iterations());
  state.counters["per_call"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_call"] = static_cast<double>(allocs) / calls;
}

void BM_MirrorUpdate(benchmark::State& state) {
  Log::setEcho(false);
  Engine engine;
  GameObject* camObj = engine.createObject("Main Camera");
  camObj->tag = "MainCamera";
  camObj->transform.localPosition = {1, 4, -8};
  camObj->transform.localRotation = Quat::euler({20, 30, 5});
  camObj->addComponent<Camera>();
  GameObject* water = engine.createObject("Water");
  water->layer = MirrorReflection::kWaterLayer;
  water->transform.localPosition = {0, 1.5f, 2};
  water->transform.localScale = {20, 1, 20};
  water->addComponent<MeshShape>()->shape = MeshShapeKind::Plane;
  water->addComponent<MeshVisual>()->materials = {"Ocean"};
  auto* mirror = water->addComponent<MirrorReflection>();
  mirror->alpha = 0.8f;
  engine.frame(1.0 / 60);  // the texture and the reflection camera now exist
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) {
    mirror->onAfterFrame();
    benchmark::ClobberMemory();
  }
  setPerCall(state, benchAllocations() - allocs0);
  Log::setEcho(true);
}
BENCHMARK(BM_MirrorUpdate);

// The same products on plain values: the inputs a mirror reads (camera view and projection,
// surface position, normal and scale) are fixed, the outputs land in locals.
void BM_MirrorInlineBaseline(benchmark::State& state) {
  Quat camRot = Quat::euler({20, 30, 5});
  Vec3 camPos{1, 4, -8};
  Mat4 view = Mat4::trs(camRot.inverse() * -camPos, camRot.inverse(), Vec3::one());
  for (int c = 0; c < 4; ++c) view.at(2, c) = -view.at(2, c);
  Mat4 proj = Mat4::perspective(60, 16.0f / 9, 0.3f, 1000);
  Vec3 pos{0, 1.5f, 2}, normal{0, 1, 0}, scale{20, 1, 20};
  const float offset = 0.1f;
  Mat4 outView, outProj, outTex;
  const std::uint64_t allocs0 = benchAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(view);
    benchmark::DoNotOptimize(pos);
    const float d = -Vec3::dot(normal, pos) - offset;
    Mat4 m;
    const float x = normal.x, y = normal.y, z = normal.z;
    m.at(0, 0) = 1 - 2 * x * x, m.at(0, 1) = -2 * x * y, m.at(0, 2) = -2 * x * z;
    m.at(0, 3) = -2 * d * x;
    m.at(1, 0) = -2 * y * x, m.at(1, 1) = 1 - 2 * y * y, m.at(1, 2) = -2 * y * z;
    m.at(1, 3) = -2 * d * y;
    m.at(2, 0) = -2 * z * x, m.at(2, 1) = -2 * z * y, m.at(2, 2) = 1 - 2 * z * z;
    m.at(2, 3) = -2 * d * z;
    outView = view * m;
    const Vec3 cp = outView.multiplyPoint(pos + normal * offset);
    const Vec3 cn = outView.multiplyVector(normal).normalized();
    const Vec4 c{cn.x, cn.y, cn.z, -Vec3::dot(cp, cn)};
    auto sgn = [](float a) { return a > 0 ? 1.0f : (a < 0 ? -1.0f : 0.0f); };
    const Vec4 q = proj.inverse() * Vec4{sgn(c.x), sgn(c.y), 1, 1};
    const float s = 2 / (c.x * q.x + c.y * q.y + c.z * q.z + c.w * q.w);
    outProj = proj;
    outProj.at(2, 0) = c.x * s - proj.at(3, 0);
    outProj.at(2, 1) = c.y * s - proj.at(3, 1);
    outProj.at(2, 2) = c.z * s - proj.at(3, 2);
    outProj.at(2, 3) = c.w * s - proj.at(3, 3);
    const Mat4 t = Mat4::trs({0.5f, 0.5f, 0.5f}, Quat::identity(), {0.5f, 0.5f, 0.5f});
    const Mat4 inv = Mat4::trs({}, Quat::identity(), {1 / scale.x, 1 / scale.y, 1 / scale.z});
    outTex = t * proj * view * inv;
    benchmark::DoNotOptimize(outView);
    benchmark::DoNotOptimize(outProj);
    benchmark::DoNotOptimize(outTex);
  }
  setPerCall(state, benchAllocations() - allocs0);
}
BENCHMARK(BM_MirrorInlineBaseline);

}  // namespace
