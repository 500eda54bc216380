// Delta debugging over recorded events, against stand-in faults whose cause is known.
#include "control/script_shrinker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks ShrinkEvents with small predicates that stand for a fault, so the shortest event list is
// known beforehand. Asking wraps such a predicate as the batch test the shrinker calls: it gets
// several candidate lists and answers with the index of the first that shows the fault, or -1 for
// none. Keys supplies input whose letters repeat after 26 events but whose times are all
// different, so a surviving event can be told from others with the same letter.
std::vector<InputEvent> Keys(int count, uint64_t pause) {
  std::vector<InputEvent> events;
  for (int i = 0; i < count; ++i) events.push_back({uint64_t(i + 1) * pause, InputKind::Key, 'a' + i % 26, 0});
  return events;
}

int Count(const std::vector<InputEvent>& events, int key) {
  return int(std::count_if(events.begin(), events.end(), [&](const InputEvent& e) { return e.x == key; }));
}

// A test that answers for each list in turn with `shows`.
ShrinkTest Asking(const std::function<bool(const std::vector<InputEvent>&)>& shows) {
  return [shows](const std::vector<std::vector<InputEvent>>& lists) {
    for (size_t i = 0; i < lists.size(); ++i) {
      // Each candidate must stay in time order, with equal times allowed. Lists of fewer than two
      // events have no pair to compare.
      for (size_t k = 1; k < lists[i].size(); ++k) EXPECT_LE(lists[i][k - 1].at, lists[i][k].at);
      // Taking the first match, not just any, is what lets the result stay the same for different
      // batch widths.
      if (shows(lists[i])) return int(i);
    }
    return -1;
  };
}

}  // namespace

TEST(ScriptShrinker, KeepsExactlyTheEventsTheFaultNeeds) {
  // The fault needs the key 'c' and then, later, the key 'q' (as a typed sequence does).
  auto shows = [](const std::vector<InputEvent>& e) {
    auto c = std::find_if(e.begin(), e.end(), [](const InputEvent& x) { return x.x == 'c'; });
    // The second search starts at the first 'c', so a 'q' that only comes before it does not
    // count.
    return c != e.end() && std::find_if(c, e.end(), [](const InputEvent& x) { return x.x == 'q'; }) != e.end();
  };
  // In 200 keys 'c' first comes at index 2 and 'q' at 16, and both repeat every 26, so many pairs
  // would do but only one may remain.
  const std::vector<InputEvent> events = Keys(200, 1000);
  for (size_t width : {1u, 2u, 7u}) {
    ShrinkCounts counts;
    const std::vector<InputEvent> shortest = ShrinkEvents(events, Asking(shows), width, 10, &counts);
    ASSERT_EQ(shortest.size(), 2u) << width;
    EXPECT_EQ(shortest[0].x, 'c');
    EXPECT_EQ(shortest[1].x, 'q');
    EXPECT_LT(counts.tests, 200u) << "no better than trying one event at a time";
  }
}

TEST(ScriptShrinker, TheResultDoesNotDependOnHowManyAreTriedAtOnce) {
  // Any three 'e' keys show the fault: many answers are right, the one taken is the first.
  auto shows = [](const std::vector<InputEvent>& e) { return Count(e, 'e') >= 3; };
  // 260 keys hold 'e' ten times, so many different sets of three would show the fault. The width 1
  // result is the reference for the wider ones.
  const std::vector<InputEvent> events = Keys(260, 1000);
  ShrinkCounts counts;
  const std::vector<InputEvent> one = ShrinkEvents(events, Asking(shows), 1, 10, &counts);
  for (size_t width : {2u, 3u, 16u}) {
    const std::vector<InputEvent> some = ShrinkEvents(events, Asking(shows), width, 10, &counts);
    ASSERT_EQ(some.size(), one.size());
    // The surviving keys share one letter, so their times are what shows a different choice.
    for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(some[i].at, one[i].at) << width;
  }
  EXPECT_EQ(one.size(), 3u);
}

TEST(ScriptShrinker, PausesShortenUntilTheFaultNeedsThem) {
  // The fault needs 'b' at least 300 clock units after 'a'; other pauses may go.
  auto shows = [](const std::vector<InputEvent>& e) {
    auto a = std::find_if(e.begin(), e.end(), [](const InputEvent& x) { return x.x == 'a'; });
    auto b = std::find_if(e.begin(), e.end(), [](const InputEvent& x) { return x.x == 'b'; });
    // Both iterators are tested against the end before they are read, and the times are subtracted
    // only when 'b' stands after 'a' in the list.
    return a != e.end() && b != e.end() && b > a && b->at - a->at >= 300;
  };
  std::vector<InputEvent> events = {{5000, InputKind::Key, 'x', 0},
                                    {10000, InputKind::Key, 'a', 0},
                                    {20000, InputKind::Key, 'b', 0},
                                    {30000, InputKind::End, 0, 0}};
  ShrinkCounts counts;
  const std::vector<InputEvent> shortest = ShrinkEvents(events, Asking(shows), 2, 10, &counts);
  ASSERT_EQ(shortest.size(), 2u);
  EXPECT_EQ(shortest[0].at, 10000u) << "the first event keeps its time";
  EXPECT_GE(shortest[1].at - shortest[0].at, 300u);
  // The gap starts at 20000 - 10000 = 10000 and may end anywhere from 300 to 599: the shrinker has
  // to come close to the needed pause, not hit it exactly.
  EXPECT_LT(shortest[1].at - shortest[0].at, 600u);
}

TEST(ScriptShrinker, AFaultThatNeedsNothingShrinksToNoEventsAndOneThatNeverShowsKeepsAll) {
  const std::vector<InputEvent> events = Keys(9, 100);
  ShrinkCounts counts;
  // This predicate holds even for an empty list, so no event is worth keeping.
  EXPECT_TRUE(ShrinkEvents(events, Asking([](const std::vector<InputEvent>&) { return true; }), 3, 10, &counts).empty());
  const std::vector<InputEvent> kept =
      ShrinkEvents(events, Asking([](const std::vector<InputEvent>&) { return false; }), 3, 10, &counts);
  ASSERT_EQ(kept.size(), events.size());
  // When the fault never shows, the pauses must come back unshortened as well.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].at, events[i].at);
}
