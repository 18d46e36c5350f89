// Shopping items, the cart, stars and hand reaching on a staged level: which items a press of
// the shared pick button takes, cart counts, carried items, star counts to completion and the
// hands' IK goals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "level_rig.h"
#include "missions/shopping.h"

namespace elimia::test {
namespace {

// Plays shopping and star collecting on the staged rig by calling the trigger hooks and pressing
// the shared pick button. A press takes the item entered last, shows its cart entry and adds to
// the cart's count; when the count reaches the number of entries, the cart switches its next point
// on. Stars report to a counter that completes the level a little over a second after the last one
// needed. The cart has to exist before items that name an entry in it, and frames have to run
// before a taken item disappears.
class Shopping : public LevelRig {
 protected:
  // A cart with `n` entries (its children) and its list, parent and next point.
  AddToCart* makeCart(int n) {
    // Built inactive, because the cart counts its children when it is enabled: with three entries
    // in place first, counter becomes 3.
    GameObject* c = obj("Cart", nullptr, false);
    for (int i = 0; i < n; ++i) obj("Entry" + std::to_string(i), c, false);
    cart = c->addComponent<AddToCart>();
    cart->ItemsCheckList = obj("CheckList", nullptr, false);
    cart->MainParent = obj("Shop");
    cart->NextPoint = obj("Checkout", nullptr, false);
    c->setActive(true);
    return cart;
  }
  // An item of the cart (or of no cart), in the scene with its particle effect.
  template <class Item = CheckList_ItemsPickup>
  Item* item(const std::string& name, int entry = -1) {
    GameObject* o = obj(name);
    // This child is what an item with ifItemHold hands over to the player's carrying spot.
    obj("Bag", o);
    auto* p = o->addComponent<Item>();
    p->PickItemButton = pickButton;
    p->_audioClip = "pick";
    p->_particle = obj(name + "Sparkle");
    o->addComponent<BoxCollider>()->isTrigger = true;
    // The default of -1 makes an item outside the cart, and cart is not touched. Otherwise entry
    // is an index into the cart's children, so makeCart must have run with more than that many
    // entries.
    if (entry >= 0) {
      auto* link = o->addComponent<ItemAddedToCart>();
      link->items = cart;
      link->itemPicked = cart->object().children()[static_cast<std::size_t>(entry)];
    }
    return p;
  }
  bool pressPick() { return press(*pickButton); }
  bool buttonShown() const { return pickButton->object().activeSelf(); }

  AddToCart* cart = nullptr;
};

TEST_F(Shopping, EnteringShowsThePickButtonAndLeavingLeavesItShown) {
  makeCart(3);
  auto* a = item("Milk", 0);
  a->onTriggerEnter(*strangerCollider);
  EXPECT_FALSE(buttonShown()) << "another body's entry is ignored";
  a->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(buttonShown());
  // The button staying up is not an offer: the case "left before the press" below shows that a
  // press after leaving takes nothing.
  a->onTriggerExit(*playerCollider);
  EXPECT_TRUE(buttonShown());
}

// Each case is a walk through the shop, then what the cart counted and which items were taken.
struct PickCase {
  const char* name;
  std::vector<std::string> steps;  // "in A", "out A", "press", "gone A"
  // A count of 3, the size of each cart here, is also what the next point is expected to need.
  int counted;
  std::string taken;  // names of the items taken, in order
};

TEST_F(Shopping, APressTakesExactlyTheItemThePlayerStandsInOnce) {
  const std::vector<PickCase> cases = {
      {"one item", {"in A", "press"}, 1, "A"},
      {"entered twice, counted once", {"in A", "out A", "in A", "press", "press"}, 1, "A"},
      {"pressed twice", {"in A", "press", "in A", "press"}, 1, "A"},
      {"left before the press", {"in A", "out A", "press"}, 0, ""},
      {"an earlier item left without picking", {"in A", "out A", "in B", "press"}, 1, "B"},
      {"overlapping volumes: the last entered", {"in A", "in B", "press"}, 1, "B"},
      {"overlap, then the other one", {"in A", "in B", "press", "in A", "press"}, 2, "BA"},
      // A is bound to the button before B, so the press calls A first and then B, which is
      // still in reach once A has gone: the press decides its item once.
      {"overlap, the item bound first is served",
       {"in A", "out A", "in B", "in A", "press"},
       1,
       "A"},
      {"a removed item is never reached", {"in A", "gone A", "in B", "out B", "press"}, 0, ""},
      {"a removed item, then the next", {"in A", "gone A", "in B", "press"}, 1, "B"},
      {"all three", {"in A", "press", "in B", "press", "in C", "press"}, 3, "ABC"},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    makeCart(3);
    std::map<std::string, PickupItemBase*> items = {
        {"A", item("A", 0)}, {"B", item<vPickupItem>("B", 1)}, {"C", item("C", 2)}};
    std::string taken;
    for (const std::string& step : c.steps) {
      PickupItemBase* it = step.size() > 2 ? items[step.substr(step.find(' ') + 1)] : nullptr;
      if (step.starts_with("in ")) it->onTriggerEnter(*playerCollider);
      if (step.starts_with("out ")) it->onTriggerExit(*playerCollider);
      if (step.starts_with("gone ")) engine.destroyImmediate(&it->object());
      if (step == "press") {
        std::vector<std::string> before;
        for (auto& [n, i] : items)
          if (engine.findObject(n) && !i->picked()) before.push_back(n);
        pressPick();
        for (const std::string& n : before)
          if (items[n]->picked()) taken += n;
      }
    }
    EXPECT_EQ(cart->NoOfItemsPicked, c.counted);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(cart->NextPoint->activeSelf(), c.counted == 3);
    // A fresh shop for the next walk.
    for (auto& [n, i] : items)
      if (GameObject* o = engine.findObject(n)) engine.destroyImmediate(o);
    for (GameObject* o : {cart->NextPoint.get(), cart->ItemsCheckList.get(), cart->MainParent.get(),
                          &cart->object()})
      if (o) engine.destroyImmediate(o);
    frames(1);
  }
}

TEST_F(Shopping, TheCartCompletesAtItsLastChildExactly) {
  makeCart(3);
  EXPECT_EQ(cart->counter, 3);
  EXPECT_TRUE(cart->ItemsCheckList->activeSelf()) << "shown while the cart is in play";
  std::vector<PickupItemBase*> items = {item("A", 0), item("B", 1), item("C", 2)};
  for (int i = 0; i < 3; ++i) {
    items[static_cast<std::size_t>(i)]->onTriggerEnter(*playerCollider);
    pressPick();
    EXPECT_TRUE(cart->object().children()[static_cast<std::size_t>(i)]->activeSelf());
    EXPECT_EQ(cart->NextPoint->activeSelf(), i == 2) << "after item " << i;
    EXPECT_EQ(cart->ItemsCheckList->activeSelf(), i != 2);
    EXPECT_EQ(cart->MainParent->activeSelf(), i != 2);
  }
  // The count is taken afresh at each enabling: a cart given a fourth entry counts four.
  obj("Entry3", &cart->object(), false);
  // Shown and hidden entries both count: the first three were switched on by their picks and the
  // fourth is off, yet the new count is 4.
  cart->object().setActive(false);
  cart->object().setActive(true);
  EXPECT_EQ(cart->counter, 4);
}

// The completion is an exact count: a cart whose count runs past its entries without meeting
// them (an entry removed while items were in it) never completes.
TEST_F(Shopping, ACountThatPassesTheCartsEntriesWithoutMeetingThemDoesNotComplete) {
  makeCart(3);
  std::vector<PickupItemBase*> items = {item("A", 0), item("B", 1), item("C", 2)};
  items[0]->onTriggerEnter(*playerCollider);
  pressPick();
  items[1]->onTriggerEnter(*playerCollider);
  pressPick();
  engine.destroyImmediate(cart->object().children()[0]);
  engine.destroyImmediate(cart->object().children()[0]);
  cart->object().setActive(false);
  cart->object().setActive(true);
  ASSERT_EQ(cart->counter, 1);
  items[2]->onTriggerEnter(*playerCollider);
  pressPick();
  EXPECT_EQ(cart->NoOfItemsPicked, 3);
  EXPECT_FALSE(cart->NextPoint->activeSelf()) << "3 is past 1, not equal to it";
  EXPECT_TRUE(cart->ItemsCheckList->activeSelf());
}

TEST_F(Shopping, ATakenItemLastsItsClipLengthAndItsCarriedChildStaysWithHer) {
  makeCart(3);
  auto* held = item("Basket", 0);
  held->ifItemHold = true;
  GameObject* carried = held->object().children().front();
  auto* plain = item("Bread", 1);
  held->onTriggerEnter(*playerCollider);
  pressPick();
  EXPECT_EQ(carried->parent(), gm->WaeringBagPos.get());
  EXPECT_EQ(carried->transform.localPosition, Vec3{});
  plain->onTriggerEnter(*playerCollider);
  pressPick();
  EXPECT_FALSE(pickButton->object().activeSelf()) << "the button hides at the pick";
  frames(1);
  EXPECT_EQ(engine.findObject("BreadSparkle"), nullptr) << "the effect goes at once";
  EXPECT_NE(engine.findObject("Bread"), nullptr) << "the item stays for its clip";
  EXPECT_TRUE(engine.findObject("Bread")->activeInHierarchy());
  seconds(0.4);
  EXPECT_NE(engine.findObject("Bread"), nullptr) << "still there near the end of its 0.5 s clip";
  seconds(0.15);
  EXPECT_EQ(engine.findObject("Bread"), nullptr);
  EXPECT_EQ(engine.findObject("Basket"), nullptr);
  EXPECT_EQ(player->find("WaeringBagPos/Bag"), carried);
}

TEST_F(Shopping, ATakenItemStillShownOffersTheButtonAgainAndAPressTakesNothingMore) {
  makeCart(3);
  auto* bread = item("Bread", 0);
  bread->onTriggerEnter(*playerCollider);
  pressPick();
  ASSERT_TRUE(bread->picked());
  EXPECT_FALSE(buttonShown());
  bread->onTriggerExit(*playerCollider);
  bread->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(buttonShown()) << "the item is still there to walk into until its clip ends";
  pressPick();
  EXPECT_EQ(cart->NoOfItemsPicked, 1) << "counted once";
  seconds(0.55);
  EXPECT_EQ(engine.findObject("Bread"), nullptr);
}

TEST_F(Shopping, AnItemWithANextPointHandsOverAtThePick) {
  auto* p = item("Key");
  p->NextPoint = obj("Door", nullptr, false);
  p->onTriggerEnter(*playerCollider);
  pressPick();
  EXPECT_TRUE(p->NextPoint->activeSelf());
  // With a next point the item is switched off at the pick, whereas Bread above, which has none,
  // stayed active for its clip. Either way the object itself goes after the clip.
  EXPECT_FALSE(p->object().activeSelf());
  seconds(0.55);
  EXPECT_EQ(engine.findObject("Key"), nullptr);
}

TEST_F(Shopping, AnItemToCarryWithoutAChildIsTakenWithoutCrashing) {
  auto* p = item("Empty");
  // Without its bag the item has nothing to hand over when ifItemHold asks for it.
  engine.destroyImmediate(p->object().find("Bag"));
  p->ifItemHold = true;
  p->onTriggerEnter(*playerCollider);
  pressPick();
  EXPECT_TRUE(p->picked());
  EXPECT_EQ(logCount("Pickup \"Empty\" has nothing to carry"), 1);
}

class Stars : public LevelRig {
 protected:
  // The two numbers are separate on purpose: total is what the counter asks for, count how many
  // stars are laid out, so a test can have three stars for a total of two.
  void makeStars(int total, int count) {
    // Inactive until the total and the text are set, so the counter starts with both and can write
    // "0 / 3".
    counterObject = obj("StarsCounter", nullptr, false);
    stars = counterObject->addComponent<StarsCounter>();
    stars->TotalStars = total;
    stars->StarAnim = obj("StarAnim", nullptr, false);
    stars->CounterText = obj("Count")->addComponent<UiText>();
    counterObject->setActive(true);
    for (int i = 0; i < count; ++i) {
      // Each star gets a parent of its own, because taking a star can hide its parent and must not
      // hide the others.
      GameObject* parent = obj("Star" + std::to_string(i));
      GameObject* s = obj("Pickup", parent);
      s->addComponent<SphereCollider>()->isTrigger = true;
      auto* c = s->addComponent<CollectItem>();
      c->parent = parent;
      c->counter = stars;
      list.push_back(c);
    }
    frames(1);
  }
  GameObject* counterObject = nullptr;
  StarsCounter* stars = nullptr;
  std::vector<CollectItem*> list;
};

TEST_F(Stars, CountToCompletion) {
  makeStars(3, 3);
  EXPECT_EQ(stars->CounterText->text, "0 / 3");
  const char* texts[] = {"1 / 3", "2 / 3", "3 / 3"};
  for (int i = 0; i < 3; ++i) {
    list[static_cast<std::size_t>(i)]->onTriggerEnter(*playerCollider);
    EXPECT_EQ(stars->CounterText->text, texts[i]);
    EXPECT_TRUE(stars->StarAnim->activeSelf());
    EXPECT_EQ(list[static_cast<std::size_t>(i)]->parent->activeSelf(), i == 2)
        << "an earlier star hides its parent at once; the last leaves it shown";
    EXPECT_FALSE(list[static_cast<std::size_t>(i)]->object().getComponent<Collider>()->enabled());
  }
  // The steps are 66 and 12 frames, so completion has to fall between 1.1 and 1.3 s after the last
  // star.
  seconds(1.1);
  EXPECT_FALSE(completeShown());
  seconds(0.2);
  EXPECT_TRUE(completeShown());
  EXPECT_EQ(coins(), 300);
}

TEST_F(Stars, AStarCountsOnceAndOnlyThePlayerTakesIt) {
  makeStars(2, 2);
  list[0]->onTriggerEnter(*strangerCollider);
  EXPECT_EQ(stars->CollectedStars, 0);
  list[0]->onTriggerEnter(*playerCollider);
  // The car is tagged "Player" too, so the tag does not stop this entry; the star having been
  // taken already does.
  list[0]->onTriggerEnter(*carCollider);  // a second collider of hers in the same step
  EXPECT_EQ(stars->CollectedStars, 1);
  EXPECT_EQ(stars->CounterText->text, "1 / 2");
}

TEST_F(Stars, StarsBeyondTheTotalDoNotPayTwice) {
  makeStars(2, 3);
  for (CollectItem* c : list) c->onTriggerEnter(*playerCollider);
  EXPECT_EQ(stars->CounterText->text, "3 / 2");
  // The second star already reached the total and started the ending. Two seconds leave room for a
  // second payment from the third star, which would make 600.
  seconds(2);
  EXPECT_TRUE(completeShown());
  EXPECT_EQ(coins(), 300);
}

// Which hands reach for the target for each set of flags.
TEST_F(Shopping, HandsReachByTheirFlags) {
  struct Case {
    bool both, left, right, active, target;
    float leftWeight, rightWeight;
  };
  const Case cases[] = {
      {true, true, false, true, true, 1, 1},    // both wins over the left hand alone
      {false, true, true, true, true, 0, 1},    // the right hand wins over the left
      {false, true, false, true, true, 1, 0},   // the left alone
      {false, false, false, true, true, 0, 0},  // no hand chosen
      {true, false, false, true, false, 0, 0},  // no target: nothing written
  };
  GameObject* target = obj("Handle");
  target->transform.setPosition({1, 2, 3});
  auto* ik = player->addComponent<IKControl>();
  // One frame lets the component start before its pass is called by hand.
  frames(1);
  for (const Case& c : cases) {
    // The weights live on the animator and outlast a pass, so without zeroing them a 1 from an
    // earlier row could show up where a later row writes nothing.
    animator->setIkPositionWeight(IkGoal::LeftHand, 0);
    animator->setIkPositionWeight(IkGoal::RightHand, 0);
    ik->BothHands = c.both;
    ik->isLeftHand = c.left;
    ik->isRightHand = c.right;
    ik->ikActive = c.active;
    ik->HandObj = c.target ? target : nullptr;
    ik->onIkPass(0);
    EXPECT_EQ(animator->ikPositionWeight(IkGoal::LeftHand), c.leftWeight);
    EXPECT_EQ(animator->ikPositionWeight(IkGoal::RightHand), c.rightWeight);
    if (c.rightWeight == 1) {
      EXPECT_EQ(animator->ikPosition(IkGoal::RightHand), (Vec3{1, 2, 3}));
      EXPECT_EQ(animator->ikRotationWeight(IkGoal::RightHand), 1);
    }
  }
  // Switched off: the right hand and the look-at let go; the left hand keeps its weights.
  ik->BothHands = true;
  ik->HandObj = target;
  // This pass raises both hands to 1, so the zeros checked below must come from the switched-off
  // pass.
  ik->onIkPass(0);
  // Set by hand to a value other than 0, so that letting go of the look-at can be seen.
  animator->setLookAtWeight(0.7f);
  ik->ikActive = false;
  ik->onIkPass(0);
  EXPECT_EQ(animator->ikPositionWeight(IkGoal::RightHand), 0);
  EXPECT_EQ(animator->ikRotationWeight(IkGoal::RightHand), 0);
  EXPECT_EQ(animator->lookAtWeight(), 0);
  EXPECT_EQ(animator->ikPositionWeight(IkGoal::LeftHand), 1);
}

}  // namespace
}  // namespace elimia::test
