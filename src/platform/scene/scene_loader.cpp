// Scene and prefab files: YAML text to data trees (with cooked binary copies for fast loads),
// and the staged build of a scene from those trees: objects, components, field values, prefab
// instances with overrides, then references resolved by path. Any fault discards what was built.
//
// Sections: asset folder; YAML to data tree; cooked trees; reading files; the scene build;
// the file scene source.
#include "platform/scene/scene_loader.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <streambuf>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/scene_event.h"

namespace elimia {

namespace fs = std::filesystem;

// ---- asset folder ----

fs::path assetDirectory() {
  // An ELIMIA_ASSETS that is set but empty counts as not set, so the compiled-in folder or the
  // plain "assets" folder is used instead.
  if (const char* env = std::getenv("ELIMIA_ASSETS"); env && *env) return fs::path(env);
#ifdef ELIMIA_ASSET_DIR
  return fs::path(ELIMIA_ASSET_DIR);
#else
  return fs::path("assets");
#endif
}

// ---- YAML to data tree ----

namespace {

SourceMark markAt(const std::string* file, const YAML::Mark& m) {
  return {file, m.line < 0 ? 1 : m.line + 1, m.column < 0 ? 1 : m.column + 1};
}

// A read-only stream over text that is not copied.
class ViewBuf : public std::streambuf {
 public:
  // setg wants a non-const pointer, but only the get area is set, so the stream just reads. The
  // text has to outlive this buffer. With no underflow override, the end of the view reads as the
  // end of the stream.
  explicit ViewBuf(std::string_view s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

// Builds the data tree straight from parser events (much cheaper than yaml-cpp's node graph).
class TreeBuilder : public YAML::EventHandler {
 public:
  // The pointer is copied into the mark of each node built here, so the name has to live at least
  // as long as the finished tree.
  explicit TreeBuilder(const std::string* file) : file_(file) {}

  DataNode root;
  int documents = 0;

  void OnDocumentStart(const YAML::Mark& m) override {
    if (++documents > 1)
      throw DataError(markAt(file_, m), "expected one YAML document, found more");
  }
  void OnDocumentEnd() override {}
  // A null still passes through attach, so "key:" gets an entry and a null in key position is
  // refused there. Remembering it lets an alias of an anchored null work.
  void OnNull(const YAML::Mark& m, YAML::anchor_t a) override {
    DataNode n;
    n.mark = markAt(file_, m);
    if (DataNode* p = attach(std::move(n), true)) remember(a, *p);
  }
  // Inserts a full copy of the anchored tree, whose marks still point to where the anchor was
  // defined. A container is recorded only when it closes, so an alias inside its own anchor is not
  // found and ends as an error here.
  void OnAlias(const YAML::Mark& m, YAML::anchor_t a) override {
    auto it = anchors_.find(a);
    if (it == anchors_.end()) throw DataError(markAt(file_, m), "alias of an unknown anchor");
    DataNode copy = it->second;
    attach(std::move(copy), false);
  }
  void OnScalar(const YAML::Mark& m, const std::string& tag, YAML::anchor_t a,
                const std::string& value) override {
    DataNode n;
    n.kind = DataNode::Kind::Scalar;
    n.scalar = value;
    // yaml-cpp passes the tag "!" for a quoted or block scalar without an explicit tag, and "?"
    // for a plain one. This keeps "12" in quotes apart from a bare 12.
    n.quoted = tag == "!";
    n.mark = markAt(file_, m);
    if (DataNode* p = attach(std::move(n), false)) remember(a, *p);
  }
  void OnSequenceStart(const YAML::Mark& m, const std::string&, YAML::anchor_t a,
                       YAML::EmitterStyle::value) override {
    open(DataNode::Kind::Sequence, m, a);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& m, const std::string&, YAML::anchor_t a,
                  YAML::EmitterStyle::value) override {
    open(DataNode::Kind::Map, m, a);
  }
  void OnMapEnd() override { close(); }

 private:
  // One open sequence or map. The node pointer stays valid because an open node is the last
  // element of its parent, and the parent's list cannot grow until this frame is popped.
  struct Frame {
    DataNode* node = nullptr;
    YAML::anchor_t anchor = 0;
    bool expectKey = true;
    std::string key;
    SourceMark keyMark;
    std::unordered_set<std::string> keys;  // filled once a map grows large
  };

  // The node is attached before its frame is pushed, because attach takes the top of the stack as
  // the parent. A container in key position throws inside attach, so the pointer stored in the
  // frame is not null.
  void open(DataNode::Kind kind, const YAML::Mark& m, YAML::anchor_t a) {
    DataNode n;
    n.kind = kind;
    n.mark = markAt(file_, m);
    DataNode* p = attach(std::move(n), false);
    Frame& f = stack_.emplace_back();
    f.node = p;
    f.anchor = a;
  }
  void close() {
    Frame& f = stack_.back();
    // The copy for later aliases is taken at closing time, when the container has all its content.
    if (f.anchor) anchors_[f.anchor] = *f.node;
    stack_.pop_back();
  }
  void remember(YAML::anchor_t a, const DataNode& n) {
    // Anchor id 0 is yaml-cpp's value for a node without an anchor.
    if (a) anchors_[a] = n;
  }

  // Places a finished or opening node into its parent; returns where it lives, or nullptr for a
  // map key (kept in the frame until its value arrives).
  DataNode* attach(DataNode&& n, bool isNull) {
    // No open container means this is the top node of the document.
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    Frame& f = stack_.back();
    if (f.node->isSequence()) {
      f.node->items.push_back(std::move(n));
      return &f.node->items.back();
    }
    // Map events arrive as key, value, key, value; expectKey flips with each so that one callback
    // can serve both roles.
    if (f.expectKey) {
      if (!n.isScalar())
        throw DataError(n.mark, n.isNull() ? "empty map key" : "map keys must be plain names");
      // The check needs the key's text, so it comes before the scalar is moved out.
      checkDuplicate(f, n);
      f.key = std::move(n.scalar);
      f.keyMark = n.mark;
      f.expectKey = false;
      return nullptr;
    }
    // "key:" with nothing after it: the parser marks the next line; point at the key instead.
    if (isNull && n.mark.line > f.keyMark.line) n.mark = f.keyMark;
    f.node->entries.emplace_back(std::move(f.key), std::move(n));
    f.expectKey = true;
    return &f.node->entries.back().second;
  }

  // Small maps are scanned and large ones use a set. With 16 entries stored, the 17th key first
  // copies those 16 into the set and then inserts itself; from then on each new key costs one
  // insert. The set therefore has to receive every later key of that map, which the insert that
  // tests for a duplicate also does.
  void checkDuplicate(Frame& f, const DataNode& key) {
    auto& entries = f.node->entries;
    bool dup = false;
    if (entries.size() < 16) {
      for (const auto& e : entries) dup = dup || e.first == key.scalar;
    } else {
      if (f.keys.empty())
        for (const auto& e : entries) f.keys.insert(e.first);
      dup = !f.keys.insert(key.scalar).second;
    }
    if (dup) throw DataError(key.mark, "duplicate key \"" + key.scalar + "\"");
  }

  const std::string* file_;
  std::vector<Frame> stack_;
  std::unordered_map<YAML::anchor_t, DataNode> anchors_;
};

}  // namespace

DataNode parseYamlData(std::string_view text, const std::string& fileName) {
  // The marks hold this pointer rather than a copy of the name, so the interned string is used
  // instead of the caller's argument, which may be gone before the tree is.
  const std::string* file = internFileName(fileName);
  ViewBuf buf(text);
  std::istream in(&buf);
  TreeBuilder builder(file);
  try {
    YAML::Parser parser(in);
    // The loop runs on after the first document so that a second one reaches OnDocumentStart and
    // is refused there. DataErrors thrown by the builder pass through the catch below, which
    // rewrites only yaml-cpp's own exceptions.
    while (parser.HandleNextDocument(builder)) {
    }
  } catch (const YAML::Exception& e) {
    throw DataError(markAt(file, e.mark), "YAML syntax error: " + e.msg);
  }
  // Empty text yields no document event at all. The root then stays a null node and gets the
  // position 1:1, so callers can still report where the problem is.
  if (builder.documents == 0) builder.root.mark = {file, 1, 1};
  // The root is a member of a local object, which a plain return would copy; the move avoids
  // copying the whole tree.
  return std::move(builder.root);
}

// ---- cooked trees ----
//
// Layout: "ELIMIACK", format version (u32), source hash (u64), then the root node. A node is
// one byte (kind | quoted << 2), line and column as varints, then: a scalar's length and bytes;
// a sequence's count and items; a map's count and (key length, key bytes, value) entries.

namespace {

// Eight characters without a terminating zero, so sizeof gives the exact number of bytes written
// and compared.
constexpr char kCookMagic[8] = {'E', 'L', 'I', 'M', 'I', 'A', 'C', 'K'};
// Has to change together with the layout in putNode and CookReader::node. Otherwise copies in the
// old layout still match by source hash and are decoded by the wrong rules.
constexpr std::uint32_t kCookVersion = 1;
// Bounds the recursion of CookReader::node, so damaged bytes that nest very deeply are refused
// before they exhaust the stack.
constexpr int kMaxCookDepth = 4096;

// Writes seven bits per byte, lowest first, with the high bit set while more bytes follow. 300
// becomes 0xAC 0x02: the low seven bits are 0x2C plus the flag, and the rest is 2. Zero still
// takes one byte.
void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Bytes go out lowest first whatever the machine's own order, matching CookReader::fixed.
void putFixed(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void putNode(std::string& out, const DataNode& n) {
  // The kind fills the two low bits and the quoted flag is the bit worth 4, so no valid tag
  // exceeds 7. CookReader::node relies on this to refuse other values.
  out.push_back(static_cast<char>(static_cast<int>(n.kind) | (n.quoted ? 4 : 0)));
  // A negative position is written as 0, since its cast to an unsigned 64-bit value would take ten
  // bytes and fail the reader's range check.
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

// A cursor over cooked bytes. Each read checks the remaining length first and returns false when
// the data does not fit. After a false the position and any output are half done, so the caller
// has to drop both.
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
  // Decodes one node and, by recursion, everything below it, in the exact order putNode wrote it.
  // The marks get this reader's file pointer, because the cooked form carries no file name.
  bool node(DataNode& n, int depth) {
    if (depth > kMaxCookDepth || p_ >= end_) return false;
    unsigned tag = static_cast<unsigned char>(*p_++);
    if (tag & ~7u) return false;
    n.kind = static_cast<DataNode::Kind>(tag & 3);
    n.quoted = (tag & 4) != 0;
    std::uint64_t line, col;
    // Both values are limited to the range of a 32-bit int before the casts below, so a damaged
    // varint cannot turn into a negative position.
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
        // The resize comes before any item is decoded, so its size depends on count3 having
        // bounded the count. With 90 bytes left, at most 30 items are accepted.
        n.items.resize(count);
        for (DataNode& i : n.items)
          if (!node(i, depth + 1)) return false;
        return true;
      }
      case DataNode::Kind::Map: {
        std::uint64_t count;
        // A map entry needs at least four bytes, one for the key length and three for the value,
        // so the bound of three per entry holds for maps too.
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
  // Reads at most ten bytes, for shifts 0 to 63 in steps of seven. It fails when the data ends
  // inside a number or the tenth byte still says that more follow.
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
    // The length is compared with the bytes left while still 64 bits wide, before it is narrowed
    // or added to the pointer.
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
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The length goes into the starting value, so texts that differ only in trailing zero bytes
  // start from different states.
  std::uint64_t h = 0x243F6A8885A308D3ull ^ (text.size() * kMul);
  const char* p = text.data();
  std::size_t n = text.size();
  auto mix = [](std::uint64_t x) {
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
  };
  while (n >= 8) {
    std::uint64_t w;
    // memcpy reads the word without requiring the text to be aligned. It takes the machine's byte
    // order, so a cooked copy carried to a machine of the other order does not match and is made
    // again.
    std::memcpy(&w, p, 8);
    h = mix(h ^ w) * kMul;
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  for (std::size_t i = 0; i < n; ++i)
    tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  // At most seven bytes remain here, which fill bits 0 to 55. Their count goes into bits 56 and
  // up, so the two do not overlap.
  h = mix(h ^ tail ^ (std::uint64_t(n) << 56));
  return mix(h * kMul);
}

// The header is 8 + 4 + 8 = 20 bytes and is written in the order in which uncookDataTree checks
// it.
std::string cookDataTree(const DataNode& root, std::uint64_t sourceHash) {
  std::string out(kCookMagic, sizeof kCookMagic);
  putFixed(out, kCookVersion, 4);
  putFixed(out, sourceHash, 8);
  putNode(out, root);
  return out;
}

bool uncookDataTree(std::string_view bytes, std::uint64_t sourceHash, const std::string& fileName,
                    DataNode& out) {
  CookReader r(bytes, internFileName(fileName));
  std::uint64_t version, hash;
  // The order of the tests matters: version and hash have no value until their own fixed call
  // succeeds, and the short circuit keeps them from being compared before that.
  if (!r.skip(std::string_view(kCookMagic, sizeof kCookMagic)) || !r.fixed(version, 4) ||
      version != kCookVersion || !r.fixed(hash, 8) || hash != sourceHash)
    return false;
  // Decoding goes into a local tree, so the caller's tree is untouched when this returns false.
  // Bytes left over after the root also count as damage.
  DataNode n;
  if (!r.node(n, 0) || !r.atEnd()) return false;
  out = std::move(n);
  return true;
}

// ---- reading files ----

namespace {

bool readWholeFile(const fs::path& file, std::string& out) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  // When the file cannot be opened, the output keeps its old content; after a read error it holds
  // the part read so far. Callers have to go by the result alone.
  if (!f) return false;
  out.clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells the two
  // apart. It has to be asked before the file is closed.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Writes through a temporary file and a rename, so a reader never sees half a cooked file.
void writeFileAtomically(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  // A failure here is ignored because the fopen below then fails as well and ends the attempt.
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  // The temporary file sits beside the target, so the rename stays within one folder. The clock
  // value makes it unlikely that two writers pick the same name.
  tmp += ".tmp" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may fail to reach the disk only at this point.
  ok = std::fclose(f) == 0 && ok;
  if (ok) fs::rename(tmp, file, ec);
  if (!ok || ec) fs::remove(tmp, ec);
}

}  // namespace

// The source is read on every call, since its content hash, not a file time, decides whether the
// cooked copy still fits. A hit therefore saves the parsing but not the read.
DataNode readDataFile(const fs::path& file, const fs::path& cookedFile) {
  std::string text;
  if (!readWholeFile(file, text)) throw DataError("cannot read file " + file.string());
  const std::string name = file.string();
  if (cookedFile.empty()) return parseYamlData(text, name);
  std::uint64_t hash = hashSourceText(text);
  std::string cooked;
  DataNode tree;
  if (readWholeFile(cookedFile, cooked) && uncookDataTree(cooked, hash, name, tree)) return tree;
  // A source with an error throws here, before anything is written, so it leaves no cooked copy
  // and reports the same error on the next load.
  tree = parseYamlData(text, name);
  writeFileAtomically(cookedFile, cookDataTree(tree, hash));
  return tree;
}

// ---- the scene build ----

namespace {

// Settings shared by all builds of one scene source. Builds hold it as const, and the mutable flag
// is the one thing they change.
struct SourceConfig {
  fs::path sceneDir;
  SceneFileOptions options;
  fs::path cookDir;  // empty: no cooking
  mutable bool cookDirReady = false;
};

// One scene or prefab file, read once per build.
struct ParsedFile {
  fs::path path;
  std::string label;  // how messages name it: the scene or prefab name
  DataNode root;
  // Counting means the file is still being walked further up the call chain, so meeting it again
  // in that state is an include cycle. Counted means its checks are done and objectCount can be
  // reused.
  enum class State { Unvisited, Counting, Counted } state = State::Unvisited;
  std::size_t objectCount = 0;
};

// The keys of an object; their order is ObjectKey's.
constexpr std::string_view kObjectKeys[] = {"name",     "tag",      "layer",    "active",
                                            "position", "rotation", "scale",    "components",
                                            "children", "prefab",   "overrides"};
// objectKey casts a position in kObjectKeys straight to this type, so a new key has to go into
// both lists at the same place. "layer" is at index 2 and so becomes Layer. Unknown has no string
// and stays last.
enum class ObjectKey {
  Name,
  Tag,
  Layer,
  Active,
  Position,
  Rotation,
  Scale,
  Components,
  Children,
  Prefab,
  Overrides,
  Unknown
};

ObjectKey objectKey(std::string_view k) {
  for (std::size_t i = 0; i < std::size(kObjectKeys); ++i)
    if (k == kObjectKeys[i]) return static_cast<ObjectKey>(i);
  return ObjectKey::Unknown;
}

// The wording completes messages of the form "expected ..., found ...".
const char* nodeKindName(const DataNode& n) {
  return n.isMap() ? "a map" : n.isSequence() ? "a list" : n.isNull() ? "nothing" : "a value";
}

// Looks at the type and not at a value, so a field holding an array of events counts even while
// the array is empty.
bool typeHasEvents(const TypeInfo& t) {
  switch (t.kind) {
    case TypeKind::Event:
      return true;
    case TypeKind::Array:
      return typeHasEvents(*t.element);
    case TypeKind::Record:
      for (const FieldInfo& f : t.fields)
        if (typeHasEvents(*f.type)) return true;
      return false;
    default:
      return false;
  }
}

template <class F>
void forEachEvent(const TypeInfo& t, void* v, const F& f) {
  switch (t.kind) {
    case TypeKind::Event:
      f(*static_cast<SceneEvent*>(v));
      break;
    case TypeKind::Array:
      // The size is read once before the loop, so the callback must not grow or shrink the array
      // it is visiting.
      for (std::size_t i = 0, n = t.size(v); i < n; ++i) forEachEvent(*t.element, t.at(v, i), f);
      break;
    case TypeKind::Record:
      for (const FieldInfo& fi : t.fields) forEachEvent(*fi.type, fi.address(v), f);
      break;
    default:
      break;
  }
}

// Builds one scene in phases, driven by repeated calls of step(): prepare checks and counts
// everything, building creates staged objects and parses fields, resolving fills in references.
// The build owns its staged roots until takeRoots hands them over; the destructor discards those
// still here.
class FileSceneBuild final : public SceneBuild, private LoadContext {
 public:
  FileSceneBuild(std::shared_ptr<const SourceConfig> cfg, std::string name, bool async)
      : cfg_(std::move(cfg)), engine_(&Engine::current()), name_(std::move(name)), async_(async) {}
  ~FileSceneBuild() override { discardAll(); }

  bool step() override;
  float progress() const override;
  bool failed() const override { return failed_; }
  const std::string& error() const override { return error_; }
  // Leaves the list empty, so the destructor has no taken object to discard.
  std::vector<GameObject*> takeRoots() override { return std::exchange(roots_, {}); }

 private:
  enum class Phase { Prepare, Build, Resolve, Done };

  // Field values met inside a prefab instance wait here until its overrides are applied, so
  // each field is parsed once, with its final value (references point into parsed values).
  struct Pending {
    struct Comp {
      Component* c;
      std::vector<std::pair<const FieldInfo*, const DataNode*>> fields;
    };
    // Keeps the components in the order they were first set, which flush follows; the index only
    // makes finding one quick.
    std::vector<Comp> comps;
    std::unordered_map<Component*, std::size_t> index;
    // When a prefab gives speed 3 and an override gives 5, the entry already stored is pointed at
    // the node with 5, and 3 is never parsed. Values are replaced whole: a list in an override
    // takes the place of the earlier list and is not added to it.
    void set(Component* c, const FieldInfo* f, const DataNode* v) {
      auto [it, added] = index.emplace(c, comps.size());
      if (added) comps.push_back({c, {}});
      auto& fields = comps[it->second].fields;
      for (auto& e : fields)
        if (e.first == f) {
          e.second = v;  // a later override wins
          return;
        }
      fields.emplace_back(f, v);
    }
  };

  // An object still to be built. The file travels along because relative prefab names are resolved
  // against its folder.
  struct WorkItem {
    const DataNode* node;
    GameObject* parent;
    ParsedFile* file;
  };

  // A reference seen during parsing, to be looked up once all objects exist. The destination lies
  // inside a parsed field, so that field must not be parsed again or moved before resolveSome
  // writes to it.
  struct DeferredRef {
    HandleId* dst;
    const DataNode* path;
    GameObject* base;
    const ClassInfo* cls;  // null: an object reference
  };

  // ---- phases ----
  void prepare();
  void buildSome(std::size_t budget);
  void resolveSome(std::size_t budget);
  void checkEventTargets();
  bool fail(std::string message);
  void discardAll();

  // ---- files ----
  ParsedFile& loadFile(const fs::path& path, std::string label);
  ParsedFile& prefabFile(const DataNode& ref, const ParsedFile& from);
  fs::path cookedPathFor(const fs::path& file) const;

  // ---- validation and counting (prepare) ----
  std::size_t countObject(const DataNode& n, ParsedFile& file, bool isOverride);
  void checkComponentEntry(const DataNode& entry);

  // ---- building ----
  GameObject* buildNode(const DataNode& n, GameObject* parent, ParsedFile& file, Pending* pending,
                        bool childrenToWork, const std::string* defaultName);
  void applyBody(GameObject& o, const DataNode& n, ParsedFile& file, Pending* pending,
                 bool existing, bool childrenToWork);
  void applyComponent(GameObject& o, const DataNode& entry, Pending* pending, bool existing);
  void parseField(Component& c, const FieldInfo& f, const DataNode& v);
  void flush(Pending& p);

  // ---- paths ----
  GameObject* resolvePath(const DataNode& node, GameObject* base);
  GameObject* childNamed(GameObject* parent, std::string_view name, const DataNode& node,
                         bool isOverride, bool indexed);
  GameObject* rootNamed(std::string_view name, const DataNode& node);
  GameObject* overrideTarget(GameObject& root, const DataNode& pathNode, const std::string& path);

  // LoadContext
  void deferObjectRef(HandleId* dst, const DataNode& path) override {
    refs_.push_back({dst, &path, base_, nullptr});
  }
  void deferComponentRef(HandleId* dst, const ClassInfo& cls, const DataNode& path) override {
    refs_.push_back({dst, &path, base_, &cls});
  }

  std::shared_ptr<const SourceConfig> cfg_;
  Engine* engine_;
  std::string name_;
  bool async_;
  Phase phase_ = Phase::Prepare;
  bool failed_ = false;
  std::string error_;

  // Keyed by normalized path. The files stay until the build object is destroyed, even after a
  // failure, because nodes are referred to by pointer throughout.
  std::unordered_map<std::string, std::unique_ptr<ParsedFile>> files_;
  // The chain of files being counted, outermost first; it supplies the names in a cycle message.
  std::vector<ParsedFile*> includeStack_;
  // Used as a stack: the last item is built next, which is why lists are pushed in reverse.
  std::vector<WorkItem> work_;
  std::vector<GameObject*> roots_;
  std::vector<DeferredRef> refs_;
  std::vector<Component*> eventComponents_;
  std::unordered_map<const ClassInfo*, bool> classHasEvents_;
  // Built on first use while references are resolved. The keys are views into the objects' own
  // names, so no object may be renamed, added or removed once an entry exists.
  std::unordered_map<const GameObject*,
                     std::unordered_map<std::string_view, std::pair<GameObject*, int>>>
      nameIndex_;
  GameObject* base_ = nullptr;  // the object whose component is being parsed
  std::size_t total_ = 0, built_ = 0, resolved_ = 0;
};

// Returns true when the build is over, whether it worked or failed; failed() tells which. An async
// build returns false between phases and when a budget is spent, while a synchronous one runs
// through all phases in one call.
bool FileSceneBuild::step() {
  if (phase_ == Phase::Done) return true;
  const std::size_t budget =
      async_ ? static_cast<std::size_t>(std::max(cfg_->options.objectsPerStep, 1))
             : std::numeric_limits<std::size_t>::max();
  try {
    if (phase_ == Phase::Prepare) {
      prepare();
      phase_ = Phase::Build;
      if (async_) return false;
    }
    if (phase_ == Phase::Build) {
      buildSome(budget);
      if (!work_.empty()) return false;
      phase_ = Phase::Resolve;
      if (async_) return false;
    }
    if (phase_ == Phase::Resolve) {
      // References get four times the object budget. The unlimited value is passed on as it is,
      // since multiplying it would wrap around.
      resolveSome(budget == std::numeric_limits<std::size_t>::max() ? budget : budget * 4);
      if (resolved_ < refs_.size()) return false;
      // The event check reads the target handles that resolving writes, so it waits until the last
      // reference is done.
      checkEventTargets();
      phase_ = Phase::Done;
    }
  } catch (const DataError& e) {
    // A DataError is passed on with its text as it stands. Other exceptions know nothing of the
    // scene, so its name is put in front.
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail("scene \"" + name_ + "\": " + e.what());
  }
  return true;
}

// Building covers 0.05 to 0.9 and resolving the rest. With 50 of 100 objects built the value is
// 0.05 + 0.425 = 0.475. It is held at 0.99 until the phase is Done, so 1 means finished, which
// includes a failed build.
float FileSceneBuild::progress() const {
  if (phase_ == Phase::Done) return 1.0f;
  if (phase_ == Phase::Prepare) return 0.0f;
  float p = 0.05f;
  if (total_) p += 0.85f * static_cast<float>(built_) / static_cast<float>(total_);
  if (phase_ == Phase::Resolve)
    p = 0.9f + (refs_.empty()
                    ? 0.1f
                    : 0.1f * static_cast<float>(resolved_) / static_cast<float>(refs_.size()));
  return std::min(p, 0.99f);
}

// Setting the phase to Done makes later calls of step() return at once. The result is true because
// a failed build is over too.
bool FileSceneBuild::fail(std::string message) {
  failed_ = true;
  error_ = std::move(message);
  discardAll();
  phase_ = Phase::Done;
  return true;
}

// Runs on failure and again in the destructor; the second run finds the lists empty. The other
// lists are cleared because they point at the discarded objects or into them.
void FileSceneBuild::discardAll() {
  for (GameObject* r : roots_) engine_->discardStaged(r);
  roots_.clear();
  work_.clear();
  refs_.clear();
  eventComponents_.clear();
  nameIndex_.clear();
}

// ---- files ----

fs::path FileSceneBuild::cookedPathFor(const fs::path& file) const {
  if (cfg_->cookDir.empty()) return {};
  fs::path rel = file.lexically_relative(cfg_->sceneDir);
  // A file outside the scene folder would land outside the cook folder too, so it gets an empty
  // path and is parsed on each load.
  if (rel.empty() || *rel.begin() == "..") return {};
  if (!cfg_->cookDirReady) {
    // The cooked folder ignores itself, so it never shows up as a change to commit.
    cfg_->cookDirReady = true;
    std::error_code ec;
    fs::create_directories(cfg_->cookDir, ec);
    if (!fs::exists(cfg_->cookDir / ".gitignore", ec))
      writeFileAtomically(cfg_->cookDir / ".gitignore", "*\n");
  }
  // The whole name is kept and extended: prefabs/orc.yaml in the scene folder becomes
  // prefabs/orc.yaml.cooked in the cook folder.
  fs::path cooked = cfg_->cookDir / rel;
  cooked += ".cooked";
  return cooked;
}

ParsedFile& FileSceneBuild::loadFile(const fs::path& path, std::string label) {
  auto f = std::make_unique<ParsedFile>();
  f->path = path;
  f->label = std::move(label);
  f->root = readDataFile(path, cookedPathFor(path));
  // The reference is taken before the pointer is moved. It stays valid as more files are added,
  // because the map holds the file by pointer.
  ParsedFile& ref = *f;
  files_[path.string()] = std::move(f);
  return ref;
}

// A plain name is looked up under "prefabs" in the scene folder; "./" and "../" start from the
// folder of the file that refers to it. From levels/one.yaml, "./orc" means levels/orc.yaml.
ParsedFile& FileSceneBuild::prefabFile(const DataNode& ref, const ParsedFile& from) {
  if (!ref.isScalar() || ref.scalar.empty())
    throw DataError(ref.mark, std::string("expected a prefab name, found ") + nodeKindName(ref));
  const std::string& name = ref.scalar;
  bool relative = name.starts_with("./") || name.starts_with("../");
  fs::path path = relative ? from.path.parent_path() / name : cfg_->sceneDir / "prefabs" / name;
  // Appended rather than replaced, so "orc.v2" becomes "orc.v2.yaml".
  if (path.extension() != ".yaml") path += ".yaml";
  // Two spellings of one path have to give the same key. Otherwise the file is loaded twice and an
  // include cycle could pass unnoticed through a different spelling.
  path = path.lexically_normal();
  auto it = files_.find(path.string());
  // Counting has already loaded every prefab the scene uses, so calls made while building end here
  // and read no files.
  if (it != files_.end()) return *it->second;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw DataError(ref.mark, "prefab \"" + name + "\" not found (no file " + path.string() + ")");
  ParsedFile& pf = loadFile(path, name);
  if (pf.root.isNull()) throw DataError(pf.root.mark, "empty prefab file \"" + name + "\"");
  return pf;
}

// ---- validation and counting ----

void FileSceneBuild::prepare() {
  fs::path path = (cfg_->sceneDir / (name_ + ".yaml")).lexically_normal();
  std::error_code ec;
  if (name_.empty() || !fs::is_regular_file(path, ec))
    throw DataError("scene \"" + name_ + "\" not found (no file " + path.string() + ")");
  ParsedFile& scene = loadFile(path, name_);
  const DataNode& root = scene.root;
  if (root.isNull())
    throw DataError(root.mark, "empty scene file (expected \"objects:\" with a list of objects)");
  if (!root.isMap())
    throw DataError(root.mark,
                    std::string("expected a map with \"objects:\", found ") + nodeKindName(root));
  for (const auto& [k, v] : root.entries)
    if (k != "objects")
      throw DataError(v.mark, "unknown scene key \"" + k + "\" (expected objects)");
  const DataNode* objects = root.find("objects");
  if (!objects) throw DataError(root.mark, "scene without \"objects:\"");
  // "objects:" with nothing after it is a valid empty scene: the total stays 0 and no work is
  // queued.
  if (objects->isNull()) return;
  if (!objects->isSequence())
    throw DataError(objects->mark,
                    std::string("expected a list of objects, found ") + nodeKindName(*objects));
  includeStack_.push_back(&scene);
  // All objects are counted and checked before the first one is created, so faults in the
  // structure are found while there is nothing to discard.
  for (const DataNode& o : objects->items) total_ += countObject(o, scene, false);
  includeStack_.pop_back();
  // Pushed in reverse because work is taken from the back; the first object in the file is then
  // built first.
  for (auto it = objects->items.rbegin(); it != objects->items.rend(); ++it)
    work_.push_back({&*it, nullptr, &scene});
}

// applyComponent later uses the class name and the registry entry without testing them, so what is
// checked here has to cover every component entry that gets built.
void FileSceneBuild::checkComponentEntry(const DataNode& entry) {
  if (!entry.isMap())
    throw DataError(
        entry.mark,
        std::string("expected a component {class: Name, fields...}, found ") + nodeKindName(entry));
  const DataNode* cls = entry.find("class");
  if (!cls || !cls->isScalar())
    throw DataError(cls ? cls->mark : entry.mark, "component without \"class: Name\"");
  const ClassInfo* info = Registry::get().find(cls->scalar);
  if (!info) throw DataError(cls->mark, "unknown component class \"" + cls->scalar + "\"");
  if (!info->create)
    throw DataError(cls->mark, "component class \"" + cls->scalar + "\" cannot be created");
  // Field names are checked while building, where each is looked up anyway.
}

// Checks an object node and returns how many objects building it will create. An override creates
// none itself, but children it adds do count. A prefab of 3 objects with one child added on the
// instance and another in an override gives 5.
std::size_t FileSceneBuild::countObject(const DataNode& n, ParsedFile& file, bool isOverride) {
  if (!n.isMap())
    throw DataError(n.mark, std::string("expected an object (a map of name, components, "
                                        "children...), found ") +
                                nodeKindName(n));
  const DataNode *prefab = nullptr, *name = nullptr, *comps = nullptr, *kids = nullptr,
                 *overrides = nullptr;
  for (const auto& [k, v] : n.entries) {
    const ObjectKey key = objectKey(k);
    switch (key) {
      case ObjectKey::Unknown:
        throw DataError(v.mark, "unknown object key \"" + k +
                                    "\" (expected name, tag, layer, active, position, rotation, "
                                    "scale, components, children, prefab or overrides)");
      case ObjectKey::Prefab:
      case ObjectKey::Overrides:
        if (isOverride) throw DataError(v.mark, "\"" + k + "\" is not allowed in an override");
        (key == ObjectKey::Prefab ? prefab : overrides) = &v;
        break;
      case ObjectKey::Name:
        name = &v;
        break;
      case ObjectKey::Components:
        comps = &v;
        break;
      case ObjectKey::Children:
        kids = &v;
        break;
      // The values of the other keys are checked by their parsers when applyBody reads them.
      default:
        break;
    }
  }
  if (name) {
    if (!name->isScalar() || name->scalar.empty())
      throw DataError(name->mark, "expected an object name");
    // References split paths at '/', so an object with a slash in its name could not be reached by
    // any path.
    if (name->scalar.find('/') != std::string::npos)
      throw DataError(name->mark, "object name \"" + name->scalar + "\" contains '/'");
  } else if (!prefab && !isOverride) {
    // A prefab file's root may leave its name out: it takes the prefab's name.
    if (&n != &file.root) throw DataError(n.mark, "object without \"name\"");
  }
  std::size_t count = isOverride ? 0 : 1;
  if (prefab) {
    ParsedFile& pf = prefabFile(*prefab, file);
    // Only files on the current include chain are in this state. When a includes b and b includes
    // a, the labels are gathered from a onward, giving "a -> b -> a". Without this test the
    // recursion would not end.
    if (pf.state == ParsedFile::State::Counting) {
      std::string chain;
      bool in = false;
      for (ParsedFile* f : includeStack_) {
        in = in || f == &pf;
        if (in) chain += f->label + " -> ";
      }
      throw DataError(prefab->mark, "prefab include cycle: " + chain + pf.label);
    }
    // The first use checks and counts the prefab; further instances reuse the stored number.
    if (pf.state == ParsedFile::State::Unvisited) {
      pf.state = ParsedFile::State::Counting;
      includeStack_.push_back(&pf);
      pf.objectCount = countObject(pf.root, pf, false);
      includeStack_.pop_back();
      pf.state = ParsedFile::State::Counted;
    }
    // Replaces the 1 set above instead of adding to it, because the prefab's root is the
    // instance's own object.
    count = pf.objectCount;
  }
  if (comps && !comps->isNull()) {
    if (!comps->isSequence())
      throw DataError(comps->mark,
                      std::string("expected a list of components, found ") + nodeKindName(*comps));
    for (const DataNode& c : comps->items) checkComponentEntry(c);
  }
  if (kids && !kids->isNull()) {
    if (!kids->isSequence())
      throw DataError(kids->mark, std::string("expected a list of child objects, found ") +
                                      nodeKindName(*kids));
    for (const DataNode& c : kids->items) count += countObject(c, file, false);
  }
  if (const DataNode* ov = overrides; ov && !ov->isNull()) {
    if (!prefab) throw DataError(ov->mark, "\"overrides\" need a \"prefab\" to override");
    if (!ov->isMap())
      throw DataError(ov->mark, std::string("expected a map from paths inside the prefab to "
                                            "overrides, found ") +
                                    nodeKindName(*ov));
    for (const auto& [path, body] : ov->entries) count += countObject(body, file, true);
  }
  return count;
}

// ---- building ----

void FileSceneBuild::buildSome(std::size_t budget) {
  const std::size_t start = built_;
  while (!work_.empty() && built_ - start < budget) {
    // Copied and popped first, because buildNode may push children onto the same vector and move
    // its elements.
    WorkItem item = work_.back();
    work_.pop_back();
    buildNode(*item.node, item.parent, *item.file, nullptr, true, nullptr);
  }
}

// For a prefab, the prefab's own tree is built first, then the keys of the instance are applied
// over it, then the overrides, so later values win. Other nodes create one object. Nested
// instances share the outermost Pending, which lets an outer override replace a value set further
// in.
GameObject* FileSceneBuild::buildNode(const DataNode& n, GameObject* parent, ParsedFile& file,
                                      Pending* pending, bool childrenToWork,
                                      const std::string* defaultName) {
  if (const DataNode* prefab = n.find("prefab")) {
    ParsedFile& pf = prefabFile(*prefab, file);
    Pending local;
    Pending* p = pending ? pending : &local;
    // The fallback name is the file's name without folder or extension: "./enemies/orc" gives
    // "orc".
    std::string stem = fs::path(pf.label).stem().string();
    // Children are built at once here rather than queued, because the overrides below have to find
    // them.
    GameObject* r = buildNode(pf.root, parent, pf, p, false, &stem);
    if (defaultName && !n.find("name")) r->name = *defaultName;  // a prefab made of a prefab
    applyBody(*r, n, file, p, true, false);
    // Applied after the instance's own keys, so an override can also reach children that the
    // instance added.
    if (const DataNode* ov = n.find("overrides"))
      for (const auto& [path, body] : ov->entries) {
        GameObject* target = overrideTarget(*r, body, path);
        applyBody(*target, body, file, p, true, false);
      }
    // Only the outermost instance parses the collected values. A nested one leaves them, since an
    // outer body may still replace them.
    if (!pending) flush(local);
    return r;
  }
  const DataNode* name = n.find("name");
  GameObject* o = engine_->createStaged(name ? name->scalar : *defaultName, parent);
  // Recorded before the body is applied, so a fault in the body still finds the object in the list
  // to discard.
  if (!parent) roots_.push_back(o);
  ++built_;
  applyBody(*o, n, file, pending, false, childrenToWork);
  return o;
}

// Applies the keys in file order. With existing set, the object came from a prefab, so it may be
// renamed and its components are reused where possible.
void FileSceneBuild::applyBody(GameObject& o, const DataNode& n, ParsedFile& file, Pending* pending,
                               bool existing, bool childrenToWork) {
  for (const auto& [k, v] : n.entries) {
    switch (objectKey(k)) {
      case ObjectKey::Name:
        if (existing) o.name = v.scalar;
        break;
      case ObjectKey::Tag:
        // Properties of the object itself are not held in Pending: an instance or override simply
        // parses its value over the earlier one.
        typeOf<std::string>().parse(typeOf<std::string>(), &o.tag, v, *this);
        break;
      case ObjectKey::Layer:
        typeOf<int>().parse(typeOf<int>(), &o.layer, v, *this);
        break;
      case ObjectKey::Active: {
        bool on = true;
        typeOf<bool>().parse(typeOf<bool>(), &on, v, *this);
        o.setActive(on);
        break;
      }
      case ObjectKey::Position:
        typeOf<Vec3>().parse(typeOf<Vec3>(), &o.transform.localPosition, v, *this);
        break;
      case ObjectKey::Rotation:
        typeOf<Quat>().parse(typeOf<Quat>(), &o.transform.localRotation, v, *this);
        break;
      case ObjectKey::Scale:
        typeOf<Vec3>().parse(typeOf<Vec3>(), &o.transform.localScale, v, *this);
        break;
      case ObjectKey::Components:
        for (const DataNode& entry : v.items) applyComponent(o, entry, pending, existing);
        break;
      case ObjectKey::Children:
        // Outside prefabs, children are queued so an async build can pause between them. The
        // reverse order makes them come off the stack in file order, ahead of the object's later
        // siblings.
        if (childrenToWork) {
          for (auto it = v.items.rbegin(); it != v.items.rend(); ++it)
            work_.push_back({&*it, &o, &file});
        } else {
          for (const DataNode& child : v.items) buildNode(child, &o, file, pending, false, nullptr);
        }
        break;
      case ObjectKey::Prefab:  // handled by buildNode
      case ObjectKey::Overrides:
      case ObjectKey::Unknown:  // refused while counting
        break;
    }
  }
}

// Field values go to Pending inside a prefab instance and are parsed at once elsewhere.
void FileSceneBuild::applyComponent(GameObject& o, const DataNode& entry, Pending* pending,
                                    bool existing) {
  const ClassInfo& cls = *Registry::get().find(entry.find("class")->scalar);
  Component* c = nullptr;
  // Reuses the first component of exactly this class; one of a derived class does not match. On a
  // new object this search is skipped, so two entries of the same class make two components.
  if (existing)
    for (Component* have : o.components())
      if (&have->classInfo() == &cls) {
        c = have;
        break;
      }
  if (!c) {
    c = o.addComponent(cls);
    auto [it, added] = classHasEvents_.emplace(&cls, false);
    // The class and its bases are searched for event fields once per class, on the first component
    // of it. The answer decides whether checkEventTargets has to visit the component.
    if (added)
      for (const ClassInfo* k = &cls; k && !it->second; k = k->base())
        for (const FieldInfo& f : k->fields) it->second = it->second || typeHasEvents(*f.type);
    if (it->second) eventComponents_.push_back(c);
  }
  for (const auto& [k, v] : entry.entries) {
    if (k == "class") continue;
    // Takes effect immediately, even inside a prefab, and a later body simply sets it again. A
    // class field called "enabled" or "class" cannot be set from a file, because these keys are
    // taken before the field lookup.
    if (k == "enabled") {
      bool on = true;
      typeOf<bool>().parse(typeOf<bool>(), &on, v, *this);
      c->setEnabled(on);
      continue;
    }
    const FieldInfo* f = cls.field(k);
    if (!f) throw DataError(v.mark, "unknown field \"" + k + "\" of class " + cls.name);
    if (pending)
      pending->set(c, f, &v);
    else
      parseField(*c, *f, v);
  }
}

void FileSceneBuild::parseField(Component& c, const FieldInfo& f, const DataNode& v) {
  // Has to be set before parsing, because the parser may call deferObjectRef or deferComponentRef,
  // which store it.
  base_ = &c.object();
  f.type->parse(*f.type, f.address(&c), v, *this);
}

void FileSceneBuild::flush(Pending& p) {
  for (const auto& comp : p.comps)
    for (const auto& [f, v] : comp.fields) parseField(*comp.c, *f, *v);
}

// ---- references ----

void FileSceneBuild::resolveSome(std::size_t budget) {
  // The budget is cut to the number of references before the addition, since the unlimited value
  // would overflow the sum.
  const std::size_t end = std::min(refs_.size(), resolved_ + std::min(budget, refs_.size()));
  for (; resolved_ < end; ++resolved_) {
    const DeferredRef& r = refs_[resolved_];
    // Every object exists by now, so a reference may name an object that comes later in the file.
    GameObject* target = resolvePath(*r.path, r.base);
    if (!r.cls) {
      *r.dst = target->handle();
      continue;
    }
    Component* c = target->getComponent(*r.cls);
    if (!c)
      throw DataError(r.path->mark, "dangling reference \"" + r.path->scalar + "\": object \"" +
                                        target->path() + "\" has no " + r.cls->name + " component");
    *r.dst = c->handle();
  }
}

// An event call bound to an object without the called class would fail at every raise; report
// it at load time instead.
void FileSceneBuild::checkEventTargets() {
  for (Component* c : eventComponents_)
    for (const ClassInfo* k = &c->classInfo(); k; k = k->base())
      for (const FieldInfo& f : k->fields) {
        if (!typeHasEvents(*f.type)) continue;
        forEachEvent(*f.type, f.address(c), [&](SceneEvent& ev) {
          for (SceneEventCall& call : ev.calls) {
            // A call without a target is left alone; only a bound object that lacks the class is
            // an error.
            GameObject* target = call.target.get();
            if (!target || target->getComponent(*call.cls)) continue;
            std::string what = "event call " + call.cls->name + "." + call.op->name +
                               ": object \"" + target->path() + "\" has no " + call.cls->name +
                               " component";
            // The call keeps no file position, so it is found through the deferred reference that
            // wrote this very handle. The linear search runs only when there is an error to
            // report.
            for (const DeferredRef& r : refs_)
              if (r.dst == &call.target.rawId()) throw DataError(r.path->mark, what);
            throw DataError(what);
          }
        });
      }
}

GameObject* FileSceneBuild::rootNamed(std::string_view name, const DataNode& node) {
  // The scene's own roots come first: when both the new scene and a kept object have a "Player",
  // the reference means the new one.
  GameObject* found = childNamed(nullptr, name, node, false, true);
  if (found) return found;
  // Not in the scene: objects kept from earlier scenes.
  int count = 0;
  for (GameObject* r : engine_->roots())
    if (r->survivesSceneChange() && !r->destroyed() && r->name == name)
      found = found ? found : r, ++count;
  if (count > 1)
    throw DataError(node.mark, "ambiguous reference \"" + node.scalar +
                                   "\": " + std::to_string(count) + " kept objects are named \"" +
                                   std::string(name) + "\"");
  if (!found)
    throw DataError(node.mark, "dangling reference \"" + node.scalar + "\": no object \"" +
                                   std::string(name) + "\" at the top of the scene");
  return found;
}

// The child of `parent` (nullptr: the build's roots) named `name`; nullptr for a missing root,
// an error for a missing child or several of the same name.
GameObject* FileSceneBuild::childNamed(GameObject* parent, std::string_view name,
                                       const DataNode& node, bool isOverride, bool indexed) {
  const std::vector<GameObject*>& kids = parent ? parent->children() : roots_;
  GameObject* found = nullptr;
  int count = 0;
  // Up to eight children are simply scanned. For more, the first lookup builds an index of names
  // for that parent, which pays off when many references pass through it.
  if (indexed && kids.size() > 8) {
    auto [it, added] = nameIndex_.try_emplace(parent);
    if (added)
      for (GameObject* k : kids) {
        auto& e = it->second[k->name];
        // Keeps the first object of each name and counts all of them, so duplicates are reported
        // only when a reference uses the name.
        if (!e.first) e.first = k;
        ++e.second;
      }
    auto hit = it->second.find(name);
    if (hit != it->second.end()) found = hit->second.first, count = hit->second.second;
  } else {
    // Goes on after a match, because a second object of the same name has to be noticed.
    for (GameObject* k : kids)
      if (k->name == name) found = found ? found : k, ++count;
  }
  const std::string what = isOverride ? "override target \"" : "reference \"";
  if (count > 1)
    throw DataError(node.mark, "ambiguous " + what + node.scalar +
                                   "\": " + (parent ? "\"" + parent->path() + "\" has " : "") +
                                   std::to_string(count) + (parent ? " children" : " objects") +
                                   " named \"" + std::string(name) + "\"");
  // A missing root is not an error here: rootNamed still has to look among the kept objects.
  if (!found && parent)
    throw DataError(node.mark, (isOverride ? "unknown " : "dangling ") + what + node.scalar +
                                   "\": \"" + parent->path() + "\" has no child \"" +
                                   std::string(name) + "\"");
  return found;
}

// Walks the path one name at a time. From Key inside Room, "../Door/Handle" goes up to Room, then
// down to Door and Handle. A path without a leading dot part starts at the top of the scene, so
// "/Room/Door" and "Room/Door" are the same.
GameObject* FileSceneBuild::resolvePath(const DataNode& node, GameObject* base) {
  std::string_view p = node.scalar;
  // The slash is part of the test, so an object called ".hidden" is still looked up by name at the
  // top.
  const bool relative = p == "." || p == ".." || p.starts_with("./") || p.starts_with("../");
  if (!relative && p.starts_with('/')) p.remove_prefix(1);
  GameObject* cur = relative ? base : nullptr;
  bool first = !relative;
  while (true) {
    auto slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    // Catches an empty reference, a doubled slash as in "A//B" and a slash at the end.
    if (part.empty()) throw DataError(node.mark, "empty name in reference \"" + node.scalar + "\"");
    if (first) {
      cur = rootNamed(part, node);
      first = false;
    } else if (part == "..") {
      // Objects at the top have no parent to go through, so one root refers to another by its name
      // and not by "../".
      if (!cur->parent())
        throw DataError(node.mark, "dangling reference \"" + node.scalar + "\": \"" + cur->path() +
                                       "\" has no parent");
      cur = cur->parent();
    } else if (part != ".") {
      cur = childNamed(cur, part, node, false, true);
    }
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return cur;
}

GameObject* FileSceneBuild::overrideTarget(GameObject& root, const DataNode& body,
                                           const std::string& path) {
  // Override keys carry no mark of their own; the override's body stands for them.
  DataNode at;
  at.kind = DataNode::Kind::Scalar;
  at.scalar = path;
  at.mark = body.mark;
  std::string_view p = path;
  // "./Body/Turret" and "Body/Turret" name the same object, both below the prefab's root.
  if (p.starts_with("./")) p.remove_prefix(2);
  GameObject* cur = &root;
  while (true) {
    auto slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    // The root itself is changed through the keys of the instance, so "." is refused here, as are
    // ".." and empty parts.
    if (part.empty() || part == "." || part == "..")
      throw DataError(body.mark,
                      "override target \"" + path + "\" must name objects below the prefab's root");
    // Looks without the index, since objects are still being added and renamed at this stage and
    // an index made now would go out of date.
    cur = childNamed(cur, part, at, true, false);
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return cur;
}

}  // namespace

// ---- the file scene source ----

SceneSource fileSceneSource(fs::path sceneDir, SceneFileOptions options) {
  auto cfg = std::make_shared<SourceConfig>();
  // File paths are normalized before cookedPathFor compares them with this folder name by name, so
  // the folder needs the same form.
  cfg->sceneDir = sceneDir.lexically_normal();
  // With cooking off, cookDir stays empty, which is what cookedPathFor tests. The options are read
  // here before they are moved below.
  if (options.cook)
    cfg->cookDir = options.cookDir.empty() ? cfg->sceneDir / ".cooked" : options.cookDir;
  cfg->options = std::move(options);
  // The function and each build it makes share the settings, so a build can outlive the source
  // that started it.
  return [cfg = std::shared_ptr<const SourceConfig>(cfg)](const std::string& name, bool async) {
    return std::unique_ptr<SceneBuild>(std::make_unique<FileSceneBuild>(cfg, name, async));
  };
}

}  // namespace elimia
