/*
 * Paints the device display in two layers, a skin and then the screen inside it. GeometryFor turns
 * the settings into the sizes both layers share. RenderDisplay draws the two into a new image,
 * while DrawSkin and DrawScreen paint on whatever painter they are given.
 */
#include "host/screen_render.h"

#include <QPainter>

#include "host/pictures.h"

SkinGeometry GeometryFor(const Settings& settings) {
  SkinGeometry g;
  g.scale = settings.Scale == 2 ? 2 : 1;
  g.realistic = settings.Realistic ? 1 : 0;
  const int s = g.scale, r = g.realistic;
  g.client = r ? QSize(CaseWidth * s, CaseHeight * s) : QSize(LcdWidth * s, DigitizerHeight * s);
  // r is 0 without the case, which moves the screen to the origin; with the case at zoom 2 it
  // starts at (68, 66).
  g.screen = QRect(CaseScreenX * s * r, CaseScreenY * s * r, LcdWidth * s, LcdHeight * s);
  return g;
}

QColor ScreenBackground(const Settings& settings, bool display_on) {
  if (!settings.Realistic) return QColor(255, 255, 255);
  if (settings.Backlight && display_on) return QColor(100, 240, 220);
  return QColor(84, 108, 85);
}

void DrawSkin(QPainter& painter, const SkinGeometry& g) {
  const Pictures& pictures = LoadedPictures();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (g.realistic) {
    // Each picture pixel becomes an s x s block.
    painter.drawImage(QRect(QPoint(0, 0), g.client), pictures.case_front);
  } else {
    // Each zoom has its own writing-area picture, drawn unscaled just below the screen.
    const QImage& area = g.scale == 2 ? pictures.writing_area_2 : pictures.writing_area_1;
    painter.drawImage(QPoint(0, LcdHeight * g.scale), area);
  }
}

void DrawScreen(QPainter& painter, const Settings& settings, LcdPicture picture,
                const uint8_t frame[LcdFrameBytes]) {
  const SkinGeometry g = GeometryFor(settings);
  const QColor background = ScreenBackground(settings, picture != LcdPicture::Off);
  if (picture != LcdPicture::Frame || !frame) {
    painter.fillRect(g.screen, background);
    return;
  }
  // One bit per pixel, the leftmost pixel in the most significant bit: QImage's Mono format.
  // Rows of 20 bytes are 32-bit aligned as it wants.
  QImage image(frame, LcdWidth, LcdHeight, LcdWidth / 8, QImage::Format_Mono);
  // A 0 bit takes the background and a 1 bit black, so a byte of 0x80 darkens only the leftmost of
  // its eight pixels.
  image.setColorTable({background.rgb(), qRgb(0, 0, 0)});
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(g.screen, image);
}

QImage RenderDisplay(const Settings& settings, LcdPicture picture,
                     const uint8_t frame[LcdFrameBytes]) {
  const SkinGeometry g = GeometryFor(settings);
  QImage image(g.client, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The skin goes first: the case picture covers the whole area and would hide a screen drawn
  // before it.
  DrawSkin(painter, g);
  DrawScreen(painter, settings, picture, frame);
  painter.end();
  return image;
}
