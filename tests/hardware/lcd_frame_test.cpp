// The display switch and the 160 x 160 frame at LSSA, as the window and a screenshot read it.
#include <cstring>

#include "device_fixture.h"
#include "hardware/lcd.h"

namespace {

// Checks ReadLcdFrame, which copies the picture at the address in LSSA to a buffer and tells
// whether the display is off, shows a frame or has no picture there. Show prepares a read by
// switching the display on and setting the address. It also fills the buffer with 0xEE, so bytes
// that a read fails to write stand out.
class LcdFrame : public Device {
 protected:
  uint8_t frame[LcdFrameBytes];
  void Show(uint32_t address) {
    DevicePutByte(reg::PFDATA, LcdOn);
    DevicePutLong(reg::LSSA, address);
    std::memset(frame, 0xEE, sizeof frame);
  }
};

TEST_F(LcdFrame, DisplayOffReadsNoFrame) {
  DevicePutLong(reg::LSSA, 0xFFFFF000);  // would be no picture if it were read
  std::memset(frame, 0xEE, sizeof frame);
  EXPECT_EQ(ReadLcdFrame(frame), LcdPicture::Off);
  EXPECT_EQ(frame[0], 0xEE);
  // 0xEF sets every bit except bit 4, so no other bit of PFDATA may switch the display on.
  DevicePutByte(reg::PFDATA, 0xEF);
  EXPECT_EQ(ReadLcdFrame(frame), LcdPicture::Off);
}

TEST_F(LcdFrame, PixelsAreRowsOfTwentyBytesMostSignificantBitLeft) {
  constexpr uint32_t base = 0x10002000;
  Show(base);
  DevicePutByte(base, 0x80);        // top-left pixel
  DevicePutByte(base + 19, 0x01);   // top-right pixel
  // The bottom row is row 159 and starts at 159 * 20 = 3180.
  DevicePutByte(base + 3180, 0xF0); // leftmost four of the bottom row
  DevicePutByte(base + 3199, 0x01); // bottom-right pixel
  DevicePutByte(base + 3200, 0xFF); // past the frame
  ASSERT_EQ(ReadLcdFrame(frame), LcdPicture::Frame);
  uint8_t expected[LcdFrameBytes] = {};
  expected[0] = 0x80;
  expected[19] = 0x01;
  expected[3180] = 0xF0;
  expected[3199] = 0x01;
  EXPECT_EQ(std::memcmp(frame, expected, sizeof frame), 0);

  DevicePutWord(reg::LXMAX, 0x0100);  // the geometry is fixed
  DevicePutByte(reg::LPICF, 0x04);
  uint8_t again[LcdFrameBytes];
  // The geometry registers changed after the first read, yet the same 3200 bytes must come back.
  ASSERT_EQ(ReadLcdFrame(again), LcdPicture::Frame);
  EXPECT_EQ(std::memcmp(frame, again, sizeof frame), 0);
}

TEST_F(LcdFrame, FrameMustLieWhollyInRamOrRom) {
  struct Case {
    const char* name;
    uint32_t address;
    LcdPicture picture;
  };
  const uint32_t ram_end = 0x10000000 + RamBytes;
  // A frame may end exactly at the end of its block, but two bytes more are too many. The ROM case
  // has only 100 of its 3200 bytes inside.
  const Case cases[] = {
      {"start of RAM", 0x10000000, LcdPicture::Frame},
      {"ends at the end of RAM", ram_end - LcdFrameBytes, LcdPicture::Frame},
      {"runs past the end of RAM", ram_end - LcdFrameBytes + 2, LcdPicture::NoPicture},
      {"last word of RAM", ram_end - 2, LcdPicture::NoPicture},
      {"past RAM", ram_end, LcdPicture::NoPicture},
      {"ROM", 0x10C00000, LcdPicture::Frame},
      {"runs past the end of ROM", 0x10C80000 - 100, LcdPicture::NoPicture},
      {"register block", 0xFFFFF000, LcdPicture::NoPicture},
      {"host window", 0x00010000, LcdPicture::NoPicture},
      {"unmapped", 0x20000000, LcdPicture::NoPicture},
  };
  for (const Case& c : cases) {
    Show(c.address);
    EXPECT_EQ(ReadLcdFrame(frame), c.picture) << c.name;
  }
}

}  // namespace
