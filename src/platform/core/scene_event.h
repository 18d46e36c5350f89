// Scene events: an ordered list of calls bound in scene data (target object, Class.Operation,
// optional argument) plus listeners added from code. raise() makes the bound calls in list
// order, then runs the listeners. Every button click of the user interface is one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/refs.h"

namespace elimia {

struct SceneEventCall {
  ObjectRef target;
  const ClassInfo* cls = nullptr;
  const OpInfo* op = nullptr;
  OpArg arg;
  std::string describe() const;  // "Class.Operation [ARG]"
};

class SceneEvent {
 public:
  std::vector<SceneEventCall> calls;

  // Adds a call bound from code; returns false (and logs an error) for an unknown name.
  bool bind(GameObject* target, std::string_view className, std::string_view opName,
            OpArg arg = {});
  // Listeners added from code; they are not copied with the object.
  void subscribe(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  void clearListeners() { listeners_.clear(); }
  void raise() const;

  // Whether some bound call invokes this operation (with this argument, when one is given).
  bool callsOperation(std::string_view className, std::string_view opName, const OpArg* arg) const;

  SceneEvent() = default;
  SceneEvent(const SceneEvent& o) : calls(o.calls) {}
  SceneEvent& operator=(const SceneEvent& o) {
    calls = o.calls;
    return *this;
  }

 private:
  std::vector<std::function<void()>> listeners_;
};

}  // namespace elimia
