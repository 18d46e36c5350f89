// The main menu: its controller (coin labels, menu music, banner, Play, settings, the web links,
// the way to the vehicle shop). The exit dialogue is main_menu_exit.h, the colour screen
// color_screen.h. Scene data: assets/scenes/MainMenu.yaml.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace elimia {

// The web addresses the menu opens.
struct MenuLinks {
  MenuLinks() = delete;
  // The store's details page; the application's identifier follows "id=" directly.
  static constexpr const char* StoreDetailsPage = "https://play.google.com/store/apps/details?id=";
  static constexpr const char* DeveloperPage =
      "https://play.google.com/store/apps/developer?id=Elimia+Games";
  static constexpr const char* PrivacyPolicy = "https://elimia.games/privacy-policy.html";

  // Letters, digits and "-._~" stay; every other byte becomes %XX (upper-case hex).
  static std::string PercentEncode(std::string_view text);
  // The details page of the application `packageId`.
  static std::string RateUsAddress(std::string_view packageId);
};

class MainMenuButtonsHandler : public Component {
 public:
  ObjectRef SettingsScreen;
  std::vector<Ref<UiText>> coinsTexts;

  void onCreate() override;
  void onFirstFrame() override;
  void PlayButtonPressed();
  void SettingsButtonPressed();
  void CloseSettingsButtonPressed();
  void RateUsButtonPressed();
  void MoreAppsButtonPressed();
  void PrivacyPolicyButtonPressed();
  // The menu's way into the vehicle shop.
  void VehicleShopButtonPressed();
};

}  // namespace elimia
