// Delta debugging over the events of a recorded run: the shortest list of events that still
// ends in the same fault. First whole parts of the events are removed (halves, then
// quarters, eighths and so on, keeping every removal after which the fault still shows),
// then the pauses between the events that are left are shortened. The question "does this
// list still show the fault?" is asked of the caller, several lists at once so that the
// caller can try them side by side; the answer taken is always the first list in order
// that shows it, so the result does not depend on how many are tried at once.
//
// Operations: ShrinkEvents.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "control/input_script.h"

// Tries the lists in order; the index of the first that shows the fault, or -1.
using ShrinkTest = std::function<int(const std::vector<std::vector<InputEvent>>& lists)>;

struct ShrinkCounts {
  uint64_t tests = 0;  // lists tried
};

// The shortest list found from `events` (End events left out; the caller ends each list as
// it likes). `width` lists are handed to `test` at a time. No pause is shortened below
// `shortest_pause` (device clock).
std::vector<InputEvent> ShrinkEvents(std::vector<InputEvent> events, const ShrinkTest& test, size_t width,
                                     uint64_t shortest_pause, ShrinkCounts* counts);
