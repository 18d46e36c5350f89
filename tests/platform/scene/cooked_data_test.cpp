// Cooked scene copies: a copy with one changed byte is refused and rebuilt from the YAML (never
// shown as the scene's text), and temporary files left by a writer killed mid-cook are removed
// by the next cook while those of a live writer are kept.
#include "platform/scene/scene_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace elimia::test {
namespace {

namespace fs = std::filesystem;

class CookedCopies : public ::testing::Test {
 protected:
  CookedCopies() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("elimia-cooked-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~CookedCopies() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string slurp(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  fs::path dir_;
};

TEST_F(CookedCopies, ACopyWithOneChangedByteIsRebuiltFromTheYaml) {
  const fs::path yaml = dir_ / "Main.yaml", cooked = dir_ / "cooked" / "Main.bin";
  std::ofstream(yaml) << "title: Hello\n";
  EXPECT_EQ(readDataFile(yaml, cooked).find("title")->scalar, "Hello");
  std::string bytes = slurp(cooked);
  const auto at = bytes.find("Hello");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'J';  // a damaged copy that still decodes
  std::ofstream(cooked, std::ios::binary) << bytes;
  EXPECT_EQ(readDataFile(yaml, cooked).find("title")->scalar, "Hello")
      << "the damaged copy was trusted";
  EXPECT_NE(slurp(cooked).find("Hello"), std::string::npos) << "the copy was rebuilt";
  bytes = slurp(cooked);
  bytes.back() ^= 0x01;
  DataNode out;
  EXPECT_FALSE(uncookDataTree(bytes, hashSourceText("title: Hello\n"), "Main.yaml", out));
}

// A cooked copy that is not a file (a link to /dev/zero, a FIFO nobody writes, a folder) is
// passed over at once like a stale one: the scene reads from its YAML and the copy is replaced
// by a real one where it can be. A source that is not a file is an error naming it.
TEST_F(CookedCopies, CopiesAndSourcesThatAreNotFilesAreNeverReadWithoutEnd) {
  const fs::path yaml = dir_ / "Main.yaml", cooked = dir_ / "cooked";
  fs::create_directories(cooked);
  std::ofstream(yaml) << "title: Hello\n";
  struct Row {
    const char* what;
    void (*make)(const fs::path&);
    bool replaced;  // a rename can put a real copy in its place
  };
  const Row rows[] = {
      {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, true},
      {"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, true},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, false},
  };
  int n = 0;
  for (const Row& r : rows) {
    const fs::path copy = cooked / ("Main" + std::to_string(n++) + ".bin");
    r.make(copy);
    EXPECT_EQ(readDataFile(yaml, copy).find("title")->scalar, "Hello") << r.what;
    if (r.replaced) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << r.what;
      EXPECT_EQ(readDataFile(yaml, copy).find("title")->scalar, "Hello") << r.what;
    }
  }
  const fs::path zeroSource = dir_ / "Zero.yaml", fifoSource = dir_ / "Fifo.yaml";
  fs::create_symlink("/dev/zero", zeroSource);
  ASSERT_EQ(::mkfifo(fifoSource.c_str(), 0600), 0);
  for (const fs::path& source : {zeroSource, fifoSource}) {
    try {
      (void)readDataFile(source, {});
      ADD_FAILURE() << source << " was read";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot read file " + source.string() + " (not a regular file)");
    }
  }
}

TEST_F(CookedCopies, TemporariesOfAKilledWriterAreRemovedAndALiveOnesKept) {
  const fs::path yaml = dir_ / "Main.yaml", cooked = dir_ / "cooked" / "Main.bin";
  fs::create_directories(cooked.parent_path());
  // A process that is gone: a child that has exited and been reaped.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path dead = cooked.string() + ".tmp-" + std::to_string(gone);
  const fs::path old = cooked.string() + ".tmp1234567890";
  const fs::path live = cooked.string() + ".tmp-" + std::to_string(::getppid());
  for (const fs::path& f : {dead, old, live}) std::ofstream(f) << "half a cook";
  std::ofstream(yaml) << "title: Hello\n";
  (void)readDataFile(yaml, cooked);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(live)) << "another running writer's file is left alone";
  EXPECT_TRUE(fs::exists(cooked));
  EXPECT_FALSE(fs::exists(cooked.string() + ".tmp-" + std::to_string(::getpid())));
}

}  // namespace
}  // namespace elimia::test
