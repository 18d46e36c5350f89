// Bounds on what a small scene file may ask for: aliases that expand to gigabytes, nesting past
// the parser's depth, prefab chains thousands deep, and more objects than a scene may hold. Each
// is refused with an error naming the file and line, and the world stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/core/data_node.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/scene_data.h"
#include "platform/scene/scene_loader.h"

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

// Feeds oversized or deeply nested input to the YAML parser and the scene loader and checks the
// wording of the refusal. The parser tests go through parseError, which returns the message of a
// DataError, or an empty string when the text was accepted. The SceneBoundFiles tests write
// prefabs to a fresh temporary folder, load them through a real Engine and read the refusal back
// as the newest error in the log.
std::string parseError(const std::string& text) {
  try {
    parseYamlData(text, "t.yaml");
  } catch (const DataError& e) {
    return e.what();
  }
  return "";
}

TEST(SceneBounds, AnAliasBombIsRefusedBeforeItExpands) {
  // Under 500 bytes; nine levels of nine aliases each: 387 million values.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
  // Each level lists the one before it nine times: a0 holds 9 scalars, a1 81, a2 729. Level a6
  // alone would hold 9^7 = 4,782,969, past the limit with levels still to come.
  for (int i = 1; i < 10; ++i) {
    const std::string n = std::to_string(i), prev = std::string("*a").append(std::to_string(i - 1));
    bomb.append("a").append(n).append(": &a").append(n).append(" [");
    for (int k = 0; k < 9; ++k) {
      if (k) bomb += ", ";
      bomb += prev;
    }
    bomb += "]\n";
  }
  const std::string e = parseError(bomb);
  EXPECT_EQ(e.rfind("t.yaml:", 0), 0u) << e;
  EXPECT_NE(e.find("expands to more than 1000000 values"), std::string::npos) << e;
  // A long scalar aliased many times runs into the byte bound instead.
  std::string wide = "big: &b " + std::string(1 << 20, 'w') + "\nmany: [";
  // Eighty aliases of a 1 MiB scalar come to 80 MiB of text but fewer than a hundred values, so
  // the value limit cannot be what refuses this input.
  for (int k = 0; k < 80; ++k) wide += k ? ", *b" : "*b";
  wide += "]\n";
  EXPECT_NE(parseError(wide).find("MiB of text"), std::string::npos) << parseError(wide);
  // Ordinary aliases still work.
  EXPECT_EQ(parseError("a: &x [1, 2]\nb: *x\n"), "");
}

TEST(SceneBounds, AnchorsNestedRoundALargeSubtreeAreRefusedBeforeTheyCopyIt) {
  // About a kilobyte: 800,000 values through aliases (within the bound), then 120 anchors nested
  // round them; each anchor keeps a copy of what it holds, 96 million values in all.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 5; ++i) {
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 9; ++k) text += (k ? ", *a" : "*a") + std::to_string(i - 1);
    text += "]\n";
  }
  std::string nested = "[";
  for (int k = 0; k < 12; ++k) nested += k ? ", *a4" : "*a4";
  nested += "]";
  for (int k = 120; k > 0; --k) nested = "&n" + std::to_string(k) + " [" + nested + "]";
  text += "n: " + nested + "\n";
  ASSERT_LT(text.size(), 1200u);
  const std::string e = parseError(text);
  EXPECT_EQ(e.rfind("t.yaml:6:", 0), 0u) << e;
  EXPECT_NE(e.find("expands to more than 1000000 values"), std::string::npos) << e;
  // The same sequence without the anchors round it is within the bound, and a few nested
  // anchors round something small are fine.
  EXPECT_EQ(parseError(text.substr(0, text.rfind("n: ")) + "n: [*a4, *a4, *a4]\n"), "");
  EXPECT_EQ(parseError("n: &p [&q [&r [1, 2]]]\nm: [*p, *q, *r]\n"), "");
}

TEST(SceneBounds, DeepNestingIsAClearErrorWithItsLine) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "[";
  for (int i = 0; i < 300; ++i) deep += "]";
  const std::string e = parseError("x: " + deep + "\n");
  EXPECT_EQ(e.rfind("t.yaml:1:", 0), 0u) << e;
  EXPECT_NE(e.find("nested deeper than 128 levels"), std::string::npos) << e;
  EXPECT_EQ(e.find("bad file"), std::string::npos) << e;
  // A hundred levels stay under the limit of 128, so ordinary deep data must still parse.
  std::string fine;
  for (int i = 0; i < 100; ++i) fine += "[";
  for (int i = 0; i < 100; ++i) fine += "]";
  EXPECT_EQ(parseError("x: " + fine + "\n"), "");
}

class SceneBoundFiles : public ::testing::Test {
 protected:
  SceneBoundFiles() {
    Log::setEcho(false);
    Log::clear();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("elimia-bounds-" + std::to_string(rd()));
    fs::create_directories(dir_ / "prefabs");
    SceneFileOptions o;
    // With cooking on, the copies would go to the user's cache folder, which the destructor does
    // not clean.
    o.cook = false;
    engine_.setSceneSource(fileSceneSource(dir_, o));
  }
  ~SceneBoundFiles() override {
    // The error_code overload keeps a filesystem error from throwing out of a destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    Log::setEcho(true);
  }
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  std::string lastError() const {
    for (auto it = Log::lines().rbegin(); it != Log::lines().rend(); ++it)
      if (it->level == LogLevel::Error) return it->text;
    return "";
  }
  Engine engine_;
  fs::path dir_;
};

TEST_F(SceneBoundFiles, APrefabChainThousandsDeepIsRefusedAtItsLine) {
  // P0 includes P1 and so on up to P5000, a plain object. The chain is finite and has no cycle, so
  // only the depth rule can refuse it.
  for (int i = 0; i < 5000; ++i)
    write("prefabs/P" + std::to_string(i) + ".yaml",
          "name: P\nchildren:\n  - prefab: P" + std::to_string(i + 1) + "\n");
  write("prefabs/P5000.yaml", "name: Last\n");
  write("Main.yaml", "objects:\n  - prefab: P0\n");
  EXPECT_FALSE(engine_.loadScene("Main"));
  const std::string e = lastError();
  EXPECT_NE(e.find("prefabs nested more than 32 deep"), std::string::npos) << e;
  // The error must start with the path of a prefab in the chain, not with Main.yaml, where the
  // load began.
  EXPECT_EQ(e.rfind((dir_ / "prefabs").string() + "/P", 0), 0u) << e;
  EXPECT_TRUE(engine_.roots().empty());
}

TEST_F(SceneBoundFiles, MoreObjectsThanASceneMayHoldAreRefused) {
  std::string many = "name: Many\nchildren:\n";
  // One Many is 1001 objects with its root, so Lots comes to 250 * 1001 + 1 = 250,251, over the
  // limit from two small files.
  for (int i = 0; i < 1000; ++i) many += "  - name: c" + std::to_string(i) + "\n";
  write("prefabs/Many.yaml", many);
  std::string lots = "name: Lots\nchildren:\n";
  for (int i = 0; i < 250; ++i) lots += "  - prefab: Many\n";
  write("prefabs/Lots.yaml", lots);
  write("Main.yaml", "objects:\n  - prefab: Lots\n");
  EXPECT_FALSE(engine_.loadScene("Main"));
  const std::string e = lastError();
  EXPECT_EQ(e,
            (dir_ / "Main.yaml").string() + ":2:5: the scene would hold more than 200000 objects");
  EXPECT_TRUE(engine_.roots().empty());
}

}  // namespace
}  // namespace elimia::test
