#include "control/script_shrinker.h"

#include <algorithm>

namespace {

// Tries `lists` `width` at a time; the index of the first that shows the fault, or -1.
int FirstThatShows(const std::vector<std::vector<InputEvent>>& lists, const ShrinkTest& test, size_t width,
                   ShrinkCounts* counts) {
  for (size_t begin = 0; begin < lists.size(); begin += width) {
    const size_t end = std::min(lists.size(), begin + width);
    std::vector<std::vector<InputEvent>> some(lists.begin() + long(begin), lists.begin() + long(end));
    counts->tests += some.size();
    const int found = test(some);
    if (found >= 0) return int(begin) + found;
  }
  return -1;
}

// `events` without the part [begin, end).
std::vector<InputEvent> Without(const std::vector<InputEvent>& events, size_t begin, size_t end) {
  std::vector<InputEvent> kept(events.begin(), events.begin() + long(begin));
  kept.insert(kept.end(), events.begin() + long(end), events.end());
  return kept;
}

// The pause before event `i` (i >= 1) shortened to `pause`, the events after it moved
// earlier with it.
std::vector<InputEvent> WithPause(const std::vector<InputEvent>& events, size_t i, uint64_t pause) {
  std::vector<InputEvent> moved = events;
  const uint64_t by = (moved[i].at - moved[i - 1].at) - pause;
  for (size_t k = i; k < moved.size(); ++k) moved[k].at -= by;
  return moved;
}

}  // namespace

std::vector<InputEvent> ShrinkEvents(std::vector<InputEvent> events, const ShrinkTest& test, size_t width,
                                     uint64_t shortest_pause, ShrinkCounts* counts) {
  events.erase(std::remove_if(events.begin(), events.end(),
                              [](const InputEvent& e) { return e.kind == InputKind::End; }),
               events.end());
  width = std::max<size_t>(width, 1);

  // Removal of parts: n parts of nearly equal size, each list the events without one part.
  size_t parts = 2;
  while (events.size() >= 2) {
    parts = std::min(parts, events.size());
    std::vector<std::vector<InputEvent>> lists;
    for (size_t k = 0; k < parts; ++k)
      lists.push_back(Without(events, k * events.size() / parts, (k + 1) * events.size() / parts));
    const int found = FirstThatShows(lists, test, width, counts);
    if (found >= 0) {
      events = lists[size_t(found)];
      parts = std::max<size_t>(parts - 1, 2);
      continue;
    }
    if (parts >= events.size()) break;
    parts = std::min(parts * 2, events.size());
  }
  if (events.size() == 1 && FirstThatShows({{}}, test, 1, counts) == 0) events.clear();

  // Shorter pauses: all of them halved at once, else one at a time, until none can be.
  for (bool shorter = true; shorter;) {
    shorter = false;
    std::vector<InputEvent> halved = events;
    for (size_t i = 1; i < halved.size(); ++i) {
      const uint64_t pause = events[i].at - events[i - 1].at;
      const uint64_t half = std::max(shortest_pause, pause / 2);
      halved[i].at = halved[i - 1].at + std::min(pause, half);
    }
    if (halved.size() > 1 && halved.back().at != events.back().at &&
        FirstThatShows({halved}, test, 1, counts) == 0) {
      events = halved;
      shorter = true;
      continue;
    }
    std::vector<std::vector<InputEvent>> lists;
    for (size_t i = 1; i < events.size(); ++i) {
      const uint64_t pause = events[i].at - events[i - 1].at;
      if (pause / 2 >= shortest_pause) lists.push_back(WithPause(events, i, pause / 2));
    }
    const int found = FirstThatShows(lists, test, width, counts);
    if (found >= 0) {
      events = lists[size_t(found)];
      shorter = true;
    }
  }
  return events;
}
