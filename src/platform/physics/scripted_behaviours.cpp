// Which components count as scripted behaviours: everything but the engine's built-in kinds,
// looked up by their registered names so that this file needs none of their headers.
#include "platform/physics/scripted_behaviours.h"

#include <array>

#include "platform/core/reflect.h"

namespace elimia {

namespace {
// The built-in kinds; subclasses (BoxCollider, MeshVisual, UiButton...) count with their base.
constexpr std::array kBuiltIn = {"Rigidbody",   "Collider",      "Animator",      "MeshShape",
                                 "Visual",      "Camera",        "CameraSky",     "Light",
                                 "AudioSource", "AudioClipBank", "MinimapMarker", "UiCanvas",
                                 "UiRect",      "UiGroup",       "UiGraphic",     "UiControl"};
}  // namespace

bool isScriptedBehaviour(const Component& c) {
  const ClassInfo& cls = c.classInfo();
  for (const char* name : kBuiltIn)
    if (const ClassInfo* builtIn = Registry::get().find(name); builtIn && cls.isA(*builtIn))
      return false;
  return true;
}

std::vector<Component*> scriptedBehaviours(const GameObject& o) {
  std::vector<Component*> out;
  for (Component* c : o.components())
    if (c && !c->destroyed() && isScriptedBehaviour(*c)) out.push_back(c);
  return out;
}

}  // namespace elimia
