// Identifier numbers of objects and components: positive, distinct, and never handed out again
// once their owner is gone, even when its slot is reused.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/game_object.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

TEST_F(EngineTest, IdentifierNumbersArePositiveDistinctAndNeverReused) {
  std::set<int> seen;
  GameObject* a = engine.createObject("A");
  Recorder* ra = a->addComponent<Recorder>();
  GameObject* b = engine.createObject("B");
  for (int id : {a->instanceId(), ra->instanceId(), b->instanceId()}) {
    EXPECT_GT(id, 0);
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
  EXPECT_EQ(a->instanceId(), a->instanceId()) << "stable for the owner's life";
  for (int round = 0; round < 3; ++round) {
    engine.destroyImmediate(b);
    b = engine.createObject("B");  // takes the freed slot
    EXPECT_TRUE(seen.insert(b->instanceId()).second) << "round " << round;
  }
}

}  // namespace
}  // namespace elimia::test
