// Splitting typed lines into whole characters.
#include "flow/typewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace elimia::test {
namespace {

// Runs a table of valid and damaged UTF-8 through textCharacters and compares the pieces, then
// their concatenation, with the input. Bytes that form no whole character come out one by one, so
// a cut sequence such as E6 97 gives two pieces.
TEST(TextCharacters, SplitsUtf8IntoWholeCharactersAndKeepsEveryByte) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> chars;
  };
  // A hex escape takes in every hex digit that follows, so the plain letter after one must lie
  // beyond f, like the x in "\x80x".
  const Case cases[] = {
      {"empty", "", {}},
      {"plain", "Hi!", {"H", "i", "!"}},
      {"two-byte letter", "Caf\xC3\xA9", {"C", "a", "f", "\xC3\xA9"}},
      {"three-byte letters", "\xE6\x97\xA5\xE6\x9C\xAC", {"\xE6\x97\xA5", "\xE6\x9C\xAC"}},
      {"four-byte emoji", "a\xF0\x9F\x8E\x89", {"a", "\xF0\x9F\x8E\x89"}},
      {"stray continuation byte", "\x80x", {"\x80", "x"}},
      {"sequence cut short by the end", "x\xE6\x97", {"x", "\xE6", "\x97"}},
      {"sequence cut short by a plain byte", "\xC3z", {"\xC3", "z"}},
      {"byte that starts nothing", "\xFF\xC3\xA9", {"\xFF", "\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    std::string joined;
    for (std::string_view ch : textCharacters(c.text)) {
      got.emplace_back(ch);
      joined += ch;
    }
    EXPECT_EQ(got, c.chars) << c.what;
    EXPECT_EQ(joined, c.text) << c.what;
  }
}

}  // namespace
}  // namespace elimia::test
