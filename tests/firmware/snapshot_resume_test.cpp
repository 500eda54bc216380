// A snapshot taken in the middle of the demo firmware's run resumes exactly: the machine
// loaded from it runs on to the same RAM and screen as the machine it was taken from.
#include <zlib.h>

#include "control/snapshot.h"
#include "firmware_device.h"
#include "hardware/byte_queue.h"
#include "hardware/hardware.h"
#include "hardware/input.h"
#include "hardware/peripherals.h"

namespace firmware_test {
namespace {

TimeOfDay FixedTime() { return {10, 20, 30}; }

class SnapshotResume : public FirmwareTest {
 protected:
  void SetUp() override {
    SetTimeOfDayFunction(FixedTime);  // the one input from the host's clock
    StartFirmware();
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
    EmulatorStop();
  }
  void TearDown() override {
    FirmwareTest::TearDown();
    SetTimeOfDayFunction(nullptr);
  }

  // Runs exactly `count` more instructions and waits for the stop.
  void Run(uint64_t count) {
    uint64_t before = CpuInstructionCount();
    SetInstructionLimit(count);
    EmulatorGo();
    ASSERT_TRUE(EmulatorWaitStoppedFor(60000));
    ASSERT_TRUE(InstructionLimitReached());
    ASSERT_EQ(CpuInstructionCount() - before, count);
  }

  // RAM and the screen.
  uint32_t MachineHash() {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(RamImage), RamBytes);
    uint8_t frame[LcdFrameBytes] = {};
    EXPECT_EQ(ReadLcdFrame(frame), LcdPicture::Frame);
    return uint32_t(crc32(crc, frame, LcdFrameBytes));
  }
};

TEST_F(SnapshotResume, FromTheMiddleOfARunAsleepInStopAndWithAKeyQueued) {
  enum class At { MidRun, InStop, KeyQueued };
  for (At at : {At::MidRun, At::InStop, At::KeyQueued}) {
    SCOPED_TRACE(int(at));
    Run(123457);
    if (at == At::InStop) {
      // A few instructions at a time until a run ends on the firmware's STOP. Where the run
      // above left the firmware depends on how long it ran before the test stopped it: the
      // hunt has taken from 6,000 to over 20,000 runs, so its bound is far beyond that.
      for (int i = 0; i < 300000 && !(SpecialFlags.load() & FlagStop); ++i) Run(7);
      ASSERT_TRUE(SpecialFlags.load() & FlagStop);
    }
    if (at == At::KeyQueued) InjectKey('Q');
    const std::vector<uint8_t> snapshot = EncodeSnapshot();
    constexpr uint64_t More = 150000;
    Run(More);
    const uint32_t expected = MachineHash();
    if (at == At::KeyQueued) {
      EXPECT_NE(Row(5).find('Q'), std::string::npos) << Dump();
    }

    std::string error;
    ASSERT_TRUE(ApplySnapshot(snapshot, &error)) << error;
    if (at == At::InStop) {
      EXPECT_TRUE(SpecialFlags.load() & FlagStop);
    }
    if (at == At::KeyQueued) {
      EXPECT_EQ(KeyQueue.Count(), 1);
    }
    Run(More);
    EXPECT_EQ(MachineHash(), expected) << Dump();
  }
}

}  // namespace
}  // namespace firmware_test
