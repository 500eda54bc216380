// The autosave thread.
#include "control/autosave.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "control/emulator.h"
#include "hardware/memory.h"
#include "hardware/planted_words.h"

namespace {

// How long a save waits for the device to reach an instruction boundary (it is reached in
// well under a millisecond; a STOP wait answers within its 10 ms pass).
constexpr uint32_t PauseLimitMs = 500;

std::mutex mutex;  // guards the state below
std::condition_variable wake;
uint32_t period_seconds = 0;
bool stopping = false;

std::mutex copy_mutex;  // one save at a time owns the copy
std::unique_ptr<uint16_t[]> copy;
uint32_t copy_bytes = 0;
std::atomic<uint32_t> last_pause_us{0};

void AutosaveThread();

// The thread, ended and joined when the program ends if nobody did so before (declared after
// what it uses, so it goes first).
struct Worker {
  std::thread thread;
  ~Worker() { StopAutosave(); }
} worker;

void AutosaveThread() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (stopping) return;
    if (period_seconds == 0) {
      wake.wait(lock);
      continue;
    }
    const uint32_t period = period_seconds;
    if (wake.wait_for(lock, std::chrono::seconds(period),
                      [&] { return stopping || period_seconds != period; }))
      continue;
    lock.unlock();
    AutosaveNow();
    lock.lock();
  }
}

}  // namespace

bool AutosaveNow() {
  std::lock_guard<std::mutex> own(copy_mutex);
  if (!RamImage || RamBytes == 0) return false;
  if (copy_bytes != RamBytes) {
    copy.reset(new uint16_t[RamBytes / 2]);
    copy_bytes = RamBytes;
  }
  uint16_t* target = copy.get();
  std::chrono::steady_clock::time_point started;
  const bool copied = EmulatorRunPaused(
      [&] {
        started = std::chrono::steady_clock::now();
        CopyProgramRam(target);  // breakpoint words planted by a debugger stay out
        last_pause_us.store(uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));
      },
      PauseLimitMs);
  if (!copied) return false;
  return SaveRamImageFrom(target, RamFileName());
}

void StartAutosave(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(mutex);
  period_seconds = seconds;
  stopping = false;
  if (!worker.thread.joinable()) {
    if (seconds == 0) return;  // no thread until there is something to do
    worker.thread = std::thread(AutosaveThread);
  }
  wake.notify_all();
}

void StopAutosave() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  if (worker.thread.joinable()) worker.thread.join();
}

uint32_t LastAutosavePauseMicroseconds() { return last_pause_us.load(); }
