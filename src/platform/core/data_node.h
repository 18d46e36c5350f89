// A parsed data tree with source positions: what scene and prefab files become before the
// registry turns them into objects and field values. Kept independent of the file parser so
// that field parsing, error messages and cooked scenes share one form.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elimia {

struct SourceMark {
  const std::string* file = nullptr;  // interned; lives for the whole run
  int line = 0;                       // 1-based
  int column = 0;                     // 1-based
  std::string str() const;            // "file:line:column"
};

// Interns a file name so that marks can point at it cheaply.
const std::string* internFileName(std::string_view name);

struct DataNode {
  enum class Kind { Null, Scalar, Sequence, Map };
  Kind kind = Kind::Null;
  std::string scalar;
  bool quoted = false;
  std::vector<DataNode> items;                            // Sequence
  std::vector<std::pair<std::string, DataNode>> entries;  // Map, in source order
  SourceMark mark;

  // Defined out of line: the members hold DataNode before it is complete, which clang (with
  // libstdc++) refuses to instantiate inside the class.
  DataNode();
  DataNode(const DataNode&);
  DataNode(DataNode&&) noexcept;
  DataNode& operator=(const DataNode&);
  DataNode& operator=(DataNode&&) noexcept;
  ~DataNode();

  bool isNull() const { return kind == Kind::Null; }
  bool isScalar() const { return kind == Kind::Scalar; }
  bool isSequence() const { return kind == Kind::Sequence; }
  bool isMap() const { return kind == Kind::Map; }
  const DataNode* find(std::string_view key) const;
};

// A fault in scene data: the message already starts with "file:line:column: ".
class DataError : public std::runtime_error {
 public:
  DataError(const SourceMark& at, const std::string& what);
  explicit DataError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace elimia
