// The search spread over copies of the process, with a search of its own in place of the
// machine's: pieces that find or not, copies that die or hang, an interruption. What the
// pieces did is counted in memory shared with the copies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <set>
#include <string>
#include <thread>

#include "control/parallel_search.h"

namespace {

constexpr size_t MostPieces = 64;

// Counted by every process.
struct Tally {
  std::atomic<int> searched[MostPieces];  // times each piece was searched
  std::atomic<int> in_copies;             // pieces searched in a copy
};

struct Find {
  uint64_t piece;
  uint64_t check;
};

enum class Copy { Works, Dies, Hangs };

struct Case {
  const char* name;
  size_t pieces;
  std::set<size_t> finds;
  unsigned copies;
  Copy copy;
  int interrupt_after;  // pieces searched here before the search is interrupted (-1: never)
  SearchEnd end;
  size_t piece;  // of the find
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ParallelSearchTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    void* m = ::mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    tally = new (m) Tally{};
  }
  void TearDown() override {
    if (tally) ::munmap(tally, sizeof(Tally));
  }
  Tally* tally = nullptr;
};

TEST_P(ParallelSearchTest, FindsTheFirstFindAndLeavesNoCopyBehind) {
  const Case& c = GetParam();
  const pid_t self = ::getpid();
  int searched_here = 0;
  ParallelSearch s;
  s.pieces = c.pieces;
  s.result_bytes = sizeof(Find);
  s.copies = c.copies;
  s.patience = std::chrono::milliseconds(100);
  s.search = [&](size_t i, void* result) {
    const bool copy = ::getpid() != self;
    if (copy && c.copy == Copy::Dies) ::raise(SIGKILL);
    if (copy && c.copy == Copy::Hangs)
      for (;;) ::pause();
    tally->searched[i].fetch_add(1);
    if (copy) tally->in_copies.fetch_add(1);
    else ++searched_here;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // room for the copies to take part
    if (!c.finds.count(i)) return false;
    *static_cast<Find*>(result) = {i, i * 7919 + 1};
    return true;
  };
  s.interrupted = [&] { return c.interrupt_after >= 0 && searched_here >= c.interrupt_after; };

  size_t piece = SIZE_MAX;
  Find found{};
  EXPECT_EQ(RunParallelSearch(s, &piece, &found), c.end);
  if (c.end == SearchEnd::Found) {
    EXPECT_EQ(piece, c.piece);
    EXPECT_EQ(found.piece, c.piece) << "the find's result came from another piece";
    EXPECT_EQ(found.check, c.piece * 7919 + 1) << "the find's result was not handed back whole";
  }
  // Every piece before the answer was searched, each once unless a copy failed at it.
  const size_t decided = c.end == SearchEnd::Found ? c.piece : c.end == SearchEnd::NothingFound ? c.pieces : 0;
  for (size_t i = 0; i < decided; ++i) {
    EXPECT_GE(tally->searched[i].load(), 1) << "piece " << i << " was never searched";
    if (c.copy == Copy::Works) {
      EXPECT_EQ(tally->searched[i].load(), 1) << "piece " << i;
    }
  }
  if (c.copy == Copy::Works && c.copies > 0 && decided > 20) {
    EXPECT_GT(tally->in_copies.load(), 0) << "no copy took part";
  }
  if (c.copies == 0 || (c.end == SearchEnd::Found && c.piece == 0)) {
    EXPECT_EQ(tally->in_copies.load(), 0);
  }
  // The copies are all ended and reaped.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelSearchTest,
    ::testing::Values(
        Case{"NothingAnywhere", 30, {}, 2, Copy::Works, -1, SearchEnd::NothingFound, 0},
        Case{"TheFirstOfSeveralFinds", 48, {37, 41, 45}, 3, Copy::Works, -1, SearchEnd::Found, 37},
        Case{"AFindInTheFirstPieceMakesNoCopy", 20, {0, 5}, 3, Copy::Works, -1, SearchEnd::Found, 0},
        Case{"WithoutCopies", 30, {12, 20}, 0, Copy::Works, -1, SearchEnd::Found, 12},
        Case{"OnePiece", 1, {}, 3, Copy::Works, -1, SearchEnd::NothingFound, 0},
        Case{"CopiesThatDie", 30, {25}, 2, Copy::Dies, -1, SearchEnd::Found, 25},
        Case{"CopiesThatHang", 12, {9}, 2, Copy::Hangs, -1, SearchEnd::Found, 9},
        Case{"Interrupted", 40, {39}, 1, Copy::Works, 5, SearchEnd::Interrupted, 0},
        Case{"InterruptedBeforeAnything", 10, {0}, 1, Copy::Works, 0, SearchEnd::Interrupted, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
