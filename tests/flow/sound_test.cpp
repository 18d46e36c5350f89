// The surviving music controller and the shared effects, which follow the sound switch.
#include "flow/sound.h"

#include "flow/game_constants.h"
#include "flow_fixture.h"

namespace elimia::test {
namespace {

// Runs the music controller for a few frames and checks which instance is registered, whether its
// music plays and which effects were heard. A controller registers at its first frame, so each
// test steps the engine once before using it. A second controller therefore exists until the next
// frame, then destroys its own object while the first plays on.
TEST_F(FlowTest, SecondMusicControllerRemovesItselfAtItsFirstFrame) {
  SoundAndMusicController* first = music();
  frames(1);
  ASSERT_EQ(SoundAndMusicController::Instance.get(), first);
  first->SetMainMenuMusic();
  first->PlayMusic();
  SoundAndMusicController* second = music();
  ObjectRef secondObj = &second->object();
  EXPECT_TRUE(secondObj) << "it registers only at its first frame";
  frames(1);
  EXPECT_FALSE(secondObj);
  EXPECT_EQ(SoundAndMusicController::Instance.get(), first);
  EXPECT_TRUE(first->Music->isPlaying()) << "the first keeps playing";
}

TEST_F(FlowTest, EffectsFollowTheSoundSwitchAndMusicIsUntouched) {
  SoundAndMusicController* m = music();
  frames(1);
  m->SetGameplayMusic();
  m->PlayMusic();
  // Only a stored 1 lets the three effects through; 0 and 2 both silence them, and the music keeps
  // playing under all three values.
  for (int sound : {1, 0, 2}) {
    prefs().setInt(GameConstants::Sound, sound);
    std::size_t before = plays("click") + plays("fail") + plays("done");
    m->PlayButtonPressedSound();
    m->PlayMissionFailSound();
    m->PlayMissionCompleteSound();
    frames(1);
    EXPECT_EQ(plays("click") + plays("fail") + plays("done") - before, sound == 1 ? 3u : 0u)
        << sound;
    EXPECT_TRUE(m->Music->isPlaying());
  }
  EXPECT_EQ(m->Music->clip, "play");
  m->MuteMusic();
  EXPECT_FALSE(m->Music->isPlaying());
}

}  // namespace
}  // namespace elimia::test
