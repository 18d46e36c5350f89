// Cooked data trees: the compact binary copy of a parsed YAML file, tagged with the hash of its
// source text, and readDataFile, which reads a file through its cooked copy when that copy
// matches and refreshes it otherwise. Used by the scene build, tools and benchmarks.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/core/file_read.h"
#include "platform/scene/scene_data.h"

namespace elimia {

namespace fs = std::filesystem;

// ---- cooked trees ----
//
// Layout: "ELIMIACK", format version (u32), source hash (u64), checksum of the rest (u64, the
// same hash over the node bytes: a damaged copy is refused, never shown), then the root node. A
// node is
// one byte (kind | quoted << 2), line and column as varints, then: a scalar's length and bytes;
// a sequence's count and items; a map's count and (key length, key bytes, value) entries.

namespace {

constexpr char kCookMagic[8] = {'E', 'L', 'I', 'M', 'I', 'A', 'C', 'K'};
constexpr std::uint32_t kCookVersion = 2;
constexpr int kMaxCookDepth = 4096;

void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void putFixed(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void putNode(std::string& out, const DataNode& n) {
  out.push_back(static_cast<char>(static_cast<int>(n.kind) | (n.quoted ? 4 : 0)));
  putVarint(out, static_cast<std::uint64_t>(std::max(n.mark.line, 0)));
  putVarint(out, static_cast<std::uint64_t>(std::max(n.mark.column, 0)));
  switch (n.kind) {
    case DataNode::Kind::Null:
      break;
    case DataNode::Kind::Scalar:
      putVarint(out, n.scalar.size());
      out += n.scalar;
      break;
    case DataNode::Kind::Sequence:
      putVarint(out, n.items.size());
      for (const DataNode& i : n.items) putNode(out, i);
      break;
    case DataNode::Kind::Map:
      putVarint(out, n.entries.size());
      for (const auto& [k, v] : n.entries) {
        putVarint(out, k.size());
        out += k;
        putNode(out, v);
      }
      break;
  }
}

class CookReader {
 public:
  CookReader(std::string_view bytes, const std::string* file)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), file_(file) {}

  bool fixed(std::uint64_t& v, int bytes) {
    if (end_ - p_ < bytes) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= std::uint64_t(static_cast<unsigned char>(p_[i])) << (8 * i);
    p_ += bytes;
    return true;
  }
  bool skip(std::string_view expect) {
    if (static_cast<std::size_t>(end_ - p_) < expect.size() ||
        std::memcmp(p_, expect.data(), expect.size()) != 0)
      return false;
    p_ += expect.size();
    return true;
  }
  bool node(DataNode& n, int depth) {
    if (depth > kMaxCookDepth || p_ >= end_) return false;
    unsigned tag = static_cast<unsigned char>(*p_++);
    if (tag & ~7u) return false;
    n.kind = static_cast<DataNode::Kind>(tag & 3);
    n.quoted = (tag & 4) != 0;
    std::uint64_t line, col;
    if (!varint(line) || !varint(col) || line > INT32_MAX || col > INT32_MAX) return false;
    n.mark = {file_, static_cast<int>(line), static_cast<int>(col)};
    switch (n.kind) {
      case DataNode::Kind::Null:
        return true;
      case DataNode::Kind::Scalar:
        return text(n.scalar);
      case DataNode::Kind::Sequence: {
        std::uint64_t count;
        if (!count3(count)) return false;
        n.items.resize(count);
        for (DataNode& i : n.items)
          if (!node(i, depth + 1)) return false;
        return true;
      }
      case DataNode::Kind::Map: {
        std::uint64_t count;
        if (!count3(count)) return false;
        n.entries.resize(count);
        for (auto& [k, v] : n.entries)
          if (!text(k) || !node(v, depth + 1)) return false;
        return true;
      }
    }
    return false;
  }
  bool atEnd() const { return p_ == end_; }

 private:
  bool varint(std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64 && p_ < end_; shift += 7) {
      unsigned char b = static_cast<unsigned char>(*p_++);
      v |= std::uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  // A count of nodes, each of which takes at least three bytes: guards against huge allocations
  // from damaged data.
  bool count3(std::uint64_t& n) {
    return varint(n) && n <= static_cast<std::uint64_t>(end_ - p_) / 3;
  }
  bool text(std::string& s) {
    std::uint64_t len;
    if (!varint(len) || len > static_cast<std::uint64_t>(end_ - p_)) return false;
    s.assign(p_, static_cast<std::size_t>(len));
    p_ += len;
    return true;
  }

  const char* p_;
  const char* end_;
  const std::string* file_;
};

}  // namespace

std::uint64_t hashSourceText(std::string_view text) {
  // Word-at-a-time multiply-mix; stable across runs and platforms of the same endianness.
  // Blocks of 32 bytes go through four independent lanes, so that the multiplies of one word
  // need not wait for the last: a model's file of a few hundred kilobytes is hashed at every
  // load to see whether its cooked copy still matches it.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = 0x243F6A8885A308D3ull ^ (text.size() * kMul);
  const char* p = text.data();
  std::size_t n = text.size();
  auto mix = [](std::uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
  };
  if (n >= 32) {
    std::uint64_t lane[4] = {h, h ^ 0x452821E638D01377ull, h ^ 0xBE5466CF34E90C6Cull,
                             h ^ 0xC0AC29B7C97C50DDull};
    while (n >= 32) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, 8);
        lane[k] = mix(lane[k] ^ w) * kMul;
      }
      p += 32;
      n -= 32;
    }
    h = mix(lane[0] ^ mix(lane[1] ^ mix(lane[2] ^ mix(lane[3]) * kMul) * kMul) * kMul);
  }
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w) * kMul;
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  for (std::size_t i = 0; i < n; ++i)
    tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  h = mix(h ^ tail ^ (std::uint64_t(n) << 56));
  return mix(h * kMul);
}

std::string cookDataTree(const DataNode& root, std::uint64_t sourceHash) {
  std::string out(kCookMagic, sizeof kCookMagic);
  putFixed(out, kCookVersion, 4);
  putFixed(out, sourceHash, 8);
  std::string body;
  putNode(body, root);
  putFixed(out, hashSourceText(body), 8);
  out += body;
  return out;
}

bool uncookDataTree(std::string_view bytes, std::uint64_t sourceHash, const std::string& fileName,
                    DataNode& out) {
  CookReader r(bytes, internFileName(fileName));
  std::uint64_t version, hash, checksum;
  if (!r.skip(std::string_view(kCookMagic, sizeof kCookMagic)) || !r.fixed(version, 4) ||
      version != kCookVersion || !r.fixed(hash, 8) || hash != sourceHash || !r.fixed(checksum, 8))
    return false;
  constexpr std::size_t kHeader = sizeof kCookMagic + 4 + 8 + 8;
  if (hashSourceText(bytes.substr(kHeader)) != checksum) return false;
  DataNode n;
  if (!r.node(n, 0) || !r.atEnd()) return false;
  out = std::move(n);
  return true;
}

// ---- reading files ----

bool readWholeFile(const fs::path& file, std::uint64_t maxBytes, std::string& out,
                   std::string& error) {
  FileReadLimits limits;
  limits.maxBytes = maxBytes;
  return readWholeFileChecked(file, limits, out, error);
}

// Removes the temporary files that writers killed mid-write left beside `file`: the process
// named in "FILE.tmp-PID" is gone (and "FILE.tmpNNN" is the older, pid-less naming).
void removeStaleTemporaries(const fs::path& file) {
  std::error_code ec;
  const std::string prefix = file.filename().string() + ".tmp";
  fs::directory_iterator it(file.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = name.substr(prefix.size());
    bool stale = !rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]));
    if (rest.size() > 1 && rest[0] == '-') {
      char* endp = nullptr;
      const long pid = std::strtol(rest.c_str() + 1, &endp, 10);
      stale = endp && *endp == 0 && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
              errno == ESRCH;
    }
    std::error_code rm;
    if (stale) fs::remove(it->path(), rm);
  }
}

// Writes through a temporary file and a rename, so a reader never sees half a cooked file.
void writeFileAtomically(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  removeStaleTemporaries(file);
  fs::path tmp = file;
  tmp += ".tmp-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) fs::rename(tmp, file, ec);
  if (!ok || ec) fs::remove(tmp, ec);
}

DataNode readDataFile(const fs::path& file, const fs::path& cookedFile) {
  std::string text, error;
  if (!readWholeFile(file, kMaxSourceFileBytes, text, error))
    throw DataError("cannot read file " + file.string() + " (" + error + ")");
  const std::string name = file.string();
  if (cookedFile.empty()) return parseYamlData(text, name);
  std::uint64_t hash = hashSourceText(text);
  std::string cooked;
  DataNode tree;
  // A cooked copy that is not a regular file of a cooked copy's size (a link to a device, a
  // FIFO) is passed over like a stale one, and replaced.
  if (readWholeFile(cookedFile, kMaxCookedFileBytes, cooked, error) &&
      uncookDataTree(cooked, hash, name, tree))
    return tree;
  tree = parseYamlData(text, name);
  writeFileAtomically(cookedFile, cookDataTree(tree, hash));
  return tree;
}

}  // namespace elimia
