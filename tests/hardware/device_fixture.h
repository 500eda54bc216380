// A blank device (1 MB of zeroed RAM, empty ROM, register block at power-on) with the
// host tone replaced by a recorder, and both byte queues emptied.
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/host_access.h"
#include "hardware/input.h"
#include "hardware/memory.h"
#include "hardware/register_map.h"
#include "hardware/tone.h"

inline std::vector<std::pair<int, int>> Tones;  // (frequency, milliseconds) played

inline void RecordTone(int frequency, int milliseconds) {
  Tones.emplace_back(frequency, milliseconds);
}

inline void DrainQueue(ByteQueue& queue) {
  while (queue.Count() > 0) queue.Get();
}

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryInitBlank(1024 * 1024);
    PenEvent(0, 0, 0);  // the pen survives resets
    HardwareReset();
    DrainQueue(KeyQueue);
    DrainQueue(SerialRxQueue);
    Tones.clear();
    SetToneFunction(RecordTone);
  }
  void TearDown() override {
    SetToneFunction(nullptr);
    DrainQueue(KeyQueue);
    DrainQueue(SerialRxQueue);
  }
  static uint32_t Ipr() { return DeviceGetLong(reg::IPR); }
  static uint32_t Isr() { return DeviceGetLong(reg::ISR); }
};
