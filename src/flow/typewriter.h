// Splitting a line into the characters that the typewriters (the objective line and the
// cut-scene's story lines) show one at a time. Lines are UTF-8: a character is a lead byte with
// its continuation bytes, so a letter such as "é" is never shown half typed.
#pragma once

#include <string_view>
#include <vector>

namespace elimia {

// The characters of `text`, in order, each a view into it. A byte that cannot start a
// character (a stray continuation byte) or a sequence cut short counts as one character of
// its own, so every byte is typed exactly once.
std::vector<std::string_view> textCharacters(std::string_view text);

}  // namespace elimia
