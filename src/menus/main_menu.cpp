// Main menu: the controller (coins, music, banner, the buttons) and the web links. Bound from
// MainMenu.yaml.
#include "menus/main_menu.h"

#include "ads/admob_ads.h"
#include "flow/ad_requests.h"
#include "flow/game_constants.h"
#include "flow/game_helpers.h"
#include "flow/progress.h"
#include "flow/scene_flow.h"
#include "flow/sound.h"
#include "menus/menu_common.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/input.h"

namespace elimia {

// ---- web links ----

std::string MenuLinks::PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned: where char is signed, a byte above 127 would be negative and
  // c >> 4 would index outside kHex.
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits give the first digit and the low four the second: '+' is 0x2B, so it
      // becomes "%2B". A character of several UTF-8 bytes gives one %XX group per byte.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Only the identifier is encoded; encoding the whole address would also change its ':' and '/'.
std::string MenuLinks::RateUsAddress(std::string_view packageId) {
  return std::string(StoreDetailsPage) + PercentEncode(packageId);
}

// ---- MainMenuButtonsHandler ----

void MainMenuButtonsHandler::onCreate() {
  if (LoadingManager* loader = LoadingManager::Instance.get()) loader->HideLoading();
}

void MainMenuButtonsHandler::onFirstFrame() {
  // The text is built once, so all the labels show the same amount; empty references in the list
  // are skipped.
  const std::string coins = menus::coinsText();
  for (const Ref<UiText>& label : coinsTexts)
    if (UiText* t = label.get()) t->setText(coins);
  if (SoundAndMusicController* sound = SoundAndMusicController::Instance.get()) {
    // The menu track is selected even with music switched off; only starting it depends on the
    // switch.
    sound->SetMainMenuMusic();
    if (progress::switchOn(GameConstants::Music)) sound->PlayMusic();
  }
  // The banner is the AdMob adapter's own, asked for directly rather than through the placement
  // policy, so the menu shows one even when no policy has been installed.
  AdmobAds::Instance()->ShowBanner();
}

void MainMenuButtonsHandler::PlayButtonPressed() {
  playClick();
  loadSceneThroughLoader(GameConstants::LevelSelection);
}

void MainMenuButtonsHandler::SettingsButtonPressed() {
  playClick();
  show(SettingsScreen.get(), true);
  // Asked for after the screen is shown, so settings open even when there is no current
  // AdRequests.
  if (AdRequests* ads = AdRequests::current()) ads->AdmobThenVireo();
}

void MainMenuButtonsHandler::CloseSettingsButtonPressed() {
  playClick();
  show(SettingsScreen.get(), false);
}

void MainMenuButtonsHandler::RateUsButtonPressed() {
  playClick();
  Application& app = Application::get();
  // The identifier comes from the running application, so the link follows the package it is built
  // as.
  app.openUrl(MenuLinks::RateUsAddress(app.packageId()));
}

void MainMenuButtonsHandler::MoreAppsButtonPressed() {
  playClick();
  // This address is already complete and must not go through PercentEncode, which would turn the
  // '+' in it into "%2B".
  Application::get().openUrl(MenuLinks::DeveloperPage);
}

void MainMenuButtonsHandler::PrivacyPolicyButtonPressed() {
  playClick();
  Application::get().openUrl(MenuLinks::PrivacyPolicy);
}

void MainMenuButtonsHandler::VehicleShopButtonPressed() {
  playClick();
  loadSceneThroughLoader(GameConstants::VehicleSelection);
}

// ---- registration ----

ELIMIA_COMPONENT(MainMenuButtonsHandler, Component) {
  ELIMIA_FIELD(r, SettingsScreen);
  ELIMIA_FIELD(r, coinsTexts);
  ELIMIA_OP(r, PlayButtonPressed);
  ELIMIA_OP(r, SettingsButtonPressed);
  ELIMIA_OP(r, CloseSettingsButtonPressed);
  ELIMIA_OP(r, RateUsButtonPressed);
  ELIMIA_OP(r, MoreAppsButtonPressed);
  ELIMIA_OP(r, PrivacyPolicyButtonPressed);
  ELIMIA_OP(r, VehicleShopButtonPressed);
}

}  // namespace elimia
