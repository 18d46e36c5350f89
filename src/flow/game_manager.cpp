// Gameplay-scene controller.
#include "flow/game_manager.h"

#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/gameplay_screens.h"
#include "flow/progress.h"
#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "flow/timer.h"
#include "flow/typewriter.h"
#include "platform/core/fault.h"
#include "platform/core/log.h"
#include "platform/core/preferences.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/render/minimap.h"

namespace elimia {

namespace {
// Copies world position and rotation but not scale; with either object missing nothing moves.
void placeAt(GameObject* what, const ObjectRef& where) {
  GameObject* w = where.get();
  if (!what || !w) return;
  what->transform.setPosition(w->transform.position());
  what->transform.setRotation(w->transform.rotation());
}
}  // namespace

void LevelInfo::reflect(RecordBuilder<LevelInfo>& r) {
  ELIMIA_FIELD(r, playerPos);
  ELIMIA_FIELD(r, levelTime);
  ELIMIA_FIELD(r, levelObject);
  ELIMIA_FIELD(r, isCharacterLevel);
  ELIMIA_FIELD(r, ObjectiveText);
}

bool GameManager::hasLevel(int n) {
  std::size_t count = 15;
  // The level count comes from the running GameManager, or is taken as 15 without one. With 15
  // levels 0 to 14 pass, and the test for n >= 0 comes first because the cast would turn -1 into a
  // huge number.
  if (GameManager* gm = Instance.get()) count = gm->levelsInfo.size();
  return n >= 0 && static_cast<std::size_t>(n) < count;
}

void GameManager::onCreate() {
  // Set at creation, before onFirstFrame, so that hasLevel there counts this manager's own levels.
  Instance = this;
  if (LoadingManager* lm = LoadingManager::Instance.get()) lm->HideLoading();
}

void GameManager::onFirstFrame() {
  if (UiCanvas* c = MiniMapCanvas.get()) c->setEnabled(false);
  show(parkingImage, false);
  show(VeloxCamera, false);
  levelNo = Engine::current().prefs().getInt(GameConstants::SelectedLevel, 0);
  if (!hasLevel(levelNo)) {
    // Edited or damaged saved data: play the first level rather than none.
    Log::error("SelectedLevel " + std::to_string(levelNo) + " names no level; playing level 0");
    levelNo = 0;
    // Stored too, so that the level paid and unlocked at its end is the level played.
    Engine::current().prefs().setInt(GameConstants::SelectedLevel, 0);
  }
  if (levelNo != 0) {
    StartGamePlay();
    return;
  }
  // Level 0 opens with the cut-scene, which hands over to StartGamePlay.
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get()) s->MuteMusic();
  show(CharacterCamera, false);
  show(StartingAnimation, true);
  show(VeloxCamera, false);
  show(GameplayObj, false);
  show(MiniMap, false);
}

void GameManager::StartGamePlay() {
  // selectedLevelInfo doubles as the mark of a running level: it stays null through the cut-scene
  // and InitLevel sets it.
  if (selectedLevelInfo) {
    // The cut-scene's end and its skip button may both ask; the level is set up once.
    Log::warning("StartGamePlay: the level is already running");
    return;
  }
  show(MiniMap, true);
  show(StartingAnimation, false);
  show(GameplayObj, true);
  show(CharacterCamera, true);
  if (SoundAndMusicController* s = SoundAndMusicController::Instance.get()) {
    s->MuteMusic();
    s->SetGameplayMusic();
    // With the Music switch off PlayMusic is not called, so the MuteMusic above stays the last
    // request made here about playing.
    if (progress::switchOn(GameConstants::Music)) s->PlayMusic();
  }
  vehicleNo = Engine::current().prefs().getInt(GameConstants::SelectedVehicle, 0);
  if (vehicleNo < 0 || static_cast<std::size_t>(vehicleNo) >= Vehicles.size()) {
    Log::error("SelectedVehicle " + std::to_string(vehicleNo) +
               " names no vehicle; driving vehicle 0");
    vehicleNo = 0;
  }
  // The chosen vehicle is the one in the scene: only it is shown, and it is the one placed,
  // followed and frozen.
  for (std::size_t i = 0; i < Vehicles.size(); ++i)
    if (GameObject* v = Vehicles[i].get()) v->setActive(static_cast<int>(i) == vehicleNo);
  // Must come before the controls are activated: InitVehicle places SelectedVehicle, the minimap
  // follows it and CarSeats looks for its seat in it. An empty slot in Vehicles leaves the earlier
  // reference in place.
  if (GameObject* v = currentVehicle()) SelectedVehicle = v;
  InitLevel();
  if (!selectedLevelInfo) return;
  if (selectedLevelInfo->isCharacterLevel)
    ActivateCharactorControls();
  else
    ActivateCarControls();
}

void GameManager::InitLevel() {
  // A level without its clock would run for ever: say so at its start.
  checkRequiredRefs(*this, "InitLevel");
  for (std::size_t i = 0; i < levelsInfo.size(); ++i) {
    if (static_cast<int>(i) == levelNo) {
      // Points into levelsInfo itself, so the vector must not grow or shrink while the level runs.
      selectedLevelInfo = &levelsInfo[i];
      show(levelsInfo[i].levelObject, true);
    } else if (GameObject* o = levelsInfo[i].levelObject.get();
               o && o != levelsInfo[static_cast<std::size_t>(levelNo)].levelObject.get()) {
      Engine::current().destroyImmediate(o);
    }
  }
  // Still null when levelsInfo is empty, since even the fallback level 0 then has no entry;
  // StartGamePlay tests for the same case before it reads the level.
  if (!selectedLevelInfo) return;
  if (Timer* t = timer.get()) t->StartTimer(selectedLevelInfo->levelTime);
  // Done on car levels too, where ActivateCarControls then hides the character and InitVehicle
  // puts the car at the same place.
  placeAt(PlayerCharacter.get(), selectedLevelInfo->playerPos);
  Log::info("Posiiton applied");
}

GameObject* GameManager::currentVehicle() const {
  if (vehicleNo < 0 || static_cast<std::size_t>(vehicleNo) >= Vehicles.size()) return nullptr;
  return Vehicles[static_cast<std::size_t>(vehicleNo)].get();
}

void GameManager::setMinimapTarget(GameObject* target) {
  GameObject* m = MiniMap.get();
  if (!m) return;
  if (auto* map = static_cast<Minimap*>(m->getComponentInChildren(classOf<Minimap>(), true)))
    map->followTarget = target;
}

void GameManager::ActivateCharactorControls() {
  if (UiCanvas* c = MiniMapCanvas.get()) c->setEnabled(false);
  Log::error("Activating Character only");
  show(VeloxCamera, false);
  show(VeloxCanvas, false);
  // A kinematic body ignores forces, so the car stands still while she walks; ActivateCarControls
  // hands it back to the physics.
  if (GameObject* v = currentVehicle())
    if (auto* body = v->getComponent<Rigidbody>()) body->setKinematic(true);
  show(PlayerCharacter, true);
  show(CharacterCamera, true);
  show(CharacterCanvas, true);
  setMinimapTarget(PlayerCharacter.get());
}

void GameManager::ActivateCarControls() {
  Log::error("Activating Car only");
  // CarSeats reads this hidden state as her being in the car, so the seated driver appears once
  // the walking character is inactive.
  show(PlayerCharacter, false);
  show(CharacterCamera, false);
  show(CharacterCanvas, false);
  if (GameObject* v = currentVehicle())
    if (auto* body = v->getComponent<Rigidbody>()) body->setKinematic(false);
  InitVehicle();
  show(VeloxCamera, true);
  show(VeloxCanvas, true);
  setMinimapTarget(SelectedVehicle.get());
  if (UiCanvas* c = MiniMapCanvas.get()) c->setEnabled(true);
}

void GameManager::InitVehicle() {
  // On a car level each switch to the car controls puts the car at the level's playerPos. On a
  // character level it is left where it stands, so she drives off from where she got in.
  if (selectedLevelInfo && !selectedLevelInfo->isCharacterLevel)
    placeAt(SelectedVehicle.get(), selectedLevelInfo->playerPos);
}

void GameManager::LevelCompleted() {
  show(MainCanvas, false);
  show(CharacterCanvas, false);
  show(MiniMap, false);
  show(VeloxCanvas, false);
  GameplayButtonsHandler::Instance->LevelCompleted();
}

// Unlike LevelCompleted, this leaves the canvases and the minimap as they are.
void GameManager::Levelfailed() {
  GameplayButtonsHandler::Instance->LevelFailed();
}

void GameManager::CarDriveButtonPressed() {
  show(CarDriveButton, false);
  GameObject* p = PlayerCharacter.get();
  // The character's visibility decides the direction: seen, she is walking and gets into the car;
  // hidden, she gets out.
  if (p && p->activeInHierarchy())
    ActivateCarControls();
  else
    ActivateCharactorControls();
}

void GameManager::startEnginebuttonPressed() {
  show(CarControls, true);
  show(StartEngineButton, false);
}

void GameManager::NosbuttonCliceks() {
  GameObject* v = currentVehicle();
  auto* car = v ? v->getComponent<VehicleController>() : nullptr;
  if (!car) return;
  // Carspeed keeps the top speed read at this press, for onFrame to compare with and
  // NosButtonUnClicked to restore. A top speed of 180 becomes 360, while one above 500 leaves
  // before torque, camera or flag is touched.
  Carspeed = car->maxSpeed;
  if (Carspeed > 500) return;
  car->maxSpeed = 2 * Carspeed;
  car->engineTorque *= 2;
  if (auto* cam = v->getComponent<VehicleCameraSettings>()) {
    cam->distance *= 2;
    cam->applyCameraSettings();
  }
  BoostIncreaseSpeed = true;
}

void GameManager::NosButtonUnClicked() {
  // A release without a running boost must change nothing, or torque and camera distance would be
  // halved without having been doubled.
  if (!BoostIncreaseSpeed) return;
  GameObject* v = currentVehicle();
  auto* car = v ? v->getComponent<VehicleController>() : nullptr;
  if (car) {
    car->maxSpeed = Carspeed;
    // Top speed returns from Carspeed, but torque and camera distance return by division, so the
    // factors here and in NosbuttonCliceks must stay each other's inverse.
    car->engineTorque /= 2;
  }
  BoostIncreaseSpeed = false;
  if (auto* cam = v ? v->getComponent<VehicleCameraSettings>() : nullptr) {
    cam->distance /= 2;
    cam->applyCameraSettings();
  }
}

void GameManager::onFrame() {
  if (!BoostIncreaseSpeed) return;
  GameObject* v = currentVehicle();
  auto* car = v ? v->getComponent<VehicleController>() : nullptr;
  // Doubles the speed once a frame until it passes the unboosted top speed. With Carspeed 180 and
  // nothing else acting, 50 becomes 100, then 200, and the doubling stops; a car at rest stays at
  // 0.
  if (car && car->currentSpeed() <= Carspeed) {
    car->setCurrentSpeed(car->currentSpeed() * 2);
    Log::info("In the Speed Increase loop");
  }
}

void GameManager::RotateCamWithTouchPad_PointerDown() {
  if (GameObject* c = CharacterCamera.get())
    if (auto* cam = c->getComponent<ThirdPersonCamera>()) cam->setLocked(false);
}

void GameManager::RotateCamWithTouchPad_PointerUp() {
  if (GameObject* c = CharacterCamera.get())
    if (auto* cam = c->getComponent<ThirdPersonCamera>()) cam->setLocked(true);
}

void GameManager::RunButtonPressed_PointerDown() {
  if (GameObject* p = PlayerCharacter.get())
    if (auto* cc = p->getComponent<CharacterController>()) cc->sprintOn();
}

void GameManager::RunButtonPressed_PointerUp() {
  if (GameObject* p = PlayerCharacter.get())
    if (auto* cc = p->getComponent<CharacterController>()) cc->sprintOff();
}

void GameManager::SkipButtonPressed() {
  // The cut-scene's end takes the same way in, so whichever asks second is turned away by the
  // check on selectedLevelInfo.
  StartGamePlay();
}

Sequence GameManager::DisplayText() {
  // hasLevel counts the levels of Instance, or 15 without one, so the index is also checked
  // against this object's own list before it is used.
  if (!hasLevel(levelNo) || static_cast<std::size_t>(levelNo) >= levelsInfo.size()) co_return;
  // A copy held by the sequence, because the character views in the loop must stay valid across
  // the waits.
  const std::string line = levelsInfo[static_cast<std::size_t>(levelNo)].ObjectiveText;
  // The label is shared with the steps' lines: once something else writes it (a step clears it
  // to type its own line), the level's line gives way instead of mixing into the other one.
  std::string shown = ObjectiveText.get() ? ObjectiveText->text : std::string();
  for (std::string_view ch : textCharacters(line)) {
    // Fetched anew at each character, since the label may go away during a wait. A missing label
    // still takes its 0.07 s per character, so 20 characters last about 1.4 s either way.
    UiText* t = ObjectiveText.get();
    if (t && t->text != shown) co_return;
    if (t) {
      t->setText(t->text + std::string(ch));
      // Read back from the label, so the next comparison is with what it really holds: if "Go" was
      // written and a step clears it to "", the two differ and the typing ends.
      shown = t->text;
    }
    co_await Wait(0.07);
  }
}

ELIMIA_COMPONENT(GameManager, Component) {
  ELIMIA_FIELD(r, levelsInfo);
  ELIMIA_FIELD(r, PlayerCharacter);
  ELIMIA_FIELD(r, CharacterCamera);
  ELIMIA_FIELD(r, CharacterCanvas);
  ELIMIA_FIELD(r, VeloxCanvas);
  ELIMIA_FIELD(r, VeloxCamera);
  ELIMIA_FIELD(r, CarControls);
  ELIMIA_FIELD(r, StartEngineButton);
  ELIMIA_FIELD(r, Vehicles);
  // The one reference marked as required here, in keeping with the check at the start of
  // InitLevel; the code tests the other object references before use or skips them when empty.
  ELIMIA_FIELD(r, timer).required();
  ELIMIA_FIELD(r, SelectedVehicle);
  ELIMIA_FIELD(r, levelNo);
  ELIMIA_FIELD(r, vehicleNo);
  ELIMIA_FIELD(r, BoostIncreaseSpeed);
  ELIMIA_FIELD(r, Carspeed);
  ELIMIA_FIELD(r, InstructionText);
  ELIMIA_FIELD(r, InstructionBox);
  ELIMIA_FIELD(r, BlackOut);
  ELIMIA_FIELD(r, ObjectiveText);
  ELIMIA_FIELD(r, CharacterAnimator);
  ELIMIA_FIELD(r, CarDriveButton);
  ELIMIA_FIELD(r, PickItemButton);
  ELIMIA_FIELD(r, StoryObj);
  ELIMIA_FIELD(r, MiniMap);
  ELIMIA_FIELD(r, Loading);
  ELIMIA_FIELD(r, parkingImage);
  ELIMIA_FIELD(r, StartingAnimation);
  ELIMIA_FIELD(r, GameplayObj);
  ELIMIA_FIELD(r, MainCanvas);
  ELIMIA_FIELD(r, MiniMapCanvas);
  ELIMIA_FIELD(r, WaeringBagPos);
  ELIMIA_FIELD(r, typingSound);
  ELIMIA_OP(r, StartGamePlay);
  ELIMIA_OP(r, ActivateCharactorControls);
  ELIMIA_OP(r, ActivateCarControls);
  ELIMIA_OP(r, LevelCompleted);
  ELIMIA_OP(r, Levelfailed);
  ELIMIA_OP(r, CarDriveButtonPressed);
  ELIMIA_OP(r, startEnginebuttonPressed);
  ELIMIA_OP(r, NosbuttonCliceks);
  ELIMIA_OP(r, NosButtonUnClicked);
  ELIMIA_OP(r, RotateCamWithTouchPad_PointerDown);
  ELIMIA_OP(r, RotateCamWithTouchPad_PointerUp);
  ELIMIA_OP(r, RunButtonPressed_PointerDown);
  ELIMIA_OP(r, RunButtonPressed_PointerUp);
  ELIMIA_OP(r, SkipButtonPressed);
  ELIMIA_OP(r, DisplayText);
}

}  // namespace elimia
