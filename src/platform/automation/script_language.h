// The script language of the automation driver, inside the driver: splitting a line into words,
// references (Class#K.field[INDEX], Class.Operation) checked against the registry and resolved
// against the running game, and the parse of a whole script through the command and condition
// tables. Used by script_language.cpp, steps.cpp (the commands), conditions.cpp (the conditions)
// and the driver.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/automation.h"

namespace elimia {

// One command of a parsed script.
struct Script::Step {
  enum class Start { None, Launch, Open };
  int line = 0;
  std::string command;  // the command's name as written ("expect scene"), for messages
  virtual ~Step() = default;
  virtual std::string describe() const = 0;
  virtual bool needsGame() const { return true; }
  virtual Start start() const { return Start::None; }
  // Whether a recording writes this command as it is when it runs (it acts on the game
  // directly, past the input: call, goto, ad, set-pref once the game runs).
  virtual bool recorded(const Automation&) const { return false; }
  // Whether it runs frames or may (a replay's reader bounds the lines between two frames).
  virtual bool runsFrames() const { return false; }
  // The frames it runs (`frames N`), or may run at 60 frames/s (`wait`, `until`, `hold`,
  // `autoplay`), for the bound on a replay's length.
  virtual long long fixedFrames() const { return 0; }
  virtual void run(Automation& a) const = 0;
};

namespace scriptlang {

// A fault found while parsing a line; Script::parse adds FILE:LINE.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string fmtNumber(double v);
std::string quote(std::string_view s);
// A word as a script writes it: quoted when it would not read back as one bare word.
std::string asWord(std::string_view s);

// ---- words of a line ----

struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a line into words. Double quotes group a word (\" and \\ escape); '#' at the start of
// a word begins a comment, so "Class#2" stays one word.
std::vector<Word> splitWords(std::string_view line);
bool parseNumber(std::string_view s, double& out);
bool parseCount(std::string_view s, long long& out);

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

// "an int", "a float", "text": a type's name for messages.
std::string aType(const TypeInfo& t);
std::string instanceText(const ClassInfo& cls, std::size_t k);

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

BoundRef bindRef(const std::string& text);
// Class[#K] with no path.
BoundRef bindInstance(const Args& a, const Word& w);
// A REF that the user-interface conditions accept: the instance, or a reference to an object or
// component.
BoundRef bindUiRef(const Args& a, const Word& w);
bool isReferenceKind(const TypeInfo* t);

// Class.Operation [ARG] or Class#K.Operation [ARG], the argument checked against the operation.
struct BoundOp {
  const ClassInfo* cls = nullptr;
  std::size_t instance = 0;
  bool hasInstance = false;
  const OpInfo* op = nullptr;
  std::optional<OpArg> arg;
  std::string text;
};

BoundOp bindOp(const Args& a, const Word& w, const Word* argWord, bool argRequired);
ControlQuery controlQuery(const Args& a, const Word& w, const Word* argWord);

// ---- resolving references against the running game ----

Component* findInstance(Engine& e, const ClassInfo& cls, std::size_t k);
struct FoundValue {
  void* at = nullptr;
  const TypeInfo* type = nullptr;  // nullptr: `at` is the instance itself
  Component* instance = nullptr;
};
FoundValue findValue(Engine& e, const BoundRef& r);
Component* referencedComponent(const FoundValue& v);
GameObject* referencedObject(const FoundValue& v);
// The object (and component) a REF designates, for the user-interface lookups.
RefTarget findTarget(Engine& e, const BoundRef& r);

// ---- conditions and the parser tables ----

// A command or condition that needs a system the game has not attached (AutomationFailure).
[[noreturn]] void notAvailable(const std::string& what);
inline constexpr const char* kNeedsUi = "needs the user interface system";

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
using StepPtr = std::unique_ptr<Script::Step>;

using ConditionParser = ConditionPtr (*)(const Args&);
struct ConditionSpec {
  const char* usage;
  ConditionParser parse;
};
using CommandParser = StepPtr (*)(const Args&);
struct CommandSpec {
  const char* usage;
  CommandParser parse;
};
// The language's conditions (conditions.cpp) and commands (steps.cpp) by name.
const std::map<std::string, ConditionSpec, std::less<>>& conditionTable();
const std::map<std::string, CommandSpec, std::less<>>& commandTable();
// The replay's commands (replay_steps.cpp), added to the command table.
void addReplayCommands(std::map<std::string, CommandSpec, std::less<>>& table);

// `prefix` is the command's own words before the condition, for usage messages.
ConditionPtr parseCondition(const std::vector<Word>& words, const std::string& prefix);

}  // namespace scriptlang
}  // namespace elimia
