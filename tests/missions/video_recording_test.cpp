// The video-recording level on a staged level: the move buttons' lock and unlock order, each
// take's bar filling over its state's length, the record button's second press, and the one
// completion however often the record button is pressed at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_rig.h"
#include "missions/video_recording.h"

namespace elimia::test {
namespace {

constexpr float kLengths[] = {1.0f, 0.5f, 2.0f};

class Video : public LevelRig {
 protected:
  Video() {
    // The character's controller: "AnimLevel" k plays move k, each with its own length.
    AnimControllerData data;
    data.parameters.push_back({"AnimLevel", AnimParamType::Int, ""});
    AnimLayerData layer;
    layer.name = "Base";
    for (int k = 0; k < 3; ++k) {
      const std::string move = "Move" + std::to_string(k);
      layer.states.push_back({move, kLengths[k], true, 1, "", "", 1});
      layer.transitions.push_back(
          {"Any", move, {{"AnimLevel", AnimConditionMode::Equals, static_cast<float>(k)}}, -1});
    }
    data.layers.push_back(layer);
    EXPECT_TRUE(AnimationSystem::get().registerController("Dance", data));
    animator->setController("Dance");

    GameObject* o = obj("VideoLevel", nullptr, false);
    v = o->addComponent<VideoRecordingLevelController>();
    v->AnimData = obj("AnimData", nullptr, false);
    v->RecordImage = obj("Record")->addComponent<UiImage>();
    v->RecordImage->picture = "record";
    v->StopRecord = "stop";
    for (int k = 0; k < 3; ++k) {
      GameObject* b = obj("Move" + std::to_string(k), v->AnimData.get());
      auto* button = b->addComponent<UiButton>();
      button->onClick.bind(o, "VideoRecordingLevelController", "AnimationButtonPressed", OpArg(k));
      v->AnimBttons.push_back(button);
      auto* bar = obj("Bar", b)->addComponent<UiImage>();
      bar->setFillAmount(0);
      v->FillBars.push_back(bar);
    }
    o->setActive(true);
    frames(1);
  }
  // Which move buttons take taps, as "010".
  std::string unlocked() const {
    std::string s;
    for (const auto& b : v->AnimBttons) s += b->isInteractable() ? '1' : '0';
    return s;
  }
  float fill(int k) const { return v->FillBars[static_cast<std::size_t>(k)]->fillAmount(); }
  bool tap(int k) { return press(*v->AnimBttons[static_cast<std::size_t>(k)]); }

  VideoRecordingLevelController* v = nullptr;
};

TEST_F(Video, EachTakeFillsOverItsStateLengthAndUnlocksTheNext) {
  EXPECT_EQ(unlocked(), "000") << "nothing can be pressed before recording starts";
  EXPECT_FALSE(tap(0));
  v->RecordButtonPressed();
  EXPECT_TRUE(v->AnimData->activeSelf());
  EXPECT_EQ(unlocked(), "100");
  // After take k: the order in which the buttons lock and unlock.
  const char* after[] = {"010", "001", "000"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("take " + std::to_string(k));
    ASSERT_TRUE(tap(k));
    EXPECT_EQ(animator->getInteger("AnimLevel"), k);
    int framesToFull = 1;  // the press's own frame
    while (fill(k) < 1 && framesToFull < 1000) {
      frames(1);
      ++framesToFull;
    }
    EXPECT_NEAR(framesToFull / 60.0, kLengths[k], 2.5 / 60) << "fills in one play-through";
    EXPECT_FLOAT_EQ(v->duration, kLengths[k]);
    EXPECT_NE(unlocked(), after[k]) << "the next button unlocks one frame after the bar is full";
    frames(1);
    EXPECT_EQ(unlocked(), after[k]);
    EXPECT_FALSE(v->isButtonPressed);
  }
  EXPECT_TRUE(v->recordingComplete());
  EXPECT_EQ(v->RecordImage->picture, "stop");
}

TEST_F(Video, TheLastRecordPressCompletesOnce) {
  v->RecordButtonPressed();
  for (int k = 0; k < 3; ++k) {
    tap(k);
    seconds(kLengths[k] + 0.1);
  }
  ASSERT_TRUE(v->recordingComplete());
  v->RecordButtonPressed();
  seconds(1.0);
  v->RecordButtonPressed();  // again, while the completion is on its way
  seconds(0.45);
  EXPECT_FALSE(completeShown());
  EXPECT_TRUE(v->object().activeSelf());
  seconds(0.1);
  EXPECT_TRUE(completeShown());
  EXPECT_FALSE(v->object().activeSelf()) << "the controller's object goes at that moment";
  seconds(2);
  EXPECT_EQ(coins(), 300);
}

TEST_F(Video, RecordingAgainMidwayAndPressingATakeAgain) {
  v->RecordButtonPressed();
  tap(0);
  seconds(1.1);
  EXPECT_EQ(unlocked(), "010");
  // Record again before the end: button 0 unlocks again; its full bar moves straight on.
  v->RecordButtonPressed();
  EXPECT_EQ(unlocked(), "110");
  tap(0);
  frames(1);
  EXPECT_EQ(unlocked(), "010");
  // A second press during a take sets the move again; the bar goes on from where it is.
  tap(1);
  seconds(0.2);
  const float midway = fill(1);
  EXPECT_GT(midway, 0.2f);
  tap(1);
  EXPECT_EQ(animator->getInteger("AnimLevel"), 1);
  EXPECT_GE(fill(1), midway);
}

TEST_F(Video, AStateWithoutLengthFillsItsBarAtOnce) {
  animator->setController("");  // no controller: every state length reads 0
  v->RecordButtonPressed();
  tap(0);
  frames(1);
  EXPECT_FLOAT_EQ(fill(0), 1);
  frames(1);
  EXPECT_EQ(unlocked(), "010") << "the level goes on instead of waiting for ever";
}

TEST_F(Video, AnIndexWithoutAButtonIsIgnored) {
  v->AnimationButtonPressed(7);
  frames(2);
  EXPECT_FALSE(v->isButtonPressed);
  EXPECT_EQ(logCount("VideoRecordingLevelController: no move button 7"), 1);
}

}  // namespace
}  // namespace elimia::test
