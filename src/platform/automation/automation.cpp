// The automation driver: script parsing, the commands and conditions, and the executable's
// command line.
//
// Sections: words of a line; references (Class#K.field[INDEX]); conditions; commands; the
// parser tables; the driver; the command line.
#include "platform/automation/automation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

namespace {

std::vector<AutomationPlugin>& plugins() {
  static std::vector<AutomationPlugin> p;
  return p;
}

// A fault found while parsing a line; Script::parse adds FILE:LINE.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string fmtNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A word as a script writes it: quoted when it would not read back as one bare word.
std::string asWord(std::string_view s) {
  bool bare = !s.empty() && s[0] != '#';
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '"') bare = false;
  return bare ? std::string(s) : quote(s);
}

// ---- words of a line ----

struct Word {
  std::string text;
  bool quoted = false;
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits a line into words. Double quotes group a word (\" and \\ escape); '#' at the start of
// a word begins a comment, so "Class#2" stays one word.
std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> out;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    if (isSpace(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    Word w;
    if (line[i] == '"') {
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) {
          w.text += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w.text += c;
        }
      }
      if (!closed) throw ParseError("unterminated quoted text");
      if (i < n && !isSpace(line[i])) throw ParseError("quoted text must end at a space");
    } else {
      while (i < n && !isSpace(line[i])) {
        if (line[i] == '"') throw ParseError("a double quote inside the word \"" + w.text + "\"");
        w.text += line[i++];
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

bool parseNumber(std::string_view s, double& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool parseCount(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty() && out >= 0;
}

// The arguments of one command or condition, with its usage for messages.
struct Args {
  std::string name;   // "wait", "field"...
  std::string usage;  // "wait SECONDS"
  std::vector<Word> words;

  std::size_t size() const { return words.size(); }
  const Word& operator[](std::size_t i) const { return words[i]; }
  [[noreturn]] void fail(const std::string& why) const { throw ParseError(name + ": " + why); }
  void count(std::size_t lo, std::size_t hi) const {
    if (words.size() < lo || words.size() > hi) throw ParseError("usage: " + usage);
  }
  // The word at i, which must not be quoted.
  const std::string& bare(std::size_t i, const char* what) const {
    if (words[i].quoted) fail(std::string(what) + " is written without quotes");
    return words[i].text;
  }
  double seconds(std::size_t i) const {
    double v;
    if (words[i].quoted || !parseNumber(words[i].text, v) || v < 0)
      fail(quote(words[i].text) + " is not a number of seconds");
    return v;
  }
  bool flag(const Word& w) const {
    if (!w.quoted && w.text == "true") return true;
    if (!w.quoted && w.text == "false") return false;
    fail("expected true or false, found " + quote(w.text));
  }
  // Checks `word[i]` is the literal `lit` ("=").
  void literal(std::size_t i, const char* lit) const {
    if (words[i].quoted || words[i].text != lit) throw ParseError("usage: " + usage);
  }
};

// ---- references (Class#K.field[INDEX]) ----

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct RawRef {
  std::string cls;
  std::size_t instance = 0;
  bool hasInstance = false;
  struct Part {
    std::string name;  // empty: an index
    std::size_t index = 0;
  };
  std::vector<Part> parts;
};

RawRef splitRef(const std::string& text) {
  RawRef r;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto name = [&](const char* what) {
    std::size_t start = i;
    while (i < n && isNameChar(text[i])) ++i;
    if (i == start) throw ParseError("expected " + std::string(what) + " in \"" + text + "\"");
    return text.substr(start, i - start);
  };
  auto number = [&](const char* what) {
    std::size_t start = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    std::size_t v = 0;
    auto [p, ec] = std::from_chars(text.data() + start, text.data() + i, v);
    if (i == start || ec != std::errc())
      throw ParseError("expected " + std::string(what) + " in \"" + text + "\"");
    return v;
  };
  r.cls = name("a class name");
  // The instance: Class#K, also accepted as Class[#K].
  if (i < n && text[i] == '#') {
    ++i;
    r.instance = number("an instance number after #");
    r.hasInstance = true;
  } else if (i + 1 < n && text[i] == '[' && text[i + 1] == '#') {
    i += 2;
    r.instance = number("an instance number after [#");
    if (i >= n || text[i] != ']') throw ParseError("expected ] in \"" + text + "\"");
    ++i;
    r.hasInstance = true;
  }
  while (i < n) {
    if (text[i] == '.') {
      ++i;
      r.parts.push_back({name("a name after ."), 0});
    } else if (text[i] == '[') {
      ++i;
      std::size_t v = number("an index");
      if (i >= n || text[i] != ']') throw ParseError("expected ] in \"" + text + "\"");
      ++i;
      r.parts.push_back({"", v});
    } else {
      throw ParseError("unexpected \"" + std::string(1, text[i]) + "\" in \"" + text + "\"");
    }
  }
  return r;
}

// "an int", "a float", "text": a type's name for messages.
std::string aType(const TypeInfo& t) {
  if (t.kind == TypeKind::Text) return "text";
  const char c = t.name.empty() ? 'x' : t.name[0];
  const bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
  return (vowel ? "an " : "a ") + t.name;
}

const ClassInfo& findClass(const std::string& name) {
  const ClassInfo* c = Registry::get().find(name);
  if (!c) throw ParseError("unknown class \"" + name + "\" (no registered component has it)");
  return *c;
}

std::string instanceText(const ClassInfo& cls, std::size_t k) {
  return cls.name + "#" + std::to_string(k);
}

// A reference checked against the registry: the class and the typed path below it.
struct BoundRef {
  const ClassInfo* cls = nullptr;
  std::size_t instance = 0;
  struct Step {
    const FieldInfo* field = nullptr;  // nullptr: an array index
    std::size_t index = 0;
  };
  std::vector<Step> path;
  const TypeInfo* type = nullptr;  // the value at the end of the path; nullptr: the instance
  std::string text;                // normal form, for messages
};

BoundRef bindRef(const std::string& text) {
  RawRef raw = splitRef(text);
  BoundRef b;
  b.cls = &findClass(raw.cls);
  b.instance = raw.instance;
  b.text = raw.hasInstance ? instanceText(*b.cls, raw.instance) : b.cls->name;
  for (const RawRef::Part& p : raw.parts) {
    if (p.name.empty()) {
      if (!b.type || b.type->kind != TypeKind::Array)
        throw ParseError(b.text + " is " + (b.type ? aType(*b.type) : "a component") +
                         ", not an array");
      b.path.push_back({nullptr, p.index});
      b.type = b.type->element;
      b.text += "[" + std::to_string(p.index) + "]";
      continue;
    }
    const FieldInfo* f = nullptr;
    if (!b.type) {
      f = b.cls->field(p.name);
      if (!f) throw ParseError("class " + b.cls->name + " has no field \"" + p.name + "\"");
    } else if (b.type->kind == TypeKind::Record) {
      f = b.type->field(p.name);
      if (!f) throw ParseError(b.text + " has no field \"" + p.name + "\"");
    } else {
      throw ParseError(b.text + " is " + aType(*b.type) + "; it has no field \"" + p.name + "\"");
    }
    b.path.push_back({f, 0});
    b.type = f->type;
    b.text += "." + p.name;
  }
  return b;
}

// Class[#K] with no path.
BoundRef bindInstance(const Args& a, const Word& w) {
  if (w.quoted) a.fail("a reference is written without quotes");
  BoundRef r = bindRef(w.text);
  if (!r.path.empty()) a.fail("expected Class[#K], found \"" + w.text + "\"");
  return r;
}

bool isReferenceKind(const TypeInfo* t) {
  return t && (t->kind == TypeKind::ObjectRef || t->kind == TypeKind::ComponentRef);
}

// Class.Operation [ARG] or Class#K.Operation [ARG], the argument checked against the operation.
struct BoundOp {
  const ClassInfo* cls = nullptr;
  std::size_t instance = 0;
  bool hasInstance = false;
  const OpInfo* op = nullptr;
  std::optional<OpArg> arg;
  std::string text;
};

BoundOp bindOp(const Args& a, const Word& w, const Word* argWord, bool argRequired) {
  if (w.quoted) a.fail("Class.Operation is written without quotes");
  RawRef raw = splitRef(w.text);
  BoundOp b;
  b.cls = &findClass(raw.cls);
  b.instance = raw.instance;
  b.hasInstance = raw.hasInstance;
  if (raw.parts.size() != 1 || raw.parts[0].name.empty())
    a.fail(std::string("expected ") + (a.name == "call" ? "Class[#K]" : "Class") +
           ".Operation, found \"" + w.text + "\"");
  b.op = b.cls->op(raw.parts[0].name);
  if (!b.op)
    throw ParseError("class " + b.cls->name + " has no operation \"" + raw.parts[0].name + "\"");
  std::string opText = b.cls->name + "." + b.op->name;
  b.text = (raw.hasInstance ? instanceText(*b.cls, raw.instance) : b.cls->name) + "." + b.op->name;
  if (argWord) {
    if (b.op->arg == ArgKind::None) a.fail(opText + " takes no argument");
    OpArg v;
    if (!parseOpArg(b.op->arg, argWord->text, v))
      a.fail(quote(argWord->text) + " does not fit " + opText + " (takes " +
             argKindName(b.op->arg) + ")");
    b.arg = std::move(v);
    b.text += " " + formatOpArg(*b.arg);
  } else if (argRequired && b.op->arg != ArgKind::None) {
    a.fail(opText + " needs an argument (" + argKindName(b.op->arg) + ")");
  }
  return b;
}

ControlQuery controlQuery(const Args& a, const Word& w, const Word* argWord) {
  BoundOp b = bindOp(a, w, argWord, false);
  if (b.hasInstance)
    a.fail("name Class.Operation without an instance; a control is found by its binding");
  return {b.cls, b.op, b.arg, b.text};
}

// ---- resolving references against the running game ----

Component* findInstance(Engine& e, const ClassInfo& cls, std::size_t k) {
  std::vector<Component*> all;
  e.findAll(cls, all);
  if (k >= all.size())
    throw AutomationFailure("no active " + instanceText(cls, k) + " (" +
                            std::to_string(all.size()) + " active)");
  return all[k];
}

struct FoundValue {
  void* at = nullptr;
  const TypeInfo* type = nullptr;  // nullptr: `at` is the instance itself
  Component* instance = nullptr;
};

FoundValue findValue(Engine& e, const BoundRef& r) {
  FoundValue v;
  v.instance = findInstance(e, *r.cls, r.instance);
  v.at = static_cast<void*>(v.instance);
  std::string so = instanceText(*r.cls, r.instance);
  for (const BoundRef::Step& s : r.path) {
    if (s.field) {
      v.at = s.field->address(v.at);
      v.type = s.field->type;
      so += "." + s.field->name;
    } else {
      std::size_t n = v.type->size(v.at);
      if (s.index >= n)
        throw AutomationFailure(so + "[" + std::to_string(s.index) + "] is out of range (" + so +
                                " has " + std::to_string(n) + " elements)");
      v.at = v.type->at(v.at, s.index);
      v.type = v.type->element;
      so += "[" + std::to_string(s.index) + "]";
    }
  }
  return v;
}

Component* referencedComponent(const FoundValue& v) {
  auto* c = static_cast<Component*>(componentHandles().get(*static_cast<HandleId*>(v.at)));
  return c && !c->destroyed() ? c : nullptr;
}

GameObject* referencedObject(const FoundValue& v) {
  GameObject* o = static_cast<ObjectRef*>(v.at)->get();
  return o && !o->destroyed() ? o : nullptr;
}

// The object (and component) a REF designates, for the user-interface lookups.
RefTarget findTarget(Engine& e, const BoundRef& r) {
  FoundValue v = findValue(e, r);
  RefTarget t;
  t.ref = r.text;
  if (!v.type) {
    t.component = v.instance;
  } else if (v.type->kind == TypeKind::ComponentRef) {
    t.component = referencedComponent(v);
    if (!t.component) throw AutomationFailure(r.text + " is an empty reference");
  } else {
    t.object = referencedObject(v);
    if (!t.object) throw AutomationFailure(r.text + " is an empty reference");
  }
  if (t.component) t.object = &t.component->object();
  return t;
}

// ---- conditions ----

struct Condition {
  virtual ~Condition() = default;
  virtual std::string describe() const = 0;
  virtual bool needsGame() const { return true; }
  // Throws "not available" when a system the condition needs is not attached.
  virtual void requireAvailable(Automation&) const {}
  // Whether it holds now; `found` tells what was seen. Throws AutomationFailure when a name
  // finds nothing.
  virtual bool holds(Automation& a, std::string& found) const = 0;
};
using ConditionPtr = std::unique_ptr<Condition>;

bool evaluate(const Condition& c, Automation& a, std::string& found) {
  try {
    return c.holds(a, found);
  } catch (const AutomationFailure& f) {
    found = f.what();
    return false;
  }
}

[[noreturn]] void notAvailable(const std::string& what) {
  throw AutomationFailure("not available: " + what);
}

const char* kNeedsUi = "needs the user interface system";

struct SceneCondition : Condition {
  std::string scene;
  std::string describe() const override { return "scene " + quote(scene); }
  bool holds(Automation& a, std::string& found) const override {
    found = quote(a.engine().activeScene());
    return a.engine().activeScene() == scene;
  }
};

struct PrefCondition : Condition {
  std::string key;
  bool missing = false;
  double value = 0;
  std::string describe() const override {
    return "pref " + asWord(key) + (missing ? " missing" : " = " + fmtNumber(value));
  }
  bool needsGame() const override { return false; }
  bool holds(Automation& a, std::string& found) const override {
    Preferences& p = a.engine().prefs();
    if (!p.hasKey(key)) {
      found = "missing";
      return missing;
    }
    // An integer entry reads the same whatever the default; a float one reads the default.
    int i0 = p.getInt(key, 0);
    if (i0 == p.getInt(key, 1)) {
      found = std::to_string(i0) + " (int)";
      return !missing && static_cast<double>(i0) == value;
    }
    float f = p.getFloat(key);
    found = fmtNumber(f) + " (float)";
    return !missing && std::fabs(static_cast<double>(f) - value) <= 1e-4;
  }
};

struct TimescaleCondition : Condition {
  double value = 1;
  std::string describe() const override { return "timescale = " + fmtNumber(value); }
  bool holds(Automation& a, std::string& found) const override {
    float s = a.engine().time().timeScale;
    found = fmtNumber(s);
    return std::fabs(static_cast<double>(s) - value) <= 1e-4;
  }
};

struct ActiveCondition : Condition {
  BoundRef ref;
  bool expected = true;
  std::string describe() const override {
    return "active " + ref.text + (expected ? " true" : " false");
  }
  bool holds(Automation& a, std::string& found) const override {
    bool active = false;
    if (!ref.type) {
      std::vector<Component*> all;
      a.engine().findAll(*ref.cls, all);
      active = ref.instance < all.size();
      found = active ? "true"
                     : "false (" + std::to_string(all.size()) + " active " + ref.cls->name + ")";
    } else {
      FoundValue v = findValue(a.engine(), ref);
      GameObject* o = nullptr;
      if (v.type->kind == TypeKind::ComponentRef) {
        if (Component* c = referencedComponent(v)) o = &c->object();
      } else {
        o = referencedObject(v);
      }
      active = o && o->activeInHierarchy();
      found = active ? "true"
              : o    ? "false (\"" + o->path() + "\" is inactive)"
                     : "false (empty reference)";
    }
    return active == expected;
  }
};

// A scalar value as the script writes it.
struct ScalarValue {
  TypeKind kind = TypeKind::Int;
  long long i = 0;
  double f = 0;
  bool b = false;
  std::string s;  // text, or the enum name
  std::string shown() const {
    switch (kind) {
      case TypeKind::Int:
        return std::to_string(i);
      case TypeKind::Float:
        return fmtNumber(f);
      case TypeKind::Bool:
        return b ? "true" : "false";
      case TypeKind::Text:
        return quote(s);
      default:
        return s;
    }
  }
};

bool isScalar(TypeKind k) {
  return k == TypeKind::Int || k == TypeKind::Float || k == TypeKind::Bool || k == TypeKind::Text ||
         k == TypeKind::Enum;
}

ScalarValue parseScalar(const Args& a, const TypeInfo& t, const std::string& ref, const Word& w) {
  ScalarValue v;
  v.kind = t.kind;
  const std::string which = ref + " is " + aType(t);
  if (t.kind == TypeKind::Text) {
    if (!w.quoted) a.fail(which + "; write the value in double quotes");
    v.s = w.text;
    return v;
  }
  if (w.quoted) a.fail(which + "; write the value without quotes");
  OpArg parsed;
  switch (t.kind) {
    case TypeKind::Int:
      if (!parseOpArg(ArgKind::Int, w.text, parsed))
        a.fail(which + "; \"" + w.text + "\" is not a whole number");
      v.i = std::get<int>(parsed);
      break;
    case TypeKind::Float:
      if (!parseNumber(w.text, v.f)) a.fail(which + "; \"" + w.text + "\" is not a number");
      break;
    case TypeKind::Bool:
      v.b = a.flag(w);
      break;
    case TypeKind::Enum: {
      std::string names;
      for (const std::string& n : t.enumNames) {
        if (n == w.text) {
          v.s = n;
          return v;
        }
        names += (names.empty() ? "" : ", ") + n;
      }
      a.fail(which + "; \"" + w.text + "\" is not one of its values (" + names + ")");
    }
    default:
      break;
  }
  return v;
}

std::string formatEnumValue(const TypeInfo& t, const void* at) {
  int i = t.enumGet(at);
  if (i >= 0 && static_cast<std::size_t>(i) < t.enumNames.size())
    return t.enumNames[static_cast<std::size_t>(i)];
  return std::to_string(i);
}

struct FieldCondition : Condition {
  BoundRef ref;
  ScalarValue expected;
  std::string describe() const override { return "field " + ref.text + " = " + expected.shown(); }
  bool holds(Automation& a, std::string& found) const override {
    FoundValue v = findValue(a.engine(), ref);
    switch (v.type->kind) {
      case TypeKind::Int: {
        int x = *static_cast<const int*>(v.at);
        found = std::to_string(x);
        return x == expected.i;
      }
      case TypeKind::Float: {
        float x = *static_cast<const float*>(v.at);
        found = fmtNumber(x);
        return std::fabs(static_cast<double>(x) - expected.f) <= 1e-3;
      }
      case TypeKind::Bool: {
        bool x = *static_cast<const bool*>(v.at);
        found = x ? "true" : "false";
        return x == expected.b;
      }
      case TypeKind::Text: {
        const auto& x = *static_cast<const std::string*>(v.at);
        found = quote(x);
        return x == expected.s;
      }
      case TypeKind::Enum:
        found = formatEnumValue(*v.type, v.at);
        return found == expected.s;
      default:
        return false;
    }
  }
};

struct LogCondition : Condition {
  std::string text;
  std::optional<long long> count;
  std::string describe() const override {
    return "log " + quote(text) + (count ? " " + std::to_string(*count) : "");
  }
  bool holds(Automation&, std::string& found) const override {
    std::size_t n = Log::count(text);
    found = std::to_string(n) + (n == 1 ? " time" : " times");
    return count ? static_cast<long long>(n) == *count : n > 0;
  }
};

struct TextCondition : Condition {
  BoundRef ref;
  std::string text;
  std::string describe() const override { return "text " + ref.text + " = " + quote(text); }
  void requireAvailable(Automation& a) const override {
    if (!a.hooks().labelText) notAvailable("text " + std::string(kNeedsUi));
  }
  bool holds(Automation& a, std::string& found) const override {
    std::string shown = a.hooks().labelText(findTarget(a.engine(), ref));
    found = quote(shown);
    return shown == text;
  }
};

struct FillCondition : Condition {
  BoundRef ref;
  double value = 0;
  std::string describe() const override { return "fill " + ref.text + " = " + fmtNumber(value); }
  void requireAvailable(Automation& a) const override {
    if (!a.hooks().fillAmount) notAvailable("fill " + std::string(kNeedsUi));
  }
  bool holds(Automation& a, std::string& found) const override {
    float f = a.hooks().fillAmount(findTarget(a.engine(), ref));
    found = fmtNumber(f);
    return std::fabs(static_cast<double>(f) - value) <= 1e-3;
  }
};

struct InteractableCondition : Condition {
  BoundRef ref;
  bool expected = true;
  std::string describe() const override {
    return "interactable " + ref.text + (expected ? " true" : " false");
  }
  void requireAvailable(Automation& a) const override {
    if (!a.hooks().interactable) notAvailable("interactable " + std::string(kNeedsUi));
  }
  bool holds(Automation& a, std::string& found) const override {
    bool on = a.hooks().interactable(findTarget(a.engine(), ref));
    found = on ? "true" : "false";
    return on == expected;
  }
};

struct PressableCondition : Condition {
  ControlQuery query;
  bool expected = true;
  std::string describe() const override {
    return "pressable " + query.text + (expected ? " true" : " false");
  }
  void requireAvailable(Automation& a) const override {
    if (!a.hooks().controlShown) notAvailable("pressable " + std::string(kNeedsUi));
  }
  bool holds(Automation& a, std::string& found) const override {
    bool shown = a.hooks().controlShown(query);
    found = shown ? "true" : "false";
    return shown == expected;
  }
};

// A REF that the user-interface conditions accept: the instance, or a reference to an object or
// component.
BoundRef bindUiRef(const Args& a, const Word& w) {
  if (w.quoted) a.fail("a reference is written without quotes");
  BoundRef r = bindRef(w.text);
  if (r.type && !isReferenceKind(r.type))
    a.fail(r.text + " is " + aType(*r.type) +
           "; name a component, or a reference to an object or component");
  return r;
}

ConditionPtr parseCondition(const std::vector<Word>& words, const std::string& prefix);

// ---- commands ----

}  // namespace

struct Script::Step {
  enum class Start { None, Launch, Open };
  int line = 0;
  std::string command;  // the command's name as written ("expect scene"), for messages
  virtual ~Step() = default;
  virtual std::string describe() const = 0;
  virtual bool needsGame() const { return true; }
  virtual Start start() const { return Start::None; }
  virtual void run(Automation& a) const = 0;
};

namespace {

using StepPtr = std::unique_ptr<Script::Step>;

struct SetPrefStep : Script::Step {
  std::string key;
  bool isFloat = false;
  int i = 0;
  float f = 0;
  std::string describe() const override {
    return "set-pref " + asWord(key) +
           (isFloat ? " float " + fmtNumber(f) : " int " + std::to_string(i));
  }
  bool needsGame() const override { return false; }
  void run(Automation& a) const override {
    if (isFloat)
      a.engine().prefs().setFloat(key, f);
    else
      a.engine().prefs().setInt(key, i);
  }
};

struct LaunchStep : Script::Step {
  std::string describe() const override { return "launch"; }
  bool needsGame() const override { return false; }
  Start start() const override { return Start::Launch; }
  void run(Automation& a) const override { a.launch(); }
};

struct OpenStep : Script::Step {
  std::string scene;
  std::string describe() const override { return "open " + asWord(scene); }
  bool needsGame() const override { return false; }
  Start start() const override { return Start::Open; }
  void run(Automation& a) const override {
    if (!a.launched()) {
      a.launch();
      a.runFrame();  // the splash scene's objects have their first frame
    }
    a.openScene(scene);
  }
};

struct WaitStep : Script::Step {
  double seconds = 0;
  std::string describe() const override { return "wait " + fmtNumber(seconds); }
  void run(Automation& a) const override { a.runFor(seconds); }
};

struct FramesStep : Script::Step {
  long long frames = 0;
  std::string describe() const override { return "frames " + std::to_string(frames); }
  void run(Automation& a) const override {
    for (long long i = 0; i < frames && !(i > 0 && a.engine().quitRequested()); ++i) a.runFrame();
  }
};

struct UntilStep : Script::Step {
  double seconds = 0;
  ConditionPtr condition;
  std::string describe() const override {
    return "until " + fmtNumber(seconds) + " " + condition->describe();
  }
  void run(Automation& a) const override {
    condition->requireAvailable(a);
    std::string found;
    if (evaluate(*condition, a, found)) return;
    const std::int64_t n = a.framesFor(seconds);
    for (std::int64_t i = 0; i < n; ++i) {
      if (i > 0 && a.engine().quitRequested())
        throw AutomationFailure("the game quit before " + condition->describe() + " held; found " +
                                found);
      a.runFrame();
      if (evaluate(*condition, a, found)) return;
    }
    throw AutomationFailure("timed out after " + fmtNumber(seconds) + " s waiting for " +
                            condition->describe() + "; found " + found);
  }
};

struct ExpectStep : Script::Step {
  ConditionPtr condition;
  std::string describe() const override { return "expect " + condition->describe(); }
  bool needsGame() const override { return condition->needsGame(); }
  void run(Automation& a) const override {
    condition->requireAvailable(a);
    std::string found;
    if (!evaluate(*condition, a, found))
      throw AutomationFailure("expected " + condition->describe() + ", found " + found);
  }
};

struct CallStep : Script::Step {
  BoundOp call;
  std::string describe() const override { return "call " + call.text; }
  void run(Automation& a) const override {
    Component* c = findInstance(a.engine(), *call.cls, call.instance);
    // A subclass may register the operation again; call what the instance's class binds.
    const OpInfo* op = c->classInfo().op(call.op->name);
    if (!op || op->arg != call.op->arg) op = call.op;
    Sequence s = op->call(*c, call.arg ? *call.arg : OpArg{});
    if (s.valid()) c->startSequence(std::move(s));
  }
};

struct PressStep : Script::Step {
  ControlQuery query;
  std::string describe() const override { return "press " + query.text; }
  void run(Automation& a) const override {
    if (!a.hooks().press) notAvailable("press " + std::string(kNeedsUi));
    a.hooks().press(a, query);
    // A tap that quits the game (an exit dialogue's Yes) ends the command there.
    if (!a.engine().quitRequested()) a.runFrame();
  }
};

struct KeyStep : Script::Step {
  ScriptKey key = ScriptKey::Escape;
  std::optional<double> holdSeconds;  // hold NAME SECONDS
  std::string describe() const override {
    return holdSeconds ? "hold " + std::string(scriptKeyName(key)) + " " + fmtNumber(*holdSeconds)
                       : "key " + std::string(scriptKeyName(key));
  }
  void run(Automation& a) const override {
    if (!a.hooks().setKey)
      notAvailable(std::string(holdSeconds ? "hold" : "key") + " needs the input system");
    a.hooks().setKey(key, true);
    // Down for at least one frame.
    if (holdSeconds && a.framesFor(*holdSeconds) > 1)
      a.runFor(*holdSeconds);
    else
      a.runFrame();
    a.hooks().setKey(key, false);
    a.runFrame();
  }
};

struct GotoStep : Script::Step {
  BoundRef target;
  std::string describe() const override { return "goto " + target.text; }
  void run(Automation& a) const override {
    if (!a.hooks().moveBodyOnto) notAvailable("goto needs the physics system and the player");
    Component* c = findInstance(a.engine(), *target.cls, target.instance);
    a.hooks().moveBodyOnto(a, c->object());
  }
};

struct AutoplayStep : Script::Step {
  double seconds = 0;
  std::string describe() const override { return "autoplay " + fmtNumber(seconds); }
  void run(Automation& a) const override {
    if (!a.hooks().autoplay) notAvailable("autoplay needs the level autoplayer");
    a.hooks().autoplay(a, seconds);
  }
};

const char* kNetworkNames[] = {"admob", "video", "applovin"};
const char* kOutcomeNames[] = {"finished", "skipped", "failed"};

struct AdStep : Script::Step {
  std::optional<AdOutcome> outcome;  // ad result ...
  AdNetwork network = AdNetwork::AdMob;
  bool rewarded = false;
  bool ready = false;
  std::string describe() const override {
    if (outcome) return std::string("ad result ") + kOutcomeNames[static_cast<int>(*outcome)];
    return std::string("ad ") + (rewarded ? "rewarded " : "") +
           kNetworkNames[static_cast<int>(network)] + (ready ? " ready" : " unready");
  }
  bool needsGame() const override { return false; }
  void run(Automation& a) const override {
    if (outcome) {
      if (!a.hooks().setAdResult) notAvailable("ad result needs the simulated ad networks");
      a.hooks().setAdResult(*outcome);
    } else {
      if (!a.hooks().setAdReady) notAvailable("ad needs the simulated ad networks");
      a.hooks().setAdReady(network, rewarded, ready);
    }
  }
};

struct ScreenshotStep : Script::Step {
  std::string file;
  std::string describe() const override { return "screenshot " + quote(file); }
  void run(Automation& a) const override {
    if (!a.hooks().screenshot) notAvailable("screenshot needs the desktop window");
    a.hooks().screenshot(file);
  }
};

// ---- the parser tables ----

const char* kKeyNames[] = {"Escape", "Space", "Return", "E",    "W",    "A",
                           "S",      "D",     "Up",     "Down", "Left", "Right"};

ScriptKey parseKey(const Args& a, const Word& w) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kKeyNames); ++i) {
    if (!w.quoted && w.text == kKeyNames[i]) return static_cast<ScriptKey>(i);
    names += (i ? ", " : "") + std::string(kKeyNames[i]);
  }
  a.fail("unknown key " + quote(w.text) + " (one of: " + names + ")");
}

template <class E, std::size_t N>
E parseName(const Args& a, const Word& w, const char* (&names)[N], const char* what) {
  std::string all;
  for (std::size_t i = 0; i < N; ++i) {
    if (!w.quoted && w.text == names[i]) return static_cast<E>(i);
    all += (i ? ", " : "") + std::string(names[i]);
  }
  a.fail("unknown " + std::string(what) + " " + quote(w.text) + " (one of: " + all + ")");
}

bool parseReady(const Args& a, const Word& w) {
  if (!w.quoted && w.text == "ready") return true;
  if (!w.quoted && w.text == "unready") return false;
  a.fail("expected ready or unready, found " + quote(w.text));
}

using ConditionParser = ConditionPtr (*)(const Args&);

struct ConditionSpec {
  const char* usage;
  ConditionParser parse;
};

const std::map<std::string, ConditionSpec, std::less<>>& conditionTable() {
  static const std::map<std::string, ConditionSpec, std::less<>> t = {
      {"scene",
       {"scene NAME",
        [](const Args& a) -> ConditionPtr {
          a.count(1, 1);
          auto c = std::make_unique<SceneCondition>();
          c->scene = a[0].text;
          return c;
        }}},
      {"pref",
       {"pref KEY = VALUE, or pref KEY missing",
        [](const Args& a) -> ConditionPtr {
          auto c = std::make_unique<PrefCondition>();
          a.count(2, 3);
          c->key = a[0].text;
          if (a.size() == 2) {
            a.literal(1, "missing");
            c->missing = true;
            return c;
          }
          a.literal(1, "=");
          if (a[2].quoted || !parseNumber(a[2].text, c->value))
            a.fail(quote(a[2].text) + " is not a number");
          return c;
        }}},
      {"timescale",
       {"timescale = VALUE",
        [](const Args& a) -> ConditionPtr {
          a.count(2, 2);
          a.literal(0, "=");
          auto c = std::make_unique<TimescaleCondition>();
          if (a[1].quoted || !parseNumber(a[1].text, c->value))
            a.fail(quote(a[1].text) + " is not a number");
          return c;
        }}},
      {"active",
       {"active REF true|false",
        [](const Args& a) -> ConditionPtr {
          a.count(2, 2);
          auto c = std::make_unique<ActiveCondition>();
          c->ref = bindRef(a.bare(0, "a reference"));
          if (c->ref.type && !isReferenceKind(c->ref.type))
            a.fail(c->ref.text + " is " + aType(*c->ref.type) +
                   ", not a reference to an object or component");
          c->expected = a.flag(a[1]);
          return c;
        }}},
      {"field",
       {"field REF = VALUE",
        [](const Args& a) -> ConditionPtr {
          a.count(3, 3);
          a.literal(1, "=");
          auto c = std::make_unique<FieldCondition>();
          c->ref = bindRef(a.bare(0, "a reference"));
          if (!c->ref.type) a.fail("name a field: " + c->ref.text + ".FIELD");
          if (!isScalar(c->ref.type->kind))
            a.fail(c->ref.text + " is " + aType(*c->ref.type) +
                   "; field compares int, float, bool, text and enum values");
          c->expected = parseScalar(a, *c->ref.type, c->ref.text, a[2]);
          return c;
        }}},
      {"log",
       {"log \"TEXT\" [COUNT]",
        [](const Args& a) -> ConditionPtr {
          a.count(1, 2);
          if (!a[0].quoted) a.fail("write the text in double quotes");
          auto c = std::make_unique<LogCondition>();
          c->text = a[0].text;
          if (a.size() == 2) {
            long long n;
            if (a[1].quoted || !parseCount(a[1].text, n))
              a.fail(quote(a[1].text) + " is not a count (0 or more)");
            c->count = n;
          }
          return c;
        }}},
      {"text",
       {"text REF = \"TEXT\"",
        [](const Args& a) -> ConditionPtr {
          a.count(3, 3);
          a.literal(1, "=");
          auto c = std::make_unique<TextCondition>();
          c->ref = bindUiRef(a, a[0]);
          if (!a[2].quoted) a.fail("write the text in double quotes");
          c->text = a[2].text;
          return c;
        }}},
      {"fill",
       {"fill REF = VALUE",
        [](const Args& a) -> ConditionPtr {
          a.count(3, 3);
          a.literal(1, "=");
          auto c = std::make_unique<FillCondition>();
          c->ref = bindUiRef(a, a[0]);
          if (a[2].quoted || !parseNumber(a[2].text, c->value))
            a.fail(quote(a[2].text) + " is not a number");
          return c;
        }}},
      {"pressable",
       {"pressable Class.Operation [ARG] true|false",
        [](const Args& a) -> ConditionPtr {
          a.count(2, 3);
          auto c = std::make_unique<PressableCondition>();
          c->query = controlQuery(a, a[0], a.size() == 3 ? &a[1] : nullptr);
          c->expected = a.flag(a[a.size() - 1]);
          return c;
        }}},
      {"interactable",
       {"interactable REF true|false",
        [](const Args& a) -> ConditionPtr {
          a.count(2, 2);
          auto c = std::make_unique<InteractableCondition>();
          c->ref = bindUiRef(a, a[0]);
          c->expected = a.flag(a[1]);
          return c;
        }}},
  };
  return t;
}

// `prefix` is the command's own words before the condition, for usage messages.
ConditionPtr parseCondition(const std::vector<Word>& words, const std::string& prefix) {
  const auto& table = conditionTable();
  std::string names;
  for (const auto& [name, entry] : table) names += (names.empty() ? "" : ", ") + name;
  if (words.empty()) throw ParseError("usage: " + prefix + "CONDITION (one of: " + names + ")");
  auto it = words[0].quoted ? table.end() : table.find(words[0].text);
  if (it == table.end())
    throw ParseError("unknown condition " + quote(words[0].text) + " (one of: " + names + ")");
  Args a{it->first, prefix + it->second.usage, {words.begin() + 1, words.end()}};
  return it->second.parse(a);
}

using CommandParser = StepPtr (*)(const Args&);

struct CommandSpec {
  const char* usage;
  CommandParser parse;
};

const std::map<std::string, CommandSpec, std::less<>>& commandTable() {
  static const std::map<std::string, CommandSpec, std::less<>> t = {
      {"set-pref",
       {"set-pref KEY int|float VALUE",
        [](const Args& a) -> StepPtr {
          a.count(3, 3);
          auto s = std::make_unique<SetPrefStep>();
          s->key = a[0].text;
          const std::string& type = a.bare(1, "the type");
          OpArg v;
          if (type == "int") {
            if (a[2].quoted || !parseOpArg(ArgKind::Int, a[2].text, v))
              a.fail(quote(a[2].text) + " is not an int");
            s->i = std::get<int>(v);
          } else if (type == "float") {
            if (a[2].quoted || !parseOpArg(ArgKind::Float, a[2].text, v))
              a.fail(quote(a[2].text) + " is not a float");
            s->isFloat = true;
            s->f = std::get<float>(v);
          } else {
            a.fail("expected int or float, found \"" + type + "\"");
          }
          return s;
        }}},
      {"launch",
       {"launch",
        [](const Args& a) -> StepPtr {
          a.count(0, 0);
          return std::make_unique<LaunchStep>();
        }}},
      {"open",
       {"open SCENE",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<OpenStep>();
          s->scene = a[0].text;
          return s;
        }}},
      {"wait",
       {"wait SECONDS",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<WaitStep>();
          s->seconds = a.seconds(0);
          return s;
        }}},
      {"frames",
       {"frames N",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<FramesStep>();
          if (a[0].quoted || !parseCount(a[0].text, s->frames))
            a.fail(quote(a[0].text) + " is not a number of frames (0 or more)");
          return s;
        }}},
      {"until",
       {"until SECONDS CONDITION",
        [](const Args& a) -> StepPtr {
          a.count(2, SIZE_MAX);
          auto s = std::make_unique<UntilStep>();
          s->seconds = a.seconds(0);
          s->condition =
              parseCondition({a.words.begin() + 1, a.words.end()}, "until " + a[0].text + " ");
          return s;
        }}},
      {"expect",
       {"expect CONDITION",
        [](const Args& a) -> StepPtr {
          a.count(1, SIZE_MAX);
          auto s = std::make_unique<ExpectStep>();
          s->condition = parseCondition(a.words, "expect ");
          return s;
        }}},
      {"call",
       {"call Class[#K].Operation [ARG]",
        [](const Args& a) -> StepPtr {
          a.count(1, 2);
          auto s = std::make_unique<CallStep>();
          s->call = bindOp(a, a[0], a.size() == 2 ? &a[1] : nullptr, true);
          return s;
        }}},
      {"press",
       {"press Class.Operation [ARG]",
        [](const Args& a) -> StepPtr {
          a.count(1, 2);
          auto s = std::make_unique<PressStep>();
          s->query = controlQuery(a, a[0], a.size() == 2 ? &a[1] : nullptr);
          return s;
        }}},
      {"key",
       {"key NAME",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<KeyStep>();
          s->key = parseKey(a, a[0]);
          return s;
        }}},
      {"hold",
       {"hold NAME SECONDS",
        [](const Args& a) -> StepPtr {
          a.count(2, 2);
          auto s = std::make_unique<KeyStep>();
          s->key = parseKey(a, a[0]);
          s->holdSeconds = a.seconds(1);
          return s;
        }}},
      {"goto",
       {"goto Class[#K]",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<GotoStep>();
          s->target = bindInstance(a, a[0]);
          return s;
        }}},
      {"autoplay",
       {"autoplay SECONDS",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<AutoplayStep>();
          s->seconds = a.seconds(0);
          return s;
        }}},
      {"ad",
       {"ad NETWORK ready|unready, ad rewarded NETWORK ready|unready, or "
        "ad result finished|skipped|failed",
        [](const Args& a) -> StepPtr {
          a.count(2, 3);
          auto s = std::make_unique<AdStep>();
          if (!a[0].quoted && a[0].text == "result") {
            a.count(2, 2);
            s->outcome = parseName<AdOutcome>(a, a[1], kOutcomeNames, "ad result");
            return s;
          }
          std::size_t i = 0;
          if (!a[0].quoted && a[0].text == "rewarded") {
            a.count(3, 3);
            s->rewarded = true;
            i = 1;
          } else {
            a.count(2, 2);
          }
          s->network = parseName<AdNetwork>(a, a[i], kNetworkNames, "ad network");
          s->ready = parseReady(a, a[i + 1]);
          return s;
        }}},
      {"screenshot",
       {"screenshot FILE",
        [](const Args& a) -> StepPtr {
          a.count(1, 1);
          auto s = std::make_unique<ScreenshotStep>();
          s->file = a[0].text;
          return s;
        }}},
  };
  return t;
}

StepPtr parseLine(const std::vector<Word>& words) {
  const auto& table = commandTable();
  auto it = words[0].quoted ? table.end() : table.find(words[0].text);
  if (it == table.end()) throw ParseError("unknown command " + quote(words[0].text));
  Args a{it->first, it->second.usage, {words.begin() + 1, words.end()}};
  return it->second.parse(a);
}

}  // namespace

const char* scriptKeyName(ScriptKey k) {
  return kKeyNames[static_cast<int>(k)];
}

bool addAutomationPlugin(AutomationPlugin plugin) {
  plugins().push_back(std::move(plugin));
  return true;
}

// ---- scripts ----

Script::Script() = default;
Script::~Script() = default;
Script::Script(Script&&) noexcept = default;
Script& Script::operator=(Script&&) noexcept = default;

Script Script::parse(std::string_view text, std::string file) {
  Script s;
  s.file_ = std::move(file);
  int line = 0;
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a UTF-8 byte-order mark
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view lineText = text.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    try {
      std::vector<Word> words = splitWords(lineText);
      if (words.empty()) continue;
      StepPtr step = parseLine(words);
      step->line = line;
      step->command = words[0].text;
      if (words[0].text == "expect") step->command += " " + words[1].text;
      s.steps_.push_back(std::move(step));
    } catch (const ParseError& e) {
      s.error_ = ScriptFailure{s.file_, line, e.what()};
      s.steps_.clear();
      return s;
    }
  }
  return s;
}

std::vector<std::string> Script::describe() const {
  std::vector<std::string> out;
  for (const auto& step : steps_)
    out.push_back(std::to_string(step->line) + ": " + step->describe());
  return out;
}

// ---- the driver ----

Automation::Automation(Engine& engine, SceneSource scenes, Options options)
    : engine_(engine), options_(options) {
  if (!(options_.frameStep > 0)) throw std::invalid_argument("the frame step must be positive");
  engine_.setSceneSource(std::move(scenes));
  if (options_.installPlugins)
    for (const AutomationPlugin& p : plugins()) p(hooks_, engine_);
}

std::optional<ScriptFailure> Automation::run(const Script& script) {
  if (script.error()) return script.error();
  // Before anything runs: every command that needs the game must come after it started.
  bool running = launched_;
  int startedAt = 0;
  for (const auto& step : script.steps_) {
    auto failAt = [&](const std::string& why) {
      return ScriptFailure{script.file(), step->line, why};
    };
    if (step->start() == Script::Step::Start::Launch && running)
      return failAt("launch: the game is already running (" +
                    (startedAt ? "started at line " + std::to_string(startedAt)
                               : std::string("started before this script")) +
                    "); use open SCENE to change scenes");
    if (step->needsGame() && !running)
      return failAt(step->command +
                    " needs the game running: start it first with launch or open SCENE");
    if (step->start() != Script::Step::Start::None && !running) {
      running = true;
      startedAt = step->line;
    }
  }
  for (const auto& step : script.steps_) {
    try {
      step->run(*this);
    } catch (const AutomationFailure& f) {
      return ScriptFailure{script.file(), step->line, f.what()};
    } catch (const std::exception& e) {
      return ScriptFailure{script.file(), step->line, std::string("internal error: ") + e.what()};
    }
  }
  return std::nullopt;
}

void Automation::launch() {
  if (launched_) throw AutomationFailure("the game is already running");
  Log::clear();
  launched_ = true;
  openScene("Splash");
}

void Automation::openScene(const std::string& name) {
  engine_.cancelSceneLoads();
  const std::size_t before = Log::lines().size();
  if (engine_.loadScene(name)) return;
  std::string why;
  const auto& lines = Log::lines();
  for (std::size_t i = lines.size(); i-- > before;)
    if (lines[i].level == LogLevel::Error) {
      why = lines[i].text;
      break;
    }
  throw AutomationFailure("cannot open scene " + quote(name) + (why.empty() ? "" : ": " + why));
}

void Automation::runFrame() {
  if (engine_.quitRequested()) throw AutomationFailure("the game has quit; no more frames run");
  engine_.frame(options_.frameStep);
}

std::int64_t Automation::framesFor(double seconds) const {
  if (!(seconds > 0)) return 0;
  // Whole frames covering the time; the epsilon keeps 1 s at 60 fps at 60 frames.
  double n = std::ceil(seconds / options_.frameStep - 1e-9);
  return n > 9e18 ? INT64_MAX : static_cast<std::int64_t>(n);
}

void Automation::runFor(double seconds) {
  const std::int64_t n = framesFor(seconds);
  // A quit during the wait ends it: the game is over.
  for (std::int64_t i = 0; i < n && !(i > 0 && engine_.quitRequested()); ++i) runFrame();
}

// ---- the command line ----

const char* usageText() {
  return "usage: elimia [--headless] [--script FILE|-] [--data-dir DIR] [--seed N] [--fps N]\n"
         "  --headless       run without a window or audio device\n"
         "  --script FILE    play from an automation script (- reads standard input)\n"
         "  --data-dir DIR   keep the saved data in DIR instead of the user's data folder\n"
         "  --seed N         seed the game's random generator (a whole number)\n"
         "  --fps N          frames per second of headless time (default 60)\n";
}

std::string parseCommandLine(const std::vector<std::string>& args, CommandLine& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* {
      if (i + 1 >= args.size() || args[i + 1].empty()) return nullptr;
      return &args[++i];
    };
    if (a == "--headless") {
      out.headless = true;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--script") {
      const std::string* v = value();
      if (!v) return "--script needs a file (or - for standard input)";
      out.script = *v;
    } else if (a == "--data-dir") {
      const std::string* v = value();
      if (!v) return "--data-dir needs a folder";
      out.dataDir = *v;
    } else if (a == "--seed") {
      const std::string* v = value();
      std::uint64_t seed = 0;
      if (!v) return "--seed needs a whole number";
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), seed);
      if (ec != std::errc() || p != v->data() + v->size())
        return "--seed needs a whole number, found \"" + *v + "\"";
      out.seed = seed;
    } else if (a == "--fps") {
      const std::string* v = value();
      int fps = 0;
      if (!v) return "--fps needs a number of frames per second";
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), fps);
      if (ec != std::errc() || p != v->data() + v->size() || fps < 1 || fps > 1000)
        return "--fps needs a whole number from 1 to 1000, found \"" + *v + "\"";
      out.fps = fps;
    } else {
      return "unknown argument \"" + a + "\"";
    }
  }
  return "";
}

int runGame(const CommandLine& cmd, SceneSource scenes, std::ostream& err, std::istream& in) {
  // The script is read and parsed before the game starts, so a bad one runs nothing.
  std::optional<Script> script;
  if (cmd.script) {
    std::string text;
    std::string name = *cmd.script;
    if (name == "-") {
      name = "<stdin>";
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      std::ifstream f(name, std::ios::binary);
      if (!f) {
        err << "elimia: cannot read the script \"" << name << "\"\n";
        return 2;
      }
      text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    script = Script::parse(text, name);
    if (script->error()) {
      err << script->error()->text() << "\n";
      return 1;
    }
  }
  if (!cmd.headless) err << "elimia: the desktop window is not built yet; running headless\n";

  Engine engine;
  const std::filesystem::path dir = cmd.dataDir ? *cmd.dataDir : Preferences::defaultDirectory();
  engine.setPrefs(Preferences::open(dir / Preferences::kFileName));
  engine.random().seed(cmd.seed ? *cmd.seed : std::random_device{}());
  Automation driver(engine, std::move(scenes), {1.0 / cmd.fps, true});

  if (script) {
    if (std::optional<ScriptFailure> f = driver.run(*script)) {
      err << f->text() << "\n";
      return 1;
    }
    return 0;
  }
  try {
    driver.launch();
  } catch (const AutomationFailure& f) {
    err << "elimia: " << f.what() << "\n";
    return 1;
  }
  while (!engine.quitRequested()) driver.runFrame();
  return 0;
}

}  // namespace elimia
