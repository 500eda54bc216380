// Trap calls on the real CPU against a tiny system of our own (call_system.S): its loop
// makes one system call per pass from ROM, and its dispatcher answers the database routines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/device_call.h"
#include "control/emulator.h"
#include "hardware/host_access.h"
#include "prc_fixture.h"
#include "temp_dir.h"

namespace {

// Addresses in the device's memory where the test system leaves what it saw. LoopPasses and
// CreatedFirstLong are read as longs, CardSeen and CreatedBlockSize as words.
constexpr uint32_t LoopPasses = 0x10000100;
constexpr uint32_t CardSeen = 0x10000110;
constexpr uint32_t CreatedBlockSize = 0x10000200;
constexpr uint32_t CreatedFirstLong = 0x10000204;
// The word 0xA11D lies at +2 and the branch at +4. The branch word 0x60F4 jumps back 12 bytes from
// 0x10C00044, so a pass begins at 0x10C00038.
constexpr uint32_t TrapInRom = 0x10C0003E;  // TRAP #15, 0xA11D, BRA.S loop

void Quiet(const std::string&) {}

// Compares field by field, so padding in the struct cannot matter. Both a[7] and other_sp are
// checked, which shows a shift of either stack pointer.
bool SameRegisters(const RegisterSnapshot& a, const RegisterSnapshot& b) {
  for (int i = 0; i < 8; ++i)
    if (a.d[i] != b.d[i] || a.a[i] != b.a[i]) return false;
  return a.other_sp == b.other_sp && a.sr == b.sr && a.t == b.t && a.s == b.s && a.x == b.x &&
         a.intmask == b.intmask && a.pc == b.pc && a.v == b.v && a.c == b.c && a.n == b.n &&
         a.z == b.z;
}

std::vector<uint16_t> ScratchWords() {
  std::vector<uint16_t> words;
  for (uint32_t i = 0; i < ScratchAreaBytes; i += 2) words.push_back(uint16_t(DeviceGetWord(ScratchArea + i)));
  return words;
}

class TrapCalls : public ::testing::Test {
 protected:
  // When the ROM was not built, the skip leaves started_ false and TearDown has no emulator to
  // stop.
  void SetUp() override {
#ifndef CALL_SYSTEM_ROM
    GTEST_SKIP() << "the m68k cross tools are missing; the test system was not built";
#else
    SetRomFileName(CALL_SYSTEM_ROM);
    ASSERT_EQ(EmulatorInit(1024), 0);
    // Set straight after a successful start, so TearDown stops the emulator even when a later step
    // fails.
    started_ = true;
    EmulatorGo();
    ExpectRunsOn();
    ShowLoadMessage = Quiet;
    SetTrapReturnLimitMs(10000);
#endif
  }
  void TearDown() override {
    if (started_) EmulatorStop();
    // The limit outlives the fixture, and one test shortens it to 300 ms.
    SetTrapReturnLimitMs(10000);
  }

  // A read of the running device's memory, made between two of its instructions; 0 when it
  // does not run.
  static uint32_t ReadWhileRunning(uint32_t (*read)(uint32_t), uint32_t address) {
    uint32_t value = 0;
    EmulatorRunPaused([&] { value = read(address); }, 1000);
    return value;
  }
  static uint32_t Passes() { return ReadWhileRunning(DeviceGetLong, LoopPasses); }

  // Asks for more than 100 further passes, so a device that finishes one call and then hangs does
  // not count as running. From 500 passes the count must reach 601, with up to 2000 polls a
  // millisecond apart.
  void ExpectRunsOn() {
    const uint32_t passes = Passes();
    bool ran = false;
    for (int i = 0; i < 2000 && !ran; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ran = Passes() > passes + 100;
    }
    EXPECT_TRUE(ran) << "the device does not run on";
  }

  // Leaves the device stopped on the trap instruction itself, before the call is made. Exception
  // 47 is the vector of TRAP #15 (32 + 15).
  void HoldAtSystemCall() {
    SetExceptionCatch(47, 1);
    ASSERT_TRUE(EmulatorWaitStoppedFor(5000));
    // The catch is turned off again so that it does not stop the calls made after this one.
    SetExceptionCatch(47, 0);
    ASSERT_EQ(EmulatorGetRunState(), RunException + 47);
    RegisterSnapshot regs{};
    GetCpuRegisters(&regs);
    ASSERT_EQ(regs.pc, TrapInRom);
  }

  std::string Write(const std::vector<uint8_t>& app) {
    WriteFile(dir_.path() / "app.prc", app);
    return (dir_.path() / "app.prc").string();
  }

  TempDirectory dir_;
  bool started_ = false;
};

TEST_F(TrapCalls, InstallOnTheHeldDeviceGivesEverythingBack) {
  const std::vector<uint8_t> app = MakeApp("Fresh", 21);
  const std::string path = Write(app);
  HoldAtSystemCall();
  RegisterSnapshot before{}, after{};
  GetCpuRegisters(&before);
  const std::vector<uint16_t> scratch = ScratchWords();

  LoadResult result = InstallApplicationFile(path);
  EXPECT_TRUE(result.installed) << result.message;
  // Find answers 0 for "Fresh", so no delete is made. Create's 0x7FFF0000 is a success although it
  // is not zero: the low 16 bits hold the error code.
  EXPECT_EQ(result.calls, (std::vector<InstallCall>{{TrapDmFindDatabase, 0},
                                                    {TrapDmCreateDatabaseFromImage, 0x7FFF0000}}));
  // The file size plus six, rounded up to an even number: 100 bytes would give 106, and 101 would
  // give 108.
  EXPECT_EQ(DeviceGetWord(CreatedBlockSize), uint32_t((app.size() + 6 + 1) & ~size_t(1)));
  EXPECT_EQ(DeviceGetLong(CreatedFirstLong), 0x46726573u);  // "Fres"

  GetCpuRegisters(&after);
  EXPECT_TRUE(SameRegisters(before, after));
  EXPECT_EQ(ScratchWords(), scratch);
  EXPECT_EQ(DeviceGetWord(TrapInRom + 2), 0xA11Du) << "the ROM keeps a patched word";
  EXPECT_EQ(DeviceGetWord(TrapInRom + 4), 0x60F4u) << "the ROM keeps a patched word";
  EXPECT_TRUE(EmulatorIsStopped());
  // The stop must still look like the caught trap, because the system call the device was held at
  // has not been made yet. Resuming then makes it.
  EXPECT_EQ(EmulatorGetRunState(), RunException + 47);
  EmulatorGo();
  ExpectRunsOn();
}

TEST_F(TrapCalls, ExistingDatabaseThatIsOpenIsReportedInUse) {
  const std::string path = Write(MakeApp("Stored"));
  LoadResult result = InstallApplicationFile(path);
  EXPECT_FALSE(result.installed);
  EXPECT_EQ(result.message,
            "That application is currently in use.\nSwitch to another application before loading.");
  // A nonzero answer from find leads to a delete. Its low word 0x0205 is an error, so the install
  // ends there without a create.
  EXPECT_EQ(result.calls, (std::vector<InstallCall>{{TrapDmFindDatabase, 0x1234},
                                                    {TrapDmDeleteDatabase, 0x7FFF0205}}));
  // Comes before the CardSeen check because ReadWhileRunning also gives 0 for a device that does
  // not run.
  ExpectRunsOn();
  EXPECT_EQ(ReadWhileRunning(DeviceGetWord, CardSeen), 0u);
}

TEST_F(TrapCalls, RoutineThatNeverReturnsIsStoppedAndUndone) {
  const std::string path = Write(MakeApp("Hang"));
  // Must follow SetUp, which sets 10000. The 300 ms appear as "0.3 seconds" in the message below.
  SetTrapReturnLimitMs(300);
  HoldAtSystemCall();
  RegisterSnapshot before{}, after{};
  GetCpuRegisters(&before);
  LoadResult result = InstallApplicationFile(path);
  EXPECT_FALSE(result.installed);
  EXPECT_EQ(result.message,
            "The device did not return from a system call within 0.3 seconds. The installation "
            "was abandoned and the device's registers were put back.");
  GetCpuRegisters(&after);
  EXPECT_TRUE(SameRegisters(before, after));
  EXPECT_EQ(DeviceGetWord(TrapInRom + 2), 0xA11Du);
  EXPECT_EQ(DeviceGetWord(TrapInRom + 4), 0x60F4u);
  // HoldAtSystemCall had already cleared this catch, so the abandoned install must not leave it
  // set.
  EXPECT_EQ(GetExceptionCatch(47), 0);
  EmulatorGo();
  ExpectRunsOn();
}

// No HoldAtSystemCall here: LoadApplication has to stop the device itself, then leave it running
// with the catch cleared.
TEST_F(TrapCalls, RunningDeviceIsStoppedAtItsNextCallAndResumed) {
  const std::string path = Write(MakeApp("Fresh"));
  EXPECT_TRUE(LoadApplication(path));
  EXPECT_EQ(GetExceptionCatch(47), 0);
  EXPECT_FALSE(EmulatorIsStopped());
  EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  ExpectRunsOn();
}

}  // namespace
