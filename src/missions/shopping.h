// The collecting objectives of a level: shopping-list items picked with the pick button
// (CheckList_ItemsPickup and vPickupItem, alike), the link from an item to the cart
// (ItemAddedToCart), the cart that counts them (AddToCart), stars picked up by walking through
// them (CollectItem), and the hand reaching of an animated character (IKControl). Placed by the
// level scene data; the pick button's press and the physics trigger events drive them.
#pragma once

#include <string>

#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class GameManager;
class StarsCounter;
class Collider;

// What both pickup classes share. Entering the item's volume connects the item to the pick
// button and shows the button; a press takes exactly the item whose volume the player is in
// (the one entered last, when volumes overlap), once. Items the player has left, items already
// taken and items removed or inactive are never reached, so no item is counted twice.
class PickupItemBase : public Component {
 public:
  std::string _audioClip;  // clip name; its length is how long the taken item survives
  ObjectRef _particle;
  Ref<UiButton> PickItemButton;
  Ref<GameManager> GM;
  ObjectRef NextPoint;
  bool ifItemHold = false;

  void onCreate() override;
  void onDisable() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  // Takes the item when it is the one the pick button serves now; otherwise does nothing. The
  // press of PickItemButton reaches it through the binding made at the player's entry.
  void ItemPicked();

  bool picked() const { return picked_; }

 protected:
  PickupItemBase() = default;
  virtual const char* className() const = 0;

 private:
  void take();
  bool picked_ = false;
};

class CheckList_ItemsPickup : public PickupItemBase {
 protected:
  const char* className() const override { return "CheckList_ItemsPickup"; }
};

class vPickupItem : public PickupItemBase {
 protected:
  const char* className() const override { return "vPickupItem"; }
};

class AddToCart;

// Puts its item into the cart: shows the item's entry and counts it, once.
class ItemAddedToCart : public Component {
 public:
  ObjectRef itemPicked;
  Ref<AddToCart> items;
  void ItemPicked();

 private:
  bool added_ = false;
};

// The cart: the number of items to collect is its object's child count, taken each time it is
// enabled; the item that makes the count equal closes the list and opens the next point.
class AddToCart : public Component {
 public:
  ObjectRef ItemsCheckList;
  int counter = 0;
  int NoOfItemsPicked = 0;
  ObjectRef NextPoint;
  ObjectRef MainParent;
  void onEnable() override;
};

// A star: walking through it counts it on the level's star counter; the last one completes the
// level 1.2 s later.
class CollectItem : public Component {
 public:
  Ref<GameManager> GM;
  ObjectRef parent;
  Ref<StarsCounter> counter;
  void onFirstFrame() override;
  void onTriggerEnter(Collider& other) override;
  void LevelComplete();

 private:
  bool taken_ = false;
};

// Lets the character's hands reach for a target during the animator's IK pass.
class IKControl : public Component {
 public:
  bool BothHands = false;
  bool isLeftHand = false;
  bool isRightHand = false;
  bool ikActive = false;
  ObjectRef HandObj;
  void onFirstFrame() override;
  void onIkPass(int layer) override;

 protected:
  Ref<Animator> animator;
};

}  // namespace elimia
