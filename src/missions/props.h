// Scene props outside the level's point chain: a door that swings open, a gate, road barrier and
// openable parts driven through animation parameters, the look-at interaction that opens and
// closes numbered parts with an on-screen prompt, a pram that follows its carrier and a holder
// for a character's animator. Placed by scene data; trigger events, the frame loop and the
// immediate-mode GUI drive them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/render/render_camera.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/ui.h"

namespace elimia {

class Collider;

class Door : public Component {
 public:
  ObjectRef door;
  float angle = 0;
  void onFirstFrame() override;
  void onFrame() override;
  void onTriggerEnter(Collider& other) override;
  bool isOpened() const { return opened; }

 private:
  bool opened = false;
};

class GateController : public Component {
 public:
  Ref<Animator> Gate;
  bool isInside = false;
  bool isClose = false;
  void onTriggerEnter(Collider& other) override;
};

class BarrierController : public Component {
 public:
  Ref<Animator> Barrier;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
};

class MoveableObject : public Component {
 public:
  Ref<Animator> DoorAnim;
  bool isOpenOutside = false;
  int objectNumber = 0;
  void onTriggerEnter(Collider& other) override;
};

// While the player is inside its volume, casts the look ray from the centre of the main
// camera's view; when it hits a part (a child with a MoveableObject), shows "Press E/Fire1 to
// Open" or "... to Close" and flips the part's "isOpen_Obj_N" on E or "Fire1". On a phone the
// on-screen `interactButton` stands for both: it is shown with the prompt and its tap
// (bound to InteractButtonPressed) is the same press.
class MoveObjectController : public Component {
 public:
  static constexpr const char* kPartPrefix = "isOpen_Obj_";
  float reachRange = 18;
  int layerMask = -1;
  ObjectRef interactButton;

  void onFirstFrame() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void onFrame() override;
  void onGui() override;
  void InteractButtonPressed();

  bool promptShown() const { return showInteractMsg; }
  const std::string& prompt() const { return msg; }
  bool playerInside() const { return playerEntered; }
  const GuiStyle& style() const { return guiStyle; }

 private:
  void setPrompt(bool shown);
  Ref<Animator> anim;
  Ref<Camera> fpsCam;
  bool playerEntered = false;
  bool showInteractMsg = false;
  GuiStyle guiStyle;
  std::string msg;
  bool buttonPressed_ = false;
};

class Pram : public Component {
 public:
  ObjectRef p;
  void onFrame() override;
};

class GirlAnimatorController : public Component {
 public:
  ObjectRef GirlCharacter;
  void onFirstFrame() override;
  void SitAnimation();
  Animator* animator() const { return girlAnimator.get(); }

 private:
  Ref<Animator> girlAnimator;
};

}  // namespace elimia
