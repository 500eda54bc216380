/*
 * Reads the embedded PNG resources once into a shared static set and builds the window icon from
 * two of them.
 */
#include "host/pictures.h"

#include <QPixmap>

const Pictures& LoadedPictures() {
  // The static initialiser runs once, even with several threads calling.
  static const Pictures pictures = [] {
    Pictures p;
    p.case_front = QImage(":/pictures/case.png");
    p.writing_area_1 = QImage(":/pictures/writing_area_1.png");
    p.writing_area_2 = QImage(":/pictures/writing_area_2.png");
    p.icon_32 = QImage(":/pictures/icon_32.png");
    p.icon_16 = QImage(":/pictures/icon_16.png");
    return p;
  }();
  return pictures;
}

QIcon WindowIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(LoadedPictures().icon_32));
  icon.addPixmap(QPixmap::fromImage(LoadedPictures().icon_16));
  return icon;
}
