// Palm OS calls answered on the host: the key event from the typed-key queue and the tone.
#include <cstring>

#include "device_fixture.h"

namespace {

class SystemTraps : public Device {
 protected:
  static constexpr uint32_t stack = 0x10008000;
  static constexpr uint32_t record = 0x10009000;
  void SetUp() override {
    Device::SetUp();
    Regs.a[7] = stack;
    for (uint32_t i = 0; i < 16; i += 2) DevicePutWord(record + i, 0xEEEE);
  }
  static void Arguments(uint32_t first, uint32_t second) {
    DevicePutLong(stack, first);
    DevicePutLong(stack + 4, second);
  }
  static void SoundCommand(uint8_t command, uint32_t frequency, uint16_t milliseconds) {
    DevicePutWord(record, uint16_t(command << 8));
    DevicePutLong(record + 2, frequency);
    DevicePutWord(record + 6, milliseconds);
  }
};

TEST_F(SystemTraps, EventFetchWithNoTypedKeyGoesToPalmOs) {
  Arguments(record, 0);
  EXPECT_FALSE(SystemTrapIntercept(0xA11D));
  EXPECT_EQ(DeviceGetWord(record), 0xEEEEu);
}

TEST_F(SystemTraps, TypedKeyBecomesAKeyDownEvent) {
  InjectKey(0x61);
  InjectKey(0xE9);
  Arguments(record, 0);
  CpuRegisters before = Regs;
  ASSERT_TRUE(SystemTrapIntercept(0xA11D));
  const uint16_t expected[8] = {4, 0xEEEE, 0xEEEE, 0xEEEE, 0x61, 0, 0, 0xEEEE};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(DeviceGetWord(record + 2 * i), expected[i]) << i;
  EXPECT_EQ(std::memcmp(&before, &Regs, sizeof Regs), 0);
  ASSERT_TRUE(SystemTrapIntercept(0xA11D));
  EXPECT_EQ(DeviceGetWord(record + 8), 0xE9u);
  EXPECT_FALSE(SystemTrapIntercept(0xA11D));
}

TEST_F(SystemTraps, EventRecordOutsideWritableRamIsLeftToPalmOs) {
  InjectKey('k');
  const uint32_t ram_end = 0x10000000 + RamBytes;
  for (uint32_t address : {0xFFFFF000u, 0x20000000u, 0x00010000u, 0x10C00000u, ram_end - 8}) {
    Arguments(address, 0);
    EXPECT_FALSE(SystemTrapIntercept(0xA11D)) << std::hex << address;
  }
  EXPECT_EQ(KeyQueue.Count(), 1);  // the key waits for a usable record
  EXPECT_EQ(DeviceGetWord(0x10C00000), 0u);
  Arguments(ram_end - 14, 0);  // the record fits exactly
  EXPECT_TRUE(SystemTrapIntercept(0xA11D));
}

TEST_F(SystemTraps, SoundCommandOnePlaysATone) {
  SoundCommand(1, 440, 200);
  Arguments(0, record);
  EXPECT_TRUE(SystemTrapIntercept(0xA233));
  const std::vector<std::pair<int, int>> expected = {{440, 200}};
  EXPECT_EQ(Tones, expected);
}

TEST_F(SystemTraps, OtherSoundCommandsAndUnusableRecordsGoToPalmOs) {
  SoundCommand(2, 440, 200);
  Arguments(0, record);
  EXPECT_FALSE(SystemTrapIntercept(0xA233));
  SoundCommand(1, 440, 200);
  for (uint32_t address : {0xFFFFF000u, 0x20000000u, 0x10000000u + RamBytes - 4}) {
    Arguments(0, address);
    EXPECT_FALSE(SystemTrapIntercept(0xA233)) << std::hex << address;
  }
  EXPECT_TRUE(Tones.empty());
}

TEST_F(SystemTraps, OtherTrapsGoToPalmOs) {
  InjectKey('k');
  Arguments(record, record);
  SoundCommand(1, 440, 200);
  for (uint16_t trap : {0xA000, 0xA11C, 0xA11E, 0xA232, 0xA234, 0xFFFF})
    EXPECT_FALSE(SystemTrapIntercept(trap)) << std::hex << trap;
  EXPECT_TRUE(Tones.empty());
  EXPECT_EQ(KeyQueue.Count(), 1);
}

}  // namespace
