// Waiting in tests for something another thread does: true as soon as the condition holds,
// false when it still does not after the given time.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

inline bool Eventually(const std::function<bool()>& condition, double seconds = 30) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
