// The vehicle shop: the controller that shows one vehicle at a time, opens the purchase
// dialogues and leaves the scene, and the per-vehicle lock that knows its price and lock key,
// shows the locked or unlocked face and carries out a purchase. Scene data:
// assets/scenes/VehicleSelection.yaml.
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class ItemLockController : public Component {
 public:
  int price = 0;
  bool isItemLocked = true;
  std::string prefix;
  int id = 0;
  ObjectRef LockIcon;
  Ref<UiText> ItemPriceText;
  ObjectRef purchaseButton;
  std::vector<ObjectRef> VehicleUnlockedObjects;
  std::vector<ObjectRef> VehicleLockedObjects;
  int totalCoins = 0;

  // The preferences key of this item: the prefix followed by the id in decimal.
  std::string lockKey() const;
  // Whether the lock key holds exactly 1.
  bool isUnlocked() const;

  void onCreate() override;
  // Applies the face that matches the stored lock key (it unlocks nothing).
  void Unlock();
  // Takes the price from the balance and unlocks the item for good. Refused (with an error
  // line, nothing changed) when the item is owned already, the price is negative, or the
  // balance is short of it.
  void Purchase();

 private:
  void showUnlockedFace();
};

class WeaponSelection : public Component {
 public:
  std::vector<ObjectRef> weapons;
  Ref<UiCanvas> mainCanvas;
  ObjectRef areYouSureScreen;
  ObjectRef notEnoughCoinsScreen;
  Ref<UiText> coins;
  int currentIndex = 0;

  void onCreate() override;
  void onFirstFrame() override;
  void UpdateCoins();
  void WeaponSelected(int weaponNo);
  void PurchaseWeapon();
  void YesPressed();
  void NoPressed();
  void OkPressed();
  void BackButtonPressed();
  void PlayButtonPressed();

  // The vehicle the player last chose (or found stored) that is unlocked: what leaving the
  // shop keeps as "SelectedVehicle" when a locked one is shown.
  int lastUnlockedIndex() const { return lastUnlocked_; }

 private:
  ItemLockController* lockOf(int index) const;
  void setCanvasMode(UiRenderMode mode);
  void keepUnlockedChoice();
  int lastUnlocked_ = 0;
};

}  // namespace elimia
