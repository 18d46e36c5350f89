// Which components of a character count as its scripted behaviours.
#include "platform/physics/scripted_behaviours.h"

#include <gtest/gtest.h>

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/render/minimap.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"

namespace elimia {
namespace {

// Gives one object a mix of components and checks which count as its scripted behaviours: the
// input, the controller and the camera do, the rest do not.
TEST(ScriptedBehaviours, AreTheControllersNotTheBodyAnimatorVisualsSoundOrUi) {
  Engine engine;
  GameObject* o = engine.createObject("Player");
  o->addComponent<Rigidbody>();
  o->addComponent<CapsuleCollider>();
  auto* input = o->addComponent<CharacterInput>();
  auto* controller = o->addComponent<CharacterController>();
  o->addComponent<Animator>();
  o->addComponent<MeshShape>();
  o->addComponent<MeshVisual>();
  o->addComponent<AudioSource>();
  o->addComponent<MinimapMarker>();
  o->addComponent<UiText>();
  auto* look = o->addComponent<ThirdPersonCamera>();
  // The child's CharacterInput is of a kind that counts, so it would appear as a fourth entry if
  // the search went down into children.
  engine.createObject("Child", o)->addComponent<CharacterInput>();
  // Vector equality compares order as well; the entries stand in the order in which the components
  // were added.
  const std::vector<Component*> expected = {input, controller, look};
  EXPECT_EQ(scriptedBehaviours(*o), expected) << "the object's own, in order";
}

}  // namespace
}  // namespace elimia
