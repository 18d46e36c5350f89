// The garage's road barrier in level 5 seen in the desktop window, from the pixels of two
// screenshots taken by a camera that watches it from the yard: before the car comes its red and
// white arm is drawn down across the drive; once the car has driven into its sensor and the
// lifting clip has played, the arm is drawn standing up by its post and the pixels where it lay
// show what is behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/game_window_fixture.h"
#include "platform/desktop/display_fixture.h"

namespace elimia::test {
namespace {

// A camera in the garage's yard, south-east of the barrier (its post at x -68.4, its arm across
// the drive to x -61.7, at z -7 and 1.1 m up; lifted, it stands 7.5 m high), looking at it past
// the repair bay's beacon (at x -65, z -10.6). Its order puts its picture over the car's camera.
constexpr const char* kWatchingCamera = R"(  - name: BarrierWatch
    position: [-55, 3.5, -16]
    rotation: [0, -48, 0]
    components:
      - {class: Camera, order: 10, verticalFov: 45, farPlane: 400}
)";

// The Sedan (blue), so that no red near the barrier but the arm's stripes and the car's rear
// lights, which stand lower than the lifted arm. Once the car stands in the sensor, the arm's
// collider rising to its lifted place says that the lifting clip has played.
constexpr const char* kScript = R"(set-pref SelectedLevel int 5
set-pref UnlockedLevels int 6
set-pref SelectedVehicle int 1
open Gameplay
until 30 field Timer.isRunning = true
wait 0.5
screenshot shots/closed.png
goto BarrierController
until 20 position World/Town/GarageBarrier/Model/Hinge/Arm = -67.8 4.47 -7 within 0.3
frames 2
screenshot shots/open.png
)";

// The arm's red stripes, lit or in shade; the car's paint, the tip's orange reflector, brick and
// the ground are not.
bool armRed(unsigned p) {
  const int r = int(p >> 16), g = int((p >> 8) & 0xff), b = int(p & 0xff);
  return r > 70 && r > 2 * g + 10 && r > 2 * b + 10;
}

// The part of the picture the test looks at: below the instruction box, above the engine button
// and right of the minimap, where the barrier stands in the camera's view.
constexpr int kLeft = 250, kRight = 1030, kTop = 240, kBottom = 565;

struct RedPixels {
  std::vector<std::pair<int, int>> at;
  // How wide and how tall they lie: the spans between the 5th and the 95th hundredth of their
  // columns and of their rows, so that a few stray red pixels do not count.
  int width = 0, height = 0, top = 0;
};

int percentile(std::vector<int>& v, int hundredth) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() * static_cast<std::size_t>(hundredth) / 100];
}

// The arm's pixels in the part of the picture looked at, above row `above` only.
RedPixels redPixels(const Png& png, int above = kBottom) {
  RedPixels out;
  std::vector<int> xs, ys;
  for (int y = kTop; y < std::min(above, kBottom); ++y)
    for (int x = kLeft; x < kRight; ++x)
      if (armRed(png.pixel(x, y))) {
        out.at.emplace_back(x, y);
        xs.push_back(x), ys.push_back(y);
      }
  out.width = percentile(xs, 95) - percentile(xs, 5);
  out.height = percentile(ys, 95) - percentile(ys, 5);
  out.top = percentile(ys, 5);
  return out;
}

std::string describe(const RedPixels& r) {
  return std::to_string(r.at.size()) + " red pixels, " + std::to_string(r.width) + " wide and " +
         std::to_string(r.height) + " tall";
}

TEST(BarrierWindow, TheLevelFiveBarrierIsDrawnDownBeforeItsClipAndUpAfterIt) {
  std::string level = shippedSceneText("prefabs/levels/Level5.yaml");
  const std::size_t children = level.find("\nchildren:\n");
  ASSERT_NE(children, std::string::npos) << "level 5 has no list of children to add a camera to";
  level.insert(children + 11, kWatchingCamera);
  const GameWindowRun run =
      runGameInWindow("barrier", kScript, {{"prefabs/levels/Level5.yaml", level}});
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.exitCode, 0) << run.log;
  Png closed, open;
  ASSERT_TRUE(closed.load(run.work / "shots" / "closed.png"));
  ASSERT_TRUE(open.load(run.work / "shots" / "open.png"));

  // Down, the arm is a long red and white bar lying across the drive: much wider than tall.
  const RedPixels down = redPixels(closed);
  EXPECT_GT(down.at.size(), 500u) << "the arm is hardly drawn down: " << describe(down);
  EXPECT_GT(down.width, 3 * down.height) << "drawn down, the arm lies across: " << describe(down);
  // Up, it stands by its post, above where it lay (the car's rear lights show lower down):
  // much taller than wide.
  const RedPixels up = redPixels(open, down.top - 5);
  EXPECT_GT(up.at.size(), 500u) << "nothing red stands above where the arm lay: " << describe(up);
  EXPECT_GT(up.height, 2 * up.width) << "lifted, the arm stands up: " << describe(up);
  // Where the arm lay, the picture now shows the drive and the car behind it.
  std::size_t still = 0;
  for (auto [x, y] : down.at) still += armRed(open.pixel(x, y));
  EXPECT_LT(still, down.at.size() / 5)
      << still << " of the " << down.at.size() << " pixels of the arm lying down are still red";
  if (!HasFailure()) std::filesystem::remove_all(run.work);
}

}  // namespace
}  // namespace elimia::test
