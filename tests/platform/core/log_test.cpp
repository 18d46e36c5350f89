// The log's memory: a bounded ring of the newest lines, with counts per text and level that stay
// exact however many lines the ring has dropped.
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace elimia {
namespace {

struct QuietLog {
  QuietLog() {
    Log::setEcho(false);
    Log::clear();
  }
  ~QuietLog() {
    Log::clear();
    Log::setEcho(true);
  }
};

TEST(LogRing, KeepsTheNewestLinesAndCountsEveryOne) {
  QuietLog quiet;
  constexpr std::size_t kTotal = 3 * Log::kKeptLines + 7;
  for (std::size_t i = 0; i < kTotal; ++i) {
    Log::info("line " + std::to_string(i));
    if (i % 3 == 1) Log::error("again");
  }
  const std::size_t againTimes = (kTotal + 1) / 3;
  const auto& lines = Log::lines();
  ASSERT_EQ(lines.size(), Log::kKeptLines);
  EXPECT_EQ(Log::written(), kTotal + againTimes);
  // Oldest first, ending with the last line written.
  EXPECT_EQ(lines.back().text, "line " + std::to_string(kTotal - 1));
  EXPECT_EQ(lines.back().level, LogLevel::Info);
  for (std::size_t i = 1; i < lines.size(); ++i)
    ASSERT_TRUE(lines[i].text != lines[i - 1].text) << "lines kept in order, none twice, at " << i;

  struct Case {
    std::string text;
    std::size_t any, info, error;
  };
  const Case cases[] = {
      {"line 0", 1, 1, 0},  // long dropped from the ring, still counted
      {"line " + std::to_string(kTotal - 1), 1, 1, 0},
      {"again", againTimes, 0, againTimes},
      {"never written", 0, 0, 0},
      {"line", 0, 0, 0},  // whole texts only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Log::count(c.text), c.any) << c.text;
    EXPECT_EQ(Log::count(c.text, LogLevel::Info), c.info) << c.text;
    EXPECT_EQ(Log::count(c.text, LogLevel::Warning), 0u) << c.text;
    EXPECT_EQ(Log::count(c.text, LogLevel::Error), c.error) << c.text;
  }
}

TEST(LogRing, ClearForgetsLinesAndCounts) {
  QuietLog quiet;
  for (std::size_t i = 0; i < Log::kKeptLines + 1; ++i) Log::warning("full");
  Log::clear();
  EXPECT_TRUE(Log::lines().empty());
  EXPECT_EQ(Log::written(), 0u);
  EXPECT_EQ(Log::count("full"), 0u);
  Log::warning("full");
  EXPECT_EQ(Log::count("full", LogLevel::Warning), 1u);
  ASSERT_EQ(Log::lines().size(), 1u);
}

}  // namespace
}  // namespace elimia
