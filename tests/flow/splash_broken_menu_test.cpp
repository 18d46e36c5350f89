// The shipped splash with a main menu file that fails to parse: the loading screen must not stay
// up forever; the failure panel shows, naming the scene, as it does for a missing file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

// Runs the real program as a child process on a temporary copy of the shipped scenes in which the
// main menu is replaced by broken YAML. A script waits for the splash to ask for the menu and then
// checks the error panel and its text. The test judges the run by its exit status and by the
// captured output.
TEST(SplashFlow, AMainMenuThatFailsToParseShowsTheFailurePanel) {
  const fs::path root =
      fs::temp_directory_path() / ("elimia-broken-menu-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path shipped = fs::path(ELIMIA_ASSET_DIR) / "scenes";
  fs::create_directories(root / "assets");
  fs::copy(shipped, root / "assets" / "scenes", fs::copy_options::recursive);
  // Only the scenes are copied, since one of them is overwritten; the other asset directories are
  // linked if they exist.
  for (const char* extra : {"animations", "audio", "pictures", "scripts"})
    if (fs::exists(fs::path(ELIMIA_ASSET_DIR) / extra))
      fs::create_directory_symlink(fs::path(ELIMIA_ASSET_DIR) / extra, root / "assets" / extra);
  std::ofstream(root / "assets" / "scenes" / "MainMenu.yaml", std::ios::trunc)
      << "objects:\n  - name: Menu\n    components: [class: UiCanvas\n";
  std::ofstream(root / "script.txt") << "launch\n"
                                        "wait 3\n"
                                        "expect active LoadingManager.errorPanel true\n"
                                        "expect text LoadingManager.errorText = \"Could not load "
                                        "MainMenu.\"\n";
  const std::string cmd = "ELIMIA_ASSETS='" + (root / "assets").string() + "' '" + ELIMIA_BINARY +
                          "' --headless --seed 1 --data-dir '" + (root / "data").string() +
                          "' --script '" + (root / "script.txt").string() + "' >'" +
                          (root / "out.txt").string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream out(root / "out.txt");
  const std::string output((std::istreambuf_iterator<char>(out)), {});
  // The status from system() is a wait status, so WIFEXITED must hold before the exit code can be
  // read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("MainMenu.yaml:4:"), std::string::npos) << "the error names the file\n"
                                                                << output;
  fs::remove_all(root);
}

}  // namespace
}  // namespace elimia::test
