// A search of the machine over pieces of work taken in order (the stretches of the recorded
// history, newest first, for a search backwards), spread over copies of this process made
// with fork: each copy starts from the machine and the history as they stand, and the
// pieces are handed out to whichever process is free. The answer is the first piece whose
// search finds something, with every piece before it having found nothing.
//
// This process searches as well, and never depends on a copy: a copy that dies, or spends
// far longer on a piece than this process has on any, is ended and its piece searched here.
// The first piece is searched here before any copy is made, so that a find close by costs no
// fork. A copy reads nothing and writes nothing but its standard error and the search's
// shared results; it is in a process group of its own, ends with the thread that made it,
// and is ended when the search is over. Called while the emulation thread waits, by the
// thread that drives the machine.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>

struct ParallelSearch {
  size_t pieces = 0;
  // Searches piece `i` on the machine: true when it found something, which it leaves in
  // `result` (result_bytes of plain data; a copy's machine is thrown away afterwards).
  std::function<bool(size_t i, void* result)> search;
  size_t result_bytes = 0;
  // Asked in this process between pieces: true ends the search.
  std::function<bool()> interrupted;
  unsigned copies = 0;  // processes besides this one
  // The least time a copy may spend on a piece before this process takes it over; the
  // allowance is twenty times the longest piece searched here when that is more.
  std::chrono::milliseconds patience{2000};
};

enum class SearchEnd { Found, NothingFound, Interrupted };

// On Found, *piece is the first piece with a find and `result` holds what it found.
SearchEnd RunParallelSearch(const ParallelSearch& search, size_t* piece, void* result);

// The copies a search uses unless told otherwise: one fewer than the host's processors, at
// most seven.
unsigned DefaultSearchCopies();
