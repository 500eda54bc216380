// Pending, mask and status registers, the priority order of the sources, the software
// clears through ISR and the lock shared with the window thread's input.
#include <thread>

#include "device_fixture.h"

namespace {

using InterruptController = Device;

TEST_F(InterruptController, AfterResetEverySourceIsMasked) {
  SpecialFlags.store(0);
  PenEvent(1, 10, 20);
  EXPECT_EQ(Ipr(), uint32_t(IntPen));
  EXPECT_EQ(Isr(), 0u);
  EXPECT_EQ(InterruptLevel(), -1);
  EXPECT_EQ(SpecialFlags.load() & FlagIntRequest, 0u);

  DevicePutWord(reg::IMR, 0x00EF);  // unmask bit 20 (high half)
  EXPECT_EQ(DeviceGetLong(reg::IMR), 0x00EFFFFFu);
  EXPECT_EQ(Isr(), uint32_t(IntPen));
  EXPECT_EQ(InterruptLevel(), 5);
  EXPECT_NE(SpecialFlags.load() & FlagIntRequest, 0u);
}

TEST_F(InterruptController, MaskHalvesAndWholeAgree) {
  DevicePutLong(reg::IMR, 0x00123456);
  EXPECT_EQ(DeviceGetWord(reg::IMR), 0x0012u);
  EXPECT_EQ(DeviceGetWord(reg::IMR + 2), 0x3456u);
  DevicePutWord(reg::IMR + 2, 0xFFFD);  // unmask timer 2 alone
  EXPECT_EQ(DeviceGetLong(reg::IMR), 0x0012FFFDu);
  DevicePutWord(reg::IWR + 2, 0x0001);
  EXPECT_EQ(DeviceGetLong(reg::IWR), 0x00FF0001u);
}

TEST_F(InterruptController, PendingWordAndLongReadsAgree) {
  HotSyncButton(1);
  PenEvent(1, 0, 0);
  EXPECT_EQ(DeviceGetWord(reg::IPR), Ipr() >> 16);
  EXPECT_EQ(Ipr(), 0x00110000u);
  DevicePutLong(reg::IMR, 0);
  EXPECT_EQ(DeviceGetWord(reg::ISR), 0x0011u);
  EXPECT_EQ(DeviceGetWord(reg::ISR + 2), 0x0000u);
}

// Each half of IPR, ISR and IMR reads the same at every width (a byte, a word or the long).
TEST_F(InterruptController, EveryWidthReadsItsHalf) {
  HotSyncButton(1);                           // IRQ1: bit 16
  Chip.IPR.fetch_or(IntTimer2 | IntUart);     // bits 1 and 2
  DevicePutLong(reg::IMR, 0x00FEFFF9);        // all but IRQ1, timer 2 and the UART masked
  struct Case {
    const char* name;
    uint32_t address, whole;
  };
  const Case cases[] = {
      {"IPR", reg::IPR, 0x00010006},
      {"ISR", reg::ISR, 0x00010006},
      {"IMR", reg::IMR, 0x00FEFFF9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceGetLong(c.address), c.whole);
    EXPECT_EQ(DeviceGetWord(c.address), c.whole >> 16);
    EXPECT_EQ(DeviceGetWord(c.address + 2), c.whole & 0xFFFF);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(DeviceGetByte(c.address + i), (c.whole >> (24 - 8 * i)) & 0xFF) << "byte " << i;
  }
}

TEST_F(InterruptController, LevelOfTheHighestPendingSource) {
  struct Case {
    uint32_t status;
    int level;
  };
  const Case cases[] = {
      {0x00000000, -1}, {0x00800000, 7}, {0x00810000, 7}, {0x00400000, 6}, {0x00200000, 6},
      {0x00080000, 6},  {0x00100000, 5}, {0x00100002, 5}, {0x00000001, 4}, {0x00000002, 4},
      {0x00000004, 4},  {0x00000080, 4}, {0x00008000, 4}, {0x00040000, 3}, {0x00020000, 2},
      {0x00010000, 1},  {0x00030000, 2}, {0x00000020, -1}, {0xFF000000, -1},
  };
  for (const Case& c : cases) {
    Chip.ISR.store(c.status);
    EXPECT_EQ(InterruptLevel(), c.level) << std::hex << c.status;
  }
}

TEST_F(InterruptController, VectorBaseDropsTheLowThreeBits) {
  DevicePutByte(reg::IVR, 0x47);
  EXPECT_EQ(InterruptVectorBase(), 0x40);
}

TEST_F(InterruptController, SoftwareClearsThroughIsrNeedTheirIcrBit) {
  constexpr uint32_t external = IntIrq1 | IntIrq2 | IntIrq3 | IntIrq6 | IntIrq7;
  struct Case {
    const char* name;
    uint16_t icr;
    int width;
    uint32_t address, value, left;
  };
  const Case cases[] = {
      {"no ICR bit: IRQ7 alone", 0x0000, 4, reg::ISR, 0x00FF0000, external & ~IntIrq7},
      {"ICR bit 15: also IRQ1", 0x8000, 4, reg::ISR, 0x00FF0000, IntIrq2 | IntIrq3 | IntIrq6},
      {"all four ICR bits", 0xF000, 4, reg::ISR, 0x00FF0000, 0},
      {"ICR set, value bit clear", 0xF000, 4, reg::ISR, 0x00020000, external & ~IntIrq2},
      {"word write uses bits 7..0", 0x4000, 2, reg::ISR, 0x00A2, IntIrq1 | IntIrq3 | IntIrq6},
      {"long write ignores low bits", 0xF000, 4, reg::ISR, 0x0000FFFF, external},
      {"word write to the low half", 0xF000, 2, reg::ISR + 2, 0xFFFF, external},
  };
  for (const Case& c : cases) {
    HardwareReset();
    Chip.IPR.store(external | IntPen);
    DevicePutLong(reg::IMR, 0);
    DevicePutWord(reg::ICR, c.icr);
    if (c.width == 4)
      DevicePutLong(c.address, c.value);
    else
      DevicePutWord(c.address, c.value);
    EXPECT_EQ(Ipr(), c.left | IntPen) << c.name;
    EXPECT_EQ(Isr(), c.left | IntPen) << c.name;  // each clear updates ISR
  }
}

TEST_F(InterruptController, ChangesFromTwoThreadsAreNeverLost) {
  // The window thread moves the pen while the emulation thread raises and clears timer 2;
  // a read-modify-write of IPR outside the lock would lose one side's bit. (Timer 2 on the
  // system clock, a compare every instruction of four cycles.)
  DevicePutWord(reg::TCTL2, 0x0013);
  DevicePutWord(reg::TCMP2, MinInstructionCycles);
  std::thread window([] {
    for (int i = 0; i < 20000; ++i) PenEvent(i & 1, 1, 1);
  });
  for (int i = 0; i < 20000; ++i) {
    HardwareTick(0);
    DeviceGetWord(reg::TSTAT2);
    DevicePutWord(reg::TSTAT2, 0);
  }
  HardwareTick(0);
  window.join();
  EXPECT_EQ(Ipr(), uint32_t(IntPen | IntTimer2));
}

}  // namespace
