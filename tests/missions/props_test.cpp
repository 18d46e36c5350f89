// Interactive props on a staged level: the door's one approach and its easing, the gate's and
// barrier's parameters, the openable part, the look-at interaction with its prompt, the key,
// "Fire1" and the on-screen button as one press, the pram's follower and the animator holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_rig.h"
#include "missions/props.h"
#include "platform/render/rendering.h"
#include "platform/ui/input.h"

namespace elimia::test {
namespace {

// Adds to the level rig a way to give an object an animator whose parameters are chosen by the
// test, so a prop's reaction can be read back from what it set. The props get their trigger hooks
// called directly, except in the door test, which goes through the physics step.
class Props : public LevelRig {
 protected:
  // An animator on `o` whose controller defines the given parameters.
  Animator* animatorWith(GameObject* o,
                         const std::vector<std::pair<std::string, AnimParamType>>& ps,
                         float stateLength = 1) {
    AnimControllerData data;
    for (const auto& [name, type] : ps) data.parameters.push_back({name, type, ""});
    AnimLayerData layer;
    layer.name = "Base";
    // The layer holds one state and the helper adds no transitions, so the tests judge a prop by
    // the parameters it writes and not by a change of state.
    layer.states.push_back({"Idle", stateLength, true, 1, "", "", 1});
    data.layers.push_back(layer);
    // The count goes up before use, so the first controller of a test is "Props1" and the next
    // "Props2". Two animators in one test therefore never share a registered name.
    const std::string name = "Props" + std::to_string(++controllers_);
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and cannot
    // stand in a function that returns a pointer.
    EXPECT_TRUE(AnimationSystem::get().registerController(name, data));
    auto* a = o->addComponent<Animator>();
    a->setController(name);
    return a;
  }
  int controllers_ = 0;
};

// For each prop, whether an entry by a body of each tag makes it react.
TEST_F(Props, EachPropReactsToItsTagOnly) {
  // One row: which component to build, the tag the entering body wears, and whether the prop must
  // react to it.
  struct Case {
    const char* prop;
    const char* tag;
    bool reacts;
  };
  const Case cases[] = {
      {"Door", "Player", true},
      {"Door", "Untagged", false},
      {"GateController", "Player", true},
      {"GateController", "PlayerCar", false},
      {"MoveableObject", "Player", true},
      {"MoveableObject", "Untagged", false},
      {"MoveObjectController", "Player", true},
      {"MoveObjectController", "Untagged", false},
      {"BarrierController", "Untagged", true},
      {"BarrierController", "Player", true},
  };
  for (const Case& c : cases) {
    const std::string prop = c.prop;
    SCOPED_TRACE(prop + " entered by " + c.tag);
    // The same stranger body enters in each row and only its tag changes, so a different result
    // can come only from the prop or the tag.
    stranger->tag = c.tag;
    GameObject* o = obj("Prop");
    // One set of parameters serves all the rows. The door and the look-at controller are judged by
    // their own state instead, so their rows never read these.
    Animator* a = animatorWith(o, {{"isInside", AnimParamType::Bool},
                                   {"isOpen", AnimParamType::Bool},
                                   {"isOpen_Obj_1", AnimParamType::Bool},
                                   {"Open", AnimParamType::Trigger}});
    bool reacted = false;
    // The last branch takes whatever name the others did not match. A new prop in the table needs
    // its own branch here, or it would be tested as a barrier.
    if (prop == "Door") {
      auto* d = o->addComponent<Door>();
      d->onTriggerEnter(*strangerCollider);
      reacted = d->isOpened();
    } else if (prop == "GateController") {
      auto* g = o->addComponent<GateController>();
      g->Gate = a;
      g->onTriggerEnter(*strangerCollider);
      // The volume's two flags keep their defaults here. An entry is expected to set "isInside",
      // as in the row with both flags false in the gate test below.
      reacted = a->getBool("isInside");
    } else if (prop == "MoveableObject") {
      auto* m = o->addComponent<MoveableObject>();
      m->DoorAnim = a;
      m->onTriggerEnter(*strangerCollider);
      reacted = a->getBool("isOpen_Obj_1");
    } else if (prop == "MoveObjectController") {
      auto* m = o->addComponent<MoveObjectController>();
      m->onTriggerEnter(*strangerCollider);
      reacted = m->playerInside();
    } else {
      auto* b = o->addComponent<BarrierController>();
      b->Barrier = a;
      b->onTriggerEnter(*strangerCollider);
      // "Open" is a trigger, and getBool reads whether it is raised.
      reacted = a->getBool("Open");
    }
    EXPECT_EQ(reacted, c.reacts);
    engine.destroyImmediate(o);
  }
}

// The only test here that lets the engine find the entry itself: the player is moved between
// frames and the door's hook is never called by hand.
TEST_F(Props, ADoorOpensAtTheFirstApproachEasesOpenAndNeverCloses) {
  // Through the physics step: the player's kinematic body walks into the door's volume.
  player->transform.setPosition({0, 0, -10});
  GameObject* frame = obj("DoorFrame");
  frame->addComponent<BoxCollider>()->isTrigger = true;
  auto* d = frame->addComponent<Door>();
  d->door = obj("Leaf", frame);
  d->angle = 90;
  // These frames run with the player still 10 units away, so the later move counts as an entry and
  // not as a body that was inside from the start.
  frames(2);
  player->transform.setPosition({0, 0, 0});
  frames(2);
  EXPECT_TRUE(d->isOpened());
  // The door switches off its own volume once it has opened, which is why the second approach
  // below can change nothing.
  EXPECT_FALSE(frame->getComponent<Collider>()->enabled());
  const float first = d->door->transform.localEulerAngles().y;
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 10) << "it eases, never snaps";
  // 5 s is 300 frames of 1/60 s, enough for the easing to come within half a degree of the 90 set
  // above.
  seconds(5);
  EXPECT_NEAR(d->door->transform.localEulerAngles().y, 90, 0.5);
  // Out and in again: the volume is off, nothing flips.
  player->transform.setPosition({0, 0, -10});
  frames(3);
  player->transform.setPosition({0, 0, 0});
  frames(3);
  EXPECT_TRUE(d->isOpened());
}

TEST_F(Props, GateVolumesSetTheirParameters) {
  struct Case {
    bool isInside, isClose;
    bool insideParam, openParam;
  };
  // A closing volume clears both parameters whatever its isInside says. Otherwise "isOpen" follows
  // isInside and the "isInside" parameter gets its opposite: the first row, with isInside true,
  // expects false and true.
  const Case cases[] = {
      {true, false, false, true},
      {false, false, true, false},
      {true, true, false, false},
      {false, true, false, false},
  };
  GameObject* gateObject = obj("Gate");
  Animator* gate = animatorWith(
      gateObject, {{"isInside", AnimParamType::Bool}, {"isOpen", AnimParamType::Bool}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.isInside) + std::to_string(c.isClose));
    // Both parameters start at the opposite of what the row expects, so the check passes only if
    // the volume really writes them. The first row expects false and true, so it starts from true
    // and false.
    gate->setBool("isInside", !c.insideParam);
    gate->setBool("isOpen", !c.openParam);
    auto* v = obj("Volume")->addComponent<GateController>();
    v->Gate = gate;
    v->isInside = c.isInside;
    v->isClose = c.isClose;
    v->onTriggerEnter(*strangerCollider);
    EXPECT_EQ(gate->getBool("isInside"), !c.insideParam) << "another body changes nothing";
    v->onTriggerEnter(*playerCollider);
    EXPECT_EQ(gate->getBool("isInside"), c.insideParam);
    EXPECT_EQ(gate->getBool("isOpen"), c.openParam);
    engine.destroyImmediate(&v->object());
  }
}

// The hooks are called by hand in the order of a real visit: two bodies enter, the car stays and
// leaves, and the stranger, still inside, reports its next stay.
TEST_F(Props, TheFirstBodyToLeaveABarrierClosesItUntilTheOthersNextStay) {
  GameObject* b = obj("Barrier");
  Animator* arm =
      animatorWith(b, {{"Open", AnimParamType::Trigger}, {"Close", AnimParamType::Trigger}});
  auto* c = b->addComponent<BarrierController>();
  c->Barrier = arm;
  c->onTriggerEnter(*carCollider);
  c->onTriggerEnter(*strangerCollider);  // any body, whatever its tag
  EXPECT_TRUE(arm->getBool("Open"));
  c->onTriggerStay(*carCollider);
  c->onTriggerExit(*carCollider);
  EXPECT_TRUE(arm->getBool("Close"));
  // Leaving must also take back the pending "Open", so that the two triggers are not raised
  // together.
  EXPECT_FALSE(arm->getBool("Open"));
  c->onTriggerStay(*strangerCollider);
  EXPECT_TRUE(arm->getBool("Open"));
}

TEST_F(Props, AnOpenablePartOpensFromItsSide) {
  GameObject* cab = obj("Cupboard");
  Animator* a = animatorWith(
      cab, {{"OpenFromOutside", AnimParamType::Bool}, {"isOpen_Obj_1", AnimParamType::Bool}});
  // Two volumes share one animator, and isOpenOutside decides which parameter each sets: the
  // outside one "OpenFromOutside", the inside one the numbered "isOpen_Obj_1".
  auto* outside = obj("Outside")->addComponent<MoveableObject>();
  outside->DoorAnim = a;
  outside->isOpenOutside = true;
  auto* inside = obj("Inside")->addComponent<MoveableObject>();
  inside->DoorAnim = a;
  inside->onTriggerEnter(*strangerCollider);
  EXPECT_FALSE(a->getBool("isOpen_Obj_1"));
  inside->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(a->getBool("isOpen_Obj_1"));
  EXPECT_FALSE(a->getBool("OpenFromOutside"));
  outside->onTriggerEnter(*playerCollider);
  EXPECT_TRUE(a->getBool("OpenFromOutside"));
}

// A camera at the origin looks along +z at a cabinet 5 units away with one drawer. The whole prop
// is built first and started last, so each test begins with a controller that has already run one
// frame.
class LookAt : public Props {
 protected:
  LookAt() {
    cameraObject = obj("MainCamera");
    cameraObject->tag = "MainCamera";
    cameraObject->addComponent<Camera>();
    // Kept inactive until its animator, drawer and button are in place, so the controller does not
    // start on a half-built cabinet.
    cabinet = obj("Cabinet", nullptr, false);
    cabinet->transform.setPosition({0, 0, 5});
    cabinet->addComponent<BoxCollider>()->isTrigger = true;
    anim = animatorWith(cabinet, {{"isOpen_Obj_3", AnimParamType::Bool}});
    GameObject* part = obj("Drawer", cabinet);
    part->addComponent<BoxCollider>();
    // The part's number picks its parameter: 3 goes with the "isOpen_Obj_3" defined on the
    // cabinet's animator.
    part->addComponent<MoveableObject>()->objectNumber = 3;
    GameObject* canvas = obj("Canvas");
    canvas->addComponent<UiCanvas>();
    GameObject* b = obj("Interact", canvas);
    auto* rect = b->addComponent<UiRect>();
    rect->size = {100, 100};
    b->addComponent<UiImage>();
    b->addComponent<UiText>();
    // The click is bound by component and method name, before the cabinet has that component.
    // Renaming either one means changing these strings too.
    b->addComponent<UiButton>()->onClick.bind(cabinet, "MoveObjectController",
                                              "InteractButtonPressed");
    c = cabinet->addComponent<MoveObjectController>();
    c->interactButton = b;
    cabinet->setActive(true);
    frames(1);
  }
  // Press and release each get their own frame, so the next call is a fresh press and not a key
  // still held down.
  void keyE() {
    InputSystem::get().queueKey(Key::E, true);
    frames(1);
    InputSystem::get().queueKey(Key::E, false);
    frames(1);
  }
  bool open() const { return anim->getBool("isOpen_Obj_3"); }
  GameObject* cameraObject = nullptr;
  GameObject* cabinet = nullptr;
  Animator* anim = nullptr;
  MoveObjectController* c = nullptr;
};

TEST_F(LookAt, LookingAtAPartPromptsAndAPressFlipsIt) {
  EXPECT_FALSE(anim->enabled()) << "the parts stay still until used";
  EXPECT_EQ(c->style().fontSize, 16);
  EXPECT_TRUE(c->style().bold);
  // The camera already faces the drawer here, so only the missing entry keeps the prompt away.
  frames(2);
  EXPECT_FALSE(c->promptShown()) << "only while she is inside the volume";
  c->onTriggerEnter(*playerCollider);
  EXPECT_EQ(logCount("DetectedthePlayerInDoorCollision"), 1);
  frames(1);
  EXPECT_TRUE(c->promptShown());
  EXPECT_EQ(c->prompt(), "Press E/Fire1 to Open");
  EXPECT_TRUE(c->interactButton->activeSelf()) << "the on-screen button comes with the prompt";
  const auto* label =
      ImmediateGui::get().findElement(ImmediateGui::Kind::Label, "Press E/Fire1 to Open");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->rect, (GuiRect{50, ImmediateGui::get().screenHeight() - 50, 200, 50}));
  EXPECT_TRUE(label->style.bold);
  EXPECT_EQ(label->style.fontSize, 16);
  keyE();
  EXPECT_TRUE(open());
  EXPECT_TRUE(anim->enabled());
  EXPECT_EQ(c->prompt(), "Press E/Fire1 to Close");
  EXPECT_EQ(c->interactButton->getComponent<UiText>()->text, "Press E/Fire1 to Close")
      << "the button carries the prompt";
  // The on-screen button is the same press.
  ASSERT_TRUE(press(*c->interactButton->getComponent<UiButton>()));
  frames(1);
  EXPECT_FALSE(open());
  EXPECT_EQ(c->prompt(), "Press E/Fire1 to Open");
  // Looking away hides the prompt; looking back shows it; leaving hides it.
  cameraObject->transform.setEulerAngles({0, 180, 0});
  frames(1);
  EXPECT_FALSE(c->promptShown());
  EXPECT_FALSE(c->interactButton->activeSelf());
  EXPECT_EQ(ImmediateGui::get().elements().size(), 0u) << "no prompt drawn";
  cameraObject->transform.setEulerAngles({0, 0, 0});
  frames(1);
  EXPECT_TRUE(c->promptShown());
  // Looking at it from further than her reach prompts nothing (the rig's bodies moved out of the
  // line of sight).
  player->transform.setPosition({10, 0, 0});
  car->transform.setPosition({-10, 0, 0});
  stranger->transform.setPosition({-20, 0, 0});
  // This puts the camera reachRange + 2 units from the cabinet's centre, so the check holds
  // whatever the range is set to.
  cameraObject->transform.setPosition({0, 0, 5 - c->reachRange - 2.0f});
  frames(2);
  EXPECT_FALSE(c->promptShown()) << "the drawer is out of reach";
  // Coming back within reach is enough to prompt again without a new entry, since she never left
  // the volume.
  cameraObject->transform.setPosition({0, 0, 0});
  frames(2);
  EXPECT_TRUE(c->promptShown());
  // No frame runs after the exit, so the prompt has to go within the hook itself.
  c->onTriggerExit(*playerCollider);
  EXPECT_FALSE(c->promptShown());
  EXPECT_FALSE(c->playerInside());
}

TEST_F(LookAt, EAndFire1InOneFrameAreOnePressAndATapOnTheUiIsNot) {
  c->onTriggerEnter(*playerCollider);
  frames(1);
  auto& in = InputSystem::get();
  // E and the pointer (Fire1) down together, the pointer away from the controls.
  in.queuePointerPosition({900, 600});
  in.queueKey(Key::E, true);
  in.queuePointerButton(true);
  frames(1);
  EXPECT_TRUE(open()) << "one flip, not two";
  in.queueKey(Key::E, false);
  in.queuePointerButton(false);
  frames(1);
  EXPECT_TRUE(open());
  // A pointer going down on the on-screen button is that button's tap, counted once.
  in.queuePointerPosition({640, 360});
  in.queuePointerButton(true);
  frames(1);
  EXPECT_TRUE(open()) << "the pointer over the user interface is no world press";
  in.queuePointerButton(false);
  frames(1);
  EXPECT_FALSE(open()) << "the tap itself flips it";
}

TEST_F(LookAt, AMissingMainCameraIsLoggedAndNothingIsCast) {
  GameObject* other = obj("Wardrobe", nullptr, false);
  other->addComponent<Animator>();
  auto* lone = other->addComponent<MoveObjectController>();
  // The camera goes off before the wardrobe is activated, so its controller starts without one.
  // The cabinet started earlier, with the camera present, and so adds no line to the log.
  cameraObject->setActive(false);
  other->setActive(true);
  frames(1);
  EXPECT_EQ(logCount("A camera tagged 'MainCamera' is missing."), 1);
  lone->onTriggerEnter(*playerCollider);
  frames(2);
  EXPECT_FALSE(lone->promptShown());
}

TEST_F(Props, APramFollowsItsCarrier) {
  GameObject* carrier = obj("Carrier");
  GameObject* follower = obj("PramBody");
  carrier->addComponent<Pram>()->p = follower;
  carrier->transform.setPosition({3, 0, 4});
  carrier->transform.setEulerAngles({0, 90, 0});
  // The turn depends on the frame's length: 0.01 s covers all of the 90 degrees, while the 0.005 s
  // frame below covers half of the way back, from 90 to 45.
  frames(1, 0.01);
  EXPECT_EQ(follower->transform.position(), (Vec3{3, 0, 4}));
  EXPECT_NEAR(follower->transform.eulerAngles().y, 90, 1e-3) << "copied outright at 100 fps";
  carrier->transform.setEulerAngles({0, 0, 0});
  frames(1, 0.005);
  EXPECT_NEAR(follower->transform.eulerAngles().y, 45, 1) << "half way at 200 fps";
}

TEST_F(Props, TheAnimatorHolderTakesTheCharactersAnimator) {
  auto* g = obj("Sister")->addComponent<GirlAnimatorController>();
  g->GirlCharacter = player;
  frames(1);
  EXPECT_EQ(g->animator(), animator);
  // Sitting must leave the held animator as it was, still the one on the player.
  g->SitAnimation();
  EXPECT_EQ(g->animator(), animator);
}

}  // namespace
}  // namespace elimia::test
