// The device address map and the behaviour of each kind of bank.
#include <gtest/gtest.h>

#include "hardware/host_access.h"
#include "hardware/memory.h"

namespace {

// Drives the device access functions through the address map: RAM at 0x10000000 with its mirror at
// 0, ROM at 0x10C00000, the host window from 0x00010000 and unmapped space. Each test starts with
// 1 MB of blank RAM and no image files. The host window is shared state that points to a test's
// local array, so TearDown must remove it before the next test.
class MemoryBanks : public ::testing::Test {
 protected:
  void SetUp() override { MemoryInitBlank(1024 * 1024); }
  void TearDown() override { SetHostWindow(nullptr, 0); }
};

TEST_F(MemoryBanks, RamIsBigEndianHostWords) {
  DevicePutLong(0x10000000, 0x12345678);
  EXPECT_EQ(RamImage[0], 0x1234);
  EXPECT_EQ(RamImage[1], 0x5678);
  EXPECT_EQ(DeviceGetByte(0x10000000), 0x12u);
  EXPECT_EQ(DeviceGetByte(0x10000003), 0x78u);
  DevicePutByte(0x10000001, 0xAB);
  EXPECT_EQ(DeviceGetWord(0x10000000), 0x12ABu);
  // An odd word address acts on the word that holds it.
  EXPECT_EQ(DeviceGetWord(0x10000001), 0x12ABu);
}

TEST_F(MemoryBanks, BankZeroMirrorsTheStartOfRam) {
  DevicePutLong(0x10000004, 0xCAFEF00D);
  EXPECT_EQ(DeviceGetLong(0x00000004), 0xCAFEF00Du);
}

TEST_F(MemoryBanks, AddressesPastRamReadZero) {
  EXPECT_EQ(DeviceGetLong(0x10100000), 0u);
  DevicePutLong(0x10100000, 1);
  EXPECT_EQ(DeviceGetLong(0x10100000), 0u);
  // Unmapped addresses have no host word, so callers must check for null before they use the
  // pointer.
  EXPECT_EQ(DeviceTranslate(0x10100000), nullptr);
  EXPECT_EQ(DeviceGetLong(0xFFFEF000), 0u);
}

TEST_F(MemoryBanks, RomIgnoresDeviceWritesButNotTranslatedOnes) {
  // RomImage is indexed in words, so word 8 is the device address 0x10C00010.
  RomImage[8] = 0xBEEF;
  DevicePutByte(0x10C00010, 0x00);
  DevicePutWord(0x10C00010, 0x0000);
  DevicePutLong(0x10C00010, 0);
  EXPECT_EQ(DeviceGetByte(0x10C00010), 0xBEu);
  EXPECT_EQ(DeviceGetWord(0x10C00010), 0xBEEFu);
  *DeviceTranslate(0x10C00010) = 0x4AFC;
  EXPECT_EQ(DeviceGetWord(0x10C00010), 0x4AFCu);
}

TEST_F(MemoryBanks, LongAtTheLastWordWrapsInsideTheBlock) {
  // The second half of a long at the last word comes from offset 0 of the same block, which gives
  // 0x2222 followed by 0x1111.
  RamImage[0] = 0x1111;
  DevicePutWord(0x10000000 + RamBytes - 2, 0x2222);
  EXPECT_EQ(DeviceGetLong(0x10000000 + RamBytes - 2), 0x22221111u);
  DevicePutLong(0x10000000 + RamBytes - 2, 0xAAAABBBB);
  EXPECT_EQ(RamImage[0], 0xBBBB);
  RomImage[0] = 0x3333;
  RomImage[RomBytes / 2 - 1] = 0x4444;
  EXPECT_EQ(DeviceGetLong(0x10C7FFFE), 0x44443333u);
}

TEST_F(MemoryBanks, CheckRange) {
  struct Case { uint32_t address, size; bool inside; };
  // The offset plus the size must stay below the block size: in ROM 0x7FFFF passes and 0x80000
  // does not.
  const Case cases[] = {
      {0x10000000, 4, true},
      {0x10000000 + 1024 * 1024 - 4, 4, false},  // ends exactly at the end: strictly less
      {0x10000000 + 1024 * 1024 - 5, 4, true},
      {0x10C00000, 0x7FFFF, true},
      {0x10C00000, 0x80000, false},
      {0x10100000, 1, false},
      {0xFFFFF000, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeviceCheckRange(c.address, c.size), c.inside) << std::hex << c.address;
}

TEST_F(MemoryBanks, HostWindow) {
  EXPECT_EQ(DeviceGetLong(0x00010000), 0u);
  EXPECT_FALSE(DeviceCheckRange(0x00010000, 4));
  uint8_t buffer[6] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
  SetHostWindow(buffer, sizeof buffer);
  EXPECT_EQ(DeviceGetLong(0x00010000), 0xDEADBEEFu);
  EXPECT_EQ(DeviceGetWord(0x00010001), 0xADBEu);  // odd addresses are not rounded
  // The range check passes once a window is set, even at an offset far beyond the six bytes of the
  // buffer.
  EXPECT_TRUE(DeviceCheckRange(0x00050000, 100));
  EXPECT_EQ(DeviceTranslate(0x00010000), nullptr);
  // Beyond the buffer's length: reads 0, writes ignored.
  EXPECT_EQ(DeviceGetLong(0x00010004), 0x01020000u);
  EXPECT_EQ(DeviceGetByte(0x0010FFFF), 0u);
  // The word starts at offset 5, so its high byte lands in the last element and its low byte falls
  // past the length and is dropped.
  DevicePutWord(0x00010005, 0xFFFF);
  EXPECT_EQ(buffer[5], 0xFF);
  DevicePutLong(0x00010000, 0x11223344);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[3], 0x44);
}

TEST_F(MemoryBanks, SmallRamHasNoBanksAtRamBase) {
  MemoryInitBlank(32 * 1024);
  DevicePutWord(0x00000000, 0x5555);
  // 0x8000 is 32 KB, so this address comes back to offset 0.
  EXPECT_EQ(DeviceGetWord(0x00008000), 0x5555u);  // bank 0 wraps the 32 KB
  EXPECT_EQ(DeviceGetWord(0x10000000), 0u);
}

}  // namespace
