// The story dialogue: the conversation, its typewriter, the portraits and the closing glide.
#include "missions/story_controller.h"

#include "flow/game_helpers.h"
#include "flow/typewriter.h"
#include "missions/result_guard.h"
#include "platform/core/log.h"

namespace elimia {

namespace {
// The conversation, exactly as the story has it (trailing spaces included).
const char* const kConversation[] = {
    "Good Morning Sister! I wanted to ask you about Starting My Youtube Channel! ",
    "Good Morning Elimia! What are your plans about it? Kindly Explain",
    "I wanted to start a Zoomba Dance Youtube Channel where people will learn how to lose weight ",
    "Oh that's an intersting Idea ! ",
    "But,How Will you manage everything ?",
    "I have a Camera and Tripod, and an ideal Location to start with, Youtube channel is already "
    "created",
    "That's Great, Sure Make your first video and start it then!!  ",
};
}  // namespace

void StoryController::onCreate() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) gm = Engine::current().findFirst<GameManager>();
  GM = gm;
}

void StoryController::onFirstFrame() {
  if (MoveCamera* m = move.get()) m->setEnabled(false);
  conversation.assign(std::begin(kConversation), std::end(kConversation));
  if (UiText* t = DialogText.get()) t->setText("");
  // Next waits for the first line too: pressed while it is typed, the next line's typing would
  // run into this one's.
  setNextUsable(false);
  startSequence("DisplayText");
  setPortrait();
  Log::error(std::to_string(conversation.size()));
}

void StoryController::setNextUsable(bool on) {
  if (GameObject* n = NextButton.get())
    if (auto* b = n->getComponent<UiButton>()) b->setEnabled(on);
}

void StoryController::setPortrait() {
  UiImage* img = avatarImg.get();
  if (!img) return;
  const std::size_t i = static_cast<std::size_t>(index);
  if (i < isInstructor.size() && isInstructor[i] == InstructorFlag::True) {
    img->setPicture(InstructorSprite);
  } else if (!PlayerSprite.empty()) {
    const int pick = Engine::current().random().range(0, static_cast<int>(PlayerSprite.size()));
    img->setPicture(PlayerSprite[static_cast<std::size_t>(pick)]);
  }
}

Sequence StoryController::DisplayText() {
  if (index < 0 || static_cast<std::size_t>(index) >= conversation.size()) co_return;
  const std::string line = conversation[static_cast<std::size_t>(index)];
  const std::vector<std::string_view> chars = textCharacters(line);
  typing_ = true;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (UiText* t = DialogText.get()) t->setText(t->text + std::string(chars[i]));
    if (i + 1 == chars.size()) break;
    co_await Wait(kTypeStep);
  }
  typing_ = false;
  setNextUsable(true);
}

void StoryController::NextButtonPressed() {
  // A press that reaches the dialogue while a line is typed, or after the last line, is not
  // taken: the first would garble the lines, the second would end the level twice.
  if (typing_ || closing_) return;
  setNextUsable(false);
  if (index < static_cast<int>(conversation.size()) - 1) {
    ++index;
    setPortrait();
    if (UiText* t = DialogText.get()) t->setText("");
    startSequence("DisplayText");
    return;
  }
  closing_ = true;
  if (MoveCamera* m = move.get()) m->setEnabled(true);
  invoke("LevelComplete", kClosingDelay);
}

void StoryController::LevelComplete() {
  if (MoveCamera* m = move.get()) m->object().setActive(false);
  if (GameManager* gm = GM.get(); gm && !missions::levelResultShown()) gm->LevelCompleted();
}

ELIMIA_COMPONENT(StoryController, Component) {
  ELIMIA_FIELD(r, DialogText);
  ELIMIA_FIELD(r, NextButton);
  ELIMIA_FIELD(r, isInstructor);
  ELIMIA_FIELD(r, avatarImg);
  ELIMIA_FIELD(r, PlayerSprite);
  ELIMIA_FIELD(r, InstructorSprite);
  ELIMIA_FIELD(r, move);
  ELIMIA_OP(r, NextButtonPressed);
  ELIMIA_OP(r, DisplayText);
  ELIMIA_OP(r, LevelComplete);
}

}  // namespace elimia
