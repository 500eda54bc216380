// The run loop's order of steps, exceptions, the catch table, illegal opcodes, the
// register snapshot and the PC where no host memory is behind it.
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "cpu_fixture.h"
#include "hardware/hardware.h"

namespace cputest {
namespace {

constexpr uint16_t NOP = 0x4E71;

uint32_t StackedPc() { return DeviceGetLong(Regs.a[7] + 2); }
uint16_t StackedSr() { return uint16_t(DeviceGetWord(Regs.a[7])); }

using RunLoop = CpuTest;

TEST_F(RunLoop, EnteredWithRunStateStoppedRunsOneInstruction) {
  Load({NOP, NOP, NOP});
  StartAt(CodeBase);
  RunState.store(RunStopped);
  CpuRun();
  EXPECT_EQ(Pc(), CodeBase + 2);
  EXPECT_EQ(RunState.load(), RunStopped);
}

TEST_F(RunLoop, InterruptRequestedDuringAnInstructionIsTakenAfterTheNextOne) {
  // A device register whose write raises an interrupt request, as the controller does.
  MemoryBank requester = DummyBank;
  requester.put_word = [](uint32_t, uint32_t) { RaiseSpecialFlags(FlagIntRequest); };
  BankTable[0x2000] = requester;
  Load({0x33C0, 0x2000, 0x0000, NOP, NOP, NOP});  // MOVE.W D0,$20000000; NOPs
  StartAt(CodeBase);
  Hw.pending_level = 3;
  Step();
  EXPECT_EQ(Pc(), CodeBase + 6) << "taken one instruction too early";
  Step();
  EXPECT_EQ(Pc(), HandlerFor(VectorBase + 3));
  EXPECT_EQ(StackedPc(), CodeBase + 8);
  EXPECT_EQ(StackedSr() & 0x0700, 0) << "the stacked SR holds the old mask";
  EXPECT_EQ(Regs.intmask, 3);
}

// In a free run (no single step holding the boundary work on every instruction) a flag an
// instruction raises is still served at the very next boundary.
TEST_F(RunLoop, FlagsRaisedByAnInstructionAreServedAtOnceInAFreeRun) {
  MemoryBank requester = DummyBank;
  requester.put_word = [](uint32_t, uint32_t) { RaiseSpecialFlags(FlagIntRequest); };
  struct Case {
    const char* what;
    std::vector<uint16_t> code;
    int vector;              // its handler begins with a breakpoint word
    uint32_t stacked_pc;     // offset from CodeBase; 0: the vector is caught, no stack
  };
  const Case cases[] = {
      {"interrupt requested by a device register write", {0x33C0, 0x2000, 0x0000}, VectorBase + 3, 8},
      {"trace after MOVE to SR sets T", {0x46FC, 0xA000}, 9, 6},
      {"caught TRAP", {0x4E40}, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankTable[0x2000] = requester;
    for (uint32_t i = 0; i < 4096; ++i) Load({NOP}, CodeBase + 2 * i);
    for (size_t i = 0; i < c.code.size(); ++i) Load({c.code[i]}, CodeBase + 2 * uint32_t(i));
    Load({0x4AFC}, HandlerFor(c.vector));
    StartAt(CodeBase);
    SetExceptionCatch(32, c.stacked_pc == 0);
    Hw.pending_level = c.vector == VectorBase + 3 ? 3 : -1;
    CpuRun();
    if (c.stacked_pc == 0) {
      EXPECT_EQ(RunState.load(), RunException + c.vector);
      EXPECT_EQ(Pc(), CodeBase);
    } else {
      EXPECT_EQ(RunState.load(), RunBreakpoint);
      EXPECT_EQ(Pc(), HandlerFor(c.vector));
      EXPECT_EQ(StackedPc(), CodeBase + c.stacked_pc);
    }
    Load({NOP}, HandlerFor(c.vector));
  }
}

// A stop requested by another thread in the middle of a long run is seen within a small,
// bounded number of instructions (the hardware tick's slow path comes at least every
// MaxStepsBetweenFlagChecks),
// although nothing on the device's side would bring the boundary work forward.
TEST_F(RunLoop, StopRequestedByAnotherThreadEndsALongRunPromptly) {
  static uint64_t requested_at;
  static int writes;
  requested_at = 0;
  writes = 0;
  MemoryBank requester = DummyBank;
  requester.put_word = [](uint32_t, uint32_t) {
    if (++writes != 1000) return;
    requested_at = HardwareInstructionTicks();
    std::thread([] { RunState.store(RunStopped); }).join();
  };
  BankTable[0x2000] = requester;
  Load({0x33C0, 0x2000, 0x0000, 0x60F8});  // loop: MOVE.W D0,$20000000; BRA loop
  StartAt(CodeBase);
  SetInstructionLimit(1000000);  // ends the run even when the request is not seen
  CpuRun();
  SetInstructionLimit(0);
  ASSERT_EQ(writes >= 1000, true);
  EXPECT_EQ(RunState.load(), RunStopped);
  EXPECT_LE(HardwareInstructionTicks() - requested_at, 2u * MaxStepsBetweenFlagChecks);
}

TEST_F(RunLoop, InterruptIsAcceptedOnlyAboveTheMask) {
  struct Case { int mask, level; bool taken; };
  for (Case c : {Case{2, 3, true}, Case{3, 3, false}, Case{7, 7, false}, Case{6, 7, true}}) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " level " << c.level);
    Load({NOP, NOP, NOP});
    StartAt(CodeBase, uint16_t(0x2000 | (c.mask << 8)));
    Hw.pending_level = c.level;
    SpecialFlags.fetch_or(FlagIntRequest);
    Step(2);
    EXPECT_EQ(Pc(), c.taken ? HandlerFor(VectorBase + c.level) : CodeBase + 4);
  }
}

TEST_F(RunLoop, TraceIsTakenAfterTheInstructionFollowingTheOneThatSetT) {
  Load({0x46FC, 0xA000, NOP, NOP, NOP});  // MOVE.W #$A000,SR
  StartAt(CodeBase);
  SetExceptionCatch(9, 1);  // exceptions between instructions are never caught
  Step();
  EXPECT_EQ(Regs.t, 1);
  EXPECT_EQ(Pc(), CodeBase + 4) << "no trace right after the instruction that set T";
  Step();
  EXPECT_EQ(Pc(), HandlerFor(9));
  EXPECT_EQ(StackedPc(), CodeBase + 6);
  EXPECT_NE(StackedSr() & 0x8000, 0);
  EXPECT_EQ(Regs.t, 0);
  EXPECT_EQ(SpecialFlags.load() & (FlagTracePending | FlagTraceNow), 0u);
  Step();
  EXPECT_EQ(Pc(), HandlerFor(9) + 2) << "the trace handler itself is not traced";
}

TEST_F(RunLoop, StopWaitsWithSleepsAndIdleTicksUntilAnInterrupt) {
  Load({0x4E72, 0x2000, NOP});  // STOP #$2000
  StartAt(CodeBase, 0x2700);
  Hw.on_idle_tick = [](int tick) {
    if (tick == 2) {
      Hw.pending_level = 3;
      SpecialFlags.fetch_or(FlagIntRequest);
    }
  };
  Step();
  EXPECT_GE(Hw.idle_sleeps, 2);
  EXPECT_GE(Hw.idle_ticks, 2);
  EXPECT_EQ(Pc(), HandlerFor(VectorBase + 3));
  EXPECT_EQ(StackedPc(), CodeBase + 4);
  EXPECT_EQ(Regs.stopped, 0);
  EXPECT_EQ(SpecialFlags.load() & FlagStop, 0u);
}

TEST_F(RunLoop, StopWithMaskSevenIgnoresEvenLevelSevenUntilAStopRequest) {
  Load({0x4E72, 0x2700, NOP});  // STOP #$2700
  StartAt(CodeBase);
  Hw.pending_level = 7;
  Hw.on_idle_tick = [](int tick) {
    SpecialFlags.fetch_or(FlagIntRequest);
    if (tick == 5) RunState.store(RunStopped);
  };
  Step();
  EXPECT_EQ(Hw.idle_ticks, 5);
  EXPECT_GE(Hw.level_queries, 1);
  EXPECT_EQ(Pc(), CodeBase + 4);
  EXPECT_EQ(Regs.stopped, 1);
  EXPECT_NE(SpecialFlags.load() & FlagStop, 0u);
  EXPECT_EQ(RunState.load(), RunStopped);
}

TEST_F(RunLoop, StopInUserModeIsAPrivilegeViolation) {
  Load({0x4E72, 0x2000});
  StartAt(CodeBase, 0x0000);
  Step();
  EXPECT_EQ(Pc(), HandlerFor(8));
  EXPECT_EQ(StackedPc(), CodeBase);
  EXPECT_EQ(SpecialFlags.load() & FlagStop, 0u);
}

TEST_F(RunLoop, ResetInstructionResetsTheHardwareAndStillEndsTheStep) {
  Load({0x4E70, NOP});
  StartAt(CodeBase);
  Step();
  EXPECT_EQ(Hw.resets, 1);
  EXPECT_EQ(Pc(), CodeBase + 2);
}

TEST_F(RunLoop, CaughtSystemTrapStopsOnTheTrapWithoutCallingTheIntercept) {
  Load({0x4E4F, 0xA0B5, NOP});  // TRAP #15 with its selector
  StartAt(CodeBase);
  SetExceptionCatch(47, 1);
  Step();
  EXPECT_EQ(RunState.load(), RunException + 47);
  EXPECT_EQ(Pc(), CodeBase);
  EXPECT_EQ(Regs.a[7], StackTop);
  EXPECT_EQ(Hw.trap_calls, 0);
}

TEST_F(RunLoop, InterceptedSystemTrapSkipsItsSelectorAndUsesNoStack) {
  Load({0x4E4F, 0xA0B5, NOP});
  StartAt(CodeBase);
  Hw.handle_traps = true;
  Step();
  EXPECT_EQ(Hw.last_trap_word, 0xA0B5);
  EXPECT_EQ(Pc(), CodeBase + 4);
  EXPECT_EQ(Regs.a[7], StackTop);
}

TEST_F(RunLoop, UnhandledSystemTrapTakesVector47) {
  Load({0x4E4F, 0xA0B5, NOP});
  StartAt(CodeBase);
  Step();
  EXPECT_EQ(Hw.trap_calls, 1);
  EXPECT_EQ(Pc(), HandlerFor(47));
  EXPECT_EQ(StackedPc(), CodeBase + 2);
}

TEST_F(RunLoop, ExceptionFromUserModeUsesTheSupervisorStack) {
  Load({0x4E40});  // TRAP #0
  StartAt(CodeBase, 0x0000);
  Step();
  EXPECT_EQ(Regs.s, 1);
  EXPECT_EQ(Regs.a[7], StackTop - 6);
  EXPECT_EQ(Regs.other_sp, UserStackTop);
  EXPECT_EQ(StackedSr() & 0x2000, 0);
  EXPECT_EQ(StackedPc(), CodeBase + 2);
}

TEST_F(RunLoop, ExceptionCatchMarks) {
  EXPECT_EQ(SetExceptionCatch(48, 1), 0);
  EXPECT_EQ(GetExceptionCatch(48), 0);
  EXPECT_EQ(SetExceptionCatch(-1, 1), 0);
  EXPECT_EQ(SetExceptionCatch(47, 1), 0);
  EXPECT_EQ(SetExceptionCatch(47, 0), 1);
  EXPECT_EQ(GetExceptionCatch(47), 0);
}

TEST_F(RunLoop, IllegalAndUnassignedOpcodes) {
  struct Case {
    uint16_t opcode;
    int vector;          // exception taken, or -1
    uint32_t pc_offset;  // PC after the step when no exception is taken
    int32_t run_state;
  };
  const Case cases[] = {
      {0x4AFC, -1, 0, RunBreakpoint},  // the breakpoint word: stop on it, nothing pushed
      {0xF200, 11, 0, RunRunning},     {0xF3FF, 11, 0, RunRunning},
      {0xF000, -1, 2, RunRunning},     {0xF017, -1, 4, RunRunning},
      {0xFE17, -1, 4, RunRunning},     {0xA123, 10, 0, RunRunning},
      {0x4AC0, 4, 0, RunRunning},      // TAS is not dispatched
      {0x4E74, -1, 2, RunRunning},     // RTD: a one-word no-op
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "opcode " << c.opcode);
    Load({c.opcode, 0x1234, 0x5678, NOP});
    StartAt(CodeBase);
    Step();
    EXPECT_EQ(RunState.load(), c.run_state);
    if (c.vector >= 0) {
      EXPECT_EQ(Pc(), HandlerFor(c.vector));
      EXPECT_EQ(StackedPc(), CodeBase) << "stacked PC is the opcode's address";
    } else {
      EXPECT_EQ(Pc(), CodeBase + c.pc_offset);
      EXPECT_EQ(Regs.a[7], StackTop);
    }
  }
}

TEST_F(RunLoop, CaughtIllegalInstructionStopsOnTheOpcode) {
  Load({0x4AC0, NOP});
  StartAt(CodeBase);
  SetExceptionCatch(4, 1);
  Step();
  EXPECT_EQ(RunState.load(), RunException + 4);
  EXPECT_EQ(Pc(), CodeBase);
  EXPECT_EQ(Regs.a[7], StackTop);
}

// In a free run the caught exception stops the run on its instruction, after the NOPs
// before it, with nothing pushed.
TEST_F(RunLoop, CaughtExceptionInAFreeRunStopsOnItsInstruction) {
  struct Case {
    const char* what;
    std::vector<uint16_t> words;
    int vector;
    uint16_t sr;
  };
  const Case cases[] = {
      {"system trap", {0x4E4F, 0xA0B5}, 47, 0x2000},
      {"illegal instruction", {0x4AC0}, 4, 0x2000},
      {"privilege violation", {0x46FC, 0x2700}, 8, 0x0000},  // MOVE #$2700,SR in user mode
  };
  constexpr uint32_t Nops = 100;
  for (const Case& c : cases) {
    for (uint32_t i = 0; i < Nops; ++i) DevicePutWord(CodeBase + 2 * i, NOP);
    uint32_t at = CodeBase + 2 * Nops;
    for (uint16_t w : c.words) {
      DevicePutWord(at, w);
      at += 2;
    }
    DevicePutWord(at, NOP);
    StartAt(CodeBase, c.sr);
    SetExceptionCatch(c.vector, 1);
    CpuRun();
    SetExceptionCatch(c.vector, 0);
    EXPECT_EQ(RunState.load(), RunException + c.vector) << c.what;
    EXPECT_EQ(Pc(), CodeBase + 2 * Nops) << c.what;
    EXPECT_EQ(Regs.a[7], c.sr ? StackTop : UserStackTop) << c.what;
  }
}

// The PC reaching an address with no host memory behind it stops the CPU as a caught bus
// error, with the PC on that address, before anything is fetched.
TEST_F(RunLoop, UnfetchablePcStopsAsBusError) {
  struct Case {
    const char* what;
    uint32_t target;
    void (*arrange)(uint32_t target);
  };
  const Case cases[] = {
      {"jump into unmapped space", 0x30000000,
       [](uint32_t t) { Load({0x4EF9, uint16_t(t >> 16), uint16_t(t)}); }},
      {"return into the register block", 0xFFFFF000,
       [](uint32_t t) {
         Load({0x2F3C, uint16_t(t >> 16), uint16_t(t), 0x4E75});  // MOVE.L #t,-(A7); RTS
       }},
      {"exception vector into the host window", 0x00020000,
       [](uint32_t t) {
         DevicePutLong(32 * 4, t);
         Load({0x4E40});  // TRAP #0
       }},
      {"past the end of RAM", RamBase + 256 * 1024,
       [](uint32_t t) { Load({0x4EF9, uint16_t((t - 2) >> 16), uint16_t(t - 2)}); Load({NOP}, t - 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(c.target);
    StartAt(CodeBase);
    CpuRun();
    EXPECT_EQ(RunState.load(), RunException + 2);
    EXPECT_EQ(Pc(), c.target);
    RunState.store(RunRunning);
    CpuRun();  // resuming stops again at once
    EXPECT_EQ(RunState.load(), RunException + 2);
    EXPECT_EQ(Pc(), c.target);
  }
}

TEST_F(RunLoop, SetCpuRegistersIntoUnmappedSpaceExecutesNothing) {
  StartAt(0x40000000);
  uint64_t before = CpuInstructionCount();
  CpuRun();
  EXPECT_EQ(RunState.load(), RunException + 2);
  EXPECT_EQ(Pc(), 0x40000000u);
  EXPECT_EQ(CpuInstructionCount(), before);
}

// A free run (no single step) reaches the last words of a fetch window in a straight line
// or by a branch or jump into them from far before, and executes them exactly: the last
// instruction, at the end of RAM or of the RAM mirror's first bank, reads its extension
// words through the banks, and the run stops where no memory is behind the PC.
TEST_F(RunLoop, FreeRunThroughTheEndOfAFetchWindowIsExact) {
  constexpr uint32_t RamBytes = 256 * 1024;
  constexpr uint32_t Nop = 0x4E71, MoveLongImmediateToD0 = 0x203C;
  struct Case {
    const char* what;
    uint32_t start;   // the run's first instruction
    uint32_t last;    // MOVE.L #imm,D0 there, NOPs from the entry up to it
    uint32_t entry;   // where the NOPs begin: the start, or a branch target
    uint16_t branch;  // 0, BRA.W or JMP (xxx).L at the start
  };
  const uint32_t ram_end = RamBase + RamBytes;
  const Case cases[] = {
      {"straight to the end of RAM", ram_end - 0x6000, ram_end - 2, ram_end - 0x6000, 0},
      {"BRA.W to near the end of RAM", ram_end - 0x8000, ram_end - 2, ram_end - 0x400, 0x6000},
      {"JMP to near the end of RAM", ram_end - 0x8000, ram_end - 2, ram_end - 0x400, 0x4EF9},
      {"straight through the mirror's first bank", 0x8000, 0xFFFE, 0x8000, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t a = c.entry; a < c.last; a += 2) DevicePutWord(a, Nop);
    DevicePutWord(c.last, MoveLongImmediateToD0);
    if (c.branch == 0x6000) Load({0x6000, uint16_t(c.entry - c.start - 2)}, c.start);
    if (c.branch == 0x4EF9) Load({0x4EF9, uint16_t(c.entry >> 16), uint16_t(c.entry)}, c.start);
    const uint32_t immediate = DeviceGetLong(c.last + 2);
    StartAt(c.start);
    Regs.d[0] = 0xFFFFFFFF;
    uint64_t before = CpuInstructionCount();
    CpuRun();
    EXPECT_EQ(Regs.d[0], immediate) << c.what;
    EXPECT_EQ(Pc(), c.last + 6) << c.what;
    EXPECT_EQ(RunState.load(), RunException + 2) << c.what;
    uint64_t nops = (c.last - c.entry) / 2;
    EXPECT_EQ(CpuInstructionCount() - before, nops + (c.branch ? 2 : 1)) << c.what;
  }
}

TEST_F(RunLoop, InstructionAcrossABankBoundaryReadsItsWordsInOrder) {
  const uint32_t at = RamBase + 0xFFFC;
  Load({0x203C, 0x1234, 0x5678, NOP}, at);  // MOVE.L #$12345678,D0
  StartAt(at);
  Step();
  EXPECT_EQ(Regs.d[0], 0x12345678u);
  EXPECT_EQ(Pc(), RamBase + 0x10002);
  Step();
  EXPECT_EQ(Pc(), RamBase + 0x10004);
}

TEST_F(RunLoop, BranchesKeepExactAddresses) {
  Load({0x60FF});  // BRA.S with displacement byte 0xFF: a short branch by -1
  StartAt(CodeBase);
  Step();
  EXPECT_EQ(Pc(), CodeBase + 1);
  Load({0x6000, 0x0000, NOP});  // BRA.W 0: continues at its own extension word
  StartAt(CodeBase);
  Step();
  EXPECT_EQ(Pc(), CodeBase + 2);
  Load({0x6700, 0x0010, NOP});  // BEQ.W not taken: after the extension word
  StartAt(CodeBase);
  Step();
  EXPECT_EQ(Pc(), CodeBase + 4);
}

// Jumps keep the exact device address on both of their paths: an odd target, and an even
// one reached from an odd PC (whose base no longer lines up with the window's words).
TEST_F(RunLoop, JumpsKeepExactAddresses) {
  Load({0x4ED0});                 // JMP (A0)
  Load({0x4ED1}, CodeBase + 0x100);  // JMP (A1), also the word under CodeBase + 0x101
  StartAt(CodeBase);
  Regs.a[0] = CodeBase + 0x101;
  Regs.a[1] = CodeBase + 0x200;
  Step();
  EXPECT_EQ(Pc(), CodeBase + 0x101);
  Step();
  EXPECT_EQ(Pc(), CodeBase + 0x200);
}

// A free run whose instructions reach memory through the far path (the RAM mirror at 0)
// in the middle of their work: every value the run holds in host registers meanwhile (the
// instruction stream, decoded register numbers, a transfer's progress) comes through.
TEST_F(RunLoop, FreeRunThroughTheFarPathKeepsEveryRegister) {
  Load({0x4BF8, 0x5000,          // LEA $5000.W,A5: the mirror of RAM at 0
        0x7000,                  // MOVEQ #0,D0
        0x3E3C, 0x03E7,          // MOVE.W #999,D7
        0x2A81,                  // loop: MOVE.L D1,(A5)
        0xD095,                  // ADD.L (A5),D0
        0x3B42, 0x0004,          // MOVE.W D2,4(A5)
        0xD66D, 0x0004,          // ADD.W 4(A5),D3
        0x48ED, 0x0006, 0x0008,  // MOVEM.L D1-D2,8(A5)
        0x4CED, 0x0030, 0x0008,  // MOVEM.L 8(A5),D4-D5
        0x5281,                  // ADDQ.L #1,D1
        0x51CF, 0xFFE4,          // DBRA D7,loop
        0x4AFC});                // a breakpoint ends the run
  StartAt(CodeBase);
  const uint32_t d1 = 0x11111111, d2 = 0x2222, d6 = 0x66666666;
  Regs.d[1] = d1;
  Regs.d[2] = d2;
  Regs.d[6] = d6;
  for (int i = 0; i < 5; ++i) Regs.a[i] = 0x10003000 + 0x10 * uint32_t(i);
  Regs.a[6] = 0x10003100;
  RunState.store(RunRunning);
  CpuRun();
  ASSERT_EQ(RunState.load(), RunBreakpoint);
  EXPECT_EQ(Pc(), CodeBase + 40);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 1000; ++i) sum += d1 + i;
  EXPECT_EQ(Regs.d[0], sum);
  EXPECT_EQ(Regs.d[1], d1 + 1000);
  EXPECT_EQ(Regs.d[2], d2);
  EXPECT_EQ(Regs.d[3], (1000 * d2) & 0xFFFF);
  EXPECT_EQ(Regs.d[4], d1 + 999);
  EXPECT_EQ(Regs.d[5], d2);
  EXPECT_EQ(Regs.d[6], d6);
  EXPECT_EQ(Regs.d[7], 0xFFFFu);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Regs.a[i], 0x10003000 + 0x10 * uint32_t(i)) << "A" << i;
  EXPECT_EQ(Regs.a[5], 0x5000u);
  EXPECT_EQ(Regs.a[6], 0x10003100u);
  EXPECT_EQ(Regs.a[7], StackTop);
  EXPECT_EQ(DeviceGetLong(RamBase + 0x5008), d1 + 999);
}

TEST_F(RunLoop, RegisterSnapshotRoundTripChangesNothing) {
  Load({NOP});
  StartAt(CodeBase + 2, 0x2315);
  Regs.d[3] = 0xDEADBEEF;
  Regs.a[2] = 0x12345678;
  RegisterSnapshot first, second;
  GetCpuRegisters(&first);
  EXPECT_EQ(first.sr, 0x2315);
  SetCpuRegisters(&first);
  GetCpuRegisters(&second);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first.d[i], second.d[i]);
    EXPECT_EQ(first.a[i], second.a[i]);
  }
  EXPECT_EQ(first.other_sp, second.other_sp);
  EXPECT_EQ(first.sr, second.sr);
  EXPECT_EQ(first.pc, second.pc);
  EXPECT_EQ(first.intmask, second.intmask);
  EXPECT_EQ((std::array<int, 8>{first.t, first.s, first.x, first.stopped, first.v, first.c, first.n, first.z}),
            (std::array<int, 8>{second.t, second.s, second.x, second.stopped, second.v, second.c, second.n, second.z}));
  EXPECT_EQ(Regs.x, 1);
  EXPECT_EQ(FlagZ(), true);
  EXPECT_EQ(FlagC(), true);
  EXPECT_EQ(Regs.intmask, 3);
}

TEST_F(RunLoop, SnapshotAdvancedByTwoResumesTwoBytesOn) {
  Load({0x4AFC, 0x7005, NOP});  // breakpoint word, MOVEQ #5,D0
  StartAt(CodeBase, 0x2105);
  CpuRun();
  EXPECT_EQ(RunState.load(), RunBreakpoint);
  RegisterSnapshot r;
  GetCpuRegisters(&r);
  r.pc += 2;
  SetCpuRegisters(&r);
  EXPECT_EQ(Regs.intmask, 1);
  EXPECT_EQ(Sr() & 0x1F, 0x05);
  Step();
  EXPECT_EQ(Regs.d[0], 5u);
}

TEST_F(RunLoop, SnapshotWithSupervisorBitClearedInSrExchangesStacks) {
  RegisterSnapshot r{};
  r.s = 1;
  r.sr = 0x0000;
  r.a[7] = 0x1111;
  r.other_sp = 0x2222;
  r.pc = CodeBase;
  SetCpuRegisters(&r);
  EXPECT_EQ(Regs.s, 0);
  EXPECT_EQ(Regs.a[7], 0x2222u);
  EXPECT_EQ(Regs.other_sp, 0x1111u);
}

// A stop requested while an instruction runs is seen after it, even when that instruction
// is RESET, whose chip reset clears SpecialFlags.
TEST_F(RunLoop, StopRequestSurvivesTheResetInstruction) {
  CpuLinks.hardware_reset = &HardwareReset;
  Load({0x4E70, 0x4E71, 0x4E71, 0x4AFC});  // RESET, NOP, NOP, breakpoint
  StartAt(CodeBase);
  RunState.store(RunStopped);
  CpuRun();
  EXPECT_EQ(Pc(), CodeBase + 2);
  EXPECT_EQ(RunState.load(), RunStopped);
}

TEST_F(RunLoop, ResetLoadsStackAndPcFromRomAndMasksInterrupts) {
  uint16_t* rom = DeviceTranslate(RomBase);
  ASSERT_NE(rom, nullptr);
  rom[0] = 0x1000;
  rom[1] = 0x8000;
  rom[2] = 0x1000;
  rom[3] = 0x1000;
  StartAt(CodeBase, 0x0015);
  SpecialFlags.store(FlagTracePending | FlagBreak);
  CpuReset();
  EXPECT_EQ(Regs.a[7], 0x10008000u);
  EXPECT_EQ(Pc(), 0x10001000u);
  EXPECT_EQ(Sr(), 0x2715);
  EXPECT_EQ(SpecialFlags.load(), 0u);
  EXPECT_EQ(RunState.load(), RunReset);
  EXPECT_EQ(Hw.resets, 1);
}

}  // namespace
}  // namespace cputest
