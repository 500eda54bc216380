// The system register block through the RegisterBank dispatchers: power-on values, what
// each register stores, and the fallbacks for accesses no register serves.
#include <chrono>

#include "device_fixture.h"

namespace {

using RegisterBlock = Device;

// Exercises the register block through tables of accesses, where Read and Write pick the device
// function from the width. The tests cover reset values, the bits a register keeps, and accesses
// whose width differs from that of the register. Writes that no register serves are recorded in
// Tones, so an empty Tones shows that each write found a register, even one that ignores the
// value. Reads leave no tone.
struct Access {
  const char* name;
  uint32_t address;
  int width;  // 1, 2 or 4 bytes
};

// The result is widened to 32 bits so that one table can compare registers of all three widths. A
// width other than 1 or 2 is read as a long.
uint32_t Read(const Access& r) {
  switch (r.width) {
    case 1: return DeviceGetByte(r.address);
    case 2: return DeviceGetWord(r.address);
    default: return DeviceGetLong(r.address);
  }
}

// The value is passed on whole, and narrowing is left to the called function: PowerOnValues hands
// 0x5A5A5A5A to byte and word registers too.
void Write(const Access& r, uint32_t value) {
  switch (r.width) {
    case 1: DevicePutByte(r.address, value); break;
    case 2: DevicePutWord(r.address, value); break;
    default: DevicePutLong(r.address, value); break;
  }
}

TEST_F(RegisterBlock, PowerOnValues) {
  struct Case {
    Access r;
    uint32_t reset;
  };
  // Some registers are reached by their offset from a neighbour. The chip selects are longs, so
  // CSA3 is at CSA0 + 3 * 4 = CSA0 + 12.
  const Case cases[] = {
      {{"SCR", reg::SCR, 1}, 0x0C},
      {{"GRPBASEA", reg::GRPBASEA, 2}, 0},
      {{"GRPMASKC", reg::GRPMASKC, 2}, 0},
      {{"CSA0", reg::CSA0, 4}, 0x00010006},
      {{"CSA3", reg::CSA0 + 12, 4}, 0x00010006},
      {{"CSC0", reg::CSC0, 4}, 0x00010006},
      {{"CSC3", reg::CSC0 + 12, 4}, 0x00010006},
      {{"PLLCR", reg::PLLCR, 2}, 0x2400},
      {{"PCTLR", reg::PCTLR, 1}, 0x1F},
      {{"IVR", reg::IVR, 1}, 0},
      {{"ICR", reg::ICR, 2}, 0},
      {{"IMR", reg::IMR, 4}, 0x00FFFFFF},
      {{"IWR", reg::IWR, 4}, 0x00FFFFFF},
      {{"ISR", reg::ISR, 4}, 0},
      {{"IPR", reg::IPR, 4}, 0},
      {{"PCDIR", reg::PCDIR, 1}, 0},
      {{"PDDATA", reg::PDDATA, 1}, 0},
      {{"PDPUEN", reg::PDPUEN, 1}, 0xFF},
      {{"PDIRQEN", reg::PDIRQEN, 1}, 0},
      {{"PFDATA", reg::PFDATA, 1}, 0},
      {{"PFPUEN", reg::PFPUEN, 1}, 0xFF},
      {{"PFSEL", reg::PFSEL, 1}, 0xFF},
      {{"PGDIR", reg::PGDIR, 1}, 0},
      {{"PGSEL", reg::PGDIR + 3, 1}, 0xFF},
      {{"PKPUEN", reg::PKDIR + 2, 1}, 0xFF},
      {{"PMDATA", reg::PMDIR + 1, 1}, 0},
      {{"PMSEL", reg::PMDIR + 3, 1}, 0xFF},
      {{"PWMC", reg::PWMC, 2}, 0},
      {{"TCTL1", reg::TCTL1, 2}, 0},
      {{"TCMP1", reg::TCMP1, 2}, 0xFFFF},
      {{"TCTL2", reg::TCTL2, 2}, 0},
      {{"TCMP2", reg::TCMP2, 2}, 0xFFFF},
      {{"TSTAT2", reg::TSTAT2, 2}, 0},
      {{"WCSR", reg::WCSR, 2}, 0},
      {{"SPIMCONT", reg::SPIMCONT, 2}, 0},
      {{"USTCNT", reg::USTCNT, 2}, 0},
      {{"UBAUD", reg::UBAUD, 2}, 0x003F},
      {{"UMISC", reg::UMISC, 2}, 0},
      {{"LSSA", reg::LSSA, 4}, 0},
      {{"LVPW", reg::LVPW, 1}, 0xFF},
      {{"LXMAX", reg::LXMAX, 2}, 0x03FF},
      {{"LYMAX", reg::LYMAX, 2}, 0x01FF},
      {{"LCWCH", reg::LCWCH, 2}, 0x0101},
      {{"LBLKC", reg::LBLKC, 1}, 0x7F},
      {{"LCKCON", reg::LCKCON, 1}, 0x40},
      {{"LLBAR", reg::LLBAR, 1}, 0x3E},
      {{"LOTCR", reg::LOTCR, 1}, 0x3F},
      {{"LFRCM", reg::LFRCM, 1}, 0xB9},
      {{"LGPMR", reg::LGPMR, 2}, 0x1073},
      {{"RTCALRM", reg::RTCALRM, 4}, 0},
      {{"RTCCTL", reg::RTCCTL, 2}, 0},
  };
  // Everything written first, so that a reset which forgets a register shows.
  for (const Case& c : cases) Write(c.r, 0x5A5A5A5A);
  HardwareReset();
  for (const Case& c : cases) EXPECT_EQ(Read(c.r), c.reset) << c.r.name;
}

TEST_F(RegisterBlock, RegistersStoreWhatIsWritten) {
  struct Case {
    Access r;
    uint32_t written, read;
  };
  // The two values differ where a register does not simply store: SCR masks 0xFF to 0x1F, PCDATA
  // turns 0x01 into 0x11 by setting bit 4, and RTCCTL cuts 0x1280 to 0x80.
  const Case cases[] = {
      {{"SCR keeps bits 4..0", reg::SCR, 1}, 0xFF, 0x1F},
      {{"GRPBASEC", reg::GRPBASEC, 2}, 0x1234, 0x1234},
      {{"CSA2", reg::CSA0 + 8, 4}, 0x12345678, 0x12345678},
      {{"CSC1", reg::CSC0 + 4, 4}, 0x87654321, 0x87654321},
      {{"ICR", reg::ICR, 2}, 0xF000, 0xF000},
      {{"IWR", reg::IWR, 4}, 0x00123456, 0x00123456},
      {{"PCDATA reads bit 4 set", reg::PCDATA, 1}, 0x01, 0x11},
      {{"PDPOL", reg::PDPOL, 1}, 0xA5, 0xA5},
      {{"PFDIR", reg::PFDIR, 1}, 0x3C, 0x3C},
      {{"PKDATA", reg::PKDIR + 1, 1}, 0x77, 0x77},
      {{"PWMW", reg::PWMW, 2}, 0xBEEF, 0xBEEF},
      {{"TPRER2", reg::TPRER2, 2}, 0x00FF, 0x00FF},
      {{"WCSR", reg::WCSR, 2}, 0x0003, 0x0003},
      {{"WCN is cleared by any write", reg::WCN, 2}, 0x1234, 0},
      {{"UBAUD", reg::UBAUD, 2}, 0x0123, 0x0123},
      {{"LSSA", reg::LSSA, 4}, 0x10002000, 0x10002000},
      {{"LPXCD", reg::LPXCD, 1}, 0x02, 0x02},
      {{"LCYP", reg::LCYP, 2}, 0x00A0, 0x00A0},
      {{"RTCALRM", reg::RTCALRM, 4}, 0x0A0B000C, 0x0A0B000C},
      {{"RTCCTL keeps the low byte", reg::RTCCTL, 2}, 0x1280, 0x80},
      {{"RTCIENR", reg::RTCIENR, 2}, 0x00FF, 0xFF},
  };
  // Each register is read right after its own write, so this loop does not show whether a later
  // row disturbs an earlier register.
  for (const Case& c : cases) {
    Write(c.r, c.written);
    EXPECT_EQ(Read(c.r), c.read) << c.r.name;
  }
  EXPECT_TRUE(Tones.empty());
}

TEST_F(RegisterBlock, ClockInterruptStatusClearsTheBitsWrittenAsOne) {
  DevicePutWord(reg::RTCISR, 0xFF);  // clearing: nothing can set it but the chip
  EXPECT_EQ(DeviceGetWord(reg::RTCISR), 0u);
}

TEST_F(RegisterBlock, PllStatusAlternatesBitFifteen) {
  // The reads are separate statements because each one changes the state, and their order must be
  // fixed. The XOR must be exactly 0x8000, so the other fifteen bits have to stay the same.
  uint32_t first = DeviceGetWord(reg::PLLFSR);
  uint32_t second = DeviceGetWord(reg::PLLFSR);
  EXPECT_EQ(first ^ second, 0x8000u);
  EXPECT_EQ(first & 0x7FFF, 0x0123u);
}

TEST_F(RegisterBlock, WordReadsNoRegisterServesGiveAllOnes) {
  // (TCR1 and TCR2, the timers' capture registers, among them.)
  for (uint32_t address : {0xFFFFF606u, 0xFFFFF612u, 0xFFFF0000u, 0xFFFFFFFEu})
    EXPECT_EQ(DeviceGetWord(address), 0xFFFFu) << std::hex << address;
}

TEST_F(RegisterBlock, LongAccessesToWordRegistersSplitIntoTwoWords) {
  // The high word goes to the given address and the low word to the address plus 2, which is
  // TPRER1.
  DevicePutLong(reg::TCTL1, 0x00110022);
  EXPECT_EQ(DeviceGetWord(reg::TCTL1), 0x0011u);
  EXPECT_EQ(DeviceGetWord(reg::TPRER1), 0x0022u);
  EXPECT_EQ(DeviceGetLong(reg::TCTL1), 0x00110022u);
  // A register next to an unserved word: the unserved half reads 0xFFFF.
  EXPECT_EQ(DeviceGetLong(reg::TCMP1), 0xFFFFFFFFu);
  // TCMP1 is 0xFFFF after a reset, so the read above cannot tell it from the unserved half. With
  // 0x1234 stored the two halves differ.
  DevicePutWord(reg::TCMP1, 0x1234);
  EXPECT_EQ(DeviceGetLong(reg::TCMP1), 0x1234FFFFu);
  // Odd long addresses act on the words holding them.
  EXPECT_EQ(DeviceGetLong(reg::TCTL1 + 1), 0x00110022u);
  EXPECT_TRUE(Tones.empty());
}

TEST_F(RegisterBlock, ByteReadsOfWordRegistersTakeTheirHalf) {
  // Bytes follow the big-endian order of the device: the even address gives the high byte 0xAB and
  // the odd one the low byte 0xCD.
  DevicePutWord(reg::TCMP2, 0xABCD);
  EXPECT_EQ(DeviceGetByte(reg::TCMP2), 0xABu);
  EXPECT_EQ(DeviceGetByte(reg::TCMP2 + 1), 0xCDu);
  EXPECT_EQ(DeviceGetByte(0xFFFF1235), 0xFFu);
}

TEST_F(RegisterBlock, ClockControlBytesServeOnlyTheirOwnRules) {
  // Byte writes and reads at this address reach different halves. The write sets the low byte of
  // the register, so 0x85 is read back at the address plus 1.
  DevicePutByte(reg::RTCCTL, 0x85);            // a byte write at the register's address
  EXPECT_EQ(DeviceGetWord(reg::RTCCTL), 0x0085u);
  EXPECT_EQ(DeviceGetByte(reg::RTCCTL), 0x00u);  // high byte of the zero-extended word
  EXPECT_EQ(DeviceGetByte(reg::RTCCTL + 1), 0x85u);
  EXPECT_TRUE(Tones.empty());
  DevicePutByte(reg::RTCCTL + 1, 0x01);  // not served
  EXPECT_EQ(DeviceGetWord(reg::RTCCTL), 0x0085u);
  // Only the write to the odd address was unserved, so it alone adds a tone.
  EXPECT_EQ(Tones.size(), 1u);
}

TEST_F(RegisterBlock, UnservedWritesAreIgnoredWithTheDiagnosticTone) {
  DevicePutWord(reg::IPR + 2, 0x1234);
  EXPECT_EQ(DeviceGetWord(0xFFFFF606), 0xFFFFu);  // TCR1: nothing to capture
  DevicePutByte(reg::UTX, 0x41);  // only the low byte of UTX takes byte writes
  DevicePutWord(reg::IPR, 0xFFFF);  // IPR takes no word writes
  DevicePutLong(0xFFFFF000 + 0x0408, 0x12345678);  // two unserved words
  EXPECT_EQ(Ipr(), 0u);
  // IPR + 2, UTX and IPR give one tone each, and the long gives two because it splits into two
  // unserved words. The read of TCR1 adds none, which makes five.
  const std::vector<std::pair<int, int>> expected(5, {1000, 100});
  EXPECT_EQ(Tones, expected);
}

TEST_F(RegisterBlock, IgnoredWritesTheRegistersServeMakeNoTone) {
  // The width decides whether a write is served: IPR accepts a long and silently ignores it, while
  // a word write to the same address sounds the tone.
  DevicePutLong(reg::IPR, 0xFFFFFFFF);
  DevicePutWord(reg::ISR + 2, 0xFFFF);
  // Writing the receive register must not look like a received byte, so the read below still gives
  // 0.
  DevicePutWord(reg::URX, 0x2041);
  EXPECT_EQ(Ipr(), 0u);
  EXPECT_EQ(DeviceGetByte(reg::URX), 0u);
  EXPECT_TRUE(Tones.empty());
}

TEST_F(RegisterBlock, WithoutASoundDeviceUnservedWritesDoNotHoldTheDeviceUp) {
  // This takes away the recorder that fills Tones. The assertion then stops the test if a tone
  // device is still reported, since the timing would measure a different case.
  SetToneFunction(nullptr);
  ASSERT_FALSE(HasToneDevice());
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) DevicePutWord(0xFFFFF408, i);  // 5 s if each waited 100 ms
  // The limit is well under the five seconds of full waits but leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(RegisterBlock, ResetClearsSpecialFlags) {
  // Two different flags are set, so a reset that cleared only the interrupt request would fail.
  SpecialFlags.fetch_or(FlagIntRequest | FlagStop);
  HardwareReset();
  EXPECT_EQ(SpecialFlags.load(), 0u);
}

}  // namespace
