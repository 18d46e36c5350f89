// The heroine's clips seen in the desktop window, from the pixels of screenshots: walking, her
// pose changes from frame to frame inside her outline (a scene of her own, watched by a camera
// that rides beside her over plain ground, so that everything else in the picture stays the
// same); and the video level's three moves each look different, where two frames of one move a
// whole cycle apart look alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "app/game_window_fixture.h"
#include "platform/desktop/display_fixture.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

// She walks on an unlit-looking ground plane (no shadows) under a plain sky; the camera is a
// child of her body, four metres to her right and looking at her, so only she changes between
// frames.
constexpr const char* kWalkScene = R"(objects:
  - name: Sun
    rotation: [50, 30, 0]
    components:
      - {class: Light, kind: Directional, intensity: 1.0, shadows: false}
  - name: Ground
    components:
      - {class: MeshShape, shape: Plane, size: [400, 1, 400], color: "#50A050"}
      - {class: MeshVisual, castShadows: false}
      - {class: BoxCollider, size: [400, 1, 400], center: [0, -0.5, 0], friction: 0.8}
  - prefab: Player
    name: Player
    position: [0, 0.05, 0]
    children:
      - name: SideCamera
        tag: MainCamera
        position: [4, 0.9, 0]
        rotation: [0, -90, 0]
        components:
          - {class: Camera, clearMode: Colour, background: "#3050C0", verticalFov: 40}
)";

constexpr const char* kWalkScript = R"(open HeroineWalk
wait 1
hold W 1.0
screenshot shots/walk1.png
hold W 0.3
screenshot shots/walk2.png
hold W 0.3
screenshot shots/walk3.png
)";

int colourDistance(unsigned a, unsigned b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d += std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff));
  return d;
}

// Whether a pixel is the sky's or the ground's: green, lit or in her shadow (her own colours,
// skin, hair, a pink top and a navy skirt, are never green above the rest).
bool background(unsigned p, unsigned sky) {
  const int r = int(p >> 16), g = int((p >> 8) & 0xff), b = int(p & 0xff);
  return colourDistance(p, sky) < 24 || (g > r + 12 && g > b + 12);
}

// The most common colour of a row band of the picture.
unsigned commonColour(const Png& png, int y0, int y1) {
  std::map<unsigned, int> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < png.width; ++x) ++counts[png.pixel(x, y)];
  unsigned best = 0;
  int n = 0;
  for (auto [c, k] : counts)
    if (k > n) n = k, best = c;
  return best;
}

// Runs the game in the window (see runGameInWindow) and checks that it ended well and that no
// animator complained about a clip its model lacks; returns the work folder, empty on a failure.
fs::path runInWindow(const std::string& name, const std::string& script,
                     const std::map<std::string, std::string>& scenes) {
  const GameWindowRun run = runGameInWindow("heroine-" + name, script, scenes, 240);
  EXPECT_TRUE(run.error.empty()) << run.error;
  EXPECT_EQ(run.exitCode, 0) << run.log;
  if (!run.error.empty() || run.exitCode != 0) return {};
  EXPECT_EQ(run.log.find("Animator on"), std::string::npos) << run.log;
  return run.work;
}

TEST(HeroineWindow, HerPoseChangesInsideHerOutlineWhileSheWalks) {
  const fs::path work =
      runInWindow("walk", kWalkScript, {{"HeroineWalk.yaml", std::string(kWalkScene)}});
  ASSERT_FALSE(work.empty());
  Png shots[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(shots[i].load(work / "shots" / ("walk" + std::to_string(i + 1) + ".png")));
  const unsigned sky = commonColour(shots[0], 0, 40);
  ASSERT_TRUE(background(commonColour(shots[0], shots[0].height - 40, shots[0].height), sky))
      << "the ground is not green";
  // Her outline in each frame: what is neither ground nor sky. The camera rides with her, so a
  // body that only slid along would cover the same pixels in every frame.
  int area[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < shots[i].height; ++y)
      for (int x = 0; x < shots[i].width; ++x) area[i] += !background(shots[i].pixel(x, y), sky);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(area[i], 4000) << "frame " << i + 1 << " barely shows her";
    EXPECT_LT(area[i], shots[i].width * shots[i].height / 3) << "frame " << i + 1;
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      int inEither = 0, changed = 0;
      for (int y = 0; y < shots[a].height; ++y)
        for (int x = 0; x < shots[a].width; ++x) {
          const unsigned pa = shots[a].pixel(x, y), pb = shots[b].pixel(x, y);
          const bool ia = !background(pa, sky), ib = !background(pb, sky);
          if (!ia && !ib) continue;
          ++inEither;
          changed += ia != ib || colourDistance(pa, pb) > 60;
        }
      // Her legs and arms swing: a good share of her outline is drawn differently.
      EXPECT_GT(changed, inEither / 8) << "frames " << a + 1 << " and " << b + 1 << ": " << changed
                                       << " of " << inEither << " pixels changed";
    }
  if (!HasFailure()) fs::remove_all(work);
}

// Level 8 from its start: she is put at the fountain, Record shows the moves, and each move is
// pressed in turn. Every move is shot the same time after its press, so that moves played by
// one clip would give the same picture; the pose is shot once more a whole cycle (2 s) later
// for the noise of everything else that moves on screen.
constexpr const char* kMovesScript = R"(set-pref SelectedLevel int 8
set-pref UnlockedLevels int 9
open Gameplay
wait 2
goto AnimHandler
frames 3
until 10 pressable VideoRecordingLevelController.RecordButtonPressed true
press VideoRecordingLevelController.RecordButtonPressed
wait 1
press VideoRecordingLevelController.AnimationButtonPressed 0
wait 0.5
screenshot shots/pose.png
wait 2
screenshot shots/pose_again.png
until 10 pressable VideoRecordingLevelController.AnimationButtonPressed 1 true
press VideoRecordingLevelController.AnimationButtonPressed 1
wait 0.5
screenshot shots/wave.png
until 10 pressable VideoRecordingLevelController.AnimationButtonPressed 2 true
press VideoRecordingLevelController.AnimationButtonPressed 2
wait 0.5
screenshot shots/spin.png
)";

TEST(HeroineWindow, TheVideoLevelsMovesDifferFromEachOther) {
  const fs::path work = runInWindow("moves", kMovesScript, {});
  ASSERT_FALSE(work.empty());
  const char* names[] = {"pose", "pose_again", "wave", "spin"};
  Png shots[4];
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(shots[i].load(work / "shots" / (std::string(names[i]) + ".png")));
  // Where she stands: the middle of the picture, above the move buttons (1280x720 layout).
  auto changed = [&](int a, int b) {
    int n = 0;
    for (int y = 150; y < 560; ++y)
      for (int x = 400; x < 880; ++x) {
        const unsigned pa = shots[a].pixel(x, y), pb = shots[b].pixel(x, y);
        int d = 0;
        for (int s = 0; s < 24; s += 8)
          d += std::abs(int((pa >> s) & 0xff) - int((pb >> s) & 0xff));
        n += d > 60;
      }
    return n;
  };
  const int noise = changed(0, 1);
  const int pairs[][2] = {{0, 2}, {0, 3}, {2, 3}};
  for (const auto& p : pairs) {
    const int n = changed(p[0], p[1]);
    EXPECT_GT(n, 600) << names[p[0]] << " and " << names[p[1]] << " look alike";
    EXPECT_GT(n, 4 * noise + 200) << names[p[0]] << " and " << names[p[1]] << ": " << n
                                  << " pixels changed, " << noise << " between two poses";
  }
  if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace elimia::test
