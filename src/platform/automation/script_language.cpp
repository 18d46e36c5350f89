// The script language: words of a line, references checked against the registry and resolved
// against the running game, and Script::parse, which reads every line through the command and
// condition tables of steps.cpp before anything runs.
#include "platform/automation/script_language.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/automation/replay.h"
#include "platform/core/game_object.h"

namespace elimia {
namespace scriptlang {

// Reads script text into checked steps, and later finds the values that their references name in
// the running game. Script::parse cuts the text into lines and splitWords cuts a line into words;
// parseLine then picks the command's parser from the table. Parsers use bindRef and bindOp to
// check names against the registry, which needs no running game. When a step runs, findValue walks
// the bound path from a live component, relying on the types bindRef has checked. Mistakes in the
// text are ParseErrors, which Script::parse turns into the script's error; mismatches with the
// running game are AutomationFailures.
std::string fmtNumber(double v) {
  char buf[32];
  // %g keeps six significant digits, so 1.0/3 gives 0.333333. That suits messages but does not
  // read back to the same value; replay::number is for that.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Just the two characters that splitWords unescapes, so that quoted text survives being
    // written and read again.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A word as a script writes it: quoted when it would not read back as one bare word.
std::string asWord(std::string_view s) {
  // An empty word would vanish and a leading '#' would start a comment, so both need quotes. A '#'
  // further in, as in Class#2, does not.
  bool bare = !s.empty() && s[0] != '#';
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '"') bare = false;
  return bare ? std::string(s) : quote(s);
}

// Counting '\r' as space lets files with CRLF line ends read like the others. '\n' is not needed,
// as Script::parse has already cut the text there.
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
      // Kept with the word because parsers treat quoted text as data: a quoted word is not taken
      // for a command, a condition or a number.
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        // A backslash before any other character stays as it is, so "a\b" keeps its backslash.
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
      // Without this, "a"b would be read as two words with no space between them.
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

// A leading plus is removed because from_chars refuses one. Trailing characters, values out of a
// double's range such as 1e999, and infinities are all failures.
bool parseNumber(std::string_view s, double& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// `out` may have been written even when the result is false, as with -3, so it is to be used only
// on success. A leading plus is not accepted here.
bool parseCount(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty() && out >= 0;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A reference taken apart by its spelling alone, before any name is looked up. `Foo#2.items[3].x`
// gives the class Foo, the instance 2 and the parts items, index 3 and x.
struct RawRef {
  std::string cls;
  std::size_t instance = 0;
  // Instance 0 is also the default, so this tells `Foo` from `Foo#0`. controlQuery depends on the
  // difference.
  bool hasInstance = false;
  struct Part {
    std::string name;  // empty: an index
    std::size_t index = 0;
  };
  std::vector<Part> parts;
};

// The two lambdas share the position `i`: each reads from there, moves it past what it took and
// throws when it found nothing.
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
    // The range holds only digits, so with at least one digit the remaining error is a number too
    // large for size_t.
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
  // Goes by the first letter; a type without a name is treated as if it began with a consonant.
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

// Checks a reference step by step against the registered types. b.type is the type reached so far
// and is null while the path still stands at the component itself. Array indexes are not checked
// for range here, since the length is known only in the running game; findValue does that.
BoundRef bindRef(const std::string& text) {
  RawRef raw = splitRef(text);
  BoundRef b;
  b.cls = &findClass(raw.cls);
  b.instance = raw.instance;
  // Normalised for messages: `Foo[#2]` becomes Foo#2, and a reference without an instance stays
  // without one.
  b.text = raw.hasInstance ? instanceText(*b.cls, raw.instance) : b.cls->name;
  for (const RawRef::Part& p : raw.parts) {
    if (p.name.empty()) {
      if (!b.type || b.type->kind != TypeKind::Array)
        throw ParseError(b.text + " is " + (b.type ? aType(*b.type) : "a component") +
                         ", not an array");
      // A null field marks an index step; findValue tells the two kinds apart by it.
      b.path.push_back({nullptr, p.index});
      b.type = b.type->element;
      // Appended piece by piece: "[" + a temporary string trips a false -Wrestrict of GCC 12 -O3.
      b.text.append("[").append(std::to_string(p.index)).append("]");
      continue;
    }
    const FieldInfo* f = nullptr;
    // The first name is looked up in the class, later ones in the record reached. Any other type
    // has no fields, so going on from it is an error.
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

// Null, which stands for the component itself, is not a reference kind, so callers that accept a
// component test for null first.
bool isReferenceKind(const TypeInfo* t) {
  return t && (t->kind == TypeKind::ObjectRef || t->kind == TypeKind::ComponentRef);
}

// `argWord` is null when the script gave no argument. A given one has to fit the operation's kind;
// a missing one is an error only with `argRequired`, and otherwise leaves b.arg empty.
BoundOp bindOp(const Args& a, const Word& w, const Word* argWord, bool argRequired) {
  if (w.quoted) a.fail("Class.Operation is written without quotes");
  RawRef raw = splitRef(w.text);
  BoundOp b;
  b.cls = &findClass(raw.cls);
  b.instance = raw.instance;
  b.hasInstance = raw.hasInstance;
  // Exactly one name has to follow the class: `Foo`, `Foo.a.b` and `Foo[1]` are all refused.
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
    // Written from the parsed value rather than the script's own word, so the text shows what was
    // understood.
    b.text.append(" ").append(formatOpArg(*b.arg));
  } else if (argRequired && b.op->arg != ArgKind::None) {
    a.fail(opText + " needs an argument (" + argKindName(b.op->arg) + ")");
  }
  return b;
}

// The argument is optional here: without one, the query leaves its argument empty even if the
// operation takes one.
ControlQuery controlQuery(const Args& a, const Word& w, const Word* argWord) {
  BoundOp b = bindOp(a, w, argWord, false);
  if (b.hasInstance)
    a.fail("name Class.Operation without an instance; a control is found by its binding");
  return {b.cls, b.op, b.arg, b.text};
}

// ---- resolving references against the running game ----

void notAvailable(const std::string& what) {
  throw AutomationFailure("not available: " + what);
}

// Instances are numbered from 0 in the order findAll gives them, among active ones only. The same
// number can therefore mean another object later in the run, and the lookup is made afresh on each
// call.
Component* findInstance(Engine& e, const ClassInfo& cls, std::size_t k) {
  std::vector<Component*> all;
  e.findAll(cls, all);
  if (k >= all.size())
    throw AutomationFailure("no active " + instanceText(cls, k) + " (" +
                            std::to_string(all.size()) + " active)");
  return all[k];
}

// With an empty path the result is the component itself and its type stays null. `at` is a bare
// address inside the live object, so it should be used at once and not kept over frames.
FoundValue findValue(Engine& e, const BoundRef& r) {
  FoundValue v;
  v.instance = findInstance(e, *r.cls, r.instance);
  v.at = static_cast<void*>(v.instance);
  // The path walked so far, for the message: index 5 of three elements reads "Foo#0.items[5] is
  // out of range (Foo#0.items has 3 elements)".
  std::string so = instanceText(*r.cls, r.instance);
  for (const BoundRef::Step& s : r.path) {
    if (s.field) {
      v.at = s.field->address(v.at);
      v.type = s.field->type;
      so += "." + s.field->name;
    } else {
      // v.type is set by now, because bindRef refuses an index that comes before any field.
      std::size_t n = v.type->size(v.at);
      if (s.index >= n)
        throw AutomationFailure(so + "[" + std::to_string(s.index) + "] is out of range (" + so +
                                " has " + std::to_string(n) + " elements)");
      v.at = v.type->at(v.at, s.index);
      v.type = v.type->element;
      so.append("[").append(std::to_string(s.index)).append("]");
    }
  }
  return v;
}

// Only for a value of kind ComponentRef, whose storage is read as a HandleId. A component already
// marked destroyed counts as an empty reference, as an object does in referencedObject.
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
  // Three cases: the component itself, a reference to a component, and otherwise a reference to an
  // object. The last is assumed without a test, so `r` should have passed bindUiRef.
  if (!v.type) {
    t.component = v.instance;
  } else if (v.type->kind == TypeKind::ComponentRef) {
    t.component = referencedComponent(v);
    if (!t.component) throw AutomationFailure(r.text + " is an empty reference");
  } else {
    t.object = referencedObject(v);
    if (!t.object) throw AutomationFailure(r.text + " is an empty reference");
  }
  // A component brings its object along, so `object` is set in every result while `component` may
  // be null.
  if (t.component) t.object = &t.component->object();
  return t;
}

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

// `prefix` is the command's own words before the condition, for usage messages.
ConditionPtr parseCondition(const std::vector<Word>& words, const std::string& prefix) {
  const auto& table = conditionTable();
  std::string names;
  // The list of known names goes into both error messages below.
  for (const auto& [name, entry] : table) names += (names.empty() ? "" : ", ") + name;
  if (words.empty()) throw ParseError("usage: " + prefix + "CONDITION (one of: " + names + ")");
  auto it = words[0].quoted ? table.end() : table.find(words[0].text);
  if (it == table.end())
    throw ParseError("unknown condition " + quote(words[0].text) + " (one of: " + names + ")");
  // The condition's parser gets the words after its name, as a command's parser does, and a usage
  // text that starts with the command's own words.
  Args a{it->first, prefix + it->second.usage, {words.begin() + 1, words.end()}};
  return it->second.parse(a);
}

namespace {

// Needs at least one word; Script::parse skips empty lines and lines that hold only a comment.
StepPtr parseLine(const std::vector<Word>& words) {
  const auto& table = commandTable();
  auto it = words[0].quoted ? table.end() : table.find(words[0].text);
  if (it == table.end()) throw ParseError("unknown command " + quote(words[0].text));
  Args a{it->first, it->second.usage, {words.begin() + 1, words.end()}};
  return it->second.parse(a);
}

}  // namespace
}  // namespace scriptlang

using namespace scriptlang;

// ---- scripts ----

Script::Script() = default;
Script::~Script() = default;
Script::Script(Script&&) noexcept = default;
Script& Script::operator=(Script&&) noexcept = default;

// Stops at the first error and gives back either all the steps or none of them with the error set,
// so a script is not run in part because of a mistake further down.
Script Script::parse(std::string_view text, std::string file) {
  Script s;
  s.file_ = std::move(file);
  int line = 0;
  std::size_t pos = 0;
  std::size_t sinceFrame = 0;  // commands since the last one that runs frames
  auto fail = [&](const std::string& why) {
    s.error_ = ScriptFailure{s.file_, line, why};
    s.steps_.clear();
    s.frames_ = 0;
    return std::move(s);
  };
  if (text.size() > kMaxScriptBytes)
    return fail("the script is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a UTF-8 byte-order mark
  // With `<=`, text that ends in a newline gives one last empty line, which is skipped; moving
  // `pos` past `end` then ends the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view lineText = text.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (lineText.size() > kMaxScriptLineBytes)
      return fail("the line is longer than " + std::to_string(kMaxScriptLineBytes) + " bytes");
    try {
      std::vector<Word> words = splitWords(lineText);
      if (words.empty()) continue;
      StepPtr step = parseLine(words);
      step->line = line;
      step->command = words[0].text;
      // Two words name the command here, `expect` and its condition. Reading words[1] relies on
      // the parser having refused an `expect` with nothing after it.
      if (words[0].text == "expect") step->command += " " + words[1].text;
      if (step->command == "replay") {
        // Comments and blank lines add no step, so they may stand before the `replay` line. A
        // second one is refused too, as the first is already in the list.
        if (!s.steps_.empty()) return fail("replay: a recording's replay line comes first");
        s.replay_ = true;
      }
      sinceFrame = step->runsFrames() ? 0 : sinceFrame + 1;
      // Exactly 4096 such commands in a row are accepted and the next one fails; a step that runs
      // frames sets the count back to 0.
      if (sinceFrame > kMaxEventsPerFrame)
        return fail("more than " + std::to_string(kMaxEventsPerFrame) +
                    " commands with no frame between them");
      // Summed with a ceiling, so that no count of frames overflows.
      s.frames_ = std::min(s.frames_ + std::min(step->fixedFrames(), kMaxReplayFrames + 1),
                           kMaxReplayFrames + 1);
      // Only replays are held to this length. The sum is capped one above the limit, at 5184001,
      // so a replay that is too long still shows as such.
      if (s.replay_ && s.frames_ > kMaxReplayFrames)
        return fail("the replay runs more than " + std::to_string(kMaxReplayFrames) +
                    " frames (a day at 60 frames/s)");
      s.steps_.push_back(std::move(step));
    } catch (const ParseError& e) {
      return fail(e.what());
    }
  }
  return s;
}

// One entry per step, headed by its line in the script. A script that failed to parse gives an
// empty list, as its steps were cleared.
std::vector<std::string> Script::describe() const {
  std::vector<std::string> out;
  for (const auto& step : steps_)
    out.push_back(std::to_string(step->line) + ": " + step->describe());
  return out;
}

}  // namespace elimia
