// The vehicle shop on its shipped scene: the opening face, choosing vehicles, purchases at and
// below the price, the dialogues and the canvas mode, leaving with an unlocked vehicle; and the
// item lock's key and purchase guards on code-built objects.
#include "menus/vehicle_shop.h"

#include <climits>

#include "flow/game_constants.h"
#include "flow/game_manager.h"
#include "menus/menu_fixture.h"
#include "platform/render/model.h"

namespace elimia::test {
namespace {

// Place of the Sedan in the shop's weapons list and also the number that ends its stored key,
// "Vehicle1". Tests below use both meanings, so moving the Sedan in the scene means changing this
// constant and those key strings together.
constexpr int kSedan = 1;  // the shipped Sedan costs 1500
constexpr int kSedanPrice = 1500;

// The helpers look the shop up by path on each call, so they follow a reloaded scene instead of
// holding an object from the old one. A test must call openShipped before using any of them except
// coins, which reads only the preferences.
class VehicleShopTest : public MenuTest {
 protected:
  WeaponSelection* shop() { return component<WeaponSelection>("Shop"); }
  // An index outside the list throws from at, which fails the test rather than reading past the
  // end.
  ItemLockController* lock(int i) {
    return shop()->weapons.at(static_cast<std::size_t>(i))->getComponent<ItemLockController>();
  }
  // Reads the stored balance, not the label on the top bar; tests that care about the label
  // compare its text separately.
  int coins() { return prefs().getInt(GameConstants::TotalCoins, 0); }
  UiRenderMode canvasMode() { return shop()->mainCanvas->renderMode; }
  bool confirming() { return shown("ShopCanvas/AreYouSure"); }
  bool shortOfCoins() { return shown("ShopCanvas/NotEnoughCoins"); }
  // Lock icon, buy button, note and badge must all agree. A half-switched face, say a lock icon
  // beside the owned badge, makes both this and unlockedFace false, so neither is simply the
  // opposite of the other.
  bool lockedFace() {
    return shown("ShopCanvas/LockIcon") && shown("ShopCanvas/BuyButton") &&
           shown("ShopCanvas/LockedNote") && !shown("ShopCanvas/OwnedBadge");
  }
  bool unlockedFace() {
    return !shown("ShopCanvas/LockIcon") && !shown("ShopCanvas/BuyButton") &&
           !shown("ShopCanvas/LockedNote") && shown("ShopCanvas/OwnedBadge");
  }
  // Takes each vehicle's own active flag, in list order, so a parent being hidden does not change
  // the result.
  std::vector<bool> vehiclesShown() {
    std::vector<bool> v;
    for (const ObjectRef& w : shop()->weapons) v.push_back(w->activeSelf());
    return v;
  }
  // Goes through the button wired to WeaponSelected with this very index, so the scene's wiring is
  // tested along with the shop's code. The assertion leaves only this helper when no button is
  // found; the calling test carries on with its failure recorded.
  void choose(int i) {
    OpArg arg = i;
    UiControl* c = findPressable("WeaponSelection", "WeaponSelected", &arg);
    ASSERT_NE(c, nullptr) << "no choice button for vehicle " << i;
    press(*c);
  }
  // For operations that need no argument to tell their buttons apart. When a dialogue has to be
  // open for its answer to be pressed, the order of calls in a test matters: PurchaseWeapon first,
  // then YesPressed, NoPressed or OkPressed.
  void pressOp(const char* op) {
    UiControl* c = findPressable("WeaponSelection", op, nullptr);
    ASSERT_NE(c, nullptr) << "nothing to press for " << op;
    press(*c);
  }
};

TEST_F(VehicleShopTest, FreshInstallOpensOnTheFreeVehicle) {
  openShipped("VehicleSelection");
  EXPECT_EQ(text("ShopCanvas/TopBar/Coins/Amount"), "0");
  ASSERT_EQ(shop()->weapons.size(), 4u);
  EXPECT_EQ(vehiclesShown(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(lock(0)->id, 0);
  // The test stores nothing itself, so this 1 was written while the shop opened: the free vehicle
  // is owned through the same kind of key as a bought one.
  EXPECT_EQ(prefs().getInt(lock(0)->prefix + "0"), 1);
  EXPECT_FALSE(lock(0)->isItemLocked);
  EXPECT_TRUE(unlockedFace());
  EXPECT_EQ(canvasMode(), UiRenderMode::CameraSpace);
  EXPECT_FALSE(confirming());
  EXPECT_FALSE(shortOfCoins());
}

TEST_F(VehicleShopTest, TheShopsVehiclesAreTheGameplayOrderWithPricesAndKeys) {
  struct Item {
    const char* name;
    int price;
  };
  const Item items[] = {{"Hatchback", 0}, {"Sedan", 1500}, {"Pickup", 3000}, {"Sports", 6000}};
  openShipped("VehicleSelection");
  ASSERT_EQ(shop()->weapons.size(), std::size(items));
  // Names and model files are copied out as strings, because the comparison happens after the
  // Gameplay scene has taken the shop's place.
  std::vector<std::string> shopOrder, shopModels;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(items[i].name);
    shopOrder.push_back(shop()->weapons[static_cast<std::size_t>(i)]->name);
    EXPECT_EQ(shopOrder.back(), items[i].name);
    EXPECT_EQ(lock(i)->prefix, "Vehicle");
    EXPECT_EQ(lock(i)->id, i);
    EXPECT_EQ(lock(i)->price, items[i].price);
    // With fresh preferences only vehicle 0 is unlocked, whatever the prices are.
    EXPECT_EQ(lock(i)->isItemLocked, i > 0);
    const Model* m = shop()->weapons[static_cast<std::size_t>(i)]->getComponent<Model>();
    shopModels.push_back(m ? m->file : "<no model>");
  }

  // "SelectedVehicle" indexes the gameplay scene's list: the same vehicles in the same order.
  ASSERT_TRUE(engine.loadScene("Gameplay"));
  frames(1);
  auto* game = component<GameManager>("GameManager");
  ASSERT_NE(game, nullptr);
  std::vector<std::string> gameplayOrder;
  // An empty slot becomes a marker string, so a gap in the list shows up as a readable mismatch
  // instead of a null access.
  for (const ObjectRef& v : game->Vehicles) gameplayOrder.push_back(v ? v->name : "<empty>");
  EXPECT_EQ(gameplayOrder, shopOrder);
  // Each is shown by the model the car of that place drives with.
  std::vector<std::string> gameplayModels;
  for (const ObjectRef& v : game->Vehicles) {
    const GameObject* model = v ? v->find("Model") : nullptr;
    const Model* m = model ? model->getComponent<Model>() : nullptr;
    gameplayModels.push_back(m ? m->file : "<no model>");
  }
  EXPECT_EQ(shopModels, gameplayModels);
  // Names one real file, since two lists made up of "<no model>" alone would also compare equal
  // above.
  EXPECT_EQ(shopModels[3], "cars/Sports.glb");
}

TEST_F(VehicleShopTest, ChoosingALockedVehicleStoresItAtOnceAndShowsItsPrice) {
  openShipped("VehicleSelection");
  // Counted after the scene has opened, so that only the click of the choice itself is measured.
  const std::size_t before = clicks();
  choose(kSedan);
  EXPECT_EQ(clicks(), before + 1);
  // The choice is saved even though the vehicle is locked; it is on leaving that a locked choice
  // gives way to an unlocked one.
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedVehicle), kSedan);
  EXPECT_EQ(shop()->currentIndex, kSedan);
  EXPECT_EQ(vehiclesShown(), (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(lockedFace());
  EXPECT_EQ(text("ShopCanvas/BuyButton/Price"), std::to_string(kSedanPrice));
  EXPECT_TRUE(lock(kSedan)->isItemLocked);
}

TEST_F(VehicleShopTest, BuyingAtExactlyThePriceLeavesZero) {
  prefs().setInt(GameConstants::TotalCoins, kSedanPrice);
  openShipped("VehicleSelection");
  choose(kSedan);
  // Taken after the choice, whose own click would otherwise be counted with those of the purchase.
  const std::size_t before = clicks();
  pressOp("PurchaseWeapon");
  EXPECT_TRUE(confirming());
  EXPECT_FALSE(shortOfCoins());
  EXPECT_EQ(canvasMode(), UiRenderMode::ScreenOverlay);
  EXPECT_EQ(coins(), kSedanPrice);  // nothing taken before Yes

  // Read just before Yes, so the difference covers that press alone. Two commits would leave a
  // moment when the coins are gone but the vehicle is not yet owned, or the reverse.
  const int commits = prefs().commits();
  pressOp("YesPressed");
  EXPECT_EQ(prefs().commits(), commits + 1) << "the coins and the unlock commit together";
  EXPECT_EQ(coins(), 0);
  // The lock keeps its own copy of the balance, which must follow the stored one.
  EXPECT_EQ(lock(kSedan)->totalCoins, 0);
  EXPECT_EQ(prefs().getInt("Vehicle1"), 1);
  EXPECT_FALSE(lock(kSedan)->isItemLocked);
  EXPECT_TRUE(unlockedFace());
  EXPECT_EQ(text("ShopCanvas/TopBar/Coins/Amount"), "0");
  EXPECT_FALSE(confirming());
  EXPECT_EQ(canvasMode(), UiRenderMode::CameraSpace);
  // Lets one more frame pass, so a click that came a frame late would be counted too.
  frames(1);
  EXPECT_EQ(clicks(), before + 1);  // the buy button plays none, Yes one
}

struct DeclineCase {
  const char* name;
  int balance;
  const char* dialogue;  // the dialogue that opens
  const char* answer;    // the operation that closes it
};

class DeclinedPurchase : public VehicleShopTest,
                         public ::testing::WithParamInterface<DeclineCase> {};

// Covers both ways a purchase can end without a sale: too few coins, closed with Ok, and enough
// coins, refused with No. The balance is stored before the scene opens so that the shop starts out
// with it.
TEST_P(DeclinedPurchase, LeavesBalanceAndLockAsTheyWere) {
  const DeclineCase& c = GetParam();
  prefs().setInt(GameConstants::TotalCoins, c.balance);
  openShipped("VehicleSelection");
  choose(kSedan);
  const std::size_t before = clicks();
  pressOp("PurchaseWeapon");
  EXPECT_TRUE(shown(std::string("ShopCanvas/") + c.dialogue));
  EXPECT_EQ(canvasMode(), UiRenderMode::ScreenOverlay);
  EXPECT_EQ(clicks(), before);  // the buy button plays none
  pressOp(c.answer);
  EXPECT_EQ(clicks(), before + 1);
  EXPECT_FALSE(confirming());
  EXPECT_FALSE(shortOfCoins());
  EXPECT_EQ(canvasMode(), UiRenderMode::CameraSpace);
  EXPECT_EQ(coins(), c.balance);
  // Stricter than checking for 0: declining must not write the key at all.
  EXPECT_FALSE(prefs().hasKey("Vehicle1"));
  EXPECT_TRUE(lockedFace());
  EXPECT_EQ(text("ShopCanvas/TopBar/Coins/Amount"), std::to_string(c.balance));
}

// The balances sit on both sides of the price: 1499 is refused for coins, while 1500 already
// reaches the confirmation. INT_MAX checks that the comparison holds at the top of the range. The
// lambda turns each case's name into the test's name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Shop, DeclinedPurchase,
    ::testing::Values(DeclineCase{"OneCoinShortThenOk", kSedanPrice - 1, "NotEnoughCoins",
                                  "OkPressed"},
                      DeclineCase{"NoCoinsThenOk", 0, "NotEnoughCoins", "OkPressed"},
                      DeclineCase{"EnoughThenNo", kSedanPrice, "AreYouSure", "NoPressed"},
                      DeclineCase{"PlentyThenNo", INT_MAX, "AreYouSure", "NoPressed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VehicleShopTest, ReopeningAfterAPurchaseStartsOnVehicleZeroAndKeepsTheOwnedOne) {
  prefs().setInt(GameConstants::TotalCoins, 10000);
  openShipped("VehicleSelection");
  choose(2);
  pressOp("PurchaseWeapon");
  pressOp("YesPressed");
  ASSERT_EQ(prefs().getInt("Vehicle2"), 1);
  // 10000 less the Pickup's 3000, so 7000 should still be there at the end.
  const int left = coins();

  // Loaded directly, as openShipped has already set the scene source; the engine and its
  // preferences stay the same, which is what makes this a reopening.
  ASSERT_TRUE(engine.loadScene("VehicleSelection"));
  frames(1);
  EXPECT_EQ(vehiclesShown(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedVehicle), 2);  // left as stored
  choose(2);
  EXPECT_TRUE(unlockedFace());
  // An owned vehicle leaves no buy button to press, so the lookup comes back empty.
  EXPECT_EQ(findPressable("WeaponSelection", "PurchaseWeapon", nullptr), nullptr);
  EXPECT_EQ(coins(), left);
}

TEST_F(VehicleShopTest, APurchaseCannotBeMadeTwice) {
  // Enough for two Sedans, so a second sale would be affordable and only ownership can stop it.
  prefs().setInt(GameConstants::TotalCoins, 2 * kSedanPrice);
  openShipped("VehicleSelection");
  choose(kSedan);
  pressOp("PurchaseWeapon");
  pressOp("YesPressed");
  ASSERT_EQ(coins(), kSedanPrice);
  // Called again by code (no button is left for it): nothing more is taken.
  shop()->PurchaseWeapon();
  EXPECT_FALSE(confirming());
  EXPECT_EQ(canvasMode(), UiRenderMode::CameraSpace);
  // Yes is called with no dialogue open, which must not take coins either.
  shop()->YesPressed();
  EXPECT_EQ(coins(), kSedanPrice);
}

// ---- leaving ----

TEST_F(VehicleShopTest, PlayAndBackLeaveWithTheChosenUnlockedVehicle) {
  prefs().setInt(GameConstants::TotalCoins, kSedanPrice);
  openShipped("VehicleSelection");
  choose(kSedan);
  pressOp("PurchaseWeapon");
  pressOp("YesPressed");
  const std::size_t before = clicks();
  pressOp("PlayButtonPressed");
  EXPECT_EQ(requestedScene(), "LevelSelection");
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedVehicle), kSedan);
  // No frame runs after Play, so the shop is still there and both ways out can be tried in one
  // test.
  pressOp("BackButtonPressed");
  EXPECT_EQ(requestedScene(), "MainMenu");
  EXPECT_EQ(clicks(), before + 2);
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedVehicle), kSedan);
}

// One visit to the shop: what was stored before, what is chosen in turn, how the player leaves,
// and the vehicle that must be stored afterwards.
struct KeepCase {
  const char* name;
  int storedBefore;          // "SelectedVehicle" when the shop opens
  std::vector<int> choices;  // vehicles chosen, the last one locked
  const char* leave;
  int driven;
};

class LockedChoiceOnLeaving : public VehicleShopTest,
                              public ::testing::WithParamInterface<KeepCase> {};

TEST_P(LockedChoiceOnLeaving, KeepsTheLastUnlockedVehicleAndSaysWhy) {
  const KeepCase& c = GetParam();
  prefs().setInt("Vehicle2", 1);  // bought earlier
  prefs().setInt(GameConstants::SelectedVehicle, c.storedBefore);
  openShipped("VehicleSelection");
  for (int i : c.choices) choose(i);
  // Drops the lines logged while opening and choosing, so the single line expected below comes
  // from leaving.
  Log::clear();
  pressOp(c.leave);
  EXPECT_EQ(prefs().getInt(GameConstants::SelectedVehicle), c.driven);
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_NE(Log::lines()[0].text.find("is locked; keeping vehicle " + std::to_string(c.driven)),
            std::string::npos)
      << Log::lines()[0].text;
}

// Vehicles 0 and 2 are owned in every case. In PlayAfterChoosingOwned, choosing 2 and then 3
// stores 3, and leaving puts 2 back. BackKeepsStoredOwned never chooses 2 but returns to it
// because it was stored on opening. A stored 3 is locked and a stored 9 lies outside the four
// vehicles, so both fall back to 0.
INSTANTIATE_TEST_SUITE_P(
    Shop, LockedChoiceOnLeaving,
    ::testing::Values(KeepCase{"PlayFreshChoice", 0, {3}, "PlayButtonPressed", 0},
                      KeepCase{"PlayAfterChoosingOwned", 0, {2, 3}, "PlayButtonPressed", 2},
                      KeepCase{"BackKeepsStoredOwned", 2, {1}, "BackButtonPressed", 2},
                      KeepCase{"StoredWasLocked", 3, {1}, "PlayButtonPressed", 0},
                      KeepCase{"StoredOutOfRange", 9, {3}, "BackButtonPressed", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VehicleShopTest, AChoiceOutsideTheShopIsIgnored) {
  prefs().setInt(GameConstants::SelectedVehicle, 2);
  openShipped("VehicleSelection");
  // 4 is the first index past the end. The calls go straight to the shop, since no button carries
  // such an index.
  for (int bad : {4, -1, INT_MAX}) {
    shop()->WeaponSelected(bad);
    EXPECT_EQ(prefs().getInt(GameConstants::SelectedVehicle), 2) << bad;
    EXPECT_EQ(shop()->currentIndex, 0) << bad;
    EXPECT_EQ(vehiclesShown(), (std::vector<bool>{true, false, false, false})) << bad;
  }
}

// ---- the item lock on its own ----

class ItemLockFixture : public MenuTest {
 protected:
  // The object stays inactive until every field is filled in, because the lock picks its face on
  // activation; activating it earlier would use an empty prefix and missing references. Without a
  // lock icon that field is left null.
  ItemLockController* make(const std::string& prefix, int id, int price, bool withLockIcon = true) {
    GameObject* o = engine.createObject("Item");
    o->setActive(false);
    auto* l = o->addComponent<ItemLockController>();
    l->prefix = prefix;
    l->id = id;
    l->price = price;
    if (withLockIcon) l->LockIcon = engine.createObject("Lock", o);
    l->purchaseButton = engine.createObject("Buy", o);
    GameObject* label = engine.createObject("Price", o);
    l->ItemPriceText = label->addComponent<UiText>();
    l->VehicleUnlockedObjects = {engine.createObject("Owned", o)};
    l->VehicleLockedObjects = {engine.createObject("Locked", o)};
    o->setActive(true);
    return l;
  }
};

TEST_F(ItemLockFixture, CreationUnlocksItemZeroOfItsPrefixWhateverItsOwnId) {
  ItemLockController* l = make("Bike", 4, 700);
  EXPECT_EQ(prefs().getInt("Bike0"), 1);
  // Being locked is the absence of the key: creating an item writes nothing under its own id
  // unless that id is 0.
  EXPECT_FALSE(prefs().hasKey("Bike4"));
  EXPECT_EQ(l->lockKey(), "Bike4");
  EXPECT_TRUE(l->LockIcon->activeSelf());
  EXPECT_TRUE(l->purchaseButton->activeSelf());
  EXPECT_EQ(l->ItemPriceText->text, "700");
  EXPECT_FALSE(l->VehicleUnlockedObjects[0]->activeSelf());
  EXPECT_TRUE(l->VehicleLockedObjects[0]->activeSelf());

  // Item 0 of a new prefix is stored as unlocked before its own face is chosen.
  ItemLockController* first = make("Kart", 0, 700);
  EXPECT_FALSE(first->isItemLocked);
  EXPECT_FALSE(first->LockIcon->activeSelf());
  EXPECT_FALSE(first->purchaseButton->activeSelf());
  EXPECT_TRUE(first->VehicleUnlockedObjects[0]->activeSelf());
  EXPECT_FALSE(first->VehicleLockedObjects[0]->activeSelf());
}

TEST_F(ItemLockFixture, IdsJoinThePrefixInDecimalWithoutASeparator) {
  EXPECT_EQ(make("Car", 12, 1)->lockKey(), "Car12");
  // Stored between the two creations, so the second lock with the same key starts unlocked
  // although the first started locked.
  prefs().setInt("Car12", 1);
  ItemLockController* l = make("Car", 12, 1);
  EXPECT_FALSE(l->isItemLocked);
  EXPECT_FALSE(l->LockIcon->activeSelf());
  prefs().setInt("Car3", 2);  // only exactly 1 is unlocked
  EXPECT_TRUE(make("Car", 3, 1)->LockIcon->activeSelf());
}

TEST_F(ItemLockFixture, WithoutALockIconTheUnlockedFaceIsNotApplied) {
  prefs().setInt("Van5", 1);
  ItemLockController* l = make("Van", 5, 10, false);
  // The lock still knows the item is owned; only the switching of the objects depends on the icon.
  EXPECT_FALSE(l->isItemLocked);
  EXPECT_TRUE(l->purchaseButton->activeSelf());  // left as the scene had it
}

struct PurchaseCase {
  const char* name;
  int balance;
  int price;
  bool bought;
  int after;
};

TEST_F(ItemLockFixture, PurchaseNeverOverflowsNorGoesBelowZero) {
  // Each case needs an id of its own, since a sale stays stored under its key and would make the
  // next case owned. Counting starts at 1 because item 0 is unlocked on creation.
  int id = 1;
  // A negative price must be refused before any subtraction: 10 minus -INT_MAX does not fit in an
  // int, and INT_MIN cannot even be negated. A balance of -5 is below a price of 0, so even a free
  // item is refused then.
  for (const PurchaseCase& c :
       {PurchaseCase{"exact", 500, 500, true, 0}, PurchaseCase{"one short", 499, 500, false, 499},
        PurchaseCase{"free", 0, 0, true, 0}, PurchaseCase{"largest", INT_MAX, 1, true, INT_MAX - 1},
        PurchaseCase{"negative price", 10, -INT_MAX, false, 10},
        PurchaseCase{"lowest price", 10, INT_MIN, false, 10},
        PurchaseCase{"negative balance", -5, 0, false, -5}}) {
    SCOPED_TRACE(c.name);
    prefs().setInt(GameConstants::TotalCoins, c.balance);
    ItemLockController* l = make("Boat", id++, c.price);
    l->Purchase();
    EXPECT_EQ(prefs().getInt(GameConstants::TotalCoins), c.after);
    // Checks the stored state and the visible face separately, so that one cannot change without
    // the other.
    EXPECT_EQ(l->isUnlocked(), c.bought);
    EXPECT_EQ(l->LockIcon->activeSelf(), !c.bought);
  }
}

TEST_F(ItemLockFixture, AnOwnedItemIsNotSoldAgain) {
  prefs().setInt(GameConstants::TotalCoins, 1000);
  ItemLockController* l = make("Boat", 2, 300);
  l->Purchase();
  l->Purchase();
  // 1000 less 300 once; a second sale would leave 400.
  EXPECT_EQ(prefs().getInt(GameConstants::TotalCoins), 700);
  EXPECT_EQ(l->totalCoins, 700);
}

}  // namespace
}  // namespace elimia::test
