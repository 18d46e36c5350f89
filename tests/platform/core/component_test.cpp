// Component storage: a destroyed component's slot is reused by the next one of its class (lowest
// address first), and references to the old one read empty even though the memory lives again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/game_object.h"
#include "support/recorder.h"

namespace elimia::test {
namespace {

TEST_F(EngineTest, ReferenceToADestroyedComponentStaysEmptyWhenItsSlotIsReused) {
  GameObject* o = engine.createObject("Holder");
  Recorder* first = o->addComponent<Recorder>();
  first->counter = 41;
  Ref<Recorder> old = first->ref<Recorder>();
  engine.destroyImmediate(first);
  EXPECT_FALSE(old);
  Recorder* next = o->addComponent<Recorder>();
  EXPECT_FALSE(old) << "a new component must not answer for a destroyed one";
  EXPECT_EQ(next->counter, 0) << "a reused slot starts from a freshly constructed component";
  EXPECT_EQ(next->ref<Recorder>().get(), next);
}

TEST_F(EngineTest, FreedComponentSlotsAreReusedLowestAddressFirst) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "components are not pooled under AddressSanitizer (each has its own block)";
#else
  GameObject* o = engine.createObject("Holder");
  std::vector<Recorder*> made;
  for (int i = 0; i < 8; ++i) made.push_back(o->addComponent<Recorder>());
  // Free three slots out of address order.
  std::vector<Recorder*> freed = {made[5], made[1], made[3]};
  std::vector<const void*> addresses(freed.begin(), freed.end());
  std::sort(addresses.begin(), addresses.end());
  for (Recorder* r : freed) engine.destroyImmediate(r);
  for (const void* want : addresses)
    EXPECT_EQ(static_cast<const void*>(o->addComponent<Recorder>()), want);
  // With no holes left, the next one is new memory, not any live component's.
  Recorder* extra = o->addComponent<Recorder>();
  int same = 0;
  for (Component* c : o->components()) same += c == extra;
  EXPECT_EQ(same, 1);
  EXPECT_EQ(o->components().size(), 9u);
#endif
}

}  // namespace
}  // namespace elimia::test
