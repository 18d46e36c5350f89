// The video-recording level (see video_recording.h).
#include "missions/video_recording.h"

#include "flow/game_helpers.h"
#include "flow/game_manager.h"
#include "missions/result_guard.h"
#include "platform/animation/animation.h"
#include "platform/core/log.h"

namespace elimia {

namespace {
// Runs the level as a small state machine shared by button calls and the frame loop.
// AnimationButtonPressed stores the chosen move in index and raises isButtonPressed; onFrame then
// fills that move's bar and clears the flag once it is full. When the last bar is full, onFrame
// sets RecordingComplete, which turns the record button from starting the row into ending the
// level.
void setInteractable(const Ref<UiButton>& b, bool on) {
  if (UiButton* button = b.get()) button->setInteractable(on);
}
}  // namespace

void VideoRecordingLevelController::onFirstFrame() {
  GM = GameManager::Instance.get() ? GameManager::Instance
                                   : Ref<GameManager>(Engine::current().findFirst<GameManager>());
  // All moves start locked; RecordButtonPressed unlocks the first and onFrame the later ones.
  for (const auto& b : AnimBttons) setInteractable(b, false);
}

void VideoRecordingLevelController::RecordButtonPressed() {
  if (RecordingComplete) {
    // One completion: presses while it is on its way are ignored, so the reward is paid once.
    if (!isInvoking("LevelComplete")) invoke("LevelComplete", 1.5);
    return;
  }
  // Without this test an empty list would make AnimBttons[0] read past its end.
  if (AnimBttons.empty()) return;
  setInteractable(AnimBttons[0], true);
  show(AnimData, true);
}

void VideoRecordingLevelController::AnimationButtonPressed(int i) {
  // A binding with an index outside the move buttons would fill no bar: ignore it.
  if (i < 0 || static_cast<std::size_t>(i) >= AnimBttons.size() ||
      static_cast<std::size_t>(i) >= FillBars.size()) {
    Log::error("VideoRecordingLevelController: no move button " + std::to_string(i));
    return;
  }
  // index is stored after the range check, which is what lets onFrame use it on FillBars without a
  // check of its own.
  index = i;
  isButtonPressed = true;
  if (GameManager* gm = GM.get())
    if (Animator* a = gm->CharacterAnimator.get()) a->setInteger("AnimLevel", i);
}

void VideoRecordingLevelController::onFrame() {
  if (!isButtonPressed) return;
  GameManager* gm = GM.get();
  Animator* a = gm ? gm->CharacterAnimator.get() : nullptr;
  // The length is read anew each frame, so the filling speed follows whichever state the animator
  // is in at that moment.
  duration = a ? a->currentStateLength(0) : 0;
  UiImage* bar = FillBars[static_cast<std::size_t>(index)].get();
  if (bar && bar->fillAmount() < 1) {
    // A state without length (or no animator) would never fill the bar: it fills at once.
    float step = duration > 0 ? Engine::current().time().deltaTime / duration : 1.0f;
    bar->setFillAmount(bar->fillAmount() + step);
    // With a state of 2 seconds and frames of 0.02, the step is 0.01 and the bar takes about 100
    // frames. The frame that fills it still returns here; the unlocking follows on the next one.
    return;
  }
  // With three buttons last is 2: moves 0 and 1 unlock their successor, and move 2 ends the
  // recording.
  const int last = static_cast<int>(AnimBttons.size()) - 1;
  if (index < last) {
    setInteractable(AnimBttons[static_cast<std::size_t>(index)], false);
    setInteractable(AnimBttons[static_cast<std::size_t>(index) + 1], true);
  } else {
    if (UiImage* img = RecordImage.get()) img->setPicture(StopRecord);
    RecordingComplete = true;
    for (const auto& b : AnimBttons) setInteractable(b, false);
  }
  isButtonPressed = false;
}

void VideoRecordingLevelController::LevelComplete() {
  // The result is tested when the delayed call runs, since the level may have ended during the 1.5
  // seconds after the press.
  if (!missions::levelResultShown())
    if (GameManager* gm = GM.get()) gm->LevelCompleted();
  object().setActive(false);
}

ELIMIA_COMPONENT(VideoRecordingLevelController, Component) {
  ELIMIA_FIELD(r, isButtonPressed);
  ELIMIA_FIELD(r, duration);
  ELIMIA_FIELD(r, AnimBttons);
  ELIMIA_FIELD(r, FillBars);
  ELIMIA_FIELD(r, AnimData);
  ELIMIA_FIELD(r, RecordImage);
  ELIMIA_FIELD(r, StopRecord);
  ELIMIA_FIELD(r, index);
  ELIMIA_OP(r, RecordButtonPressed);
  ELIMIA_OP(r, AnimationButtonPressed);
  ELIMIA_OP(r, LevelComplete);
}

}  // namespace elimia
