// The missing-reference error and the one error line that the dispatch points log for an error
// escaping component code.
#include "platform/core/fault.h"

#include <exception>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"

namespace elimia {

MissingReference::MissingReference(std::string className)
    : className_(std::move(className)), message_("missing reference to " + className_) {}

namespace detail {
void throwMissingObject() {
  throw MissingReference("GameObject");
}
void throwMissingComponent(const ClassInfo* cls, const char* fallback) {
  throw MissingReference(cls ? cls->name : std::string(fallback));
}
}  // namespace detail

std::string faultText(const ClassInfo* cls, HandleId component, std::string_view operation,
                      std::string_view what) {
  std::string line = cls ? cls->name : std::string("?");
  line.append(".").append(operation).append(" on ");
  if (auto* c = static_cast<Component*>(componentHandles().get(component)))
    line.append("\"").append(c->object().path()).append("\"");
  else
    line.append("(destroyed)");
  line.append(": ").append(what);
  return line;
}

bool checkRequiredRefs(const Component& c, std::string_view operation) {
  bool ok = true;
  auto* self = const_cast<Component*>(&c);  // fields are read through their address
  for (const ClassInfo* k = &c.classInfo(); k; k = k->base())
    for (const FieldInfo& f : k->fields) {
      if (!f.required) continue;
      std::string target;
      if (f.type->kind == TypeKind::ObjectRef) {
        if (*static_cast<ObjectRef*>(f.address(self))) continue;
        target = "GameObject";
      } else if (f.type->kind == TypeKind::ComponentRef) {
        auto* id = static_cast<HandleId*>(f.address(self));  // Ref<T> holds only its handle
        if (componentHandles().get(*id)) continue;
        const ClassInfo* t = f.type->target ? f.type->target() : nullptr;
        target = t ? t->name : "component";
      } else {
        continue;  // only references can be missing
      }
      ok = false;
      Log::error(faultText(&c.classInfo(), c.handle(), operation,
                           "missing reference to " + target + " (required field " + f.name + ")"));
    }
  return ok;
}

std::string currentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void reportFault(const ClassInfo* cls, HandleId component, std::string_view operation) noexcept {
  try {
    Log::error(faultText(cls, component, operation, currentErrorText()));
  } catch (...) {
    // Out of memory while reporting: the error is dropped rather than taking the game down.
  }
}

void reportFault(std::string_view where) noexcept {
  try {
    Log::error(std::string(where) + ": " + currentErrorText());
  } catch (...) {
  }
}

}  // namespace elimia
