// The settings panel: music and sound switches with their two faces, the master volume, the
// graphics quality level and the steering mode (arrows, wheel or tilt) with its highlight.
// The panel sits in the main menu (assets/scenes/MainMenu.yaml, SettingsPanel).
#pragma once

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

class SettingsController : public Component {
 public:
  static constexpr Color kChosenTint{0, 1, 0, 1};
  static constexpr Color kOtherTint{1, 1, 1, 1};
  static constexpr Vec2 kClosedPosition{-1500, 0};

  ObjectRef musicOnBtn;
  ObjectRef musicOffBtn;
  ObjectRef soundOnBtn;
  ObjectRef soundOffBtn;
  Ref<UiSlider> Volume;
  Ref<UiDropdown> Quality;
  bool isArrow = false;
  bool isSteering = false;
  bool isTilt = false;
  Ref<UiImage> Arrow;
  Ref<UiImage> Steering;
  Ref<UiImage> tilt;

  void onFirstFrame() override;
  void MusicButtonPressed(bool MusicStatus);
  void SoundButtonPressed(bool SoundStatus);
  void QualitySettings(int i);  // registered as "_QualitySettings"
  void VolumeSettings();
  void CloseSettings();
  void ArrowController();
  void SteeringWheel();
  void Tilt();
  void CheckControls();

 private:
  void showMusic(bool on, bool restart);
  void showSound(bool on);
  void chooseSteering(bool tiltOn, bool wheelOn, bool arrow, bool wheel, bool tiltFlag);
};

}  // namespace elimia
