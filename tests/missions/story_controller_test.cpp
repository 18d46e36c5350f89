// The story dialogue on the fixture level test/MissionStory: the seven lines as the story has
// them, their typing time with no sound, the Next button held until a line is complete, the
// portraits, and the closing glide and the level's end.
#include <set>
#include <string>

#include "missions/story_controller.h"

#include "level_scene_fixture.h"

namespace elimia::test {
namespace {

class StoryTest : public LevelSceneTest {
 protected:
  void SetUp() override {
    engine.random().seed(11);
    open("MissionStory", 1);
    story = at<StoryController>("Level1/DialogCanvas");
    ASSERT_NE(story, nullptr);
    next = story->NextButton->getComponent<UiButton>();
  }
  std::string typed() const { return story->DialogText->text; }
  // Fine frames (1/1024 s, exact in binary): each 0.03 s wait ends within one of them.
  static constexpr double kFine = 1.0 / 1024;
  void runTo(double from, double t) {
    while (engine.time().time < from + t) engine.frame(kFine);
  }
  void finishLine() {
    for (int i = 0; i < 10000 && !next->isInteractable(); ++i) engine.frame(kFine);
  }

  StoryController* story = nullptr;
  UiButton* next = nullptr;
};

const char* const kLines[] = {
    "Good Morning Sister! I wanted to ask you about Starting My Youtube Channel! ",
    "Good Morning Elimia! What are your plans about it? Kindly Explain",
    "I wanted to start a Zoomba Dance Youtube Channel where people will learn how to lose weight ",
    "Oh that's an intersting Idea ! ",
    "But,How Will you manage everything ?",
    "I have a Camera and Tripod, and an ideal Location to start with, Youtube channel is already "
    "created",
    "That's Great, Sure Make your first video and start it then!!  ",
};

TEST_F(StoryTest, TypesEachOfTheSevenLinesWholeAtThirtyMillisecondsPerCharacterSilently) {
  ASSERT_EQ(story->lines().size(), 7u);
  EXPECT_EQ(Log::count("7", LogLevel::Error), 1u) << "the line count is logged as an error";
  EXPECT_EQ(std::string(kLines[4]).size(), 36u);
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(story->lines()[static_cast<std::size_t>(k)], kLines[k]);
    const double start = engine.time().time;
    if (k > 0) {
      ASSERT_TRUE(next->click());
      EXPECT_FALSE(next->isInteractable()) << "unusable from the press on";
    }
    const std::string line = kLines[k];
    const double typing = 0.03 * static_cast<double>(line.size() - 1);  // 1.05 s for line 4
    runTo(start, typing - 0.01);
    EXPECT_LT(typed().size(), line.size());
    EXPECT_FALSE(next->isInteractable()) << "until the line is complete";
    // A wait ends at the first frame at or after its time: at most one fine frame late each.
    runTo(start, typing + static_cast<double>(line.size() + 1) * kFine);
    EXPECT_EQ(typed(), line);
    EXPECT_TRUE(next->isInteractable());
  }
  EXPECT_EQ(AudioSystem::get().countPlays("typing_click"), 0u) << "the dialogue types silently";
}

TEST_F(StoryTest, APressWhileALineIsTypedIsNotTaken) {
  EXPECT_FALSE(next->isInteractable()) << "not even during the first line";
  story->NextButtonPressed();  // reached by another binding while line 0 is typed
  finishLine();
  EXPECT_EQ(story->lineIndex(), 0);
  EXPECT_EQ(typed(), kLines[0]);
  next->click();
  frames(3);
  story->NextButtonPressed();
  finishLine();
  EXPECT_EQ(story->lineIndex(), 1);
  EXPECT_EQ(typed(), kLines[1]);
}

TEST_F(StoryTest, TheSistersLinesShowHerPortraitAndHersOneOfHerOwn) {
  const std::vector<std::string>& mine = story->PlayerSprite;
  ASSERT_GE(mine.size(), 2u);
  std::set<std::string> hers;
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    const std::string& picture = story->avatarImg->picture;
    if (story->isInstructor[static_cast<std::size_t>(k)] == InstructorFlag::True) {
      EXPECT_EQ(picture, "sister");
    } else {
      EXPECT_NE(std::find(mine.begin(), mine.end(), picture), mine.end()) << picture;
      hers.insert(picture);
    }
    finishLine();
    if (k < 6) next->click();
  }
  // Chosen afresh for each of her lines (the run's random generator is seeded): not always the
  // same portrait.
  EXPECT_GE(hers.size(), 2u) << "her lines all showed " << *hers.begin();
}

TEST_F(StoryTest, ALineWithoutAFlagIsHersAndWithoutPortraitsTheLastOneStays) {
  // The scene gave a flag for the first line only: the second line, the sister's by its wording,
  // counts as the player character's.
  story->isInstructor = {InstructorFlag::False};
  story->PlayerSprite = {"only"};
  finishLine();
  ASSERT_TRUE(next->click());
  EXPECT_EQ(story->lineIndex(), 1);
  EXPECT_EQ(story->avatarImg->picture, "only");
  // A line of hers with no portrait to choose from leaves the last one shown.
  story->PlayerSprite.clear();
  finishLine();
  ASSERT_TRUE(next->click());
  EXPECT_EQ(story->lineIndex(), 2);
  EXPECT_EQ(story->avatarImg->picture, "only");
  finishLine();
  EXPECT_EQ(typed(), kLines[2]);
}

TEST_F(StoryTest, TheLastNextGlidesTheCameraAndCompletesTheLevelOnce) {
  MoveCamera* move = story->move.get();
  EXPECT_FALSE(move->enabled()) << "held off until the end";
  for (int k = 0; k < 6; ++k) {
    finishLine();
    next->click();
  }
  finishLine();
  const Vec3 before = move->transform().position();
  ASSERT_TRUE(next->click());
  EXPECT_FALSE(next->isInteractable());
  EXPECT_TRUE(move->enabled());
  story->NextButtonPressed();  // again, from another binding: nothing more
  frames(186);                 // 3.1 s
  EXPECT_GT((move->transform().position() - before).length(), 0.5f) << "the camera glides";
  EXPECT_FALSE(shown(screens().gameCompleteScreen));
  frames(7);
  EXPECT_TRUE(shown(screens().gameCompleteScreen));
  EXPECT_FALSE(move->object().activeSelf());
  EXPECT_EQ(coins(), 300);
  frames(400);
  EXPECT_EQ(coins(), 300);
}

}  // namespace
}  // namespace elimia::test
