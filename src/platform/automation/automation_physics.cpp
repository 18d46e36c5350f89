// The automation driver's `goto`: moves the player's current body onto an object so that the
// object's trigger volume reports the entry at the next physics step. The player's current body
// is the first active object tagged "Player" in hierarchy order (the walking character, or the
// car while the character is hidden); what moves is the body that carries it: the object with
// its Rigidbody or CharacterController, or the tagged object itself.
#include <string>

#include "platform/automation/automation.h"
#include "platform/core/engine.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"

namespace elimia {

namespace {

GameObject* playerBody(Engine& engine) {
  GameObject* tagged = engine.findObjectByTag("Player");
  if (!tagged) return nullptr;
  if (auto* rb = tagged->getComponentInParent<Rigidbody>()) return &rb->object();
  if (auto* cc = tagged->getComponentInParent<CharacterController>()) return &cc->object();
  return tagged;
}

void moveBodyOnto(Automation&, GameObject& target) {
  Engine& engine = Engine::current();
  GameObject* body = playerBody(engine);
  if (!body)
    throw AutomationFailure("no active object tagged \"Player\" to move onto \"" + target.path() +
                            "\"");
  body->transform.setPosition(target.transform.position());
  if (auto* rb = body->getComponent<Rigidbody>()) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
  }
}

[[maybe_unused]] const bool registered =
    addAutomationPlugin([](AutomationHooks& hooks, Engine&) { hooks.moveBodyOnto = moveBodyOnto; });

}  // namespace
}  // namespace elimia
