// The keys' stand-ins for on-screen hold-to-act controls; see key_controls.h.
#include "platform/ui/key_controls.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/ui/ui.h"

namespace elimia {

const std::vector<HoldBinding>& holdBindings() {
  static const std::vector<HoldBinding> table = {
      {Key::LeftShift, "GameManager", "RunButtonPressed_PointerDown"},
      {Key::Space, "GameManager", "NosbuttonCliceks"},
      {Key::W, "VehicleController", "pressAccelerate"},
      {Key::Up, "VehicleController", "pressAccelerate"},
      {Key::S, "VehicleController", "pressBrake"},
      {Key::Down, "VehicleController", "pressBrake"},
      {Key::A, "VehicleController", "pressLeft"},
      {Key::Left, "VehicleController", "pressLeft"},
      {Key::D, "VehicleController", "pressRight"},
      {Key::Right, "VehicleController", "pressRight"},
  };
  return table;
}

namespace {
// The shown, interactable controls whose pointer-down binding calls the operation.
std::vector<Ref<UiControl>> holdTargets(const HoldBinding& b) {
  std::vector<Ref<UiControl>> out;
  // A result screen or the pause takes the screen: the keys reach no control under it.
  if (!Engine::exists() || UiModal::anyShown()) return out;
  std::vector<Component*> controls;
  Engine::current().findAll(classOf<UiControl>(), controls);
  for (Component* c : controls) {
    auto* u = static_cast<UiControl*>(c);
    if (!u->isInteractable() || !rootCanvasOf(u->object())) continue;
    if (u->onPointerDown.callsOperation(b.className, b.operation, nullptr)) out.emplace_back(u);
  }
  return out;
}
}  // namespace

void KeyControls::key(Key k, bool down) {
  if (down) {
    if (held_.count(k)) return;
    std::vector<Ref<UiControl>> pressed;
    for (const HoldBinding& b : holdBindings()) {
      if (b.key != k) continue;
      for (Ref<UiControl>& c : holdTargets(b))
        if (c->pointerDown()) pressed.push_back(c);
    }
    held_[k] = std::move(pressed);
  } else {
    auto it = held_.find(k);
    if (it == held_.end()) return;
    for (Ref<UiControl>& c : it->second)
      if (c) c->pointerUp();
    held_.erase(it);
  }
}

void KeyControls::refresh() {
  if (UiModal::anyShown()) {
    // A result or the pause took the screen: what the keys held lets go. A key still down takes
    // hold again once the screen has gone, as a key held before its control shows does.
    for (auto& [k, pressed] : held_) {
      for (Ref<UiControl>& c : pressed)
        if (c) c->pointerUp();
      pressed.clear();
    }
    return;
  }
  for (auto& [k, pressed] : held_) {
    for (const HoldBinding& b : holdBindings()) {
      if (b.key != k) continue;
      for (Ref<UiControl>& c : holdTargets(b)) {
        const bool already =
            std::any_of(pressed.begin(), pressed.end(),
                        [&](const Ref<UiControl>& p) { return p.get() == c.get(); });
        if (!already && c->pointerDown()) pressed.push_back(c);
      }
    }
  }
}

void KeyControls::releaseAll() {
  std::vector<Key> keys;
  for (auto& [k, v] : held_) keys.push_back(k);
  for (Key k : keys) key(k, false);
}

}  // namespace elimia
