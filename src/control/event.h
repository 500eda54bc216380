// Auto-reset and manual-reset events on the standard library.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class Event {
 public:
  explicit Event(bool manual_reset) : manual_reset_(manual_reset) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    if (manual_reset_) ready_.notify_all();
    else ready_.notify_one();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }
  // Waits until signalled; an auto-reset event is reset by the wait it releases.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return signalled_; });
    if (!manual_reset_) signalled_ = false;
  }
  // A wait with a time-out; zero tests the state without blocking.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    if (!manual_reset_) signalled_ = false;
    return true;
  }
  bool IsSet() { return WaitFor(std::chrono::milliseconds(0)); }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool signalled_ = false;
  const bool manual_reset_;
};
