// A debugger whose output is collected in a string, over a blank device memory and a
// register file of its own.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/problem_report.h"
#include "debugger/debugger.h"
#include "hardware/host_access.h"
#include "hardware/memory.h"

inline RegisterSnapshot& FakeRegisters() {
  static RegisterSnapshot registers{};
  return registers;
}
inline void FakeGetRegisters(RegisterSnapshot* out) { *out = FakeRegisters(); }
inline void FakeSetRegisters(const RegisterSnapshot* in) { FakeRegisters() = *in; }
inline uint64_t& FakeCycles() {
  static uint64_t cycles = 0;
  return cycles;
}
inline uint64_t FakeCycleClock() { return FakeCycles(); }

class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProfilePath("/nonexistent/tandemo-profile.ini");
    MemoryInitBlank(0x20000);
    FakeRegisters() = RegisterSnapshot{};
    FakeCycles() = 0;
    dbg = CreateDebugger([this](const char* text) { output += text; });
    dbg->get_registers = FakeGetRegisters;
    dbg->set_registers = FakeSetRegisters;
    dbg->cycle_clock = FakeCycleClock;
  }

  // Runs one line and returns what it printed.
  std::string Run(const std::string& line) {
    output.clear();
    ExecuteCommandLine(*dbg, line.c_str());
    return output;
  }

  // Writes big-endian words into device memory (RAM, or ROM through the host pointer).
  void PutWords(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      if (address >= RomBase && address < RomBase + RomBytes) *DeviceTranslate(address) = w;
      else DevicePutWord(address, w);
      address += 2;
    }
  }

  std::unique_ptr<Debugger> dbg;
  std::string output;
};
