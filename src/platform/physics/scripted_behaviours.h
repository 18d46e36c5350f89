// The scripted behaviours of an object: the components that act on their own (game components
// and the packages' controllers, such as the character controller, its input and its camera),
// as opposed to the engine's built-in parts of an object (its body and colliders, its animator,
// what draws it, what it sounds, its user interface). A scripted step switches a character's
// behaviours off for a cut-scene and on again afterwards without touching the built-in parts.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace elimia {

// True for a component that is not one of the engine's built-in kinds: rigid bodies, colliders,
// the animator, meshes and visuals, cameras and their sky, lights, audio sources and clip banks,
// minimap markers and user-interface components.
bool isScriptedBehaviour(const Component& c);

// The object's own scripted behaviours (not its children's), in component order.
std::vector<Component*> scriptedBehaviours(const GameObject& o);

}  // namespace elimia
