// The main menu on its shipped scene: coin labels, menu music and banner at start, Play and the
// shop through the loading screen, the settings panel and its interstitial, the web links, the
// exit dialogue and the back key, the colour screen.
#include "menus/main_menu.h"
#include "menus/color_screen.h"
#include "menus/main_menu_exit.h"

#include <climits>
#include <optional>

#include "flow/game_constants.h"
#include "menus/menu_fixture.h"
#include "platform/core/application.h"

namespace elimia::test {
namespace {

// Finds the menu's parts afresh at each call, by object name or path, so a test may open the scene
// again without holding on to objects of the earlier one.
class MainMenuTest : public MenuTest {
 protected:
  // Gives null when no sound controller exists, so a test can assert on it before reading the
  // clip.
  AudioSource* music() {
    SoundAndMusicController* s = SoundAndMusicController::Instance.get();
    return s ? s->Music.get() : nullptr;
  }
  MainMenuButtonsHandler* menu() { return component<MainMenuButtonsHandler>("MainMenu"); }
  MainMenuBackHandler* back() { return component<MainMenuBackHandler>("MainMenu"); }
  bool dialogueShown() { return shown("MenuCanvas/ExitDialogue"); }
};

// ---- start ----

struct StartCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::optional<int> coins;  // nothing: no "TotalCoins" key
  std::optional<int> music;  // nothing: no "Music" key
  // Expected on both coin labels, the top bar's and the settings panel's.
  const char* label;
  bool musicPlays;
};

class MainMenuStart : public MainMenuTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(MainMenuStart, LabelsMusicAndBanner) {
  const StartCase& c = GetParam();
  // Stored before the scene opens, because the labels and the music are set from the preferences
  // at start. An empty optional leaves its key missing, which is how the defaults are tested.
  if (c.coins) prefs().setInt(GameConstants::TotalCoins, *c.coins);
  if (c.music) prefs().setInt(GameConstants::Music, *c.music);
  openShipped("MainMenu");

  ASSERT_EQ(menu()->coinsTexts.size(), 2u);
  EXPECT_EQ(text("MenuCanvas/TopBar/Coins/Amount"), c.label);
  EXPECT_EQ(text("MenuCanvas/SettingsPanel/Coins/Amount"), c.label);
  ASSERT_NE(music(), nullptr);
  EXPECT_EQ(music()->clip, "menu_music");  // selected whether or not it plays
  EXPECT_EQ(music()->isPlaying(), c.musicPlays);
  // The banner is asked of the AdMob adapter itself, not of the placement policy (here a stand-in
  // that records what it is asked).
  EXPECT_TRUE(ads.calls.empty());
  // The log is the evidence here, since this request does not pass through the recording policy.
  EXPECT_EQ(Log::count("Simulated AdMob: banner requested (smart banner, top)"), 1u);
  EXPECT_FALSE(shown("MenuCanvas/SettingsPanel"));
  EXPECT_FALSE(dialogueShown());
}

TEST_F(MainMenuTest, TheBannerShowsWithNoAdvertisingPolicyInstalled) {
  // Through the policy, a menu opened before any policy existed had no banner at all.
  AdRequests::uninstall(&ads);
  openShipped("MainMenu");
  EXPECT_EQ(Log::count("Simulated AdMob: banner requested (smart banner, top)"), 1u);
  // The count runs on from the first opening, so one more request makes two.
  openShipped("MainMenu");
  EXPECT_EQ(Log::count("Simulated AdMob: banner requested (smart banner, top)"), 2u)
      << "again each time it opens";
}

// A missing Music key means on, but a stored value means on only when it is 1: both 0 and 2 keep
// the music silent. The largest int must appear with all its digits.
INSTANTIATE_TEST_SUITE_P(Stored, MainMenuStart,
                         ::testing::Values(StartCase{"FreshInstall", {}, {}, "0", true},
                                           StartCase{"Earned", 300, 1, "300", true},
                                           StartCase{"Largest", INT_MAX, 1, "2147483647", true},
                                           StartCase{"MusicOff", 20, 0, "20", false},
                                           StartCase{"MusicTwoIsOff", 0, 2, "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, HidesTheLoadingScreenWhenCreated) {
  openShipped("MainMenu");
  LoadingManager* loader = LoadingManager::Instance.get();
  ASSERT_NE(loader, nullptr);
  // Puts the loading screen up first; the assertion below makes sure there is something to hide.
  loader->LoadScene("LevelSelection");
  frames(1);
  ASSERT_TRUE(loader->loadingScreen->activeSelf());
  // Loaded straight through the engine, not through the loader, so it is the new menu that has to
  // hide the screen. The loader is read again afterwards and must outlive the scene change.
  ASSERT_TRUE(engine.loadScene("MainMenu"));
  frames(1);
  EXPECT_FALSE(loader->loadingScreen->activeSelf());
}

// ---- buttons ----

TEST_F(MainMenuTest, PlayAndShopLeaveThroughTheLoadingScreenWithAClick) {
  openShipped("MainMenu");
  const std::size_t before = clicks();
  menu()->PlayButtonPressed();
  EXPECT_EQ(requestedScene(), "LevelSelection");
  // Pressed with no frame in between: the second request replaces the first, yet each press still
  // gives its own click.
  menu()->VehicleShopButtonPressed();
  EXPECT_EQ(requestedScene(), "VehicleSelection");
  frames(1);
  EXPECT_EQ(clicks(), before + 2);
}

TEST_F(MainMenuTest, SettingsPanelShowsBeforeTheInterstitialAndClosingAsksForNone) {
  openShipped("MainMenu");
  // Drops whatever was recorded while the menu opened, so the list compared at the end holds only
  // what the settings buttons caused.
  ads.calls.clear();
  // Runs at the moment an advert is requested and its words end up in the recorded call, which
  // proves that the panel was already visible by then.
  ads.snapshot = [this] {
    return shown("MenuCanvas/SettingsPanel") ? "panel shown" : "panel hidden";
  };
  const std::size_t before = clicks();
  menu()->SettingsButtonPressed();
  EXPECT_TRUE(shown("MenuCanvas/SettingsPanel"));
  EXPECT_EQ(clicks(), before + 1);
  menu()->CloseSettingsButtonPressed();
  EXPECT_FALSE(shown("MenuCanvas/SettingsPanel"));
  EXPECT_EQ(clicks(), before + 2);
  // Exactly one entry in the whole list, so closing the panel added no request.
  EXPECT_EQ(ads.calls, std::vector<std::string>{"AdmobThenVireo panel shown"});
}

TEST_F(MainMenuTest, WithoutAnAdvertisingPolicyTheMenuStillWorks) {
  AdRequests::uninstall(&ads);
  openShipped("MainMenu");
  menu()->SettingsButtonPressed();
  EXPECT_TRUE(shown("MenuCanvas/SettingsPanel"));
  // The uninstalled recorder must hear nothing, even though the settings button was pressed.
  EXPECT_TRUE(ads.calls.empty());
}

TEST_F(MainMenuTest, WebLinksOpenTheStorePagesAndThePolicy) {
  openShipped("MainMenu");
  Application& app = Application::get();
  const std::size_t before = clicks();
  menu()->RateUsButtonPressed();
  menu()->MoreAppsButtonPressed();
  menu()->PrivacyPolicyButtonPressed();
  EXPECT_EQ(clicks(), before + 3);
  // Must hold before the list is indexed below; the order of the addresses is the order of the
  // presses.
  ASSERT_EQ(app.openedUrls().size(), 3u);
  const std::string& rate = app.openedUrls()[0];
  // The plain id can be compared because percent-encoding leaves letters, digits and dots as they
  // are.
  EXPECT_EQ(rate, std::string(MenuLinks::StoreDetailsPage) + app.packageId());
  EXPECT_NE(rate.find("/store/apps/details?"), std::string::npos);
  EXPECT_TRUE(rate.ends_with("id=" + app.packageId()));
  EXPECT_EQ(app.openedUrls()[1], MenuLinks::DeveloperPage);
  EXPECT_EQ(app.openedUrls()[2], MenuLinks::PrivacyPolicy);
  frames(1);
}

TEST_F(MainMenuTest, RateUsFollowsTheReportedPackageId) {
  openShipped("MainMenu");
  // Changed after the menu has opened, so the address must be built at the press and not kept from
  // the start.
  ASSERT_TRUE(Application::get().setPackageId("org.example.other_game"));
  menu()->RateUsButtonPressed();
  EXPECT_EQ(Application::get().openedUrls().back(),
            "https://play.google.com/store/apps/details?id=org.example.other_game");
}

TEST(MenuLinks, PercentEncodesAllButTheUnreservedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Letters, digits, hyphen, underscore, dot and tilde pass unchanged. Other bytes become a
  // percent sign and two capital hex digits, so a space gives %20 rather than a plus, and a
  // two-byte UTF-8 letter gives two groups, %C3%BC.
  for (const Case& c : {Case{"com.elimia.game", "com.elimia.game"}, Case{"", ""},
                        Case{"a-b_c~d", "a-b_c~d"}, Case{"a b&c=d", "a%20b%26c%3Dd"},
                        Case{"x/y?z#", "x%2Fy%3Fz%23"}, Case{"\xC3\xBC", "%C3%BC"}}) {
    EXPECT_EQ(MenuLinks::PercentEncode(c.in), c.out) << c.in;
  }
  EXPECT_TRUE(Application::isWebAddress(MenuLinks::DeveloperPage));
  EXPECT_TRUE(Application::isWebAddress(MenuLinks::PrivacyPolicy));
  EXPECT_TRUE(Application::isWebAddress(MenuLinks::RateUsAddress("com.elimia.game")));
}

// ---- exit dialogue and the back key ----

TEST_F(MainMenuTest, BackKeyOpensTheDialogueWithAClickAndClosesItWithout) {
  openShipped("MainMenu");
  // Leaves only the messages of the key press to be counted.
  Log::clear();
  const std::size_t before = clicks();

  backKey();
  EXPECT_TRUE(dialogueShown());
  int escape = logIndex("Escape Button Pressed");
  ASSERT_GE(escape, 0);
  // The search starts at the key's own message, so this one must come after it.
  EXPECT_GT(logIndex("Instantiating Exit Dialogue", escape), escape);
  // Count matches whole messages: the instantiating message logged by the same press contains
  // these words but is not counted.
  EXPECT_EQ(Log::count("Exit Dialogue"), 1u);  // the dialogue's first frame
  EXPECT_EQ(clicks(), before + 1);

  // Slows the clock first, so that the check below shows closing sets it back to 1.
  engine.setTimeScale(0.001f);
  Log::clear();
  backKey();
  EXPECT_FALSE(dialogueShown());
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
  escape = logIndex("Escape Button Pressed");
  ASSERT_GE(escape, 0);
  EXPECT_GT(logIndex("Destroy Exit Dialogue", escape), escape);
  EXPECT_EQ(Log::count("Instantiating Exit Dialogue"), 0u);
  EXPECT_EQ(clicks(), before + 1);  // closing with the key plays no click
}

TEST_F(MainMenuTest, HoldingTheBackKeyTogglesOnce) {
  openShipped("MainMenu");
  Log::clear();
  InputSystem::get().queueKey(Key::Escape, true);
  // Ten frames with the key down must act as one press; if every held frame counted, the dialogue
  // would open and close in turn.
  frames(10);
  EXPECT_TRUE(dialogueShown());
  EXPECT_EQ(Log::count("Escape Button Pressed"), 1u);
  InputSystem::get().queueKey(Key::Escape, false);
  frames(2);
  // Letting go of the key does nothing either.
  EXPECT_TRUE(dialogueShown());
}

TEST_F(MainMenuTest, NoClosesTheDialogueAndTheKeyOpensItAgain) {
  openShipped("MainMenu");
  back()->GameExitButtonPressed();
  frames(1);
  ASSERT_TRUE(dialogueShown());
  engine.setTimeScale(0.5f);
  const std::size_t before = clicks();
  component<ExitButtonMainMenuHandler>("MenuCanvas/ExitDialogue")->ExitGameplayNoPressed();
  // Checked before any frame runs: the dialogue goes within the call itself.
  EXPECT_FALSE(dialogueShown());
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
  frames(1);
  EXPECT_EQ(clicks(), before + 1);
  // Closing by the button must also be known to the key's handler. If it still took the dialogue
  // for open, this press would close it rather than show it.
  backKey();
  EXPECT_TRUE(dialogueShown());
  // Two openings but one first-frame message, so the dialogue is hidden and shown again, not built
  // anew.
  EXPECT_EQ(Log::count("Exit Dialogue"), 1u);  // first frame only once
  EXPECT_FALSE(engine.quitRequested());
}

TEST_F(MainMenuTest, YesLogsThenQuits) {
  openShipped("MainMenu");
  back()->GameExitButtonPressed();
  frames(1);
  engine.setTimeScale(0.001f);
  Log::clear();
  const std::size_t before = clicks();
  component<ExitButtonMainMenuHandler>("MenuCanvas/ExitDialogue")->ExitGameplayYesPressed();
  EXPECT_EQ(clicks(), before + 1);
  EXPECT_EQ(Log::count("Quting Application"), 1u);
  // Quitting only sets a request on the engine, so the test runs on and can still check the clock.
  EXPECT_TRUE(engine.quitRequested());
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
}

TEST_F(MainMenuTest, ExitButtonsAreBoundInTheScene) {
  openShipped("MainMenu");
  back()->GameExitButtonPressed();
  frames(1);
  // Looks for a control by the component and method its press is bound to, so renaming either
  // without changing the scene makes this fail.
  UiControl* no = findPressable("ExitButtonMainMenuHandler", "ExitGameplayNoPressed", nullptr);
  ASSERT_NE(no, nullptr);
  // Goes through the control's binding, unlike the tests above that call the handler directly.
  EXPECT_TRUE(press(*no));
  EXPECT_FALSE(dialogueShown());
  EXPECT_NE(findPressable("MainMenuBackHandler", "GameExitButtonPressed", nullptr), nullptr);
}

// ---- colour screen ----

TEST_F(MainMenuTest, ColourScreenHiddenAtStartShownByPaintClosedByItsButton) {
  openShipped("MainMenu");
  EXPECT_FALSE(shown("MenuCanvas/ColorScreen"));
  // Found by its binding as well, so both the scene's wiring and the handler are tested.
  UiControl* paint = findPressable("CustomMainMenuButtons", "Paint", nullptr);
  ASSERT_NE(paint, nullptr);
  const std::size_t before = clicks();
  press(*paint);
  EXPECT_TRUE(shown("MenuCanvas/ColorScreen"));
  EXPECT_EQ(clicks(), before);  // showing the colours plays no click
  UiControl* close = findPressable("CustomMainMenuButtons", "ClosePaint", nullptr);
  ASSERT_NE(close, nullptr);
  press(*close);
  EXPECT_FALSE(shown("MenuCanvas/ColorScreen"));
  EXPECT_EQ(clicks(), before + 1);
}

}  // namespace
}  // namespace elimia::test
