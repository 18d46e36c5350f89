// The script's conditions (what `expect` and `until` test): each one read from the running game,
// and the table that parses them (their usage texts and argument checks). The words and
// references they use come from script_language.h; the commands that wait on them are in
// steps.cpp.
#include <cmath>
#include <optional>

#include "platform/automation/script_language.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {
namespace scriptlang {

namespace {

// Each condition's `holds` fills `found` with what it read, in the same notation the script uses,
// so an expected and an actual value can be set side by side. The scene name is compared exactly,
// case included.
struct SceneCondition : Condition {
  std::string scene;
  std::string describe() const override { return "scene " + quote(scene); }
  bool holds(Automation& a, std::string& found) const override {
    found = quote(a.engine().activeScene());
    return a.engine().activeScene() == scene;
  }
};

// Tests one saved preference in either of two forms: that the key is absent, or that it has a
// numeric value. `value` is meaningful only while `missing` is false.
struct PrefCondition : Condition {
  std::string key;
  bool missing = false;
  double value = 0;
  std::string describe() const override {
    return "pref " + asWord(key) + (missing ? " missing" : " = " + fmtNumber(value));
  }
  // `holds` reads only the preferences, never the scene or its objects, so the condition has an
  // answer without a running game.
  bool needsGame() const override { return false; }
  bool holds(Automation& a, std::string& found) const override {
    Preferences& p = a.engine().prefs();
    // The key is looked up first because the getters would answer with a default. Without this,
    // `pref KEY = 0` would hold for a key that was never stored; here it fails and reports
    // "missing".
    if (!p.hasKey(key)) {
      found = "missing";
      return missing;
    }
    // An integer entry reads the same whatever the default; a float one reads the default.
    int i0 = p.getInt(key, 0);
    // Reading twice with different defaults reveals the entry's type: a stored 5 gives 5 and 5,
    // while a float entry gives 0 and 1 and falls through to the float read below.
    if (i0 == p.getInt(key, 1)) {
      found = std::to_string(i0) + " (int)";
      return !missing && static_cast<double>(i0) == value;
    }
    float f = p.getFloat(key);
    found = fmtNumber(f) + " (float)";
    // The stored float is widened to double before the comparison, so a script value such as 0.1
    // differs from it by a tiny rounding error. The tolerance absorbs that.
    return !missing && std::fabs(static_cast<double>(f) - value) <= 1e-4;
  }
};

// Compares the engine's time scale with a tolerance, since the engine keeps it as a float and the
// script's number is a double. A paused game with scale 0 can be tested with `timescale = 0`.
struct TimescaleCondition : Condition {
  double value = 1;
  std::string describe() const override { return "timescale = " + fmtNumber(value); }
  bool holds(Automation& a, std::string& found) const override {
    float s = a.engine().time().timeScale;
    found = fmtNumber(s);
    return std::fabs(static_cast<double>(s) - value) <= 1e-4;
  }
};

// A bone's (or any object's) world position, e.g. a model's hand after its clip and IK.
struct PositionCondition : Condition {
  // The first part of the path names a root object and the rest is looked up below it, as in
  // "Player/Arm/Hand".
  std::string path;
  Vec3 value;
  double tolerance = 0.01;
  std::string describe() const override {
    return "position " + path + " = " + fmtNumber(value.x) + " " + fmtNumber(value.y) + " " +
           fmtNumber(value.z) + " within " + fmtNumber(tolerance);
  }
  bool holds(Automation& a, std::string& found) const override {
    const std::string_view p = path;
    const auto slash = p.find('/');
    // Without a slash, `find` gives npos and `substr(0, npos)` is the whole path, so a lone root
    // name needs no special case.
    const std::string_view root = p.substr(0, slash);
    GameObject* o = nullptr;
    // Several roots may share a name, so the search goes on to the next one when the rest of the
    // path is not found under this one. Inactive roots are passed over; the object found below a
    // root is not itself checked for being active.
    for (GameObject* r : a.engine().roots())
      if (r->name == root && r->activeInHierarchy()) {
        o = slash == std::string_view::npos ? r : r->find(p.substr(slash + 1));
        if (o) break;
      }
    // An absent object throws instead of returning false, because there is no position to put in
    // `found`.
    if (!o) throw AutomationFailure("no object \"" + path + "\"");
    const Vec3 w = o->transform.position();
    found = fmtNumber(w.x) + " " + fmtNumber(w.y) + " " + fmtNumber(w.z);
    // This is the straight-line distance, not a per-axis check: being off by 0.008 on two axes
    // gives about 0.0113, which fails the default tolerance of 0.01. The limit itself still
    // passes.
    return static_cast<double>(Vec3::distance(w, value)) <= tolerance;
  }
};

// Handles two kinds of reference. One that names just a class and an instance has no `type` and
// asks whether that many components are active; one that goes on to a field follows the object or
// component the field refers to.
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
      // `instance` counts from 0, so instance 1 needs at least two entries in the list. With one
      // entry, 1 < 1 is false and the report gives the number found.
      active = ref.instance < all.size();
      found = active ? "true"
                     : "false (" + std::to_string(all.size()) + " active " + ref.cls->name + ")";
    } else {
      FoundValue v = findValue(a.engine(), ref);
      GameObject* o = nullptr;
      // A component reference is judged by the object that carries it. Whether the component
      // itself is enabled plays no part in the result.
      if (v.type->kind == TypeKind::ComponentRef) {
        if (Component* c = referencedComponent(v)) o = &c->object();
      } else {
        o = referencedObject(v);
      }
      // An empty reference counts as not active, so `active REF false` holds for it. `found` still
      // tells an empty reference from an inactive object.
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
  // Selects which of the members below is meaningful. An enum value uses `s`, as text does, but is
  // shown without quotes because the script writes it that way.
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

// The kinds listed here must stay in step with the cases in `parseScalar` and
// `FieldCondition::holds`: a kind accepted here but not handled there would parse to an empty
// value and then never match.
bool isScalar(TypeKind k) {
  return k == TypeKind::Int || k == TypeKind::Float || k == TypeKind::Bool || k == TypeKind::Text ||
         k == TypeKind::Enum;
}

// Reads the script's word according to the field's type, so that a wrong spelling is reported
// while parsing and not as a failed comparison later. `ref` is used only to word the messages.
ScalarValue parseScalar(const Args& a, const TypeInfo& t, const std::string& ref, const Word& w) {
  ScalarValue v;
  v.kind = t.kind;
  const std::string which = ref + " is " + aType(t);
  if (t.kind == TypeKind::Text) {
    // Quotes are required for text and refused for everything else, so "5" in quotes can only be
    // meant for a text field and a bare 5 only for another kind.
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
      // The number went through the operation argument parser, which yields an `int`. Widening it
      // to `long long` loses nothing, and the comparison with the field's `int` is exact.
      v.i = std::get<int>(parsed);
      break;
    case TypeKind::Float:
      if (!parseNumber(w.text, v.f)) a.fail(which + "; \"" + w.text + "\" is not a number");
      break;
    case TypeKind::Bool:
      v.b = a.flag(w);
      break;
    case TypeKind::Enum: {
      // The names passed over are collected along the way, so that a word matching none of them
      // can be answered with the full list. The match is exact, case included.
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

// Turns the stored enum into its name by using its value as an index into `enumNames`. A value
// outside the list is given as a number: with four names, 2 yields the third name and 7 yields
// "7".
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
    // The reference is resolved again on every call and the address is used only within it, so a
    // field whose object was replaced between two tests is still found.
    FoundValue v = findValue(a.engine(), ref);
    switch (v.type->kind) {
      case TypeKind::Int: {
        // The casts rely on `kind` describing exactly what is stored at `v.at`; a new kind needs
        // its own case with the matching C++ type.
        int x = *static_cast<const int*>(v.at);
        found = std::to_string(x);
        return x == expected.i;
      }
      case TypeKind::Float: {
        float x = *static_cast<const float*>(v.at);
        found = fmtNumber(x);
        // This tolerance is ten times wider than the one for preferences and the time scale:
        // 0.2995 passes for an expected 0.3, while 0.298 does not.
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
        // Enums are compared by name, so `found` serves as both the report and the value tested.
        found = formatEnumValue(*v.type, v.at);
        return found == expected.s;
      // Not reached for conditions built by the table, which turns away fields that `isScalar`
      // does not accept.
      default:
        return false;
    }
  }
};

// Counts log entries for a text, optionally at one level. Without a count one match is enough;
// with a count the number must be exact, so a count of 0 asserts that the text was not logged.
struct LogCondition : Condition {
  std::optional<LogLevel> level;  // any level when not given
  std::string text;
  std::optional<long long> count;
  std::string describe() const override {
    // Indexed by the numeric value of `LogLevel`, so the order here must follow the enum. Each
    // word ends with a space so that an omitted level leaves no gap.
    static const char* const kLevels[] = {"info ", "warning ", "error "};
    return std::string("log ") + (level ? kLevels[static_cast<int>(*level)] : "") + quote(text) +
           (count ? " " + std::to_string(*count) : "");
  }
  bool holds(Automation&, std::string& found) const override {
    std::size_t n = level ? Log::count(text, *level) : Log::count(text);
    found = std::to_string(n) + (n == 1 ? " time" : " times");
    return count ? static_cast<long long>(n) == *count : n > 0;
  }
};

struct TextCondition : Condition {
  BoundRef ref;
  std::string text;
  std::string describe() const override { return "text " + ref.text + " = " + quote(text); }
  // `holds` calls the hook without testing it, so this check has to run first. The same goes for
  // the other three conditions that depend on UI hooks.
  void requireAvailable(Automation& a) const override {
    if (!a.hooks().labelText) notAvailable("text " + std::string(kNeedsUi));
  }
  bool holds(Automation& a, std::string& found) const override {
    // The target is looked up anew for each test, and the hook throws when neither it nor its
    // object has a text component.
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
    // The amount is a float, so a script value such as 0.35 is matched within a thousandth, not
    // exactly.
    return std::fabs(static_cast<double>(f) - value) <= 1e-3;
  }
};

// Asks about one particular control, named by a reference. If the reference leads to no control
// the hook throws, so `interactable REF false` does not pass for a missing control.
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

// Asks whether some shown control would make the given call, using the same search as `press`.
// When no control binds the call the answer is plain false, so `pressable ... false` also holds
// then.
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
}  // namespace

// Maps each condition's first word to its usage text and the function that builds it. The words
// passed to that function start after the condition's own name. `std::less<>` lets callers look up
// a string view without making a string.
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
          // The number of words decides the form: two must be KEY and `missing`, three must be
          // KEY, `=` and a number.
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
      {"position",
       {"position OBJECT/PATH = X Y Z [within METRES]",
        [](const Args& a) -> ConditionPtr {
          // Six words would be a `within` lacking its distance. Any size other than 5 or 7 is
          // handed to `count(5, 5)`, which cannot accept it and so reports the error.
          if (a.size() != 5 && a.size() != 7) a.count(5, 5);
          a.literal(1, "=");
          auto c = std::make_unique<PositionCondition>();
          c->path = a.bare(0, "an object's path");
          double v[3];
          for (std::size_t i = 0; i < 3; ++i)
            if (a[2 + i].quoted || !parseNumber(a[2 + i].text, v[i]))
              a.fail(quote(a[2 + i].text) + " is not a number");
          c->value = {float(v[0]), float(v[1]), float(v[2])};
          if (a.size() == 7) {
            a.literal(5, "within");
            // Written as a negated `>=` so that NaN is refused along with negative distances; `<
            // 0` would let NaN through, and no position would then match. Zero is allowed.
            if (a[6].quoted || !parseNumber(a[6].text, c->tolerance) || !(c->tolerance >= 0))
              a.fail(quote(a[6].text) + " is not a distance");
          }
          return c;
        }}},
      {"active",
       {"active REF true|false",
        [](const Args& a) -> ConditionPtr {
          a.count(2, 2);
          auto c = std::make_unique<ActiveCondition>();
          c->ref = bindRef(a.bare(0, "a reference"));
          // A reference without a type names a class instance and is accepted as it is; one that
          // ends in a field must end in a reference.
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
          // The lines below dereference `type`, so a reference that stops at a class must be
          // turned away first.
          if (!c->ref.type) a.fail("name a field: " + c->ref.text + ".FIELD");
          if (!isScalar(c->ref.type->kind))
            a.fail(c->ref.text + " is " + aType(*c->ref.type) +
                   "; field compares int, float, bool, text and enum values");
          c->expected = parseScalar(a, *c->ref.type, c->ref.text, a[2]);
          return c;
        }}},
      {"log",
       {"log [info|warning|error] \"TEXT\" [COUNT]",
        [](const Args& a) -> ConditionPtr {
          a.count(1, 3);
          auto c = std::make_unique<LogCondition>();
          // Index of the quoted text: 0 when the level is left out, 1 when it is given. The later
          // checks count from it.
          std::size_t at = 0;
          if (!a[0].quoted) {
            const std::string& w = a[0].text;
            if (w == "info")
              c->level = LogLevel::Info;
            else if (w == "warning")
              c->level = LogLevel::Warning;
            else if (w == "error")
              c->level = LogLevel::Error;
            else
              a.fail("write the text in double quotes");
            at = 1;
          }
          // The size is tested before the word is read: for `log error` alone, `at` is 1 and so is
          // the size, so there is no word to look at.
          if (a.size() <= at || !a[at].quoted) a.fail("write the text in double quotes");
          c->text = a[at].text;
          // Exactly one word after the text is the count. In `log error "x" 2` there are three
          // words and `at` is 1, so the count is word 2; `log "x" 1 2` has one too many and is
          // refused.
          if (a.size() == at + 2) {
            long long n;
            if (a[at + 1].quoted || !parseCount(a[at + 1].text, n))
              a.fail(quote(a[at + 1].text) + " is not a count (0 or more)");
            c->count = n;
          } else if (a.size() > at + 2) {
            a.fail("log takes a level, the text and a count");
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
          // With three words the middle one is the operation's argument. With two, null is passed
          // and the query has no argument; the last word is the flag in both forms.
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

}  // namespace scriptlang
}  // namespace elimia
