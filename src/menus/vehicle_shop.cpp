// Vehicle shop controller and item locks: faces, purchase with its checks, dialogues, leaving
// the shop with an unlocked vehicle.
#include "menus/vehicle_shop.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/progress.h"
#include "flow/scene_flow.h"
#include "menus/menu_common.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"

namespace elimia {

// ---- ItemLockController ----

std::string ItemLockController::lockKey() const {
  // With prefix "Car" and id 3 the key is "Car3". Changing either one in scene data points the
  // item at another stored key, so an earlier purchase no longer counts for it.
  return prefix + std::to_string(id);
}

bool ItemLockController::isUnlocked() const {
  return Engine::current().prefs().getInt(lockKey()) == 1;
}

// Every item writes the key of id 0 under its own prefix, so the first item of a prefix is owned
// without a purchase. The write has to come before Unlock, which reads the store to pick the face.
void ItemLockController::onCreate() {
  Engine::current().prefs().setInt(prefix + "0", 1);
  Unlock();
}

void ItemLockController::showUnlockedFace() {
  show(LockIcon.get(), false);
  show(purchaseButton.get(), false);
  for (const ObjectRef& o : VehicleLockedObjects) show(o.get(), false);
  for (const ObjectRef& o : VehicleUnlockedObjects) show(o.get(), true);
}

// Called again whenever the face may be out of date; it reads the stored key, not isItemLocked.
// The price text is refreshed only on the locked path.
void ItemLockController::Unlock() {
  if (isUnlocked()) {
    isItemLocked = false;
    // Without a lock icon the owned item keeps its objects as the scene has them.
    if (LockIcon) showUnlockedFace();
    return;
  }
  show(LockIcon.get(), true);
  show(purchaseButton.get(), true);
  if (UiText* t = ItemPriceText.get()) t->setText(std::to_string(price));
  for (const ObjectRef& o : VehicleUnlockedObjects) show(o.get(), false);
  for (const ObjectRef& o : VehicleLockedObjects) show(o.get(), true);
}

// All checks come before the first write, so a refusal leaves coins, key and face as they were. A
// price of 0 passes and unlocks for nothing.
void ItemLockController::Purchase() {
  const std::string what = "purchase of \"" + object().name + "\" (" + lockKey() + ")";
  if (isUnlocked()) {
    Log::error(what + " refused: it is owned already");
    return;
  }
  if (price < 0) {
    Log::error(what + " refused: negative price " + std::to_string(price));
    return;
  }
  const int balance = progress::coins();
  if (balance < price) {
    Log::error(what + " refused: " + std::to_string(balance) + " coins, price " +
               std::to_string(price));
    return;
  }
  Preferences& prefs = Engine::current().prefs();
  totalCoins = balance - price;  // 0 <= price <= balance: no overflow, never below 0
  // The coins and the unlock are stored together: a purchase is never half made.
  prefs.batch([&] {
    // With 500 coins and a price of 300, this stores 200 and the key becomes 1.
    prefs.setInt(GameConstants::TotalCoins, totalCoins);
    prefs.setInt(lockKey(), 1);
  });
  isItemLocked = false;
  if (LockIcon) showUnlockedFace();
}

// ---- WeaponSelection ----

void WeaponSelection::onCreate() {
  if (LoadingManager* loader = LoadingManager::Instance.get()) loader->HideLoading();
}

// Null stands for an index out of range, an empty slot or an object without a lock, so callers
// test one pointer instead of three conditions.
ItemLockController* WeaponSelection::lockOf(int index) const {
  if (index < 0 || index >= static_cast<int>(weapons.size())) return nullptr;
  GameObject* o = weapons[static_cast<std::size_t>(index)].get();
  return o ? o->getComponent<ItemLockController>() : nullptr;
}

// The dialogues are shown in overlay mode, and each button that closes one goes back to camera
// space.
void WeaponSelection::setCanvasMode(UiRenderMode mode) {
  if (UiCanvas* c = mainCanvas.get()) c->renderMode = mode;
}

void WeaponSelection::onFirstFrame() {
  UpdateCoins();
  for (const ObjectRef& w : weapons) show(w.get(), false);
  if (!weapons.empty()) show(weapons[0].get(), true);
  if (ItemLockController* first = lockOf(0)) first->Unlock();

  // Leaving keeps the stored vehicle when it may be driven, else vehicle 0.
  const int stored = Engine::current().prefs().getInt(GameConstants::SelectedVehicle, 0);
  ItemLockController* storedLock = lockOf(stored);
  // A stored index that is out of range, or whose vehicle is locked, gives 0.
  lastUnlocked_ = storedLock && storedLock->isUnlocked() ? stored : 0;
}

void WeaponSelection::UpdateCoins() {
  menus::showCoins(coins.get());
}

// The choice is stored even when the vehicle is locked, so it can be viewed; keepUnlockedChoice
// puts that right on leaving.
void WeaponSelection::WeaponSelected(int weaponNo) {
  playClick();
  if (weaponNo < 0 || weaponNo >= static_cast<int>(weapons.size())) {
    Log::error("WeaponSelected(" + std::to_string(weaponNo) + "): the shop has " +
               std::to_string(weapons.size()) + " vehicles");
    return;
  }
  currentIndex = weaponNo;
  Engine::current().prefs().setInt(GameConstants::SelectedVehicle, weaponNo);
  show(weapons[static_cast<std::size_t>(weaponNo)].get(), true);
  ItemLockController* lock = lockOf(weaponNo);
  if (lock) lock->Unlock();
  for (int i = 0; i < static_cast<int>(weapons.size()); ++i)
    if (i != weaponNo) show(weapons[static_cast<std::size_t>(i)].get(), false);
  // Only an owned vehicle moves the fallback. Picking owned 2 and then locked 5 stores 5 but
  // leaves lastUnlocked_ at 2, and leaving the shop writes 2 back.
  if (lock && lock->isUnlocked()) lastUnlocked_ = weaponNo;
}

// Only opens a dialogue; no coins move until YesPressed. A balance equal to the price is enough
// for the confirmation.
void WeaponSelection::PurchaseWeapon() {
  ItemLockController* lock = lockOf(currentIndex);
  if (!lock) {
    Log::error("PurchaseWeapon: vehicle " + std::to_string(currentIndex) +
               " has no ItemLockController");
    return;
  }
  if (lock->isUnlocked() || lock->price < 0) {
    Log::error("PurchaseWeapon: \"" + lock->object().name + "\" is not for sale");
    return;
  }
  const int balance = progress::coins();
  setCanvasMode(UiRenderMode::ScreenOverlay);
  if (balance >= lock->price)
    show(areYouSureScreen.get(), true);
  else
    show(notEnoughCoinsScreen.get(), true);
}

void WeaponSelection::YesPressed() {
  playClick();
  if (ItemLockController* lock = lockOf(currentIndex)) {
    // Purchase checks ownership, price and balance again and reports nothing back, so the stored
    // lock is read afterwards to learn whether it went through.
    lock->Purchase();
    if (lock->isUnlocked()) lastUnlocked_ = currentIndex;
  }
  setCanvasMode(UiRenderMode::CameraSpace);
  show(areYouSureScreen.get(), false);
  // Comes after Purchase so that the text shows the reduced balance.
  UpdateCoins();
}

void WeaponSelection::NoPressed() {
  playClick();
  show(areYouSureScreen.get(), false);
  setCanvasMode(UiRenderMode::CameraSpace);
}

void WeaponSelection::OkPressed() {
  playClick();
  show(notEnoughCoinsScreen.get(), false);
  setCanvasMode(UiRenderMode::CameraSpace);
}

// Both ways out call this before loading the next scene, so a locked vehicle that was only being
// viewed does not stay selected.
void WeaponSelection::keepUnlockedChoice() {
  Preferences& prefs = Engine::current().prefs();
  const int stored = prefs.getInt(GameConstants::SelectedVehicle, 0);
  ItemLockController* lock = lockOf(stored);
  if (lock && lock->isUnlocked()) return;
  // The lock is looked up for the log line only; the index is stored even when it is null.
  const ItemLockController* kept = lockOf(lastUnlocked_);
  Log::info("vehicle " + std::to_string(stored) +
            (lock ? " (\"" + lock->object().name + "\")" : "") + " is locked; keeping vehicle " +
            std::to_string(lastUnlocked_) + (kept ? " (\"" + kept->object().name + "\")" : ""));
  prefs.setInt(GameConstants::SelectedVehicle, lastUnlocked_);
}

void WeaponSelection::BackButtonPressed() {
  playClick();
  keepUnlockedChoice();
  loadSceneThroughLoader(GameConstants::MainMenu);
}

void WeaponSelection::PlayButtonPressed() {
  playClick();
  keepUnlockedChoice();
  loadSceneThroughLoader(GameConstants::LevelSelection);
}

// ---- registration ----

ELIMIA_COMPONENT(ItemLockController, Component) {
  ELIMIA_FIELD(r, price);
  ELIMIA_FIELD(r, isItemLocked);
  ELIMIA_FIELD(r, prefix);
  ELIMIA_FIELD(r, id);
  ELIMIA_FIELD(r, LockIcon);
  ELIMIA_FIELD(r, ItemPriceText);
  ELIMIA_FIELD(r, purchaseButton);
  ELIMIA_FIELD(r, VehicleUnlockedObjects);
  ELIMIA_FIELD(r, VehicleLockedObjects);
  ELIMIA_FIELD(r, totalCoins);
  ELIMIA_OP(r, Unlock);
  ELIMIA_OP(r, Purchase);
}

// lastUnlocked_ is not registered here: onFirstFrame works it out from the preferences.
ELIMIA_COMPONENT(WeaponSelection, Component) {
  ELIMIA_FIELD(r, weapons);
  ELIMIA_FIELD(r, mainCanvas);
  ELIMIA_FIELD(r, areYouSureScreen);
  ELIMIA_FIELD(r, notEnoughCoinsScreen);
  ELIMIA_FIELD(r, coins);
  ELIMIA_FIELD(r, currentIndex);
  ELIMIA_OP(r, UpdateCoins);
  ELIMIA_OP(r, WeaponSelected);
  ELIMIA_OP(r, PurchaseWeapon);
  ELIMIA_OP(r, YesPressed);
  ELIMIA_OP(r, NoPressed);
  ELIMIA_OP(r, OkPressed);
  ELIMIA_OP(r, BackButtonPressed);
  ELIMIA_OP(r, PlayButtonPressed);
}

}  // namespace elimia
