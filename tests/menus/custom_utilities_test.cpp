// Hierarchy searches (order, the parent itself, inactive objects, UI objects only and the count
// line) and the shuffle (a permutation, input untouched, every ordering about equally often).
#include "menus/custom_utilities.h"

#include <algorithm>
#include <map>

#include "menus/menu_fixture.h"

namespace elimia::test {
namespace {

// Runs the searches over one small tree that mixes tags, repeated names, rectangles and an
// inactive branch, and the shuffle over lists of the same objects. The constructor builds the tree
// through make, and the tests compare results by pointer, because three of the objects share the
// name Item and a name alone would not tell them apart.
class UtilitiesTest : public MenuTest {
 protected:
  // Root(tag A)
  //   One(tag A, UiRect)
  //     Item(tag B, UiRect)
  //   Hidden (inactive, UiRect)
  //     Item(tag A, UiRect)
  //   Item(tag A)
  UtilitiesTest() {
    root = make("Root", "A", nullptr, false);
    one = make("One", "A", root, true);
    deep = make("Item", "B", one, true);
    hidden = make("Hidden", "B", root, true);
    hiddenItem = make("Item", "A", hidden, true);
    last = make("Item", "A", root, false);
    // Only the parent is switched off. hiddenItem keeps its own active flag, so a search that
    // skips it must have looked at its ancestors too.
    hidden->setActive(false);
  }
  GameObject* make(const std::string& name, const std::string& tag, GameObject* parent, bool rect) {
    GameObject* o = engine.createObject(name, parent);
    o->tag = tag;
    if (rect) o->addComponent<UiRect>();
    return o;
  }
  using Objects = std::vector<GameObject*>;
  GameObject *root, *one, *deep, *hidden, *hiddenItem, *last;
};

// Results come parent first, then depth first in child order: hiddenItem stands before last
// because the Hidden branch precedes it under Root. The search for "a" finds nothing, as tags are
// compared with case.
TEST_F(UtilitiesTest, TagSearchStartsWithTheParentAndKeepsHierarchyOrder) {
  EXPECT_EQ(CustomUtilities::FindGameObjectsInChilderenWithTag(root, "A", false),
            (Objects{root, one, last}));
  EXPECT_EQ(CustomUtilities::FindGameObjectsInChilderenWithTag(root, "A", true),
            (Objects{root, one, hiddenItem, last}));
  EXPECT_EQ(CustomUtilities::FindGameObjectsInChilderenWithTag(root, "a", true), Objects{});
  EXPECT_EQ(CustomUtilities::FindGameObjectsInChilderenWithTag(one, "B", false), Objects{deep});
}

TEST_F(UtilitiesTest, NameSearchSkipsWhatLiesUnderAnInactiveParentUnlessAsked) {
  struct Case {
    GameObject* parent;
    const char* name;
    bool includeInactive;
    std::vector<GameObject*> found;
  };
  // The start object counts as a candidate itself, so Root and Hidden can find themselves. A null
  // parent gives an empty list.
  for (const Case& c :
       {Case{root, "Item", false, {deep, last}}, Case{root, "Item", true, {deep, hiddenItem, last}},
        Case{hidden, "Item", false, {}}, Case{hidden, "Hidden", true, {hidden}},
        Case{root, "item", true, {}}, Case{root, "Root", false, {root}},
        Case{nullptr, "Root", true, {}}}) {
    SCOPED_TRACE(std::string(c.name) + (c.includeInactive ? " with inactive" : ""));
    EXPECT_EQ(
        CustomUtilities::FindGameObjectsInChilderenWithName(c.parent, c.name, c.includeInactive),
        c.found);
  }
}

// The count is taken before the name is compared: One and its Item make 2, and Hidden with its
// Item makes 4. Root and the last Item have no UiRect, so that Item is left out although its name
// matches.
TEST_F(UtilitiesTest, UiNameSearchConsidersOnlyRectanglesAndCountsThemFirst) {
  Log::clear();
  EXPECT_EQ(CustomUtilities::FindUIObjectsInChilderenWithName(root, "Item", false), Objects{deep});
  EXPECT_EQ(CustomUtilities::FindUIObjectsInChilderenWithName(root, "Item", true),
            (Objects{deep, hiddenItem}));
  ASSERT_EQ(Log::lines().size(), 2u);
  EXPECT_EQ(Log::lines()[0].text, "2 RECT TRANSFORMS in Root");
  EXPECT_EQ(Log::lines()[1].text, "4 RECT TRANSFORMS in Root");
}

TEST_F(UtilitiesTest, RandomizeOfEmptyAndSingleArrays) {
  EXPECT_TRUE(CustomUtilities::Randomize(Objects{}).empty());
  EXPECT_EQ(CustomUtilities::Randomize(Objects{one}), Objects{one});
}

TEST_F(UtilitiesTest, RandomizeReturnsAPermutationAndLeavesTheInputAlone) {
  // The null and the repeated entry check that the shuffle treats entries as plain values; the
  // sorted comparison below would show one lost or doubled.
  const Objects input{root, one, deep, hidden, hiddenItem, last, nullptr, one};
  const Objects copy = input;
  Objects out = CustomUtilities::Randomize(input);
  EXPECT_EQ(input, copy);
  ASSERT_EQ(out.size(), input.size());
  Objects a = input, b = out;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

TEST_F(UtilitiesTest, RandomizeGivesEveryOrderingAboutEquallyOften) {
  // A fixed seed makes the draws repeatable, so the tolerance cannot fail now and then by chance.
  std::mt19937_64 generator(20240601);
  const Objects input{root, one, deep};
  std::map<Objects, int> seen;
  constexpr int kDraws = 6000;
  for (int i = 0; i < kDraws; ++i) ++seen[CustomUtilities::Randomize(input, generator)];
  ASSERT_EQ(seen.size(), 6u);
  // Three objects have 6 orderings, so 6000 draws expect 1000 of each. The standard deviation is
  // about 29, which puts the tolerance of 150 at roughly five of them.
  for (const auto& [order, n] : seen) EXPECT_NEAR(n, kDraws / 6, 150);
}

}  // namespace
}  // namespace elimia::test
