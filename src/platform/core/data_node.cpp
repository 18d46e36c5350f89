// Source marks, file-name interning and lookups in data trees.
#include "platform/core/data_node.h"

#include <memory>
#include <set>

namespace elimia {

DataNode::DataNode() = default;
DataNode::DataNode(const DataNode&) = default;
DataNode::DataNode(DataNode&&) noexcept = default;
DataNode& DataNode::operator=(const DataNode&) = default;
DataNode& DataNode::operator=(DataNode&&) noexcept = default;
DataNode::~DataNode() = default;

const std::string* internFileName(std::string_view name) {
  // A set's elements do not move when others are added, so the returned pointers stay valid.
  // std::less<> allows lookup by string_view without building a string.
  static std::set<std::string, std::less<>> names;
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(name).first;
  return &*it;
}

std::string SourceMark::str() const {
  // A mark without a file reads like "<data>:3:7".
  return (file ? *file : std::string("<data>")) + ":" + std::to_string(line) + ":" +
         std::to_string(column);
}

const DataNode* DataNode::find(std::string_view key) const {
  // Entries are scanned in source order, so the first of duplicate keys wins; a node without
  // entries gives null. The result points into this node and must not outlive it or a change to
  // its entries.
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

DataError::DataError(const SourceMark& at, const std::string& what)
    : std::runtime_error(at.str() + ": " + what) {}

}  // namespace elimia
