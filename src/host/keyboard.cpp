/*
 * Two stateless lookups from host input to device input: a Qt key to a button index, and a UTF-16
 * unit to a one-byte character code.
 */
#include "host/keyboard.h"

#include <Qt>

int HardwareButtonForKey(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Escape: return 0;
    case Qt::Key_PageUp: return 1;
    case Qt::Key_PageDown: return 2;
    case Qt::Key_F1: return 3;
    case Qt::Key_F2: return 4;
    case Qt::Key_F3: return 5;
    case Qt::Key_F4: return 6;
    default: return -1;
  }
}

int DeviceCharacter(unsigned short unicode) {
  if (unicode == 13) return 10;
  if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF)) return unicode;
  // Windows-1252 at 0x80..0x9F, the device's character set there.
  static const unsigned short extras[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // The position gives the code: 0x2019 stands at index 18 and becomes 0x92. Zero entries mark
  // codes without a character and are skipped.
  for (int i = 0; i < 32; ++i)
    if (extras[i] && extras[i] == unicode) return 0x80 + i;
  return -1;
}
