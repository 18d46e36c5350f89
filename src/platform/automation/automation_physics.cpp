// The automation driver's `goto` and `log bodies`. `goto` moves the body that carries the player's
// current object onto an object so that the object's trigger volume reports the entry at the next
// physics step. Which object is the player's is the game's to say (the `player` hook); what moves
// is the body that carries it: the object with its Rigidbody or CharacterController, or the object
// itself.
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/automation.h"
#include "platform/core/engine.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"

namespace elimia {

namespace {

GameObject& bodyCarrying(GameObject& o) {
  if (auto* rb = o.getComponentInParent<Rigidbody>()) return rb->object();
  if (auto* cc = o.getComponentInParent<CharacterController>()) return cc->object();
  return o;
}

void moveBodyOnto(Automation& a, GameObject& target) {
  if (!a.hooks().player)
    throw AutomationFailure("not available: goto needs the physics system and the player");
  GameObject& body = bodyCarrying(a.hooks().player(a, target));
  body.transform.setPosition(target.transform.position());
  if (auto* rb = body.getComponent<Rigidbody>()) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
  }
}

// Every object a Rigidbody or a CharacterController moves.
std::vector<std::pair<std::string, Vec3>> bodies(Engine& e) {
  std::vector<std::pair<std::string, Vec3>> out;
  e.forEachObject(
      [&](GameObject& o) {
        if (o.getComponent<Rigidbody>() || o.getComponent<CharacterController>())
          out.emplace_back(o.path(), o.transform.position());
      },
      true);
  return out;
}

[[maybe_unused]] const bool registered = addAutomationPlugin([](AutomationHooks& hooks, Engine&) {
  hooks.moveBodyOnto = moveBodyOnto;
  hooks.bodies = bodies;
});

}  // namespace
}  // namespace elimia
