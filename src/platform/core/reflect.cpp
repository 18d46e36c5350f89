// Registry storage and the parsing of scene data into typed field values.
#include "platform/core/reflect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_event.h"

namespace elimia {

// A function-local static is built on the first call, so a class that registers during static
// initialisation finds the registry ready, whichever source file is initialised first.
Registry& Registry::get() {
  static Registry r;
  return r;
}

// An unknown name gives null, not an error; parseEventCalls turns that null into a DataError that
// points at the place in the scene data.
const ClassInfo* Registry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// Takes ownership of info and returns the stored object. Both checks throw before anything is
// stored, so a refused class leaves the registry as it was. The index is the order of
// registration, counted from 0, while frameRank is the place in ranked_ and may change with each
// later registration.
ClassInfo& Registry::add(std::unique_ptr<ClassInfo> info) {
  // The every-frame lists of a running engine are indexed by the frame ranks worked out below;
  // a class registered later would move every rank under them.
  if (Engine::exists())
    throw std::logic_error("component class " + info->name +
                           " registered while an engine exists; classes register at start-up");
  if (byName_.count(info->name))
    throw std::logic_error("component class registered twice: " + info->name);
  info->index = static_cast<int>(order_.size());
  // The reference is to the object itself, not to the unique_ptr, so it stays valid after info is
  // moved into owned_. The raw pointer for order_ has to be taken before that move, which leaves
  // info null.
  ClassInfo& ref = *info;
  order_.push_back(info.get());
  owned_.push_back(std::move(info));
  byName_.emplace(ref.name, &ref);
  // Frame ranks follow (frameOrder, name), whatever order the classes registered in. Classes
  // register during static initialisation, before any engine fills its every-frame lists. The
  // new class goes into its place in the ranked list and every class from there on moves up
  // one rank: an insertion, where sorting the whole list again for each class cost more than a
  // million instructions at start-up.
  auto before = [](const ClassInfo* a, const ClassInfo* b) {
    // Names are unique by the check above, so no two classes compare equal and the ranking doesn't
    // depend on the order of registration.
    return a->frameOrder != b->frameOrder ? a->frameOrder < b->frameOrder : a->name < b->name;
  };
  // For example, with A and C at frameOrder 0 and D at 5 in the list, adding B at 0 finds C as the
  // first class after it. B takes rank 1, C moves to 2, D to 3, and A keeps 0.
  const auto at =
      ranked_.insert(std::upper_bound(ranked_.begin(), ranked_.end(), &ref, before), &ref);
  for (auto it = at; it != ranked_.end(); ++it)
    (*it)->frameRank = static_cast<int>(it - ranked_.begin());
  return ref;
}

// Walks from this class up through its bases and compares addresses, so each class must have a
// single ClassInfo. A class counts as being itself.
bool ClassInfo::isA(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base())
    if (c == &other) return true;
  return false;
}

// The class's own fields are searched before those of its bases, so a field that repeats an
// inherited name hides the inherited one.
const FieldInfo* ClassInfo::field(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base())
    for (const auto& f : c->fields)
      if (f.name == n) return &f;
  return nullptr;
}

// Searches in the same order as field(): an operation of the derived class wins over one of the
// same name in a base, and inherited operations can be called through the derived class's name.
const OpInfo* ClassInfo::op(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base())
    for (const auto& o : c->ops)
      if (o.name == n) return &o;
  return nullptr;
}

// Records have no base chain, so only the type's own list is searched. Null tells parseRecord that
// the key is unknown.
const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const char* argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None:
      return "no argument";
    case ArgKind::Int:
      return "int";
    case ArgKind::Float:
      return "float";
    case ArgKind::Bool:
      return "bool";
    case ArgKind::Text:
      return "text";
  }
  // Reached only when k holds a value that is none of the cases above.
  return "?";
}

// Only writes the log line; leaving the operation uncalled is up to the caller.
void reportArgMismatch(const Component& c, ArgKind expected) {
  Log::error("call: an operation of " + c.classInfo().name + " needs " + argKindName(expected) +
             " argument; the call is skipped");
}

namespace {
// The whole text must be one decimal integer: "+7" gives 7, while "3.0", "12a" and 3000000000
// (beyond 32 bits) fail. from_chars takes no leading plus, so it is removed first. On failure out
// may already hold a partial result, as 12 does for "12a", so callers must not use it.
bool parseIntText(std::string_view s, int& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}
bool parseFloatText(std::string_view s, float& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // Plain decimal numbers (nearly every number of a scene) are read without a copy; both readers
  // round correctly, so they agree. What from_chars leaves (hexadecimal, leading space, a value
  // out of range) goes to strtof, which decides as before.
  float fast;
  // "0x10" shows why the end pointer is checked: from_chars succeeds on the "0" and stops at the
  // x, so the text goes on to strtof, which reads 16. Infinity and NaN are turned away here and
  // again below.
  if (const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), fast);
      ec == std::errc() && p == s.data() + s.size() && std::isfinite(fast)) {
    out = fast;
    return true;
  }
  // strtof needs a terminating zero, which a string_view doesn't promise. A number too large, such
  // as 1e999, comes back infinite and is refused; one too small comes back as zero or nearly so
  // and is accepted.
  std::string tmp(s);
  char* end = nullptr;
  out = std::strtof(tmp.c_str(), &end);
  return end == tmp.c_str() + tmp.size() && std::isfinite(out);
}
bool parseBoolText(std::string_view s, bool& out) {
  if (s == "true" || s == "True" || s == "yes" || s == "on") return out = true, true;
  if (s == "false" || s == "False" || s == "no" || s == "off") return out = false, true;
  return false;
}
}  // namespace

// Parses into a local first for Int, Float and Bool, so out keeps its old value when the text
// doesn't fit. Text accepts anything, including an empty string.
bool parseOpArg(ArgKind kind, std::string_view text, OpArg& out) {
  switch (kind) {
    case ArgKind::None:
      out = std::monostate{};
      // An operation without an argument accepts an empty text but no other.
      return text.empty();
    case ArgKind::Int: {
      int v;
      if (!parseIntText(text, v)) return false;
      out = v;
      return true;
    }
    case ArgKind::Float: {
      float v;
      if (!parseFloatText(text, v)) return false;
      out = v;
      return true;
    }
    case ArgKind::Bool: {
      bool v;
      if (!parseBoolText(text, v)) return false;
      out = v;
      return true;
    }
    case ArgKind::Text:
      out = std::string(text);
      return true;
  }
  return false;
}

// Text is put in quotes so that the text "3" can be told from the number 3; quotes inside it are
// not escaped.
std::string formatOpArg(const OpArg& a) {
  struct V {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(float f) const { return detail::formatFloat(&f); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
  };
  return std::visit(V{}, a);
}

// Calls f with every handle id inside the value v of type t, going down through arrays and
// records. The flag is true for component references and false for object references, including
// event targets. f gets the id by reference and can rewrite it in place.
void visitRefs(const TypeInfo& t, void* v, const std::function<void(HandleId&, bool)>& f) {
  switch (t.kind) {
    case TypeKind::ObjectRef:
      f(static_cast<ObjectRef*>(v)->rawId(), false);
      break;
    case TypeKind::ComponentRef:
      f(*reinterpret_cast<HandleId*>(v), true);
      break;
    case TypeKind::Array:
      // Arrays of plain values are passed over without visiting each element. This relies on the
      // order of TypeKind: a kind that can hold references must not come before ObjectRef, or
      // arrays of it would be missed.
      if (t.element->kind >= TypeKind::ObjectRef)
        for (std::size_t i = 0, n = t.size(v); i < n; ++i) visitRefs(*t.element, t.at(v, i), f);
      break;
    case TypeKind::Record:
      for (const auto& fi : t.fields) visitRefs(*fi.type, fi.address(v), f);
      break;
    case TypeKind::Event:
      for (auto& c : static_cast<SceneEvent*>(v)->calls) f(c.target.rawId(), false);
      break;
    default:
      break;
  }
}

void parseEventCalls(SceneEvent& ev, const DataNode& n, LoadContext& ctx, ArgKind valueKind,
                     const char* what) {
  // Cleared before anything else, so a null node means an event with no calls and reading an event
  // twice doesn't add to the first list.
  ev.calls.clear();
  if (n.isNull()) return;
  if (!n.isSequence())
    throw DataError(n.mark, std::string("expected a list of calls for a ") + what);
  ev.calls.reserve(n.items.size());  // targets are resolved later through pointers into it
  for (const DataNode& item : n.items) {
    if (!item.isMap()) throw DataError(item.mark, "expected {target, call, arg} for an event call");
    const DataNode* target = item.find("target");
    const DataNode* call = item.find("call");
    const DataNode* arg = item.find("arg");
    // A misspelt key is reported instead of ignored; otherwise a call with "agr" would lose its
    // argument without a word.
    for (const auto& [k, v] : item.entries)
      if (k != "target" && k != "call" && k != "arg")
        throw DataError(v.mark, "unknown key \"" + k + "\" in an event call");
    if (!call || !call->isScalar())
      throw DataError(item.mark, "event call without \"call: Class.Operation\"");
    // Splits at the first dot: "Door.Open" gives class Door and operation Open.
    auto dot = call->scalar.find('.');
    if (dot == std::string::npos)
      throw DataError(call->mark, "expected Class.Operation, found \"" + call->scalar + "\"");
    std::string cls = call->scalar.substr(0, dot), opName = call->scalar.substr(dot + 1);
    SceneEventCall c;
    c.cls = Registry::get().find(cls);
    if (!c.cls) throw DataError(call->mark, "unknown class \"" + cls + "\"");
    c.op = c.cls->op(opName);
    if (!c.op) throw DataError(call->mark, "unknown operation \"" + opName + "\" of class " + cls);
    // A null arg counts as absent. Without one, the operation must either take nothing or take
    // exactly the kind of value the event carries (valueKind). An Int operation on a Float event
    // is refused, since no conversion is made.
    if (arg && !arg->isNull()) {
      if (!arg->isScalar() || !parseOpArg(c.op->arg, arg->scalar, c.arg))
        throw DataError(arg->mark, "argument \"" + arg->scalar + "\" does not fit " + cls + "." +
                                       opName + " (takes " + argKindName(c.op->arg) + ")");
    } else if (c.op->arg != ArgKind::None && valueKind == ArgKind::None) {
      throw DataError(call->mark,
                      cls + "." + opName + " needs an argument (" + argKindName(c.op->arg) + ")");
    } else if (c.op->arg != ArgKind::None && c.op->arg != valueKind) {
      throw DataError(call->mark, cls + "." + opName + " takes " + argKindName(c.op->arg) +
                                      ": give it an argument, or bind an operation that takes " +
                                      "the event's value (" + argKindName(valueKind) + ")");
    }
    if (!target) throw DataError(item.mark, "event call without a target object");
    // The call goes into the list before its target is parsed, because parseObjectRef hands the
    // address of the target's id to ctx; the address of the local c would be dead by the time it
    // is filled in.
    ev.calls.push_back(std::move(c));
    detail::parseObjectRef(typeOf<ObjectRef>(), &ev.calls.back().target, *target, ctx);
  }
}

namespace detail {

// Returns the node it was given, so a parser can check it and read its scalar in one expression.
static const DataNode& scalarOrThrow(const TypeInfo& t, const DataNode& n) {
  if (!n.isScalar())
    throw DataError(n.mark, "expected " + t.name + ", found a " +
                                (n.isMap()        ? "map"
                                 : n.isSequence() ? "list"
                                                  : "null value"));
  return n;
}

// This is the signature parseArray and parseRecord call through TypeInfo::parse. d must point at a
// live object of the C++ type t describes, since the cast can't check it.
void parseBool(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  if (!parseBoolText(scalarOrThrow(t, n).scalar, *static_cast<bool*>(d)))
    throw DataError(n.mark, "expected bool (true or false), found \"" + n.scalar + "\"");
}
void parseInt(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  if (!parseIntText(scalarOrThrow(t, n).scalar, *static_cast<int*>(d)))
    throw DataError(n.mark, "expected int, found \"" + n.scalar + "\"");
}
void parseFloat(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  if (!parseFloatText(scalarOrThrow(t, n).scalar, *static_cast<float*>(d)))
    throw DataError(n.mark, "expected float, found \"" + n.scalar + "\"");
}
// Null means an empty text. Any other scalar is kept exactly as written, so 007 stays "007".
void parseText(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  if (n.isNull()) {
    static_cast<std::string*>(d)->clear();
    return;
  }
  *static_cast<std::string*>(d) = scalarOrThrow(t, n).scalar;
}

// Needs exactly count numbers. Callers pass a local array and assign the result afterwards, so a
// bad list throws before their target has changed.
static void parseFloats(const TypeInfo& t, const DataNode& n, float* out, std::size_t count) {
  if (!n.isSequence() || n.items.size() != count)
    throw DataError(n.mark,
                    "expected " + t.name + " as a list of " + std::to_string(count) + " numbers");
  for (std::size_t i = 0; i < count; ++i) {
    const DataNode& item = n.items[i];
    if (!item.isScalar() || !parseFloatText(item.scalar, out[i]))
      throw DataError(item.mark,
                      "expected a number in " + t.name + ", found \"" + item.scalar + "\"");
  }
}
void parseVec2(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  float f[2];
  parseFloats(t, n, f, 2);
  *static_cast<Vec2*>(d) = {f[0], f[1]};
}
void parseVec3(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  float f[3];
  parseFloats(t, n, f, 3);
  *static_cast<Vec3*>(d) = {f[0], f[1], f[2]};
}
void parseVec4(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  float f[4];
  parseFloats(t, n, f, 4);
  *static_cast<Vec4*>(d) = {f[0], f[1], f[2], f[3]};
}
// Rotations are written as three Euler angles in degrees, or four quaternion components.
void parseQuat(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  float f[4];
  // The length of the list decides the form: three numbers are angles, and anything else must pass
  // as four components or parseFloats throws.
  if (n.isSequence() && n.items.size() == 3) {
    parseFloats(t, n, f, 3);
    *static_cast<Quat*>(d) = Quat::euler({f[0], f[1], f[2]});
    return;
  }
  // Written components are rounded and rarely have length exactly 1, which a rotation needs, so
  // they are normalised.
  parseFloats(t, n, f, 4);
  *static_cast<Quat*>(d) = Quat{f[0], f[1], f[2], f[3]}.normalized();
}
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
void parseColor(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  Color& c = *static_cast<Color*>(d);
  if (n.isScalar() && !n.scalar.empty() && n.scalar[0] == '#') {
    const std::string& s = n.scalar;
    // Alpha starts at 255, so the six-digit form is opaque. "#FF8000" reads 255, 128 and 0, which
    // become 1, about 0.502 and 0, with alpha 1.
    unsigned v[4] = {0, 0, 0, 255};
    std::size_t digits = s.size() - 1;
    if (digits != 6 && digits != 8) throw DataError(n.mark, "expected colour #RRGGBB or #RRGGBBAA");
    for (std::size_t i = 0; i < digits / 2; ++i) {
      auto [p, ec] = std::from_chars(s.data() + 1 + 2 * i, s.data() + 3 + 2 * i, v[i], 16);
      // The end pointer catches a bad second digit: in "1G" from_chars reads the 1 and reports
      // success.
      if (ec != std::errc() || p != s.data() + 3 + 2 * i)
        throw DataError(n.mark, "bad hexadecimal digits in colour \"" + s + "\"");
    }
    c = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return;
  }
  // Three numbers leave alpha at 1. Values outside 0..1 are kept as they are, not clamped.
  float f[4] = {1, 1, 1, 1};
  if (n.isSequence() && n.items.size() == 3)
    parseFloats(t, n, f, 3);
  else
    parseFloats(t, n, f, 4);
  c = {f[0], f[1], f[2], f[3]};
}
void parseEnum(const TypeInfo& t, void* d, const DataNode& n, LoadContext&) {
  const std::string& s = scalarOrThrow(t, n).scalar;
  // Names are tried before numbers. Either way enumSet gets a position in enumNames, so with three
  // names "2" picks the last, and "3" or "-1" is an error.
  for (std::size_t i = 0; i < t.enumNames.size(); ++i)
    if (t.enumNames[i] == s) return t.enumSet(d, static_cast<int>(i));
  int v;
  if (parseIntText(s, v) && v >= 0 && static_cast<std::size_t>(v) < t.enumNames.size())
    return t.enumSet(d, v);
  std::string names;
  for (const auto& e : t.enumNames) names += (names.empty() ? "" : ", ") + e;
  throw DataError(n.mark, "unknown " + t.name + " value \"" + s + "\" (one of: " + names + ")");
}
void parseObjectRef(const TypeInfo& t, void* d, const DataNode& n, LoadContext& ctx) {
  if (n.isNull() || (n.isScalar() && n.scalar.empty())) {
    *static_cast<ObjectRef*>(d) = nullptr;
    return;
  }
  scalarOrThrow(t, n);
  // Only the address of the id is handed over here, so the ObjectRef must not move or be destroyed
  // before ctx resolves it.
  ctx.deferObjectRef(&static_cast<ObjectRef*>(d)->rawId(), n);
}
void parseComponentRef(const TypeInfo& t, void* d, const DataNode& n, LoadContext& ctx) {
  HandleId* id = reinterpret_cast<HandleId*>(d);  // Ref<T> holds exactly one HandleId
  if (n.isNull() || (n.isScalar() && n.scalar.empty())) {
    *id = {};
    return;
  }
  scalarOrThrow(t, n);
  const ClassInfo* cls = t.target();
  // Checked after the null case, so an empty reference loads even when its class is not
  // registered.
  if (!cls) throw DataError(n.mark, "reference to a component class that is not registered");
  ctx.deferComponentRef(id, *cls, n);
}
void parseArray(const TypeInfo& t, void* d, const DataNode& n, LoadContext& ctx) {
  if (n.isNull()) {
    resizeArray(t, d, 0);
    return;
  }
  if (!n.isSequence()) throw DataError(n.mark, "expected a list (" + t.name + ")");
  // Sized once, before any element is parsed: elements may give ctx addresses of references inside
  // them, and growing the array later could move those.
  resizeArray(t, d, n.items.size());
  for (std::size_t i = 0; i < n.items.size(); ++i)
    t.element->parse(*t.element, t.at(d, i), n.items[i], ctx);
}
void parseRecord(const TypeInfo& t, void* d, const DataNode& n, LoadContext& ctx) {
  // Null leaves the record as it was, unlike parseArray, where null empties the list. Fields whose
  // keys are absent also keep their values.
  if (n.isNull()) return;
  if (!n.isMap()) throw DataError(n.mark, "expected a map of record fields");
  for (const auto& [key, value] : n.entries) {
    const FieldInfo* f = t.field(key);
    if (!f) throw DataError(value.mark, "unknown record field \"" + key + "\"");
    f->type->parse(*f->type, f->address(d), value, ctx);
  }
}

// A scene event is a list of calls:
//   - {target: Path/To/Object, call: Class.Operation, arg: 3}
void parseEvent(const TypeInfo&, void* d, const DataNode& n, LoadContext& ctx) {
  parseEventCalls(*static_cast<SceneEvent*>(d), n, ctx);
}
// Copies the list of calls and nothing else of the event.
void copyEvent(void* d, const void* s) {
  static_cast<SceneEvent*>(d)->calls = static_cast<const SceneEvent*>(s)->calls;
}

std::string formatBool(const void* v) {
  return *static_cast<const bool*>(v) ? "true" : "false";
}
std::string formatInt(const void* v) {
  return std::to_string(*static_cast<const int*>(v));
}
// %g keeps six significant digits, so 0.1f prints as 0.1 but 1234567 as 1.23457e+06: the text is
// for reading and may not give back the same float.
std::string formatFloat(const void* v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*static_cast<const float*>(v)));
  return buf;
}
std::string formatText(const void* v) {
  return *static_cast<const std::string*>(v);
}
std::string formatVec3(const void* v) {
  const Vec3& p = *static_cast<const Vec3*>(v);
  // Each number takes at most 12 characters, as in -3.40282e+38, so the whole needs 42 and the
  // terminator.
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%g, %g, %g]", p.x, p.y, p.z);
  return buf;
}

}  // namespace detail
}  // namespace elimia
