// The gameplay scene's controller: sets up the selected level alone (its content, timer, music,
// start point), puts the player on foot or in the chosen vehicle and switches between the two,
// runs the boost, run and camera touch-pad controls, and passes a level's end to the result
// screens. Also the level record that goes with it.
#pragma once

#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class Timer;

// One level: where the player starts, its time in timer units, its content, whether it starts
// on foot, and its objective line.
struct LevelInfo {
  ObjectRef playerPos;
  float levelTime = 0;
  ObjectRef levelObject;
  bool isCharacterLevel = false;
  std::string ObjectiveText;
  static void reflect(RecordBuilder<LevelInfo>& r);
};

class GameManager : public Component {
 public:
  static inline Ref<GameManager> Instance;

  std::vector<LevelInfo> levelsInfo;
  ObjectRef PlayerCharacter;
  ObjectRef CharacterCamera;
  ObjectRef CharacterCanvas;
  ObjectRef VeloxCanvas;
  ObjectRef VeloxCamera;
  ObjectRef CarControls;
  ObjectRef StartEngineButton;
  std::vector<ObjectRef> Vehicles;
  Ref<Timer> timer;
  const LevelInfo* selectedLevelInfo = nullptr;  // state: the current level's record
  ObjectRef SelectedVehicle;
  int levelNo = 0;
  int vehicleNo = 0;
  bool BoostIncreaseSpeed = false;
  float Carspeed = 0;
  Ref<UiText> InstructionText;
  ObjectRef InstructionBox;
  ObjectRef BlackOut;
  Ref<UiText> ObjectiveText;
  Ref<Animator> CharacterAnimator;
  ObjectRef CarDriveButton;
  ObjectRef PickItemButton;
  ObjectRef StoryObj;
  ObjectRef MiniMap;
  ObjectRef Loading;
  ObjectRef parkingImage;
  ObjectRef StartingAnimation;
  ObjectRef GameplayObj;
  ObjectRef MainCanvas;
  Ref<UiCanvas> MiniMapCanvas;
  ObjectRef WaeringBagPos;
  Ref<AudioSource> typingSound;

  // Whether level n exists in the gameplay scene (15 levels when no controller is loaded).
  static bool hasLevel(int n);

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  void StartGamePlay();
  void ActivateCharactorControls();
  void ActivateCarControls();
  void LevelCompleted();
  void Levelfailed();
  void CarDriveButtonPressed();
  void startEnginebuttonPressed();
  void NosbuttonCliceks();
  void NosButtonUnClicked();
  void RotateCamWithTouchPad_PointerDown();
  void RotateCamWithTouchPad_PointerUp();
  void RunButtonPressed_PointerDown();
  void RunButtonPressed_PointerUp();
  void SkipButtonPressed();
  Sequence DisplayText();

 private:
  void InitLevel();
  void InitVehicle();
  GameObject* currentVehicle() const;
  void setMinimapTarget(GameObject* target);
};

}  // namespace elimia
