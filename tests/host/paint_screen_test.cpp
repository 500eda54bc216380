// Painting the device screen: colours, pixels, zoom, the display switched off, and
// redrawing only what changed.
#include <QImage>
#include <QPainter>
#include <QTest>

#include "fake_device.h"
#include "host/display_window.h"
#include "host/pictures.h"
#include "host/screen_render.h"

namespace {

using PaintScreen = WindowTest;

// The fixed RGB32 format lets images from different sources be compared with == whatever format
// grab returns.
QImage Grab(PilotDisplay& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

// One bit per pixel, 20 bytes per row of 160, the leftmost pixel in the top bit: (10, 10) is byte
// 10 * 20 + 1 = 201 with mask 0x80 >> 2 = 0x20. Bits are only ever set here; Install clears the
// frame before the next test.
void SetPixel(int x, int y) { FakeDevice::frame[y * 20 + x / 8] |= uint8_t(0x80 >> (x % 8)); }

// The plain skin is white in every case. With the realistic one the lit colour needs the backlight
// on and a display that is not Off, so NoPicture with the backlight on still shows the lit glass.
TEST_F(PaintScreen, BackgroundColourBySkinBacklightAndDisplaySwitch) {
  const QColor white(255, 255, 255), unlit(84, 108, 85), lit(100, 240, 220);
  const struct {
    uint32_t realistic, backlight;
    LcdPicture picture;
    QColor expected;
  } cases[] = {
      {0, 0, LcdPicture::Frame, white},      {0, 1, LcdPicture::Frame, white},
      {0, 1, LcdPicture::Off, white},        {1, 0, LcdPicture::Frame, unlit},
      {1, 1, LcdPicture::Frame, lit},        {1, 1, LcdPicture::Off, unlit},
      {1, 0, LcdPicture::Off, unlit},        {1, 1, LcdPicture::NoPicture, lit},
  };
  for (const auto& c : cases) {
    Settings s;
    s.Realistic = c.realistic;
    s.Backlight = c.backlight;
    FakeDevice::picture = c.picture;
    std::memset(FakeDevice::frame, 0xFF, sizeof FakeDevice::frame);  // ignored unless Frame
    if (c.picture == LcdPicture::Frame) std::memset(FakeDevice::frame, 0, sizeof FakeDevice::frame);
    PilotDisplay w(s);
    QImage img = Grab(w);
    QRect screen = w.Geometry().screen;
    // The whole screen area is one colour.
    for (QPoint p : {screen.topLeft(), screen.bottomRight(), screen.center()})
      EXPECT_EQ(At(img, p.x(), p.y()), c.expected)
          << "realistic " << c.realistic << " backlight " << c.backlight << " picture "
          << int(c.picture);
  }
}

TEST_F(PaintScreen, FrameBitsLandOnTheRightPixelsAtBothZooms) {
  SetPixel(0, 0);      // byte 0, bit 7
  SetPixel(159, 0);    // byte 19, bit 0
  SetPixel(3, 159);    // byte 3180: the bottom row's leftmost bytes
  for (uint32_t scale : {1u, 2u}) {
    Settings s;
    s.Scale = scale;
    PilotDisplay w(s);
    QImage img = Grab(w);
    const QPoint o = w.Geometry().screen.topLeft();
    const int k = int(scale);
    // True only if the whole block is black, so a false answer means that at least one host pixel
    // of it is not. At zoom 2 device pixel (159, 0) covers offsets 318 and 319 across, 0 and 1
    // down.
    auto on = [&](int x, int y) {
      // Every host pixel of the device pixel's block.
      for (int dy = 0; dy < k; ++dy)
        for (int dx = 0; dx < k; ++dx)
          if (At(img, o.x() + x * k + dx, o.y() + y * k + dy) != QColor(0, 0, 0)) return false;
      return true;
    };
    EXPECT_TRUE(on(0, 0)) << scale;
    EXPECT_TRUE(on(159, 0)) << scale;
    EXPECT_TRUE(on(3, 159)) << scale;
    // Direct neighbours of the pixels that were set: they catch a picture shifted by one pixel or
    // a block drawn too large.
    EXPECT_FALSE(on(1, 0)) << scale;
    EXPECT_FALSE(on(158, 0)) << scale;
    EXPECT_FALSE(on(0, 1)) << scale;
    EXPECT_FALSE(on(2, 159)) << scale;
  }
}

TEST_F(PaintScreen, PlainSkinShowsTheWritingAreaBelowTheScreen) {
  for (uint32_t scale : {1u, 2u}) {
    Settings s;
    s.Realistic = 0;
    s.Scale = scale;
    PilotDisplay w(s);
    QImage img = Grab(w);
    // Each zoom has its own picture of the writing area. The plain skin has no case around it, so
    // the area starts at the left edge, right below the screen: y = 160 at zoom 1 and 320 at zoom
    // 2.
    const QImage& area = scale == 2 ? LoadedPictures().writing_area_2 : LoadedPictures().writing_area_1;
    // Checked first because the size of this picture also sets how much of the window is compared
    // below.
    ASSERT_EQ(area.size(), QSize(160, 60) * int(scale));
    EXPECT_EQ(img.copy(0, 160 * int(scale), area.width(), area.height()),
              area.convertToFormat(QImage::Format_RGB32));
  }
}

TEST_F(PaintScreen, WindowAndScreenshotDrawTheSamePicture) {
  SetPixel(10, 10);
  SetPixel(100, 150);
  for (uint32_t realistic : {0u, 1u})
    for (uint32_t scale : {1u, 2u}) {
      Settings s;
      s.Realistic = realistic;
      s.Scale = scale;
      PilotDisplay w(s);
      // The window fetches the frame through the device, while RenderDisplay gets it as an
      // argument. Equal images for all four combinations of skin and zoom show that a screenshot
      // matches what the user sees.
      EXPECT_EQ(Grab(w), RenderDisplay(s, LcdPicture::Frame, FakeDevice::frame))
          << realistic << " " << scale;
    }
}

TEST_F(PaintScreen, UnchangedFrameIsNotRedrawnAndAChangeIs) {
  Settings s;
  PilotDisplay w(s);
  EXPECT_TRUE(w.PaintScreen(false));  // the first frame is always drawn
  EXPECT_FALSE(w.PaintScreen(false));
  // Flips a single pixel: byte 1234 is row 61, byte 14 of that row, and 0x10 is the fourth pixel
  // in it, so (115, 61). One changed bit must be enough for a redraw.
  FakeDevice::frame[1234] ^= 0x10;
  EXPECT_TRUE(w.PaintScreen(false));
  EXPECT_FALSE(w.PaintScreen(false));
  // A paint (the window uncovered) draws everything whether or not it changed.
  EXPECT_TRUE(w.PaintScreen(true));
}

TEST_F(PaintScreen, FrameIsDrawnAgainWhenTheDisplayComesBackEvenIfUnchanged) {
  Settings s;
  SetPixel(80, 80);
  PilotDisplay w(s);
  EXPECT_TRUE(w.PaintScreen(false));
  EXPECT_FALSE(w.PaintScreen(false));
  FakeDevice::picture = LcdPicture::Off;
  EXPECT_TRUE(w.PaintScreen(false));   // the background fill
  EXPECT_FALSE(w.PaintScreen(false));  // still off: nothing new
  // While off, the device's frame is not read into the window's copy.
  const QRect screen = w.Geometry().screen;
  QImage off = Grab(w);
  EXPECT_EQ(At(off, screen.x() + 80, screen.y() + 80), QColor(84, 108, 85));
  FakeDevice::picture = LcdPicture::Frame;  // same bytes as before
  // The frame's bytes are the ones drawn before the display went off, so comparing bytes alone
  // would find nothing to do and leave the bare background on the screen. The change from Off to
  // Frame has to force the drawing.
  EXPECT_TRUE(w.PaintScreen(false));
  EXPECT_EQ(At(Grab(w), screen.x() + 80, screen.y() + 80), QColor(0, 0, 0));
}

TEST_F(PaintScreen, PicturesHaveTheirSizesAndFormats) {
  const Pictures& p = LoadedPictures();
  EXPECT_EQ(p.case_front.size(), QSize(221, 337));
  EXPECT_EQ(p.case_front.format(), QImage::Format_Indexed8);
  EXPECT_LE(p.case_front.colorCount(), 256);
  EXPECT_EQ(p.writing_area_1.size(), QSize(160, 60));
  EXPECT_EQ(p.writing_area_2.size(), QSize(320, 120));
  EXPECT_EQ(p.writing_area_1.depth(), 1);
  EXPECT_EQ(p.writing_area_2.depth(), 1);
  EXPECT_EQ(p.icon_32.size(), QSize(32, 32));
  EXPECT_EQ(p.icon_16.size(), QSize(16, 16));
  EXPECT_LE(p.icon_32.colorCount(), 16);
  // The case leaves its screen white (the program paints it) and frames it with glass.
  for (QPoint q : {QPoint(34, 33), QPoint(193, 192), QPoint(100, 100)})
    EXPECT_EQ(QColor(p.case_front.pixel(q)), QColor(255, 255, 255));
  // The screen takes up x 34 to 193 and y 33 to 192 of the case, 160 pixels each way. These two
  // points lie one pixel outside its left and right edges.
  EXPECT_NE(QColor(p.case_front.pixel(33, 100)), QColor(255, 255, 255));
  EXPECT_NE(QColor(p.case_front.pixel(194, 100)), QColor(255, 255, 255));
}

}  // namespace
