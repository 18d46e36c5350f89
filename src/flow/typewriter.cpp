// Characters of a UTF-8 line for the typewriters.
#include "flow/typewriter.h"

namespace elimia {

namespace {
// How many bytes the character starting with `lead` takes (1 for a byte that starts none).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}
bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}
}  // namespace

std::vector<std::string_view> textCharacters(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
    std::size_t k = 1;
    while (k < n && i + k < text.size() && continuation(static_cast<unsigned char>(text[i + k])))
      ++k;
    if (k < n) k = 1;  // cut short: the lead byte alone, the rest on their own
    out.push_back(text.substr(i, k));
    i += k;
  }
  return out;
}

}  // namespace elimia
