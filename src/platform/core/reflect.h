// The reflection registry: the one table from class names to factories, scene-settable fields
// and operations callable by name. Scene files, scene events (button bindings), delayed calls,
// sequences started by name and the automation driver all go through it.
//
// Each component class registers itself in one block in its .cpp file:
//
//   ELIMIA_COMPONENT(Timer, Component) {
//     ELIMIA_FIELD(r, Interval);       // the scene name is the member's name
//     ELIMIA_OP(r, StartTimer);        // void(), void(int|float|bool|std::string)
//     ELIMIA_OP(r, TimerTickMS);       // or Sequence() / Sequence(arg)
//     r.field("_Quality", &Timer::Quality);  // a scene name that is no C++ identifier
//   }
//
// Plain records (a level record) list their fields in a static member, the same way:
//   struct LevelInfo { float levelTime; static void reflect(RecordBuilder<LevelInfo>& r); };
//   void LevelInfo::reflect(RecordBuilder<LevelInfo>& r) { ELIMIA_FIELD(r, levelTime); }
// Enums list their names once: ELIMIA_ENUM(SlideType, "Left", "Right", "Top", "Bottom").
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/data_node.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"
#include "platform/core/sequence.h"

namespace elimia {

class Component;
class SceneEvent;
struct ClassInfo;

enum class TypeKind {
  Bool,
  Int,
  Float,
  Text,
  Vec2,
  Vec3,
  Vec4,
  Quat,
  Color,
  Enum,
  ObjectRef,
  ComponentRef,
  Array,
  Event,
  Record
};

// Receives the references met while parsing, to be resolved once every object exists.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual void deferObjectRef(HandleId* dst, const DataNode& path) = 0;
  virtual void deferComponentRef(HandleId* dst, const ClassInfo& cls, const DataNode& path) = 0;
};

struct FieldInfo;

struct TypeInfo {
  TypeKind kind;
  std::string name;
  void (*parse)(const TypeInfo& self, void* dst, const DataNode& node, LoadContext& ctx) = nullptr;
  void (*copy)(void* dst, const void* src) = nullptr;
  // Scalars: the value as the driver and messages print it (texts unquoted).
  std::string (*format)(const void* v) = nullptr;
  // Arrays.
  const TypeInfo* element = nullptr;
  std::size_t (*size)(const void* v) = nullptr;
  void* (*at)(void* v, std::size_t i) = nullptr;
  void (*resize)(void* v, std::size_t n) = nullptr;
  // Records.
  std::vector<FieldInfo> fields;
  // Enums: names in value order starting at 0.
  std::vector<std::string> enumNames;
  int (*enumGet)(const void* v) = nullptr;
  void (*enumSet)(void* v, int value) = nullptr;
  // Component references: the class referred to (looked up lazily; registration order is free).
  const ClassInfo* (*target)() = nullptr;

  const FieldInfo* field(std::string_view name) const;
};

struct FieldInfo {
  std::string name;
  const TypeInfo* type = nullptr;
  std::function<void*(void*)> address;  // owner object -> field
  // A reference the component cannot work without: checkRequiredRefs() (fault.h) reports it
  // when empty. Set with .required() after the field's registration.
  bool required = false;
};

// Argument of an operation called by name.
enum class ArgKind { None, Int, Float, Bool, Text };
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;
const char* argKindName(ArgKind k);
// Parses TEXT as an argument of the given kind; false when it does not fit.
bool parseOpArg(ArgKind kind, std::string_view text, OpArg& out);
std::string formatOpArg(const OpArg& a);

// Logs that an operation was called without the argument it needs.
void reportArgMismatch(const Component& c, ArgKind expected);

struct OpInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  bool sequence = false;  // returns a Sequence
  std::function<Sequence(Component&, const OpArg&)> call;
  // Set for an operation that takes nothing and returns nothing (most delayed calls): the
  // member itself, so that a caller can skip the std::function, the argument and the
  // sequence handling. Calling it on a component of another class is undefined: callers take
  // the operation from the component's own class.
  void (Component::*plain)() = nullptr;
};

struct ClassInfo {
  std::string name;
  const ClassInfo* const* baseSlot = nullptr;  // the base class's registration, read lazily
  std::size_t size = 0, align = 0;
  std::function<Component*()> create;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  bool hasFrame = false, hasAfterFrame = false, hasGui = false, hasIk = false;
  int index = 0;  // registration order (static initialisation, i.e. link order): not frame order
  // Frame order between classes: each every-frame step (onFrame, onAfterFrame, onGui) runs the
  // classes in ascending frameOrder (r.order(n) in the registration block, 0 by default), ties
  // by class name. frameRank is the class's place in that order among all registered classes.
  int frameOrder = 0;
  int frameRank = 0;
  // Called by the scene build once a component's fields are set and before references resolve,
  // so that it can add staged children that references may name (a model's nodes).
  void (*built)(Component&) = nullptr;

  const ClassInfo* base() const { return baseSlot ? *baseSlot : nullptr; }
  bool isA(const ClassInfo& other) const;
  // Lookups include the base classes.
  const FieldInfo* field(std::string_view name) const;
  const OpInfo* op(std::string_view name) const;
};

// Frame orders for r.order(): game logic and movers run at the default; followers that read
// the final placement of what they follow (cameras) after them; overlays that read both
// (the minimap) last.
inline constexpr int kFrameOrderDefault = 0;
inline constexpr int kFrameOrderFollow = 100;
inline constexpr int kFrameOrderOverlay = 200;

class Registry {
 public:
  static Registry& get();
  const ClassInfo* find(std::string_view name) const;
  const std::vector<ClassInfo*>& classes() const { return order_; }
  ClassInfo& add(std::unique_ptr<ClassInfo> info);

 private:
  // By name, hashed: scene loading looks a class up for every component it reads. The keys
  // view the names held by the classes themselves.
  std::unordered_map<std::string_view, ClassInfo*> byName_;
  std::vector<std::unique_ptr<ClassInfo>> owned_;
  std::vector<ClassInfo*> order_;
  std::vector<ClassInfo*> ranked_;  // by (frameOrder, name): index = frameRank
};

// Calls f on every object or component reference inside a value of type t (through arrays,
// records and scene events); `component` tells which table the handle belongs to.
void visitRefs(const TypeInfo& t, void* v, const std::function<void(HandleId&, bool component)>& f);

// Parses a list of event calls ({target, call, arg} maps) into `ev`. A call to an operation that
// takes `valueKind` may leave out its argument: change events pass their value there.
void parseEventCalls(SceneEvent& ev, const DataNode& n, LoadContext& ctx,
                     ArgKind valueKind = ArgKind::None, const char* what = "scene event");

// ---- value types ----

template <class E>
struct EnumNames;  // specialised by ELIMIA_ENUM

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};

template <class T>
const TypeInfo& typeOf();

// Per-class registration slot: set by the class's ELIMIA_COMPONENT block.
template <class T>
struct ClassSlot {
  static inline const ClassInfo* info = nullptr;
};
template <class T>
const ClassInfo* classSlot() {
  return ClassSlot<T>::info;
}

// Builds a record's field list.
template <class R>
class RecordBuilder {
 public:
  using Self = R;  // the record, for ELIMIA_FIELD
  explicit RecordBuilder(std::vector<FieldInfo>& fields) : fields_(fields) {}
  template <class V>
  RecordBuilder& field(std::string name, V R::*member) {
    fields_.push_back({std::move(name), &typeOf<V>(),
                       [member](void* o) -> void* { return &(static_cast<R*>(o)->*member); }});
    return *this;
  }

 private:
  std::vector<FieldInfo>& fields_;
};

template <class T>
concept HasReflect = requires(RecordBuilder<T>& r) {
  T::reflect(r);
};

namespace detail {
void parseBool(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseInt(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseFloat(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseText(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseVec2(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseVec3(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseVec4(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseQuat(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseColor(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseEnum(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseObjectRef(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseComponentRef(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseArray(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseRecord(const TypeInfo&, void*, const DataNode&, LoadContext&);
void parseEvent(const TypeInfo&, void*, const DataNode&, LoadContext&);
void copyEvent(void*, const void*);
std::string formatBool(const void*);
std::string formatInt(const void*);
std::string formatFloat(const void*);
std::string formatText(const void*);
std::string formatVec3(const void*);
std::string formatEnum(const TypeInfo&, const void*);
inline void resizeArray(const TypeInfo& t, void* v, std::size_t n) {
  t.resize(v, n);
}

template <class V>
void copyValue(void* d, const void* s) {
  *static_cast<V*>(d) = *static_cast<const V*>(s);
}

template <class V>
std::unique_ptr<TypeInfo> makeType() {
  auto t = std::make_unique<TypeInfo>();
  t->copy = &copyValue<V>;
  if constexpr (std::is_same_v<V, bool>) {
    t->kind = TypeKind::Bool, t->name = "bool", t->parse = parseBool, t->format = formatBool;
  } else if constexpr (std::is_same_v<V, int>) {
    t->kind = TypeKind::Int, t->name = "int", t->parse = parseInt, t->format = formatInt;
  } else if constexpr (std::is_same_v<V, float>) {
    t->kind = TypeKind::Float, t->name = "float", t->parse = parseFloat, t->format = formatFloat;
  } else if constexpr (std::is_same_v<V, std::string>) {
    t->kind = TypeKind::Text, t->name = "text", t->parse = parseText, t->format = formatText;
  } else if constexpr (std::is_same_v<V, Vec2>) {
    t->kind = TypeKind::Vec2, t->name = "vector2", t->parse = parseVec2;
  } else if constexpr (std::is_same_v<V, Vec3>) {
    t->kind = TypeKind::Vec3, t->name = "vector3", t->parse = parseVec3, t->format = formatVec3;
  } else if constexpr (std::is_same_v<V, Vec4>) {
    t->kind = TypeKind::Vec4, t->name = "vector4", t->parse = parseVec4;
  } else if constexpr (std::is_same_v<V, Quat>) {
    t->kind = TypeKind::Quat, t->name = "rotation", t->parse = parseQuat;
  } else if constexpr (std::is_same_v<V, Color>) {
    t->kind = TypeKind::Color, t->name = "colour", t->parse = parseColor;
  } else if constexpr (std::is_enum_v<V>) {
    t->kind = TypeKind::Enum;
    t->name = EnumNames<V>::typeName();
    t->parse = parseEnum;
    t->enumNames = EnumNames<V>::names();
    t->enumGet = [](const void* v) { return static_cast<int>(*static_cast<const V*>(v)); };
    t->enumSet = [](void* v, int x) { *static_cast<V*>(v) = static_cast<V>(x); };
  } else if constexpr (std::is_same_v<V, ObjectRef>) {
    t->kind = TypeKind::ObjectRef, t->name = "object reference", t->parse = parseObjectRef;
  } else if constexpr (IsRef<V>::value) {
    t->kind = TypeKind::ComponentRef;
    t->name = "component reference";
    t->parse = parseComponentRef;
    t->target = []() -> const ClassInfo* { return classSlot<typename IsRef<V>::Target>(); };
  } else if constexpr (IsVector<V>::value) {
    using E = typename V::value_type;
    t->kind = TypeKind::Array;
    t->element = &typeOf<E>();
    t->name = "array of " + t->element->name;
    t->parse = parseArray;
    t->size = [](const void* v) { return static_cast<const V*>(v)->size(); };
    t->at = [](void* v, std::size_t i) -> void* { return &(*static_cast<V*>(v))[i]; };
    t->resize = [](void* v, std::size_t n) { static_cast<V*>(v)->resize(n); };
  } else if constexpr (std::is_same_v<V, SceneEvent>) {
    t->kind = TypeKind::Event, t->name = "scene event", t->parse = parseEvent;
    t->copy = copyEvent;
  } else if constexpr (HasReflect<V>) {
    t->kind = TypeKind::Record;
    t->name = "record";
    t->parse = parseRecord;
    RecordBuilder<V> b(t->fields);
    V::reflect(b);
  } else {
    static_assert(sizeof(V) == 0, "this field type cannot be set from scene data");
  }
  return t;
}
}  // namespace detail

template <class T>
const TypeInfo& typeOf() {
  static const std::unique_ptr<TypeInfo> t = detail::makeType<T>();
  return *t;
}

// ---- classes ----

template <class T>
class ClassBuilder {
 public:
  using Self = T;  // the registered class, for ELIMIA_FIELD and ELIMIA_OP
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // Marks the field registered last as a required reference (see FieldInfo::required).
  ClassBuilder& required() {
    if (!info_.fields.empty()) info_.fields.back().required = true;
    return *this;
  }

  // Places the class in the every-frame steps (see ClassInfo::frameOrder).
  ClassBuilder& order(int frameOrder) {
    info_.frameOrder = frameOrder;
    return *this;
  }

  // Sets ClassInfo::built.
  ClassBuilder& onBuilt(void (*fn)(Component&)) {
    info_.built = fn;
    return *this;
  }

  template <class V, class C>
  ClassBuilder& field(std::string name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    info_.fields.push_back({std::move(name), &typeOf<V>(), [member](void* o) -> void* {
                              return &(static_cast<T*>(static_cast<Component*>(o))->*member);
                            }});
    return *this;
  }

  template <class R, class C>
  ClassBuilder& op(std::string name, R (C::*fn)()) {
    OpInfo& added = add(std::move(name), ArgKind::None, std::is_same_v<R, Sequence>,
                        [fn](Component& c, const OpArg&) {
                          return wrap<R>([&] { return (static_cast<T&>(c).*fn)(); });
                        });
    if constexpr (std::is_void_v<R>) added.plain = static_cast<void (Component::*)()>(fn);
    return *this;
  }
  template <class R, class C, class A>
  ClassBuilder& op(std::string name, R (C::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    constexpr ArgKind k = std::is_same_v<Arg, int>           ? ArgKind::Int
                          : std::is_same_v<Arg, float>       ? ArgKind::Float
                          : std::is_same_v<Arg, bool>        ? ArgKind::Bool
                          : std::is_same_v<Arg, std::string> ? ArgKind::Text
                                                             : ArgKind::None;
    static_assert(k != ArgKind::None,
                  "operations take no argument or one int, float, bool or text");
    // A sequence runs on after the call that started it returns, so a reference argument would
    // outlive the caller's value (a scene event's copy, a script's word).
    static_assert(!(std::is_same_v<R, Sequence> && std::is_reference_v<A>),
                  "a sequence operation takes its argument by value");
    add(std::move(name), k, std::is_same_v<R, Sequence>, [fn](Component& c, const OpArg& a) {
      const Arg* v = std::get_if<Arg>(&a);
      if (!v) {
        reportArgMismatch(c, k);
        return Sequence{};
      }
      return wrap<R>([&] { return (static_cast<T&>(c).*fn)(*v); });
    });
    return *this;
  }

 private:
  template <class R, class F>
  static Sequence wrap(F&& f) {
    if constexpr (std::is_same_v<R, Sequence>) {
      return f();
    } else {
      f();
      return {};
    }
  }
  OpInfo& add(std::string name, ArgKind k, bool seq,
              std::function<Sequence(Component&, const OpArg&)> call) {
    // A name registered twice keeps the last binding, in the first one's place.
    for (auto& o : info_.ops)
      if (o.name == name) {
        o = {std::move(name), k, seq, std::move(call)};
        return o;
      }
    return info_.ops.emplace_back(OpInfo{std::move(name), k, seq, std::move(call)});
  }
  ClassInfo& info_;
};

// Storage for the components of one class, carved from slabs so that they sit together in
// memory (see Component::operator new). Returns nullptr for classes too large to pool.
struct ComponentPool;
ComponentPool* componentPool(std::size_t size);
struct InPool {
  ComponentPool* pool;
};

template <class T, class Base>
const ClassInfo& registerClass(const char* name, void (*reflect)(ClassBuilder<T>&)) {
  auto info = std::make_unique<ClassInfo>();
  info->name = name;
  if constexpr (!std::is_same_v<T, Base>) info->baseSlot = &ClassSlot<Base>::info;
  info->size = sizeof(T);
  info->align = alignof(T);
  info->hasFrame = !std::is_same_v<decltype(&T::onFrame), void (Component::*)()>;
  info->hasAfterFrame = !std::is_same_v<decltype(&T::onAfterFrame), void (Component::*)()>;
  info->hasGui = !std::is_same_v<decltype(&T::onGui), void (Component::*)()>;
  info->hasIk = !std::is_same_v<decltype(&T::onIkPass), void (Component::*)(int)>;
  if constexpr (!std::is_abstract_v<T>) {
    if constexpr (alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      info->create = [] {
        static ComponentPool* const pool = componentPool(sizeof(T));
        return static_cast<Component*>(new (InPool{pool}) T());
      };
    } else {
      info->create = [] { return static_cast<Component*>(new T()); };
    }
  }
  ClassBuilder<T> b(*info);
  reflect(b);
  ClassInfo& stored = Registry::get().add(std::move(info));
  ClassSlot<T>::info = &stored;
  return stored;
}

template <class T>
const ClassInfo& classOf() {
  const ClassInfo* c = ClassSlot<T>::info;
  if (!c) throw std::logic_error("component class is not registered");
  return *c;
}

#define ELIMIA_CAT2(a, b) a##b
#define ELIMIA_CAT(a, b) ELIMIA_CAT2(a, b)

// Registers component class Type (derived from Base) with the block that follows.
#define ELIMIA_COMPONENT(Type, Base)                                                  \
  static void ELIMIA_CAT(elimiaReflect_, Type)(::elimia::ClassBuilder<Type> & r);     \
  [[maybe_unused]] static const ::elimia::ClassInfo& ELIMIA_CAT(elimiaClass_, Type) = \
      ::elimia::registerClass<Type, Base>(#Type, &ELIMIA_CAT(elimiaReflect_, Type));  \
  static void ELIMIA_CAT(elimiaReflect_, Type)([[maybe_unused]] ::elimia::ClassBuilder<Type> & r)

// Registers a field or an operation under its member's own name, written once:
// ELIMIA_FIELD(r, MaxTime) is r.field("MaxTime", &Self::MaxTime) for the class (or record) that
// `r` builds, so a misspelt name fails to compile instead of binding nothing. Members of a base
// class are found too. A scene name that cannot be a C++ identifier (such as `_QualitySettings`,
// reserved in C++) keeps the explicit form r.field("NAME", &Class::member).
#define ELIMIA_FIELD(r, Member) \
  (r).field(#Member, &std::remove_reference_t<decltype(r)>::Self::Member)
#define ELIMIA_OP(r, Member) (r).op(#Member, &std::remove_reference_t<decltype(r)>::Self::Member)

// Names an enum's values (in order from 0) for scene data and the driver. Use at namespace
// scope of namespace elimia's caller: ELIMIA_ENUM(ns::SlideType, "Left", "Right").
#define ELIMIA_ENUM(Type, ...)                                        \
  template <>                                                         \
  struct elimia::EnumNames<Type> {                                    \
    static std::vector<std::string> names() { return {__VA_ARGS__}; } \
    static std::string typeName() { return #Type; }                   \
  }

}  // namespace elimia
