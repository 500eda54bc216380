// Breakpoints, "g", "t", "p" and launch tracing, running device programs on the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "control/emulator.h"
#include "debugger/breakpoints.h"
#include "debugger/launch_tracing.h"
#include "debugger_fixture.h"
#include "eventually.h"
#include "hardware/hardware.h"
#include "hardware/planted_words.h"

namespace {

constexpr uint32_t Code = 0x10001000;

class RunControlTest : public DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    HardwareReset();
    CpuReset();
    StartEmulationThread();
    dbg->get_registers = GetCpuRegisters;
    dbg->set_registers = SetCpuRegisters;
    RegisterSnapshot s{};
    GetCpuRegisters(&s);
    s.s = 1;
    s.intmask = 7;
    s.a[7] = 0x10010000;
    s.pc = Code;
    SetCpuRegisters(&s);
    SetVariable(*dbg, "_BreakCmd", "print .pc");
  }

  uint32_t Pc() {
    RegisterSnapshot s{};
    GetCpuRegisters(&s);
    return s.pc;
  }
};

TEST_F(RunControlTest, TraceStepsAndRunsTheBreakCommandEachTime) {
  PutWords(Code, {0x4E71, 0x4E71, 0x4E71, 0x4AFC, 0x4E71});
  EXPECT_EQ(Run("t"), "$10001002 \n");
  EXPECT_EQ(Run("t 3"), "$10001004 \n$10001006 \n$10001008 \n");  // the 0x4AFC is stepped over
  EXPECT_EQ(DeviceGetWord(Code + 6), 0x4AFCu);
  EXPECT_EQ(Run("t =10001000 #0"), "");
  EXPECT_EQ(Pc(), Code);
  EXPECT_EQ(Run("t -1"), "");
  EXPECT_EQ(Run("t zz"), "Error: invalid repeat count\n");
  EXPECT_EQ(Run("t =zz"), "Error: invalid start address\n");
  EXPECT_EQ(Run("t 1 2 3"), "Error: too many arguments\n");
  EXPECT_STREQ(GetVariable(*dbg, "_NextDisasm"), "$10001000");
}

TEST_F(RunControlTest, GoStopsAtBreakpointsAndAddresses) {
  PutWords(Code, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4AFC});
  EXPECT_EQ(Run("bp 10001004"), "");
  EXPECT_EQ(Run("g"), "\nBreakpoint 0 hit!\n$10001004 \n");
  EXPECT_EQ(DeviceGetWord(Code + 4), 0x4E71u);  // the planted word is gone
  // From a PC that holds a breakpoint the run goes on; the program's own 0x4AFC ends it.
  EXPECT_EQ(Run("g"), "$1000100a \n");
  EXPECT_EQ(Run("bc 0"), "");
  EXPECT_EQ(Run("g =10001000 10001008"), "$10001008 \n");  // no "Breakpoint" line
  EXPECT_EQ(dbg->breakpoints[GoSlot].flags, 0);
  EXPECT_EQ(Run("g zz"), "Error: Bad address \"zz\"\n");
  EXPECT_EQ(Run("g 20000000"), "Error: Bad address \"20000000\"\n");  // no memory there
  EXPECT_EQ(Run("g =zz"), "Error: invalid start address\n");
  EXPECT_EQ(Run("g 1 2 3"), "Error: too many arguments\n");
  EXPECT_EQ(Pc(), 0x10001008u);
}

TEST_F(RunControlTest, StepOverCallsAndTraps) {
  PutWords(Code, {0x4EB9, 0x1000, 0x1100,  // jsr $10001100
                  0x4E41,                  // trap #1
                  0x4E71, 0x4AFC});
  PutWords(0x10001100, {0x4E71, 0x4E71, 0x4E75});  // nop, nop, rts
  PutWords(0x10001200, {0x4E71, 0x4E73});          // the trap handler: nop, rte
  DevicePutLong(33 * 4, 0x10001200);
  EXPECT_EQ(Run("p"), "$10001006 \n");
  EXPECT_EQ(Run("p"), "$10001008 \n");
  EXPECT_EQ(Run("bp 10001006"), "");
  EXPECT_EQ(Run("p =10001000"), "\nBreakpoint 0 hit!\n$10001006 \n");
  EXPECT_EQ(Run("bp 10001204"), "");  // an unused word in the trap handler's way: not reached
  EXPECT_EQ(Run("t"), "$10001200 \n");  // "t" goes into the trap
  EXPECT_EQ(DeviceGetWord(0x10001100), 0x4E71u);
  // A breakpoint right behind a TRAP stops "p" over it with its message.
  EXPECT_EQ(Run("bc *"), "");
  EXPECT_EQ(Run("bp 10001008"), "");
  EXPECT_EQ(Run("p =10001006"), "\nBreakpoint 0 hit!\n$10001008 \n");
  // A system trap call is TRAP #15 and its trap word, which the handler steps over: "p"
  // runs to behind the trap word.
  PutWords(0x10001300, {0x4E4F, 0xA08E, 0x4E71, 0x4AFC});
  PutWords(0x10001400, {0x54AF, 0x0002, 0x4E73});  // addq.l #2,2(a7); rte
  DevicePutLong(47 * 4, 0x10001400);
  EXPECT_EQ(Run("p =10001300"), "$10001304 \n");
  EXPECT_EQ(dbg->breakpoints[GoSlot].flags, 0);
}

TEST_F(RunControlTest, BreakpointTableLimitsAndMessages) {
  for (int i = 0; i < 19; ++i) EXPECT_EQ(Run("bp 10002000+#" + std::to_string(2 * i)), "") << i;
  EXPECT_EQ(Run("bp 10003000"), "Error: breakpoint not set -- all breakpoint slots used up\n");
  std::string list = Run("bl");
  EXPECT_EQ(list.rfind("0 e $10002000 ($10002000)\n", 0), 0u) << list;
  EXPECT_NE(list.find("18 e $10002024 ($10002024)\n"), std::string::npos);
  EXPECT_EQ(Run("bc 19"), "Error: no breakpoint id 19\n");
  EXPECT_EQ(Run("bc 20"), "Error: invalid breakpoint id\n");
  EXPECT_EQ(Run("bc -1"), "Error: invalid breakpoint id\n");
  EXPECT_EQ(Run("bc"), "Error: incorrect number of arguments\n");
  EXPECT_EQ(Run("bd 3"), "");
  EXPECT_NE(Run("bl").find("3 d $10002006"), std::string::npos);
  EXPECT_EQ(Run("bc 3"), "");
  EXPECT_EQ(Run("bp 10c0c2c6"), "");  // the lowest free slot again
  EXPECT_NE(Run("bl").find("3 e $10c0c2c6 (SysAppLaunch + $8)\n"), std::string::npos);
  EXPECT_EQ(Run("bp SysAppLaunch"), "Error: breakpoint not set -- all breakpoint slots used up\n");
  EXPECT_EQ(Run("bc *"), "");
  EXPECT_EQ(Run("bl"), "No breakpoints are set.\n");
  EXPECT_EQ(Run("bp SysAppLaunch"), "");
  EXPECT_EQ(Run("bl"), "0 e $10c0c2be (SysAppLaunch)\n");
  EXPECT_EQ(Run("bl x"), "Error: too many arguments\n");
  EXPECT_EQ(Run("bp zz"), "Error: invalid address\n");
  EXPECT_EQ(Run("bp 10001001").rfind("Error: no breakpoint at $10001001", 0), 0u);
  EXPECT_EQ(Run("bp 20000000").rfind("Error: no breakpoint at $20000000", 0), 0u);
  // "bd *" reaches the launch hooks too; "be *" brings them back.
  EXPECT_EQ(Run("bd *"), "");
  EXPECT_EQ(dbg->breakpoints[LaunchEntrySlot].flags, SlotUsed);
  EXPECT_EQ(Run("be *"), "");
  EXPECT_EQ(dbg->breakpoints[LaunchEntrySlot].flags, SlotUsed | SlotEnabled);
}

TEST_F(RunControlTest, BreakpointsInRomArePlantedThroughTheHostPointer) {
  const uint32_t rom_code = 0x10C01000;
  PutWords(rom_code, {0x4E71, 0x4E71, 0x4E71, 0x4AFC});
  EXPECT_EQ(Run("bp 10c01004"), "");
  EXPECT_EQ(Run("g =10c01000"), "\nBreakpoint 0 hit!\n$10c01004 \n");
  EXPECT_EQ(DeviceGetWord(rom_code + 4), 0x4E71u);  // the ROM holds its own word again
  // Two slots at one address both keep the program's word.
  EXPECT_EQ(Run("bp 10c01004"), "");
  EXPECT_EQ(Run("g =10c01000"), "\nBreakpoint 0 hit!\n\nBreakpoint 1 hit!\n$10c01004 \n");
  EXPECT_EQ(DeviceGetWord(rom_code + 4), 0x4E71u);
}

TEST_F(RunControlTest, BreakCommandThatRunsDoesNotRecurse) {
  PutWords(Code, {0x4E71, 0x4E71, 0x4E71, 0x4E71});
  SetVariable(*dbg, "_BreakCmd", "t");
  Run("t");
  EXPECT_EQ(Pc(), Code + 4);  // "t" and the break command's own "t", no more
  SetVariable(*dbg, "_BreakCmd", nullptr);
  EXPECT_EQ(Run("t"), "");
}

// SysAppLaunch of the supported ROM build, reduced to its hook points: the frame set-up,
// the code start in D6 with the code's handle at A2 + 12, a call of the code, the return.
void PutLaunchRoutine() {
  auto put = [](uint32_t a, std::initializer_list<uint16_t> w) {
    for (uint16_t x : w) *DeviceTranslate(a) = x, a += 2;
  };
  put(0x10C0C2BE, {0x4E56, 0x0000, 0x4E71, 0x4E71, 0x4EF9, 0x10C0, 0xC5B8});  // link; to +2fa
  put(LaunchCodeAddress, {0x2046, 0x4E90, 0x4EF9, 0x10C0, 0xC65E});  // movea.l d6,a0; jsr (a0)
  put(LaunchReturnAddress, {0x4E5E, 0x4E75});                          // unlk a6; rts
}

TEST_F(RunControlTest, LaunchTracingAndNextApplication) {
  PutLaunchRoutine();
  const uint32_t app = 0x10004000;
  PutWords(app, {0x4E56, 0x0000, 0x4E5E, 0x4E75, 0x8553, 0x7461, 0x7274, 0x0000});  // "Start"
  DevicePutWord(app - 6, 0x20 + 6);  // chunk header: size, flags 0
  DevicePutLong(0x10002000, app);    // the handle's master pointer
  DevicePutLong(0x10003000 + 12, 0x10002000);
  PutWords(Code, {0x2F3C, 0x0000, 0x0000,  // cmdPBP 0
                  0x3F3C, 0x0000,          // cmd 0
                  0x3F3C, 0x0001,          // launch flags 1
                  0x2F3C, 0x0000, 0x1234,  // dbID $1234
                  0x3F3C, 0x0000,          // card 0
                  0x2C3C, 0x1000, 0x4000,  // d6 = code start
                  0x45F9, 0x1000, 0x3000,  // a2
                  0x7000,                  // d0 = 0
                  0x4EB9, 0x10C0, 0xC2BE,  // jsr SysAppLaunch
                  0x4AFC});
  SetVariable(*dbg, "_BreakCmd", "print .pc");
  EXPECT_EQ(Run("g"),
            "- SysAppLaunch(cardNo $0, dbID $1234, launchFlags $1, cmd $0, cmdPBP 0)\n"
            "- SysAppLaunch returns 0\n$1000102c \n");
  EXPECT_EQ(Run("ds"), "No active module to dump symbols for\n");

  EXPECT_EQ(Run("bp -na"), "");
  EXPECT_EQ(Run("bl"), "No breakpoints are set.\n");
  EXPECT_EQ(Run("g =10001000"),
            "- SysAppLaunch(cardNo $0, dbID $1234, launchFlags $1, cmd $0, cmdPBP 0)\n"
            "$10004000 \n");
  EXPECT_EQ(Run("ds"),
            "Database id $00001234, 3 symbols\n$10004000  Code1ResourceStart\n"
            "$10004000  Start\n$10004020  Code1ResourceEnd\n");
  EXPECT_EQ(Run("print start"), "$10004000 \n");
  EXPECT_EQ(Run("g"), "- SysAppLaunch returns 0\n$1000102c \n");

  EXPECT_EQ(Run("bd *"), "");
  EXPECT_EQ(Run("g =10001000"), "$1000102c \n");  // silent
  EXPECT_EQ(Run("be *"), "");
  EXPECT_NE(Run("g =10001000").find("- SysAppLaunch returns 0\n"), std::string::npos);
}

TEST_F(RunControlTest, ACopyOfTheRamTakenWhileGoRunsHoldsTheProgramNotItsBreakpoints) {
  // "BRA.S *" spins at Code; the breakpoint behind it is planted for as long as "g" runs.
  PutWords(Code, {0x60FE, 0x4E71});
  EXPECT_EQ(Run("bp 10001002"), "");
  std::thread go([this] { Run("g"); });
  const size_t at = (Code + 2 - RamBase) / 2;
  std::unique_ptr<uint16_t[]> copy(new uint16_t[RamBytes / 2]);
  bool planted = false;
  EXPECT_TRUE(Eventually([&] {
    // As a periodic save takes it: at an instruction boundary of the running device.
    EmulatorRunPaused(
        [&] {
          planted = DeviceGetWord(Code + 2) == BreakpointWord;
          CopyProgramRam(copy.get());
        },
        500);
    return planted;
  }));
  RequestDebuggerBreak();
  go.join();
  EXPECT_EQ(copy[at], 0x4E71u);
  EXPECT_EQ(copy[at - 1], 0x60FEu);
  EXPECT_EQ(DeviceGetWord(Code + 2), 0x4E71u);
  // Nothing planted any more: the copy is the RAM as it is.
  CopyProgramRam(copy.get());
  EXPECT_EQ(0, std::memcmp(copy.get(), RamImage, RamBytes));
}

TEST_F(RunControlTest, ReturnWithoutEntry) {
  PutLaunchRoutine();
  FakeRegisters() = RegisterSnapshot{};
  dbg->get_registers = FakeGetRegisters;
  FakeRegisters().d[0] = 0x10005;
  output.clear();
  EXPECT_TRUE(LaunchHook(*dbg, LaunchReturnSlot));
  EXPECT_EQ(output, "- SysAppLaunch returns 5\n- Module not found\n");
}

}  // namespace
