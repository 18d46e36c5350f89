// Fault isolation at the engine's dispatch points. Every place where the engine calls into
// component code (lifecycle hooks, every-frame calls, delayed calls, sequence steps, scene
// events and button handlers, physics events, the IK pass) runs the call through contained()
// or catches around its loop and calls reportFault(): an error escaping the call is logged as
// one line and the engine goes on with the next component. Line format (docs/ARCHITECTURE.md):
//   [error] CLASS.OPERATION on "OBJECT/PATH": WHAT
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/main_thread.h"

namespace elimia {

struct ClassInfo;

// The text of the line that reportFault() logs (without the "[error] " prefix). `component`
// may name a component that the failing code destroyed: its path then reads "(destroyed)".
std::string faultText(const ClassInfo* cls, HandleId component, std::string_view operation,
                      std::string_view what);

// Logs the error being handled (call it inside a catch block) against a component's operation.
void reportFault(const ClassInfo* cls, HandleId component, std::string_view operation) noexcept;
// The same for code that belongs to no component (a listener added from code): "WHERE: WHAT".
void reportFault(std::string_view where) noexcept;
// What the error being handled says (its what(), or "unknown error").
std::string currentErrorText();

// Logs one error line for each required reference field (FieldInfo::required) of `c` that is
// empty, as the fault of `operation`:
//   [error] GameManager.InitLevel on "GameManager": missing reference to Timer (required field
//   timer)
// Returns true when every required reference is set.
bool checkRequiredRefs(const Component& c, std::string_view operation);

// Calls f(), a call into `c`'s code named `operation`; an error escaping it is reported and
// goes no further. Nothing is paid on the path that does not throw (table-based unwinding).
template <class F>
inline void contained(const Component& c, std::string_view operation, F&& f) noexcept {
  requireMainThread("a component hook");
  const ClassInfo* cls = &c.classInfo();
  const HandleId id = c.handle();
  try {
    std::forward<F>(f)();
  } catch (...) {
    reportFault(cls, id, operation);
  }
}

}  // namespace elimia
