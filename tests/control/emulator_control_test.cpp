// The control operations against a stub run loop that counts "instructions".
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "control/emulator.h"
#include "eventually.h"
#include "cpu/cpu.h"

namespace {

// Drives the emulator's control functions with a stub in place of the CPU loop. StubRun and
// StubReset are installed as hooks; the emulation thread runs the loop while the tests call the
// control functions from their own thread and watch these counters. The counters are atomic
// because both threads touch them. The thread is started once for the suite, so SetUp has to bring
// it to rest before each test.
std::atomic<int> instructions{0};
std::atomic<int> resets{0};
std::atomic<std::thread::id> reset_thread;

// Counts first and looks at the flags afterwards, so a step, which arrives with FlagBreak set,
// counts exactly one instruction before it returns.
void StubRun() {
  for (;;) {
    instructions.fetch_add(1);
    if (SpecialFlags.load() & FlagHostPause) EmulatorServePause();
    if (SpecialFlags.load() & FlagBreak) {
      // Clears just its own bit in one atomic step, so a flag set by another thread in the
      // meantime is not lost.
      SpecialFlags.fetch_and(~uint32_t(FlagBreak));
      return;
    }
    // Relies on the order of the run states: those above RunRunning end the loop.
    if (RunState.load() > RunRunning) return;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void StubReset() {
  resets.fetch_add(1);
  reset_thread.store(std::this_thread::get_id());
  RunState.store(RunReset);
}

class EmulatorControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The hooks go in before the thread starts, so it cannot run without them.
    SetEmulationHooks({StubRun, StubReset});
    StartEmulationThread();
  }
  void SetUp() override {
    // Stopping comes first; a loop still running could count again after the reset to zero.
    EmulatorStop();
    SpecialFlags.store(0);
    instructions.store(0);
    resets.store(0);
  }
};

TEST_F(EmulatorControl, GoRunsUntilStop) {
  EmulatorGo();
  EXPECT_FALSE(EmulatorIsStopped());
  EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  EXPECT_TRUE(Eventually([] { return instructions.load() > 10; }, 2));
  EmulatorStop();
  EXPECT_TRUE(EmulatorIsStopped());
  EXPECT_EQ(EmulatorGetRunState(), RunStopped);
  int after = instructions.load();
  // At 50 microseconds a turn, a loop still alive could count many times in these 5 milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(instructions.load(), after);
}

TEST_F(EmulatorControl, StepRunsOneInstructionAndLeavesRunStateRunning) {
  EmulatorStep();
  EmulatorWaitStopped();
  EXPECT_EQ(instructions.load(), 1);
  EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  EXPECT_TRUE(EmulatorIsStopped());
  EXPECT_EQ(SpecialFlags.load() & FlagBreak, 0u);
}

TEST_F(EmulatorControl, GoAndStepWhileRunningChangeNothing) {
  EmulatorGo();
  EmulatorStep();
  // A step that set FlagBreak here would end the run already under way.
  EXPECT_EQ(SpecialFlags.load() & FlagBreak, 0u);
  EmulatorGo();
  EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  EmulatorStop();
}

TEST_F(EmulatorControl, StopWhileStoppedOverwritesTheReason) {
  RunState.store(RunBreakpoint);
  EmulatorStop();
  EXPECT_EQ(EmulatorGetRunState(), RunStopped);
}

TEST_F(EmulatorControl, ResetWhileStoppedResetsOnTheCallersThreadAndStaysStopped) {
  EmulatorReset();
  EXPECT_EQ(resets.load(), 1);
  EXPECT_EQ(reset_thread.load(), std::this_thread::get_id());
  EXPECT_EQ(EmulatorGetRunState(), RunReset);
  EXPECT_TRUE(EmulatorIsStopped());
  EXPECT_EQ(instructions.load(), 0);
}

TEST_F(EmulatorControl, ResetWhileRunningRunsOnWithoutSignallingStopped) {
  EmulatorGo();
  EmulatorReset();
  EXPECT_TRUE(Eventually([] { return resets.load() == 1; }, 2));
  EXPECT_NE(reset_thread.load(), std::this_thread::get_id());
  EXPECT_TRUE(Eventually([] { return EmulatorGetRunState() == RunRunning; }, 2));
  EXPECT_FALSE(EmulatorIsStopped());
  EXPECT_EQ(ResetRequest.load(), 0);
  // Starting again from zero proves that instructions run after the reset, not just before it.
  instructions.store(0);
  EXPECT_TRUE(Eventually([] { return instructions.load() > 10; }, 2));
  EmulatorStop();
}

// Paused work: run on the emulation thread between two instructions, the device running on.
TEST_F(EmulatorControl, PausedWorkRunsBetweenInstructionsAndTheDeviceRunsOn) {
  EmulatorGo();
  ASSERT_TRUE(Eventually([] { return instructions.load() > 10; }, 2));
  std::thread::id worker;
  // The two start values differ, so the comparison below fails if the work never ran.
  int during_before = 0, during_after = -1;
  EXPECT_TRUE(EmulatorRunPaused(
      [&] {
        worker = std::this_thread::get_id();
        during_before = instructions.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        during_after = instructions.load();
      },
      2000));
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(during_before, during_after);  // the machine stood still
  EXPECT_FALSE(EmulatorIsStopped());
  EXPECT_EQ(EmulatorGetRunState(), RunRunning);
  const int after = instructions.load();
  EXPECT_TRUE(Eventually([&] { return instructions.load() > after + 10; }, 2));
}

TEST_F(EmulatorControl, PausedWorkIsRefusedWhileTheDeviceIsHeldOrBusy) {
  bool ran = false;
  auto work = [&] { ran = true; };
  EXPECT_FALSE(EmulatorRunPaused(work, 2000));  // stopped: the debugger or start-up holds it
  EmulatorGo();
  // The host call is open until EmulatorEndHostCall, and the same work is accepted once it has
  // ended.
  EmulatorBeginHostCall();  // an installation has the device's memory mid-change
  EXPECT_FALSE(EmulatorRunPaused(work, 2000));
  EmulatorEndHostCall();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(EmulatorRunPaused(work, 2000));
  EXPECT_TRUE(ran);
}

}  // namespace
