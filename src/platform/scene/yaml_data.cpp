// YAML text to data trees: parseYamlData builds a DataNode tree straight from yaml-cpp's parser
// events, with each node's file, line and column, for the scene build and the cooked copies.
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <istream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/scene/scene_data.h"

namespace elimia {

namespace {

// Bounds on one file: values after alias expansion (the anchors' copies included), bytes of text
// in them, and nesting depth. A few hundred bytes of aliases can otherwise expand to gigabytes.
constexpr std::size_t kMaxValues = 1'000'000;
constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxDepth = 128;

SourceMark markAt(const std::string* file, const YAML::Mark& m) {
  return {file, m.line < 0 ? 1 : m.line + 1, m.column < 0 ? 1 : m.column + 1};
}

// A read-only stream over text that is not copied.
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(std::string_view s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

// Builds the data tree straight from parser events (much cheaper than yaml-cpp's node graph).
class TreeBuilder : public YAML::EventHandler {
 public:
  explicit TreeBuilder(const std::string* file) : file_(file) {}

  DataNode root;
  int documents = 0;

  void OnDocumentStart(const YAML::Mark& m) override {
    if (++documents > 1)
      throw DataError(markAt(file_, m), "expected one YAML document, found more");
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& m, YAML::anchor_t a) override {
    DataNode n;
    n.mark = markAt(file_, m);
    grow(n.mark, 1, 0);
    if (DataNode* p = attach(std::move(n), true)) remember(a, *p, 1, 0);
  }
  void OnAlias(const YAML::Mark& m, YAML::anchor_t a) override {
    auto it = anchors_.find(a);
    if (it == anchors_.end()) throw DataError(markAt(file_, m), "alias of an unknown anchor");
    grow(markAt(file_, m), it->second.values, it->second.bytes);
    DataNode copy = it->second.node;
    attach(std::move(copy), false);
  }
  void OnScalar(const YAML::Mark& m, const std::string& tag, YAML::anchor_t a,
                const std::string& value) override {
    DataNode n;
    n.kind = DataNode::Kind::Scalar;
    n.scalar = value;
    n.quoted = tag == "!";
    n.mark = markAt(file_, m);
    grow(n.mark, 1, value.size());
    if (DataNode* p = attach(std::move(n), false)) remember(a, *p, 1, value.size());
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
  struct Frame {
    DataNode* node = nullptr;
    YAML::anchor_t anchor = 0;
    bool expectKey = true;
    std::string key;
    SourceMark keyMark;
    std::unordered_set<std::string> keys;  // filled once a map grows large
    std::size_t valuesBefore = 0, bytesBefore = 0;
  };
  struct Anchored {
    DataNode node;
    std::size_t values = 0, bytes = 0;  // what one alias of it adds
  };

  void grow(const SourceMark& at, std::size_t values, std::size_t bytes) {
    values_ += values;
    bytes_ += bytes;
    if (values_ > kMaxValues)
      throw DataError(at, "the file expands to more than " + std::to_string(kMaxValues) +
                              " values (through aliases or anchors?)");
    if (bytes_ > kMaxTextBytes)
      throw DataError(at, "the file expands to more than " + std::to_string(kMaxTextBytes >> 20) +
                              " MiB of text (through aliases or anchors?)");
  }

  void open(DataNode::Kind kind, const YAML::Mark& m, YAML::anchor_t a) {
    DataNode n;
    n.kind = kind;
    n.mark = markAt(file_, m);
    if (stack_.size() >= kMaxDepth)
      throw DataError(n.mark, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    grow(n.mark, 1, 0);
    DataNode* p = attach(std::move(n), false);
    Frame& f = stack_.emplace_back();
    f.node = p;
    f.anchor = a;
    f.valuesBefore = values_ - 1;
    f.bytesBefore = bytes_;
  }
  void close() {
    Frame& f = stack_.back();
    if (f.anchor) remember(f.anchor, *f.node, values_ - f.valuesBefore, bytes_ - f.bytesBefore);
    stack_.pop_back();
  }
  // The anchor table keeps a copy of each anchored subtree, and a copy costs what the values in
  // it cost: it counts against the bounds, so that anchors nested round a large subtree cannot
  // copy it over and over unbounded.
  void remember(YAML::anchor_t a, const DataNode& n, std::size_t values, std::size_t bytes) {
    if (!a) return;
    grow(n.mark, values, bytes);
    anchors_[a] = Anchored{n, values, bytes};
  }

  // Places a finished or opening node into its parent; returns where it lives, or nullptr for a
  // map key (kept in the frame until its value arrives).
  DataNode* attach(DataNode&& n, bool isNull) {
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    Frame& f = stack_.back();
    if (f.node->isSequence()) {
      f.node->items.push_back(std::move(n));
      return &f.node->items.back();
    }
    if (f.expectKey) {
      if (!n.isScalar())
        throw DataError(n.mark, n.isNull() ? "empty map key" : "map keys must be plain names");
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
  std::unordered_map<YAML::anchor_t, Anchored> anchors_;
  std::size_t values_ = 0, bytes_ = 0;
};

}  // namespace

DataNode parseYamlData(std::string_view text, const std::string& fileName) {
  const std::string* file = internFileName(fileName);
  ViewBuf buf(text);
  std::istream in(&buf);
  TreeBuilder builder(file);
  try {
    YAML::Parser parser(in);
    while (parser.HandleNextDocument(builder)) {
    }
  } catch (const YAML::Exception& e) {
    throw DataError(markAt(file, e.mark), "YAML syntax error: " + e.msg);
  }
  if (builder.documents == 0) builder.root.mark = {file, 1, 1};
  return std::move(builder.root);
}

}  // namespace elimia
