// The pictures compiled into the program: the case front, the writing area at both zooms,
// the window icon.
#pragma once
#include <QIcon>
#include <QImage>

struct Pictures {
  QImage case_front;      // 221 x 337, 8-bit with its own colour table
  QImage writing_area_1;  // 160 x 60, 1-bit
  QImage writing_area_2;  // 320 x 120, 1-bit
  QImage icon_32;
  QImage icon_16;
};

// Loaded on first use and kept for the whole run.
const Pictures& LoadedPictures();
// The window icon at 32 x 32 and 16 x 16 (needs the application object).
QIcon WindowIcon();
