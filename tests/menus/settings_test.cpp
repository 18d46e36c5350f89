// The settings panel: the music and sound faces it opens with, the switches and the order of
// click and store, steering choices and their highlight, the volume slider, quality, closing.
// The shipped panel is tested inside the main menu; closing on a code-built panel.
#include "menus/settings.h"

#include <optional>

#include "flow/game_constants.h"
#include "menus/color_screen.h"
#include "menus/main_menu.h"
#include "menus/main_menu_exit.h"
#include "menus/menu_fixture.h"
#include "platform/physics/vehicle.h"
#include "platform/render/rendering.h"

namespace elimia::test {
namespace {

// Opens the settings panel inside the shipped main menu and checks that each control reaches what
// it governs: the stored preference, the face on the panel, and the live music, steering switches,
// listener volume or quality level. openPanel is the usual way in; preferences that should affect
// the opening are written before it, and the tests then press bound controls or call
// SettingsController directly. Where a click is expected or forbidden, the count is compared with
// one taken before the action. The closing test builds a bare panel instead, so that its position
// can be followed alone.
constexpr const char* kPanel = "MenuCanvas/SettingsPanel";

class SettingsTest : public MenuTest {
 protected:
  // The two steering switches are static and outlive the engine of a test. They are cleared here
  // against a choice left by an earlier test, and in the destructor for the tests that follow.
  SettingsTest() {
    VehicleSteering::tiltSteering = false;
    VehicleSteering::wheelSteering = false;
  }
  ~SettingsTest() override {
    VehicleSteering::tiltSteering = false;
    VehicleSteering::wheelSteering = false;
  }
  // The main menu with its settings panel shown (its first frame run).
  void openPanel() {
    openShipped("MainMenu");
    component<MainMenuButtonsHandler>("MainMenu")->SettingsButtonPressed();
    frames(1);
  }
  SettingsController* settings() { return component<SettingsController>(kPanel); }
  // The face counts as shown only while its row and the panel are active too, because shown asks
  // for activeInHierarchy. A wrong name fails the test and reads as hidden.
  bool face(const char* row, const char* name) {
    return shown(std::string(kPanel) + "/" + row + "/" + name);
  }
  // Call this only after a scene has been opened, as the instance is used without a null check.
  AudioSource* music() { return SoundAndMusicController::Instance->Music.get(); }
};

// ---- faces at start ----

struct FaceCase {
  const char* name;
  std::optional<int> music, sound;  // nothing: no key
  bool musicOn, soundOn;
};

class SettingsFaces : public SettingsTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(SettingsFaces, ShowTheStoredSwitchesAndPlayOrStopTheMusic) {
  const FaceCase& c = GetParam();
  if (c.music) prefs().setInt(GameConstants::Music, *c.music);
  if (c.sound) prefs().setInt(GameConstants::Sound, *c.sound);
  openPanel();
  EXPECT_EQ(face("MusicRow", "MusicOn"), c.musicOn);
  // On and Off are checked separately, so a row that shows both faces or neither fails.
  EXPECT_EQ(face("MusicRow", "MusicOff"), !c.musicOn);
  EXPECT_EQ(face("SoundRow", "SoundOn"), c.soundOn);
  EXPECT_EQ(face("SoundRow", "SoundOff"), !c.soundOn);
  EXPECT_EQ(music()->isPlaying(), c.musicOn);
  EXPECT_FALSE(settings()->isArrow || settings()->isSteering || settings()->isTilt);
}

// The two switches are independent, as MusicOffSoundOn shows. A missing key counts as on and a
// stored 2 as off, so "on" means exactly 1 and not merely nonzero.
INSTANTIATE_TEST_SUITE_P(Stored, SettingsFaces,
                         ::testing::Values(FaceCase{"FreshInstall", {}, {}, true, true},
                                           FaceCase{"BothOff", 0, 0, false, false},
                                           FaceCase{"MusicOffSoundOn", 0, 1, false, true},
                                           FaceCase{"TwoCountsAsOff", 2, 2, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, OpeningThePanelLeavesThePlayingTrackWhereItIs) {
  openShipped("MainMenu");
  // Thirty frames of 1/60 s give the track about half a second to run. If the panel restarted it,
  // one more frame would leave a much smaller time than playedBefore.
  frames(30);
  const double playedBefore = music()->time();
  ASSERT_GT(playedBefore, 0.0);
  component<MainMenuButtonsHandler>("MainMenu")->SettingsButtonPressed();
  frames(1);
  EXPECT_TRUE(music()->isPlaying());
  EXPECT_GE(music()->time(), playedBefore);
}

// ---- switches ----

TEST_F(SettingsTest, MusicSwitchStoresShowsAndPlaysOrMutes) {
  openPanel();
  const std::size_t before = clicks();
  UiControl* off = findPressable("SettingsController", "MusicButtonPressed", nullptr);
  ASSERT_NE(off, nullptr);  // only the face for the current state is shown: "On" turns it off
  press(*off);
  EXPECT_EQ(prefs().getInt(GameConstants::Music), 0);
  EXPECT_FALSE(face("MusicRow", "MusicOn"));
  EXPECT_TRUE(face("MusicRow", "MusicOff"));
  EXPECT_FALSE(music()->isPlaying());

  // Passing an argument narrows the search to the control bound with that value, here the one that
  // turns the music on.
  OpArg on = true;
  UiControl* onFace = findPressable("SettingsController", "MusicButtonPressed", &on);
  ASSERT_NE(onFace, nullptr);
  press(*onFace);
  EXPECT_EQ(prefs().getInt(GameConstants::Music), 1);
  EXPECT_TRUE(face("MusicRow", "MusicOn"));
  EXPECT_TRUE(music()->isPlaying());
  // Both presses click, since the sound switch is separate from the music switch and was left on.
  EXPECT_EQ(clicks(), before + 2);
}

TEST_F(SettingsTest, TheSoundClickFollowsTheSwitchAsItWasBeforeThePress) {
  openPanel();
  const std::size_t start = clicks();
  // Each press clicks before it stores the new value, so turning off is still heard and turning on
  // is not. Storing first would silence this press and sound the next one.
  settings()->SoundButtonPressed(false);  // clicks, then silences
  frames(1);
  EXPECT_EQ(clicks(), start + 1);
  EXPECT_EQ(prefs().getInt(GameConstants::Sound), 0);
  EXPECT_TRUE(face("SoundRow", "SoundOff"));
  EXPECT_FALSE(face("SoundRow", "SoundOn"));

  settings()->SoundButtonPressed(true);  // still silent when it clicks
  frames(1);
  EXPECT_EQ(clicks(), start + 1);
  EXPECT_EQ(prefs().getInt(GameConstants::Sound), 1);
  EXPECT_TRUE(face("SoundRow", "SoundOn"));

  settings()->ArrowController();  // the next button is heard again
  frames(1);
  EXPECT_EQ(clicks(), start + 2);
}

// ---- steering ----

struct SteeringCase {
  const char* name;
  std::vector<const char*> choices;
  bool tilt, wheel;
  const char* green;  // the highlighted image
};

class SteeringChoice : public SettingsTest, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(SteeringChoice, SetsTheSwitchesAndHighlightsOnlyTheChoice) {
  const SteeringCase& c = GetParam();
  openPanel();
  // Pressed in turn, so the cases with two choices show that the later one undoes the earlier:
  // Tilt and then ArrowController has to bring tiltSteering back to false.
  for (const char* op : c.choices) {
    UiControl* b = findPressable("SettingsController", op, nullptr);
    ASSERT_NE(b, nullptr) << op;
    press(*b);
  }
  EXPECT_EQ(VehicleSteering::tiltSteering, c.tilt);
  EXPECT_EQ(VehicleSteering::wheelSteering, c.wheel);
  // Needs at least one choice in each case, since back() on an empty vector is undefined.
  const std::string last = c.choices.back();
  EXPECT_EQ(settings()->isArrow, last == "ArrowController");
  EXPECT_EQ(settings()->isSteering, last == "SteeringWheel");
  EXPECT_EQ(settings()->isTilt, last == "Tilt");
  // All three images are checked, so a highlight left on an earlier choice fails. Wrapping img in
  // std::string compares the text; two plain pointers would compare addresses.
  for (const char* img : {"Arrows", "Wheel", "Tilt"}) {
    const Color want = std::string(img) == c.green ? Color{0, 1, 0, 1} : Color{1, 1, 1, 1};
    EXPECT_EQ(component<UiImage>(std::string(kPanel) + "/SteeringRow/" + img)->color, want) << img;
  }
}

// Arrows leave both switches false, just as before any choice, so only isArrow and the highlight
// show that the choice was made.
INSTANTIATE_TEST_SUITE_P(
    Panel, SteeringChoice,
    ::testing::Values(
        SteeringCase{"Arrows", {"ArrowController"}, false, false, "Arrows"},
        SteeringCase{"Wheel", {"SteeringWheel"}, false, true, "Wheel"},
        SteeringCase{"Tilt", {"Tilt"}, true, false, "Tilt"},
        SteeringCase{"TiltThenArrows", {"Tilt", "ArrowController"}, false, false, "Arrows"},
        SteeringCase{"WheelThenTilt", {"SteeringWheel", "Tilt"}, true, false, "Tilt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ImagesKeepTheirSceneColoursUntilTheFirstChoice) {
  openPanel();
  // Neither the green of the choice nor the white of the others, so a repaint during the next
  // frame would be seen.
  component<UiImage>(std::string(kPanel) + "/SteeringRow/Wheel")->color =
      Color{0.2f, 0.3f, 0.4f, 1};
  frames(1);
  // The extra parentheses around the colour keep the preprocessor from taking the commas inside
  // its braces as further macro arguments.
  EXPECT_EQ(component<UiImage>(std::string(kPanel) + "/SteeringRow/Wheel")->color,
            (Color{0.2f, 0.3f, 0.4f, 1}));
  settings()->CheckControls();  // nothing chosen yet: "tilt" is the fallback
  EXPECT_EQ(component<UiImage>(std::string(kPanel) + "/SteeringRow/Tilt")->color,
            (Color{0, 1, 0, 1}));
  EXPECT_EQ(component<UiImage>(std::string(kPanel) + "/SteeringRow/Wheel")->color,
            (Color{1, 1, 1, 1}));
}

// ---- volume and quality ----

TEST_F(SettingsTest, TheSliderSetsTheListenerVolumeAndStoresIt) {
  openPanel();
  const std::size_t before = clicks();
  UiSlider* slider = settings()->Volume.get();
  ASSERT_NE(slider, nullptr);
  for (float v : {0.3f, 0.0f, 1.0f}) {
    slider->setValue(v);
    EXPECT_FLOAT_EQ(AudioSystem::get().listenerVolume(), v);
    // The default of -1 is none of the values tried, so a missing key cannot pass for a stored 0.
    EXPECT_FLOAT_EQ(prefs().getFloat("Volume", -1), v);
  }
  slider->setValue(0);
  frames(1);
  EXPECT_EQ(clicks(), before);
}

TEST_F(SettingsTest, StartingThePanelLeavesTheListenerVolumeAtTheEngineDefault) {
  // Differs from the engine default of 1, so reading it during the start would show.
  prefs().setFloat("Volume", 0.3f);
  openPanel();
  EXPECT_FLOAT_EQ(AudioSystem::get().listenerVolume(), 1.0f);
  EXPECT_FLOAT_EQ(prefs().getFloat("Volume", -1), 0.3f);  // neither read nor rewritten
}

TEST_F(SettingsTest, QualityFollowsTheListIndexWithoutClickOrStore) {
  openPanel();
  const std::size_t before = clicks();
  UiDropdown* list = settings()->Quality.get();
  ASSERT_NE(list, nullptr);
  // Names and order both have to match, because the chosen index is used directly as the quality
  // level.
  EXPECT_EQ(list->options, Graphics::get().qualityNames());
  // Two levels are set in turn, as one alone might already have been in force.
  list->setValue(0);
  EXPECT_EQ(Graphics::get().qualityLevel(), 0);
  list->setValue(1);
  EXPECT_EQ(Graphics::get().qualityLevel(), 1);
  frames(1);
  EXPECT_EQ(clicks(), before);
  EXPECT_FALSE(prefs().hasKey(GameConstants::QualityLevel));
}

// ---- closing, on a bare panel ----

TEST_F(SettingsTest, CloseSettingsTwiceStaysOffScreenLeftWithTwoClicks) {
  openShipped("MainMenu");  // for the click source
  GameObject* panel = engine.createObject("Panel");
  auto* rect = panel->addComponent<UiRect>();
  // Differs from the closed place in both coordinates. The second close must land on (-1500, 0)
  // again, so the position is assigned and not shifted: two shifts of -1500 would end at x =
  // -2988.
  rect->anchoredPosition = {12, 34};
  auto* s = panel->addComponent<SettingsController>();
  frames(1);
  const std::size_t before = clicks();
  s->CloseSettings();
  s->CloseSettings();
  frames(1);
  EXPECT_EQ(rect->anchoredPosition, (Vec2{-1500, 0}));
  // Closing only moves the panel away; the object stays active.
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(clicks(), before + 2);
}

}  // namespace
}  // namespace elimia::test
