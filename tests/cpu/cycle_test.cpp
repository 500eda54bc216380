// The cycle clock as instructions advance it: the counts the single-instruction reference
// vectors leave out (exceptions an instruction raises, register counts past the operand
// size, the breakpoint word) and a free run, whose chained handlers must add up to the
// same clock as single steps.
#include <vector>

#include "cpu_fixture.h"
#include "hardware/hardware.h"

namespace cputest {
namespace {

struct Case {
  const char* what;
  std::vector<uint16_t> code;
  uint16_t sr;
  void (*arrange)();
  uint64_t cycles;
};

void Nothing() {}

const Case Cases[] = {
    {"privilege violation: MOVE #$2700,SR in user mode", {0x46FC, 0x2700}, 0x0000, Nothing, 34},
    {"privilege violation: ANDI #$F8FF,SR in user mode", {0x027C, 0xF8FF}, 0x0000, Nothing, 34},
    {"privilege violation: RTE in user mode", {0x4E73}, 0x0000, Nothing, 34},
    {"privilege violation: MOVE USP,A0 in user mode", {0x4E68}, 0x0000, Nothing, 34},
    {"TRAP #3", {0x4E43}, 0x2000, Nothing, 34},
    {"TRAPV with V set traps", {0x4E76}, 0x2002, Nothing, 34},
    {"TRAPV with V clear", {0x4E76}, 0x2000, Nothing, 4},
    {"illegal instruction (TAS is not dispatched)", {0x4AC0}, 0x2000, Nothing, 34},
    {"line A", {0xA123}, 0x2000, Nothing, 34},
    {"line F", {0xF200}, 0x2000, Nothing, 34},
    {"LSL.L D1,D0 counts the register modulo 64", {0xE3A8}, 0x2000,
     [] { Regs.d[1] = 127; }, 8 + 2 * 63},
    {"ROR.B D1,D0 by 64 is a count of 0", {0xE238}, 0x2000, [] { Regs.d[1] = 64; }, 6},
    {"MOVEM.L D0-D7/A0-A7,-(A7)", {0x48E7, 0xFFFF}, 0x2000, Nothing, 8 + 16 * 8},
    {"MOVEM.W (A7)+ with no register", {0x4C9F, 0x0000}, 0x2000, Nothing, 12},
};

using Cycles = CpuTest;

TEST_F(Cycles, InstructionsOutsideTheReferenceVectors) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> code = c.code;
    code.push_back(0x4E71);
    uint32_t at = CodeBase;
    for (uint16_t w : code) {
      DevicePutWord(at, w);
      at += 2;
    }
    StartAt(CodeBase, c.sr);
    c.arrange();
    const uint64_t before = HardwareCycles();
    Step();
    EXPECT_EQ(HardwareCycles() - before, c.cycles);
  }
}

// A caught exception stops the CPU on its instruction and still moves the clock on by at
// least an instruction's least count (the run loop relies on it).
// An exception the debugger catches stops the CPU before its instruction happens: the clock
// and the instruction count stay as they were, so that a run with the stop and one without
// it count alike (going back in time relies on it).
TEST_F(Cycles, ACaughtExceptionCountsNothing) {
  Load({0x46FC, 0x2700, 0x4E71});  // MOVE #$2700,SR in user mode
  StartAt(CodeBase, 0x0000);
  SetExceptionCatch(8, 1);
  const uint64_t cycles = HardwareCycles(), instructions = HardwareInstructionTicks();
  Step();
  SetExceptionCatch(8, 0);
  EXPECT_EQ(RunState.load(), RunException + 8);
  EXPECT_EQ(Pc(), CodeBase);
  EXPECT_EQ(HardwareCycles(), cycles);
  EXPECT_EQ(HardwareInstructionTicks(), instructions);
}

// MOVEQ #9,D0; loop: ADDQ.L #1,D1; DBRA D0,loop; then the breakpoint word: 4, ten ADDQs of
// 8, nine taken DBRAs of 10 and an expired one of 14; the breakpoint stops the CPU before
// anything happens, so it counts nothing.
TEST_F(Cycles, FreeRunAddsUpLikeSingleSteps) {
  constexpr uint64_t Expected = 4 + 10 * 8 + 9 * 10 + 14;
  const std::vector<uint16_t> program = {0x7009, 0x5281, 0x51C8, 0xFFFC, 0x4AFC};
  for (bool free_run : {true, false}) {
    SCOPED_TRACE(free_run ? "free run" : "single steps");
    uint32_t at = CodeBase;
    for (uint16_t w : program) {
      DevicePutWord(at, w);
      at += 2;
    }
    StartAt(CodeBase);
    const uint64_t before = HardwareCycles();
    if (free_run) {
      RunState.store(RunRunning);
      CpuRun();
    } else {
      for (int i = 0; i < 22 && RunState.load() != RunBreakpoint; ++i) Step();
    }
    EXPECT_EQ(RunState.load(), RunBreakpoint);
    EXPECT_EQ(Regs.d[1], 10u);
    EXPECT_EQ(HardwareCycles() - before, Expected);
  }
}

}  // namespace
}  // namespace cputest
