// The SDL2_mixer backend on SDL's dummy driver: a started voice plays on a channel of its own
// at its volume times the listener's, a stopped or replaced voice lets its channel go, and a
// stop for a voice that ended long ago touches nobody else's sound.
#include "platform/desktop/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"

namespace elimia {
namespace {

class MixerAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::string error;
    audio = MixerAudio::open(error);
    ASSERT_TRUE(audio) << error;
    // SDL_mixer marks a paused channel with the tick count, which reads 0 in SDL's first
    // millisecond.
    SDL_Delay(5);
    std::string why;
    auto c = readAudioClipFile(std::string(ELIMIA_ASSET_DIR) + "/audio/button_click.wav", why);
    ASSERT_TRUE(c) << why;
    clip = *c;
    clip.name = "button_click";
  }
  void TearDown() override {
    audio.reset();
    SDL_Quit();
  }
  std::unique_ptr<MixerAudio> audio;
  AudioClip clip;
};

TEST_F(MixerAudioTest, VoicesPlayAtTheirVolumeTimesTheListenersAndStopAlone) {
  audio->start(1, clip, 1.0f, true);
  audio->start(2, clip, 0.5f, true);
  EXPECT_EQ(audio->voicesPlaying(), 2);
  audio->setListenerVolume(0.5f);
  // Channel volumes are out of 128: 1 * 0.5 and 0.5 * 0.5.
  EXPECT_EQ(Mix_Volume(0, -1), 64);
  EXPECT_EQ(Mix_Volume(1, -1), 32);
  audio->setVolume(2, 1.0f);
  EXPECT_EQ(Mix_Volume(1, -1), 64);
  audio->stop(1);
  EXPECT_EQ(audio->voicesPlaying(), 1);
  audio->stop(1);   // again: nothing else stops
  audio->stop(99);  // never started
  EXPECT_EQ(audio->voicesPlaying(), 1);
  audio->setPaused(true);
  EXPECT_EQ(Mix_Paused(1), 1);
  audio->start(3, clip, 1.0f, false);  // starts held while paused
  EXPECT_EQ(Mix_Paused(-1), 2);
  audio->setPaused(false);
  EXPECT_EQ(Mix_Paused(1), 0);
  EXPECT_EQ(audio->voicesPlaying(), 2);
}

TEST_F(MixerAudioTest, AClipWithoutAFileOrAnUnreadableFilePlaysNothing) {
  Log::setEcho(false);
  AudioClip declared{"declared", 1.0, {}, 0, 0};
  audio->start(1, declared, 1.0f, false);
  AudioClip broken{"broken", 1.0, "/nonexistent/broken.wav", 0, 0};
  audio->start(2, broken, 1.0f, false);
  EXPECT_EQ(audio->voicesPlaying(), 0);
  int reported = 0;
  for (const LogLine& l : Log::lines())
    if (l.text.find("audio \"broken\": cannot play /nonexistent/broken.wav") == 0) ++reported;
  EXPECT_EQ(reported, 1);
  Log::setEcho(true);
}

}  // namespace
}  // namespace elimia
