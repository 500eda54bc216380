// Device programs (68000 assembly under programs/, built into ROM images) that program the
// registers the way an operating system does and take their interrupts through the CPU.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "control/emulator.h"
#include "device_fixture.h"

namespace {

constexpr uint32_t Results = 0x10001000;

uint32_t Result(uint32_t offset) { return DeviceGetLong(Results + offset); }

class DevicePrograms : public Device {
 protected:
  // Loads the program as the ROM, resets the CPU from it and runs it until it stops; a
  // program still running after ten seconds is stopped (and the test fails).
  // `prepare` runs after the reset (which clears the pending bits of earlier input);
  // `alongside` runs on a second thread, like the window thread's input.
  void Run(const char* name, void (*prepare)() = nullptr, void (*alongside)() = nullptr,
           int32_t end = RunBreakpoint) {
    std::string path = std::string(TANDEMO_BINARY_DIR) + "/tests/hardware_programs/" + name + ".bin";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing " << path;
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), {});
    ASSERT_LE(image.size(), RomBytes);
    image.resize(image.size() + (image.size() & 1));
    for (size_t i = 0; i < image.size(); i += 2)
      RomImage[i / 2] = uint16_t((image[i] << 8) | image[i + 1]);

    CpuReset();
    if (prepare) prepare();
    RunState.store(RunRunning);
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock hold(lock);
      if (!finished.wait_for(hold, std::chrono::seconds(10), [&] { return done; }))
        RunState.store(RunStopped);
    });
    std::thread input;
    if (alongside) input = std::thread(alongside);
    CpuRun();
    {
      std::lock_guard hold(lock);
      done = true;
    }
    finished.notify_one();
    watchdog.join();
    if (input.joinable()) input.join();
    EXPECT_EQ(RunState.load(), end) << name << " did not reach its end";
    EXPECT_EQ(DeviceGetWord(Results + 0xFC), 0u) << "unexpected interrupt level";
  }
  // The same in the classic timing (a program that counts on timer 2 counting instructions,
  // or on a transmitter that is always ready).
  void RunClassic(const char* name, void (*prepare)() = nullptr) {
    SetTimingModel(TimingModel::Classic);
    HardwareReset();
    Run(name, prepare);
    SetTimingModel(TimingModel::Chip);
  }
};

TEST_F(DevicePrograms, TimerTwoDrivesTheSystemTickAndWakesAStop) {
  RunClassic("timer_interrupt");
  EXPECT_EQ(Result(0), 3u);            // compare interrupts while running
  EXPECT_EQ(Result(4), 1u);            // the handler saw the compare flag
  EXPECT_EQ(Result(8), 0u);            // and its clear removed the pending bit
  EXPECT_EQ(Result(12), 1u);           // one interrupt woke the STOP
  // Three compares 201 instructions apart, three instructions per pass of the wait loop,
  // a few instructions in each handler: device time is instructions, not host time.
  EXPECT_GE(Result(16), 180u);
  EXPECT_LE(Result(16), 205u);
  EXPECT_EQ(Result(20), 1u);           // a timer 1 status poll ends at its first read
}

// Timer 1 on the 32 kHz clock ticks every 320 pulses (161,914 or 161,915 cycles; the first
// up to a pulse, 506 cycles, sooner, as the clock's phase at the enable falls), and TCN1
// counts between the ticks.
TEST_F(DevicePrograms, TimerOneKeepsAnotherSystemsClock) {
  const uint64_t start = HardwareCycles();
  Run("timer1_clock");
  EXPECT_EQ(Result(0), 3u);
  EXPECT_EQ(Result(4), 9u);   // 0..9, then the compare starts it again
  EXPECT_GE(Result(8), 28u);  // ten counts a tick, three ticks
  const uint64_t took = HardwareCycles() - start;
  EXPECT_GE(took, 3 * 161914u - 506);
  EXPECT_LE(took, 3 * 161915u + 1000);
}

TEST_F(DevicePrograms, PendingSourcesAreTakenHighestLevelFirst) {
  RunClassic("interrupt_priority", [] {
    PenEvent(1, 50, 60);
    ButtonEvent(1, 3);
    HotSyncButton(1);
  });
  ASSERT_EQ(Result(0), 5u);
  const uint32_t expected[] = {
      0x00050011,  // pen, level 5: ISR high word shows pen and IRQ1
      0x00040806,  // level 4: timer 2, UART and port D line 3
      0x00040804,  // timer 2 cleared through TSTAT2
      0x00040800,  // UART cleared by reading URX
      0x00010001,  // IRQ1, cleared through ISR with ICR bit 15
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Result(4 + 4 * i), expected[i]) << "entry " << i;
  EXPECT_EQ(Ipr() & IntIrq1, 0u);
}

TEST_F(DevicePrograms, AnInterruptIsTakenOneInstructionLate) {
  Run("interrupt_delay", [] { PenEvent(1, 0, 0); });
  EXPECT_EQ(Result(0), 1u);  // the instruction after the unmasking ran
  EXPECT_EQ(Result(4), 0u);  // the one after it did not
}

TEST_F(DevicePrograms, UartLoopsAByteBackThroughItsInterrupt) {
  RunClassic("uart_loopback");
  EXPECT_EQ(Result(12), 1u);
  EXPECT_EQ(Result(0), 0x005Au);  // data-ready bit already clear in the value read
  EXPECT_EQ(Result(4), 0u);
  EXPECT_EQ(Result(8), uint32_t(UartTxReady));
}

TEST_F(DevicePrograms, StoppedCpuWakesOnHotSyncAndButtons) {
  Run("stop_input_wake", nullptr, [] {
    // The program's step, read between two of its instructions (it runs on another thread).
    auto step_now = [] {
      uint32_t step = 0;
      EmulatorRunPaused([&] { step = DeviceGetByte(Results + 0xF0); }, 1000);
      return step;
    };
    auto wait_for = [&](uint32_t step) {
      for (int i = 0; i < 2000 && step_now() != step; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // into the STOP
    };
    wait_for(1);
    HotSyncButton(1);
    wait_for(2);
    ButtonEvent(1, 0);
    ButtonEvent(0, 0);  // released before the handler runs: the edge was latched
  });
  EXPECT_EQ(Result(0), 1u);
  EXPECT_EQ(Result(4), 1u);
  EXPECT_LE(Result(8), 1u);
  EXPECT_EQ(Ipr(), 0u);
}

TEST_F(DevicePrograms, KeyAndToneCallsAreAnsweredThroughTrap15) {
  Run("system_traps", [] { InjectKey('a'); });
  EXPECT_EQ(Result(0), 2u);  // the empty event fetch and sound command 2 reached the system
  EXPECT_EQ(Result(4), 0x12345678u);
  const uint16_t event[] = {4, 0xEEEE, 0xEEEE, 0xEEEE, 'a', 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(DeviceGetWord(Results + 0x20 + 2 * i), event[i]) << i;
  const std::vector<std::pair<int, int>> tones = {{440, 200}};
  EXPECT_EQ(Tones, tones);
}

TEST_F(DevicePrograms, ACaughtSystemTrapStopsBeforeAnyIntercept) {
  Run(
      "system_traps",
      [] {
        InjectKey('a');
        SetExceptionCatch(47, 1);
      },
      nullptr, RunException + 47);
  SetExceptionCatch(47, 0);
  EXPECT_EQ(KeyQueue.Count(), 1);
  EXPECT_EQ(DeviceGetWord(GetPc()), 0x4E4Fu);  // stopped on the TRAP #15 itself
  EXPECT_EQ(Result(0), 0u);
}

}  // namespace
