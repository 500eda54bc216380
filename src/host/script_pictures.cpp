/*
 * Converts packed one-bit LCD frames to PNG files and back, and plugs both directions into the
 * script runner's function pointers.
 */
#include "host/script_pictures.h"

#include <QColor>
#include <QImage>
#include <QString>

#include "control/script_runner.h"
#include "hardware/lcd.h"

namespace {

constexpr int BytesPerRow = LcdWidth / 8;

bool WritePicture(const std::string& path, const uint8_t frame[LcdFrameBytes], std::string* error) {
  QImage image(LcdWidth, LcdHeight, QImage::Format_Mono);
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  // Pixel 10 of a row is bit 5 of the row's byte 1: 10 / 8 = 1 and 7 - 10 % 8 = 5.
  for (int y = 0; y < LcdHeight; ++y)
    for (int x = 0; x < LcdWidth; ++x)
      image.setPixel(x, y, (frame[y * BytesPerRow + x / 8] >> (7 - x % 8)) & 1);
  if (image.save(QString::fromLocal8Bit(path.c_str()), "PNG")) return true;
  *error = "cannot write the picture " + path;
  return false;
}

// frame is left untouched when the loading or the size check fails.
bool ReadPicture(const std::string& path, uint8_t frame[LcdFrameBytes], std::string* error) {
  QImage image;
  if (!image.load(QString::fromLocal8Bit(path.c_str()), "PNG")) {
    *error = "cannot read the PNG picture " + path;
    return false;
  }
  if (image.width() != LcdWidth || image.height() != LcdHeight) {
    *error = path + " is " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
             " pixels, not the screen's 160 x 160";
    return false;
  }
  // The loop below only sets bits, so old ones must be cleared first.
  for (int i = 0; i < LcdFrameBytes; ++i) frame[i] = 0;
  // Grey and coloured pictures are accepted: a grey level of 127 becomes a 1 bit, 128 a 0 bit.
  for (int y = 0; y < LcdHeight; ++y)
    for (int x = 0; x < LcdWidth; ++x)
      if (qGray(image.pixel(x, y)) < 128) frame[y * BytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
  return true;
}

}  // namespace

void ConnectScriptPictures() {
  ScriptPngWriter = WritePicture;
  ScriptPngReader = ReadPicture;
}
