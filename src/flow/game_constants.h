// Scene names and preference keys of the game, as text constants, plus the time scale that
// resuming restores. GameConstants is never instantiated.
#pragma once

namespace elimia {

struct GameConstants {
  GameConstants() = delete;
  // Scenes.
  static constexpr const char* Splash = "Splash";
  static constexpr const char* MainMenu = "MainMenu";
  static constexpr const char* VehicleSelection = "VehicleSelection";
  static constexpr const char* LevelSelection = "LevelSelection";
  static constexpr const char* Gameplay = "Gameplay";
  // Preference keys.
  static constexpr const char* Music = "Music";
  static constexpr const char* Sound = "Sound";
  static constexpr const char* QualityLevel = "QualityLevel";
  static constexpr const char* TotalCoins = "TotalCoins";
  static constexpr const char* TotalLevels = "TotalLevels";
  static constexpr const char* SelectedMode = "SelectedMode";
  static constexpr const char* SelectedLevel = "SelectedLevel";
  static constexpr const char* UnlockedLevels = "UnlockedLevels";
  static constexpr const char* SelectedVehicle = "SelectedVehicle";
  static constexpr float ResumedtimeScale = 1.0f;
};

}  // namespace elimia
