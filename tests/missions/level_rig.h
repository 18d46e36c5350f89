// A small gameplay scene staged in code for the item, zone, prop and recording tests: the
// controller with the objects those components reach (walking character with its carrying
// spot and animator, car, drive and pick buttons, black-out, minimap), the result screens and
// a fresh engine with an in-memory store and a quiet log. Trigger hooks are called with the
// player's own collider, as the physics step would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "flow/deactivate.h"
#include "flow/game_manager.h"
#include "flow/gameplay_screens.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/physics.h"
#include "platform/render/minimap.h"
#include "platform/ui/ui.h"

namespace elimia::test {

class LevelRig : public ::testing::Test {
 protected:
  LevelRig() {
    Log::setEcho(false);
    Log::clear();
    AudioSystem::get().declareClip("pick", 0.5);
    screens = obj("GameplayScreens")->addComponent<GameplayButtonsHandler>();
    screens->gameCompleteScreen = obj("CompleteScreen", &screens->object(), false);
    screens->gameFailScreen = obj("FailScreen", &screens->object(), false);
    screens->timeUpScreen = obj("TimeUpScreen", &screens->object(), false);

    GameObject* gmObject = obj("GameManager");
    gmObject->setActive(false);
    gm = gmObject->addComponent<GameManager>();
    // The controller's own level set-up stays out of these tests: only its objects and its
    // result calls are used. Created while disabled, it still registers its Instance.
    gm->setEnabled(false);
    player = obj("Player");
    player->tag = "Player";
    playerCollider = player->addComponent<CapsuleCollider>();
    player->addComponent<Rigidbody>()->isKinematic = true;
    animator = player->addComponent<Animator>();
    gm->PlayerCharacter = player;
    gm->CharacterAnimator = animator;
    gm->WaeringBagPos = obj("WaeringBagPos", player);
    car = obj("Car");
    car->tag = "Player";
    carCollider = car->addComponent<BoxCollider>();
    gm->SelectedVehicle = car;
    gm->Vehicles = {car};
    stranger = obj("Stranger");
    stranger->tag = "Untagged";
    strangerCollider = stranger->addComponent<BoxCollider>();
    gm->CarDriveButton = button("CarDriveButton")->object().ref();
    pickButton = button("PickItemButton");
    gm->PickItemButton = pickButton->object().ref();
    GameObject* blackOut = obj("BlackOut", nullptr, false);
    blackOut->addComponent<Deactivate>();
    gm->BlackOut = blackOut;
    gm->MiniMap = obj("MiniMap");
    gm->MainCanvas = obj("MainCanvas");
    gm->CharacterCanvas = obj("CharacterCanvas");
    gm->VeloxCanvas = obj("VeloxCanvas", nullptr, false);
    gmObject->setActive(true);
  }
  ~LevelRig() override { Log::setEcho(true); }

  GameObject* obj(const std::string& name, GameObject* parent = nullptr, bool active = true) {
    GameObject* o = engine.createObject(name, parent);
    o->setActive(active);
    return o;
  }
  UiButton* button(const std::string& name, GameObject* parent = nullptr) {
    GameObject* o = obj(name, parent, false);
    return o->addComponent<UiButton>();
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  // Puts the player on foot or in the car, as the controller's mode switch does.
  void driving(bool on) { player->setActive(!on); }
  bool completeShown() const { return screens->gameCompleteScreen->activeSelf(); }
  bool failShown() const { return screens->gameFailScreen->activeSelf(); }
  int coins() { return engine.prefs().getInt("TotalCoins", 0); }
  int logCount(const std::string& line) const { return Log::count(line); }

  Engine engine;
  GameplayButtonsHandler* screens = nullptr;
  GameManager* gm = nullptr;
  GameObject* player = nullptr;
  GameObject* car = nullptr;
  GameObject* stranger = nullptr;
  Collider* playerCollider = nullptr;
  Collider* carCollider = nullptr;
  Collider* strangerCollider = nullptr;
  Animator* animator = nullptr;
  UiButton* pickButton = nullptr;
};

}  // namespace elimia::test
