// Shopping items, the cart, stars and hand reaching (see shopping.h).
#include "missions/shopping.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "flow/game_helpers.h"
#include "flow/game_manager.h"
#include "flow/gameplay_screens.h"
#include "flow/world_sounds.h"
#include "missions/result_guard.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace elimia {

namespace {

// For each pick button (by its handle), the items whose volume the player is in, in the order
// she entered them; the last live one is the item a press takes. Handles are never reused, so
// an entry of a destroyed button can never match a new one.
std::unordered_map<std::uint64_t, std::vector<Ref<PickupItemBase>>>& reachLists() {
  static std::unordered_map<std::uint64_t, std::vector<Ref<PickupItemBase>>> lists;
  return lists;
}

std::uint64_t keyOf(const UiButton& b) {
  HandleId id = b.handle();
  return (static_cast<std::uint64_t>(id.generation) << 32) | id.index;
}

void leaveReach(const UiButton* button, const PickupItemBase* item) {
  if (!button) return;
  auto it = reachLists().find(keyOf(*button));
  if (it == reachLists().end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Ref<PickupItemBase>& r) { return !r || r.get() == item; }),
             list.end());
  if (list.empty()) reachLists().erase(it);
}

// The item a press of `button` takes now: the last one entered that is still in play.
PickupItemBase* servedItem(const UiButton& button) {
  auto it = reachLists().find(keyOf(button));
  if (it == reachLists().end()) return nullptr;
  for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
    PickupItemBase* item = r->get();
    if (item && !item->picked() && !item->object().destroyed() &&
        item->object().activeInHierarchy())
      return item;
  }
  return nullptr;
}

// Buttons whose press has already taken an item: one press takes one item, even though the
// press goes on to call every other bound item (whose volume may overlap the first's). The
// button's own listener, which runs after all its bound calls, ends the press.
std::unordered_map<std::uint64_t, bool>& pressTook() {
  static std::unordered_map<std::uint64_t, bool> took;
  return took;
}

void watchPresses(UiButton& button) {
  const std::uint64_t key = keyOf(button);
  if (pressTook().count(key)) return;
  pressTook()[key] = false;
  button.onClick.subscribe([key] { pressTook()[key] = false; });
}

bool bindsPick(const UiButton& button, const GameObject& target) {
  for (const SceneEventCall& c : button.onClick.calls)
    if (c.target.get() == &target && c.op && c.op->name == "ItemPicked") return true;
  return false;
}

}  // namespace

// ---- pickups ----

void PickupItemBase::onCreate() {
  GM = GameManager::Instance.get() ? GameManager::Instance
                                   : Ref<GameManager>(Engine::current().findFirst<GameManager>());
}

void PickupItemBase::onDisable() {
  // Out of play (taken with a next point, or switched off by the level): no press reaches it.
  leaveReach(PickItemButton.get(), this);
}

void PickupItemBase::onTriggerEnter(Collider& other) {
  if (!missions::isPlayer(other)) return;
  UiButton* button = PickItemButton.get();
  if (!button) return;
  if (picked_) {
    // Taken, still shown until its removal: walking in shows the button as for any item; a
    // press then takes nothing more.
    button->object().setActive(true);
    return;
  }
  // One binding per item, however often the player walks in; the press finds the item through
  // it and takes it only while the player stands in its volume.
  watchPresses(*button);
  if (!bindsPick(*button, object())) button->onClick.bind(&object(), className(), "ItemPicked");
  leaveReach(button, this);
  reachLists()[keyOf(*button)].push_back(this);
  button->object().setActive(true);
}

void PickupItemBase::onTriggerExit(Collider& other) {
  // The button stays shown; only the item is out of reach.
  if (missions::isPlayer(other)) leaveReach(PickItemButton.get(), this);
}

void PickupItemBase::ItemPicked() {
  UiButton* button = PickItemButton.get();
  if (!button || picked_) return;
  auto took = pressTook().find(keyOf(*button));
  if (took != pressTook().end() && took->second) return;  // this press has taken its item
  if (servedItem(*button) != this) return;
  if (took != pressTook().end()) took->second = true;
  take();
}

void PickupItemBase::take() {
  picked_ = true;
  worldsound::play("pickup");
  UiButton* button = PickItemButton.get();
  leaveReach(button, this);
  Engine& engine = Engine::current();
  GameManager* gm = GM.get();
  if (ifItemHold) {
    GameObject* bagPos = gm ? gm->WaeringBagPos.get() : nullptr;
    if (!object().children().empty() && bagPos) {
      GameObject* carried = object().children().front();
      carried->setParent(bagPos, false);
      carried->transform.localPosition = Vec3{};
      carried->transform.localRotation = Quat{};
      // Her arms take the bag (the upper-body layer of her walking controller).
      if (GameObject* player = gm->PlayerCharacter.get())
        if (auto* a = player->getComponent<Animator>(); a && a->hasParameter("Carrying"))
          a->setBool("Carrying", true);
    } else {
      Log::error("Pickup \"" + object().path() + "\" has nothing to carry");
    }
  }
  button->object().setActive(false);
  if (GameObject* next = NextPoint.get()) {
    next->setActive(true);
    object().setActive(false);
  }
  if (auto* cart = object().getComponent<ItemAddedToCart>()) cart->ItemPicked();
  if (GameObject* p = _particle.get()) engine.destroy(p);
  const AudioClip* clip = _audioClip.empty() ? nullptr : AudioSystem::get().clip(_audioClip);
  engine.destroy(&object(), clip ? clip->length : 0.0);
}

// ---- the cart ----

void ItemAddedToCart::ItemPicked() {
  if (added_) return;  // an item goes into the cart once
  added_ = true;
  show(itemPicked, true);
  AddToCart* cart = items.get();
  if (!cart) return;
  cart->NoOfItemsPicked += 1;
  if (cart->counter == cart->NoOfItemsPicked) {
    show(cart->NextPoint, true);
    show(cart->ItemsCheckList, false);
    show(cart->MainParent, false);
  }
}

void AddToCart::onEnable() {
  show(ItemsCheckList, true);
  counter = static_cast<int>(object().children().size());
}

// ---- stars ----

void CollectItem::onFirstFrame() {
  GM = GameManager::Instance;
}

void CollectItem::onTriggerEnter(Collider& other) {
  // Two colliders of the player may enter in the same physics step: the star counts once.
  if (!missions::isPlayer(other) || taken_) return;
  taken_ = true;
  worldsound::play("star");
  if (auto* c = object().getComponent<Collider>()) c->setEnabled(false);
  StarsCounter* stars = counter.get();
  if (!stars) return;
  show(stars->StarAnim, true);
  stars->CollectedStars += 1;
  if (UiText* t = stars->CounterText.get())
    t->setText(std::to_string(stars->CollectedStars) + " / " + std::to_string(stars->TotalStars));
  if (stars->CollectedStars < stars->TotalStars)
    show(parent, false);
  else if (stars->CollectedStars == stars->TotalStars)
    invoke("LevelComplete", 1.2);
}

void CollectItem::LevelComplete() {
  if (missions::levelResultShown()) return;
  if (GameManager* gm = GM.get() ? GM.get() : GameManager::Instance.get()) gm->LevelCompleted();
}

// ---- hand reaching ----

void IKControl::onFirstFrame() {
  animator = object().getComponent<Animator>();
}

void IKControl::onIkPass(int layer) {
  Animator* a = animator.get();
  if (!a) return;
  if (!ikActive) {
    a->setIkPositionWeight(IkGoal::RightHand, 0);
    a->setIkRotationWeight(IkGoal::RightHand, 0);
    a->setLookAtWeight(0);
    return;
  }
  GameObject* target = HandObj.get();
  if (!target) return;
  auto reach = [&](IkGoal hand) {
    a->setIkPositionWeight(hand, 1);
    a->setIkRotationWeight(hand, 1);
    a->setIkPosition(hand, target->transform.position());
    a->setIkRotation(hand, target->transform.rotation());
  };
  if (BothHands) {
    reach(IkGoal::RightHand);
    reach(IkGoal::LeftHand);
  } else if (isRightHand) {
    reach(IkGoal::RightHand);
  } else if (isLeftHand) {
    reach(IkGoal::LeftHand);
  }
}

// ---- registration ----

namespace {
template <class T>
void pickupFields(ClassBuilder<T>& r) {
  ELIMIA_FIELD(r, _audioClip);
  ELIMIA_FIELD(r, _particle);
  ELIMIA_FIELD(r, PickItemButton);
  ELIMIA_FIELD(r, NextPoint);
  ELIMIA_FIELD(r, ifItemHold);
  ELIMIA_OP(r, ItemPicked);
}
}  // namespace

ELIMIA_COMPONENT(CheckList_ItemsPickup, Component) {
  pickupFields(r);
}

ELIMIA_COMPONENT(vPickupItem, Component) {
  pickupFields(r);
}

ELIMIA_COMPONENT(ItemAddedToCart, Component) {
  ELIMIA_FIELD(r, itemPicked);
  ELIMIA_FIELD(r, items);
  ELIMIA_OP(r, ItemPicked);
}

ELIMIA_COMPONENT(AddToCart, Component) {
  ELIMIA_FIELD(r, ItemsCheckList);
  ELIMIA_FIELD(r, counter);
  ELIMIA_FIELD(r, NoOfItemsPicked);
  ELIMIA_FIELD(r, NextPoint);
  ELIMIA_FIELD(r, MainParent);
}

ELIMIA_COMPONENT(CollectItem, Component) {
  ELIMIA_FIELD(r, parent);
  ELIMIA_FIELD(r, counter);
  ELIMIA_OP(r, LevelComplete);
}

ELIMIA_COMPONENT(IKControl, Component) {
  ELIMIA_FIELD(r, BothHands);
  ELIMIA_FIELD(r, isLeftHand);
  ELIMIA_FIELD(r, isRightHand);
  ELIMIA_FIELD(r, ikActive);
  ELIMIA_FIELD(r, HandObj);
}

}  // namespace elimia
