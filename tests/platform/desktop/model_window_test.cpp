// A model in the desktop window: the test rig (made by the tests), textured, bent by its clip
// and lit by a sun with shadows, in a scene of its own under a copy of the assets folder. The
// screenshots show the picture's colours on the model, the pose change between two frames, and
// ground darkened by the model's shadow, which moves with the pose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/desktop/display_fixture.h"
#include "support/gltf_builder.h"
#include "support/read_file.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScene = R"(objects:
  - name: Main Camera
    tag: MainCamera
    position: [0, 5, -9]
    rotation: [22, 0, 0]
    components:
      - {class: Camera, clearMode: Colour, background: "#202838"}
  - name: Sun
    rotation: [55, 35, 0]
    components:
      - {class: Light, kind: Directional, intensity: 1.2, shadows: true}
  - name: Ground
    components:
      - {class: MeshShape, shape: Plane, size: [30, 1, 30], color: "#E0D090"}
      - class: MeshVisual
  - name: Hero
    scale: [4, 4, 4]
    position: [0, -3.6, 2]
    components:
      - {class: Model, file: rig.glb}
      - class: Animator
        inlineController:
          layers:
            - states: [{name: Bend, clip: Bend}]
)";

// After the clip the hand is where the headless pose puts it: the hero's scale of 4 on the
// rig's elbow at (-0.2, 1.5, 0) with the forearm turned 90 degrees about Z.
constexpr const char* kScript = R"(open ModelShowcase
frames 2
screenshot shots/straight.png
wait 1.2
expect position Hero/Root/Shoulder/Elbow/Hand = 1.2 2.4 2 within 0.01
screenshot shots/bent.png
)";

TEST(ModelWindow, APosedTexturedModelCastsItsShadow) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << x.error();
  const fs::path work =
      fs::temp_directory_path() / ("elimia-model-window-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "shots");
  // The shipped assets, with a scene and the rig added.
  const fs::path assets = work / "assets";
  fs::create_directories(assets / "scenes");
  fs::create_directories(assets / "models");
  for (const auto& e : fs::directory_iterator(ELIMIA_ASSET_DIR))
    if (e.path().filename() != "scenes" && e.path().filename() != "models")
      fs::create_directory_symlink(e.path(), assets / e.path().filename());
  for (const auto& e : fs::directory_iterator(fs::path(ELIMIA_ASSET_DIR) / "scenes"))
    fs::create_symlink(e.path(), assets / "scenes" / e.path().filename());
  std::ofstream(assets / "scenes" / "ModelShowcase.yaml") << kScene;
  std::ofstream(assets / "models" / "rig.glb", std::ios::binary) << testRig();
  std::ofstream(work / "show.txt") << kScript;
  const fs::path log = work / "game.log";
  Child g(
      {ELIMIA_BINARY, "--script", (work / "show.txt").string(), "--data-dir",
       (work / "data").string(), "--seed", "1"},
      x.display(), log,
      {work, {"ELIMIA_ASSETS=" + assets.string(), "XDG_CACHE_HOME=" + (work / "cache").string()}});
  ASSERT_EQ(g.wait(120), 0) << readFile(log);
  EXPECT_EQ(readFile(log).find("[error]"), std::string::npos) << readFile(log);

  Png straight, bent;
  ASSERT_TRUE(straight.load(work / "shots" / "straight.png"));
  ASSERT_TRUE(bent.load(work / "shots" / "bent.png"));
  ASSERT_EQ(bent.width, straight.width);
  // Textured: the picture's red, green and blue (times the material's warm base colour, lit)
  // are on the model.
  int red = 0, green = 0, blue = 0, changed = 0;
  for (int yy = 0; yy < bent.height; ++yy)
    for (int xx = 0; xx < bent.width; ++xx) {
      const unsigned p = bent.pixel(xx, yy);
      const int r = int(p >> 16), gg = int((p >> 8) & 0xff), b = int(p & 0xff);
      red += r > 90 && gg < r / 3 && b < r / 3;
      green += gg > 50 && r < gg * 2 / 3 && b < gg * 2 / 3;
      blue += b > 50 && r < b / 2 && gg < b / 2;
      changed += straight.pixel(xx, yy) != p;
    }
  EXPECT_GT(red, 50);
  EXPECT_GT(green, 50);
  EXPECT_GT(blue, 20);
  // Posed: the bend moved the forearm between the two frames.
  EXPECT_GT(changed, 500);
  // Shadowed: beside the lit ground's most common colour there is ground of the same hue,
  // clearly darker (the sun's light taken away, the ambient left). It is the model's own shadow
  // from the shadow map, not a disc: it moved with the forearm between the two shots.
  std::map<unsigned, int> counts;
  for (int yy = bent.height / 2; yy < bent.height; ++yy)
    for (int xx = 0; xx < bent.width; ++xx) ++counts[bent.pixel(xx, yy)];
  unsigned lit = 0;
  int best = 0;
  for (auto [c, n] : counts)
    if (n > best) best = n, lit = c;
  const float lr = float(lit >> 16), lg = float((lit >> 8) & 0xff), lb = float(lit & 0xff);
  auto inShadow = [&](unsigned p) {
    const float r = float(p >> 16), gg = float((p >> 8) & 0xff), b = float(p & 0xff);
    const float k = gg / std::max(lg, 1.0f);
    return k > 0.3f && k < 0.8f && std::abs(r - lr * k) < 12 && std::abs(b - lb * k) < 12;
  };
  int shadow = 0, moved = 0;
  for (int yy = bent.height / 2; yy < bent.height; ++yy)
    for (int xx = 0; xx < bent.width; ++xx) {
      const bool now = inShadow(bent.pixel(xx, yy));
      shadow += now;
      moved += now != inShadow(straight.pixel(xx, yy));
    }
  EXPECT_GT(shadow, 400) << "lit ground " << std::hex << lit;
  EXPECT_GT(moved, 300) << "the shadow did not follow the pose (" << shadow << " in shadow)";
  if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace elimia::test
