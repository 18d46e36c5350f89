// Identifier numbers and handles of objects and components: positive, distinct, and never handed
// out again once their owner is gone, even when its slot is reused, and still so for a slot that
// has been reused so often that its generation reaches the last one.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/game_object.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

TEST_F(EngineTest, IdentifierNumbersArePositiveDistinctAndNeverReused) {
  std::set<std::int64_t> seen;
  GameObject* a = engine.createObject("A");
  Recorder* ra = a->addComponent<Recorder>();
  GameObject* b = engine.createObject("B");
  for (std::int64_t id : {a->instanceId(), ra->instanceId(), b->instanceId()}) {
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

// One owner at a time lives in a table whose new slots start at `first`: each round removes
// it and adds the next. `slots` is the slot each round's owner must get: the same slot while
// its generation can move on, a new one once it is retired.
struct ReuseCase {
  const char* name;
  std::uint32_t first;
  std::vector<std::uint32_t> slots;
  std::size_t retired;  // slots retired after the last round's removal
};

TEST(HandleTable, ASlotIsReusedUntilItsGenerationWouldPassTheLastThenRetired) {
  constexpr std::uint32_t kLast = HandleTable::kLastGeneration;
  const ReuseCase cases[] = {
      {"a fresh slot is reused", 1, {0, 0, 0, 0}, 0},
      {"one short of the last: reused once, then retired", kLast - 1, {0, 0, 1, 1, 2}, 2},
      {"at the last: never reused", kLast, {0, 1, 2}, 3},
  };
  for (const ReuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandleTable t(c.first);
    int owners[8] = {};
    std::vector<HandleId> old;
    std::set<std::pair<std::uint32_t, std::uint32_t>> given;
    for (std::size_t round = 0; round < c.slots.size(); ++round) {
      const HandleId h = t.add(&owners[round]);
      EXPECT_EQ(h.index, c.slots[round]) << "round " << round;
      EXPECT_TRUE(h);
      EXPECT_LE(h.generation, kLast);
      EXPECT_TRUE(given.insert({h.index, h.generation}).second)
          << "round " << round << " was given an earlier owner's handle";
      EXPECT_EQ(t.get(h), &owners[round]);
      for (const HandleId& o : old) EXPECT_EQ(t.get(o), nullptr) << "an old handle came back";
      t.remove(h);
      t.remove(h);  // a second removal of the same owner changes nothing
      EXPECT_EQ(t.get(h), nullptr);
      old.push_back(h);
    }
    EXPECT_EQ(t.retiredSlots(), c.retired);
  }
}

TEST(HandleTable, IdentifierNumbersStayPositiveAndDistinctUpToTheLastSlotAndGeneration) {
  const std::uint32_t indices[] = {0, 1, 2, 0x7fffffffu, 0x80000000u, UINT32_MAX};
  const std::uint32_t generations[] = {1, 2, 0x7fffu, HandleTable::kLastGeneration - 1,
                                       HandleTable::kLastGeneration};
  std::set<std::int64_t> seen;
  for (std::uint32_t i : indices)
    for (std::uint32_t g : generations)
      for (HandleKind k : {HandleKind::Object, HandleKind::Component}) {
        const std::int64_t n = instanceNumber({i, g}, k);
        EXPECT_GT(n, 0) << "slot " << i << " generation " << g;
        EXPECT_TRUE(seen.insert(n).second) << "slot " << i << " generation " << g;
      }
  // The first owners of the first slots get small numbers (they show in object names).
  EXPECT_EQ(instanceNumber({0, 1}, HandleKind::Object), 1);
  EXPECT_EQ(instanceNumber({0, 1}, HandleKind::Component), 2);
}

}  // namespace
}  // namespace elimia::test
