// The search spread over copies of the process (parallel_search.h).
#include "control/parallel_search.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "control/child_process.h"
#include "control/emulator.h"
#include "hardware/process_copy.h"

namespace {

// A piece's state, shared by all the processes: open, searched (with or without a find), or
// being searched by a worker (Busy + the worker's number; 0 is this process, 1.. the copies).
enum : int32_t { Open = 0, Empty = 1, Found = 2, Busy = 3 };

struct Piece {
  std::atomic<int32_t> state{Open};
  std::atomic<int64_t> since{0};  // when it was taken (steady clock, nanoseconds; 0: unknown)
};
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the pieces' states are shared between processes");

// What the processes share: a mapping made before the copies, the pieces' states and then
// their results.
struct Shared {
  std::atomic<uint64_t> first_found{UINT64_MAX};  // no piece after it is wanted
  std::atomic<uint64_t> next{0};                  // no open piece lies before it
};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Board {
 public:
  Board(size_t pieces, size_t result_bytes) : pieces_(pieces), result_bytes_(result_bytes) {
    bytes_ = sizeof(Shared) + pieces * sizeof(Piece) + pieces * result_bytes;
    void* m = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(m);
    new (base_) Shared;
    for (size_t i = 0; i < pieces; ++i) new (&piece(i)) Piece;
  }
  ~Board() {
    if (base_) ::munmap(base_, bytes_);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  bool usable() const { return base_ != nullptr; }
  Shared& shared() { return *reinterpret_cast<Shared*>(base_); }
  Piece& piece(size_t i) { return reinterpret_cast<Piece*>(base_ + sizeof(Shared))[i]; }
  void* result(size_t i) {
    return base_ + sizeof(Shared) + pieces_ * sizeof(Piece) + i * result_bytes_;
  }

  // The next open piece before the first find, now taken by `worker`; false when none is left.
  bool Take(int32_t worker, size_t* taken) {
    for (uint64_t i = shared().next.load(); i < pieces_ && i < shared().first_found.load(); ++i) {
      int32_t open = Open;
      if (!piece(i).state.compare_exchange_strong(open, Busy + worker)) continue;
      piece(i).since.store(Now());
      uint64_t seen = shared().next.load();
      while (seen < i + 1 && !shared().next.compare_exchange_weak(seen, i + 1)) {
      }
      *taken = i;
      return true;
    }
    return false;
  }

  // Searches piece i (taken) and makes its outcome known.
  void Search(const ParallelSearch& s, size_t i) {
    const bool found = s.search(i, result(i));
    piece(i).state.store(found ? Found : Empty);
    if (!found) return;
    uint64_t first = shared().first_found.load();
    while (i < first && !shared().first_found.compare_exchange_weak(first, i)) {
    }
  }

 private:
  uint8_t* base_ = nullptr;
  size_t bytes_ = 0;
  size_t pieces_, result_bytes_;
};

// A copy's whole life: out of sight, it searches the pieces it can take, then ends.
[[noreturn]] void CopyWork(const ParallelSearch& s, Board& board, int32_t worker, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);  // the parent went before the line above
  ::setpgid(0, 0);                         // the terminal's signals are the parent's business
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0) ::_exit(0);
  if (::close_range(3, ~0U, 0) != 0)
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  EmulatorRunOnThisThread();
  SilenceMachineHostHooks();
  size_t i = 0;
  while (board.Take(worker, &i)) board.Search(s, i);
  ::_exit(0);
}

// Makes copy number `worker`; -1 when the system would not.
pid_t StartCopy(const ParallelSearch& s, Board& board, int32_t worker) {
  const pid_t parent = ::getpid();
  EmulatorHoldLocks();
  HoldMachineLocks();
  const pid_t pid = ::fork();
  ReleaseMachineLocks();
  EmulatorReleaseLocks();
  if (pid == 0) CopyWork(s, board, worker, parent);
  return pid;
}


// Pieces `from` to `to` (not included) here, in order.
SearchEnd SearchInOrder(const ParallelSearch& s, size_t from, size_t to, size_t* piece,
                        void* result) {
  for (size_t i = from; i < to; ++i) {
    if (s.interrupted && s.interrupted()) return SearchEnd::Interrupted;
    if (s.search(i, result)) {
      *piece = i;
      return SearchEnd::Found;
    }
  }
  return SearchEnd::NothingFound;
}

}  // namespace

unsigned DefaultSearchCopies() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? std::min(processors - 1, 7u) : 0;
}

SearchEnd RunParallelSearch(const ParallelSearch& s, size_t* piece, void* result) {
  // The first piece here, at once; all of them when there are no copies to make.
  const bool spread = s.copies > 0 && s.pieces > 1;
  const SearchEnd first_piece = SearchInOrder(s, 0, spread ? 1 : s.pieces, piece, result);
  if (first_piece != SearchEnd::NothingFound || !spread) return first_piece;
  Board board(s.pieces, s.result_bytes);
  if (!board.usable()) return SearchInOrder(s, 1, s.pieces, piece, result);
  std::vector<pid_t> copies(size_t(s.copies) + 1, -1);  // by worker number; 0 is this one
  board.piece(0).state.store(Empty);
  board.shared().next.store(1);
  for (size_t w = 1; w < copies.size(); ++w) copies[w] = StartCopy(s, board, int32_t(w));

  int64_t longest = 0;  // the longest piece searched here, in nanoseconds
  const auto search_here = [&](size_t i) {
    const int64_t start = Now();
    board.Search(s, i);
    longest = std::max(longest, Now() - start);
  };
  SearchEnd end = SearchEnd::NothingFound;
  for (;;) {
    if (s.interrupted && s.interrupted()) {
      end = SearchEnd::Interrupted;
      break;
    }
    // The first piece not searched without a find decides, once it is searched.
    size_t first = 0;
    while (first < s.pieces && board.piece(first).state.load() == Empty) ++first;
    if (first == s.pieces) break;
    const int32_t state = board.piece(first).state.load();
    if (state == Found) {
      *piece = first;
      std::memcpy(result, board.result(first), s.result_bytes);
      end = SearchEnd::Found;
      break;
    }
    size_t taken = 0;
    if (board.Take(0, &taken)) {
      search_here(taken);
      continue;
    }
    // Nothing left to take: that piece is being searched in a copy.
    const int32_t worker = state - Busy;
    const pid_t pid = worker > 0 && size_t(worker) < copies.size() ? copies[size_t(worker)] : -1;
    const int64_t since = board.piece(first).since.load();
    const int64_t allowance =
        std::max<int64_t>(std::chrono::nanoseconds(s.patience).count(), 20 * longest);
    const bool gone = pid < 0 || PollChild(pid).ended;
    if (gone || (since != 0 && Now() - since > allowance)) {
      if (!gone) KillChild(pid);
      if (pid > 0) copies[size_t(worker)] = -1;
      board.piece(first).state.store(Busy);
      search_here(first);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (size_t w = 1; w < copies.size(); ++w)
    if (copies[w] > 0) KillChild(copies[w]);
  return end;
}
