// Finding the shipped assets without a path built in (beside or above the executable, an
// installed prefix, the ELIMIA_ASSETS override) and the user's cache folder.
#include "platform/core/assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace elimia {
namespace {

namespace fs = std::filesystem;

TEST(Assets, FoundBesideOrAboveTheExecutableOrInAnInstalledPrefix) {
  const fs::path root = fs::temp_directory_path() / ("elimia-assets-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* d : {"tree/assets/scenes", "tree/build/asan", "moved/assets/scenes",
                        "prefix/share/elimia/assets/scenes", "prefix/bin", "near/assets/scenes",
                        "near/build/assets/scenes", "bare/assets", "bare/bin"})
    fs::create_directories(root / d);
  struct Case {
    const char* env;
    fs::path exe;
    fs::path expected;
  };
  const Case cases[] = {
      {nullptr, root / "tree/build/asan/elimia", root / "tree/assets"},  // a build in the tree
      {nullptr, root / "moved/elimia", root / "moved/assets"},           // moved beside them
      {nullptr, root / "prefix/bin/elimia", root / "prefix/share/elimia/assets"},  // installed
      {nullptr, root / "near/build/elimia", root / "near/build/assets"},  // the nearest wins
      {nullptr, root / "bare/bin/elimia", "assets"},  // an assets folder without scenes is not it
      {nullptr, "", "assets"},                        // no executable path known
      {"/opt/game/assets", root / "tree/build/asan/elimia", "/opt/game/assets"},
      {"", root / "moved/elimia", root / "moved/assets"},  // an empty override is no override
  };
  for (const Case& c : cases)
    EXPECT_EQ(findAssetDirectory(c.env, c.exe), c.expected)
        << c.exe << " " << (c.env ? c.env : "-");
  fs::remove_all(root);
}

TEST(Assets, TheTestBinaryFindsTheCheckoutsAssetsWithoutAnOverride) {
  ASSERT_FALSE(executablePath().empty());
  const fs::path found = findAssetDirectory(nullptr, executablePath());
  EXPECT_TRUE(fs::equivalent(found, ELIMIA_ASSET_DIR)) << found;
}

TEST(Assets, UserCacheFolderFollowsXdgThenHome) {
  EXPECT_EQ(userCacheDirectory("/c", "/h"), fs::path("/c/elimia"));
  EXPECT_EQ(userCacheDirectory("", "/h"), fs::path("/h/.cache/elimia"));
  EXPECT_EQ(userCacheDirectory(nullptr, "/h"), fs::path("/h/.cache/elimia"));
  EXPECT_EQ(userCacheDirectory(nullptr, nullptr), fs::path());
  EXPECT_EQ(userCacheDirectory("", ""), fs::path());
}

}  // namespace
}  // namespace elimia
