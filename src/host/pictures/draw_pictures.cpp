// Draws Tandemo's pictures from vector shapes and writes them as PNG files:
//
//   case.png            221 x 337, 8-bit indexed: the front of the handheld
//   writing_area_1.png  160 x 60, 1-bit: the silkscreened writing area of the plain skin
//   writing_area_2.png  320 x 120, 1-bit: the same drawing at double size
//   icon_32.png         32 x 32, 16 colours: the window icon
//   icon_16.png         16 x 16, 16 colours
// and, given a second folder, the desktop icon in the hicolor theme's layout (PNG at seven
// sizes and SVG) for installing.
//
// Usage: tandemo-draw-pictures OUTPUT_FOLDER  (the build target "pictures" runs it on
// src/host/pictures). Change the shapes here and run it again; the program compiles the
// PNG files in as resources.
//
// The positions the program relies on: the screen at (34,33)-(193,192), the writing area
// below it to y = 252, and the hardware buttons inside the band 276 <= y < 318 at
// x 0..16 (power), 25..52, 64..91, 135..161, 174..199 (application buttons) and 100..124
// (the scroll button, up at y 280..291, down at y 302..313).
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "case_outline.h"

namespace {

constexpr int CaseWidth = 221, CaseHeight = 337;
const QRectF ScreenRect(34, 33, 160, 160);
const QRectF WritingRect(34, 193, 160, 60);

// The unlit glass colour of the realistic skin: the same as the screen's background, so the
// screen and the writing area read as one sheet of glass.
const QColor Glass(84, 108, 85);
const QColor GlassInk(22, 30, 24);

// ---- the silkscreened writing area, in a 160 x 60 coordinate space ----

// Four round icons (home and menu on the left, calculator and find on the right) and the
// writing box with its divider between the letter and the number halves.
void DrawWritingArea(QPainter& p, const QColor& ink) {
  QPen pen(ink, 1.0);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);

  // The writing box.
  p.drawRoundedRect(QRectF(28.5, 3.5, 103, 53), 4, 4);
  // The divider between the letter and the number halves: dashed like a printed guide,
  // with a small arrow head at each end.
  for (int y = 10; y < 50; y += 4) p.drawLine(QPointF(80.5, y), QPointF(80.5, y + 2));
  p.setBrush(ink);
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(77.5, 4), QPointF(84.5, 4), QPointF(81, 8)}));
  p.drawPolygon(QPolygonF({QPointF(77.5, 56), QPointF(84.5, 56), QPointF(81, 52)}));
  p.setBrush(Qt::NoBrush);
  p.setPen(pen);

  auto circle = [&](qreal cx, qreal cy) { p.drawEllipse(QPointF(cx, cy), 10, 10); };
  // Home: a house.
  circle(14, 16);
  {
    QPainterPath house;
    house.moveTo(8.5, 16.5);
    house.lineTo(14, 11);
    house.lineTo(19.5, 16.5);
    p.drawPath(house);
    p.drawRect(QRectF(10.5, 16.5, 7, 5));
    p.fillRect(QRectF(13, 18.5, 2, 3), ink);
  }
  // Menu: a drop-down list.
  circle(14, 44);
  {
    p.drawRect(QRectF(8.5, 38.5, 11, 11));
    p.drawLine(QPointF(8.5, 41.5), QPointF(19.5, 41.5));
    p.drawLine(QPointF(10.5, 44.5), QPointF(17.5, 44.5));
    p.drawLine(QPointF(10.5, 47.5), QPointF(15.5, 47.5));
  }
  // Calculator: a keypad.
  circle(146, 16);
  {
    p.drawRect(QRectF(141.5, 9.5, 9, 13));
    p.fillRect(QRectF(143, 11, 6, 3), ink);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) p.fillRect(QRectF(143 + c * 2.5, 16 + r * 3, 1.5, 2), ink);
  }
  // Find: a magnifying glass.
  circle(146, 44);
  {
    p.drawEllipse(QPointF(144.5, 42.5), 3.5, 3.5);
    QPen thick(ink, 2.0);
    thick.setCapStyle(Qt::RoundCap);
    p.setPen(thick);
    p.drawLine(QPointF(147.5, 45.5), QPointF(151, 49));
    p.setPen(pen);
  }
}

QImage WritingAreaPicture(int scale) {
  QImage img(160 * scale, 60 * scale, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.scale(scale, scale);
  DrawWritingArea(p, Qt::black);
  p.end();
  return img.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
}

// ---- the case ----

QPainterPath CaseOutline() { return CaseOutlinePath(); }

void DrawRoundButton(QPainter& p, QPointF centre, qreal radius) {
  // Recess in the case, then the domed cap.
  QRadialGradient recess(centre, radius + 3);
  recess.setColorAt(0.80, QColor(22, 23, 26));
  recess.setColorAt(1.0, QColor(58, 60, 65));
  p.setPen(Qt::NoPen);
  p.setBrush(recess);
  p.drawEllipse(centre, radius + 2.5, radius + 2.5);
  QRadialGradient cap(centre + QPointF(-radius * 0.35, -radius * 0.45), radius * 1.6);
  cap.setColorAt(0.0, QColor(124, 128, 136));
  cap.setColorAt(0.5, QColor(82, 85, 92));
  cap.setColorAt(1.0, QColor(44, 46, 51));
  p.setBrush(cap);
  p.drawEllipse(centre, radius, radius);
}

// The pictograms on the four application buttons: date book, address book, to-do list,
// memo pad.
void DrawButtonIcon(QPainter& p, int which, QPointF c) {
  const QColor ink(196, 200, 206);
  QPen pen(ink, 1.3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (which) {
    case 0: {  // calendar page with rings
      QRectF page(c.x() - 6, c.y() - 5, 12, 11);
      p.drawRect(page);
      p.drawLine(QPointF(page.left(), page.top() + 3), QPointF(page.right(), page.top() + 3));
      p.drawLine(QPointF(c.x() - 3, page.top() - 2), QPointF(c.x() - 3, page.top() + 1));
      p.drawLine(QPointF(c.x() + 3, page.top() - 2), QPointF(c.x() + 3, page.top() + 1));
      for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k)
          p.drawPoint(QPointF(c.x() - 3.5 + k * 3.5, c.y() + 1 + r * 3));
      break;
    }
    case 1: {  // a telephone handset
      QPainterPath phone;
      phone.moveTo(c.x() - 6, c.y() - 2);
      phone.quadTo(c.x() - 6, c.y() - 6, c.x(), c.y() - 6);
      phone.quadTo(c.x() + 6, c.y() - 6, c.x() + 6, c.y() - 2);
      p.drawPath(phone);
      p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 3, 4, 3), 1, 1);
      p.drawRoundedRect(QRectF(c.x() + 3, c.y() - 3, 4, 3), 1, 1);
      p.drawRoundedRect(QRectF(c.x() - 4.5, c.y() + 0.5, 9, 6), 1.5, 1.5);
      p.drawPoint(QPointF(c.x(), c.y() + 3.5));
      break;
    }
    case 2: {  // a checklist
      for (int k = 0; k < 3; ++k) {
        qreal y = c.y() - 4.5 + k * 4.5;
        p.drawRect(QRectF(c.x() - 6, y - 1.5, 3, 3));
        p.drawLine(QPointF(c.x() - 1, y), QPointF(c.x() + 6, y));
      }
      QPen tick(ink, 1.5);
      tick.setCapStyle(Qt::RoundCap);
      p.setPen(tick);
      p.drawLine(QPointF(c.x() - 6.5, c.y() - 5.5), QPointF(c.x() - 4.5, c.y() - 3.5));
      p.drawLine(QPointF(c.x() - 4.5, c.y() - 3.5), QPointF(c.x() - 2, c.y() - 8));
      break;
    }
    default: {  // a note pad with lines
      QPainterPath pad;
      pad.moveTo(c.x() - 5, c.y() - 6);
      pad.lineTo(c.x() + 5, c.y() - 6);
      pad.lineTo(c.x() + 5, c.y() + 3);
      pad.lineTo(c.x() + 2, c.y() + 6);
      pad.lineTo(c.x() - 5, c.y() + 6);
      pad.closeSubpath();
      p.drawPath(pad);
      for (int k = 0; k < 3; ++k)
        p.drawLine(QPointF(c.x() - 3, c.y() - 3 + k * 3), QPointF(c.x() + 3, c.y() - 3 + k * 3));
      break;
    }
  }
}

QImage CasePictureTrueColour() {
  QImage img(CaseWidth, CaseHeight, QImage::Format_ARGB32_Premultiplied);
  // Outside the rounded corners: the desktop does not show through a plain window, so the
  // corners are a neutral dark grey that blends with most window backgrounds.
  img.fill(QColor(40, 40, 42));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);

  // Body: dark charcoal with a soft light from the top left.
  QPainterPath outline = CaseOutline();
  QLinearGradient body(0, 0, CaseWidth * 0.4, CaseHeight);
  body.setColorAt(0.0, QColor(92, 96, 103));
  body.setColorAt(0.45, QColor(70, 73, 79));
  body.setColorAt(1.0, QColor(52, 54, 59));
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawPath(outline);
  // Rim: a highlight along the top and left edges, a shade along the others.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(128, 132, 140), 1.2));
  p.drawPath(CaseOutline().translated(0.6, 0.6) & outline);
  QPainterPath inner;
  inner.addRoundedRect(QRectF(3.5, 3.5, CaseWidth - 7, CaseHeight - 7), 13, 13);
  p.setPen(QPen(QColor(36, 38, 42, 160), 1.0));
  p.drawPath(inner);

  // The stylus in its slot along the right edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(34, 35, 39));
  p.drawRoundedRect(QRectF(211, 40, 7, 232), 3.5, 3.5);
  QLinearGradient stylus(212, 0, 217, 0);
  stylus.setColorAt(0.0, QColor(150, 154, 160));
  stylus.setColorAt(0.5, QColor(206, 209, 214));
  stylus.setColorAt(1.0, QColor(110, 113, 119));
  p.setBrush(stylus);
  p.drawRoundedRect(QRectF(212.2, 44, 4.6, 224), 2.3, 2.3);
  p.setBrush(QColor(66, 68, 74));
  p.drawRoundedRect(QRectF(212.2, 44, 4.6, 16), 2.3, 2.3);

  // Logo.
  QFont logo("URW Gothic", 11);
  logo.setWeight(QFont::DemiBold);
  logo.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
  logo.setStyleStrategy(QFont::PreferAntialias);
  p.setFont(logo);
  p.setPen(QColor(22, 23, 26, 170));
  p.drawText(QRectF(26, 5, 176, 21).translated(0, 0.8), Qt::AlignCenter, "tandemo");
  p.setPen(QColor(214, 217, 222));
  p.drawText(QRectF(26, 5, 176, 21), Qt::AlignCenter, "tandemo");

  // The screen bezel: a recessed dark frame around the screen and writing area.
  QRectF bezel(25, 24, 178, 238);
  QLinearGradient bezel_shade(0, bezel.top(), 0, bezel.bottom());
  bezel_shade.setColorAt(0.0, QColor(24, 25, 28));
  bezel_shade.setColorAt(1.0, QColor(38, 40, 44));
  p.setBrush(bezel_shade);
  p.setPen(QPen(QColor(112, 116, 124), 1.0));
  p.drawRoundedRect(bezel.adjusted(-0.5, -0.5, 0.5, 0.5), 7, 7);
  p.setPen(QPen(QColor(16, 17, 19), 1.0));
  p.drawRoundedRect(bezel.adjusted(1, 1, -1, -1), 6, 6);

  // The glass: screen plus writing area, one surface.
  p.setPen(Qt::NoPen);
  p.setBrush(Glass.darker(118));
  p.drawRect(QRectF(32, 31, 164, 224));
  p.setBrush(Glass);
  p.drawRect(QRectF(34, 33, 160, 220));
  // The screen itself is painted by the program; the picture leaves it white.
  p.fillRect(ScreenRect, Qt::white);
  // A faint separation line where the LCD ends and the printed area starts.
  p.fillRect(QRectF(34, 193, 160, 1), Glass.darker(112));

  // The silkscreen, printed on the glass.
  p.save();
  p.translate(WritingRect.topLeft());
  DrawWritingArea(p, GlassInk);
  p.restore();

  // Power button: green, half out of the left edge.
  {
    QPainterPath cut;
    cut.addRoundedRect(QRectF(-6, 283, 22, 28), 6, 6);
    p.setBrush(QColor(26, 27, 30));
    p.drawPath(cut);
    QLinearGradient green(0, 285, 0, 309);
    green.setColorAt(0.0, QColor(120, 200, 120));
    green.setColorAt(0.5, QColor(56, 150, 70));
    green.setColorAt(1.0, QColor(30, 100, 44));
    p.setBrush(green);
    p.drawRoundedRect(QRectF(-6, 285, 20, 24), 5, 5);
    p.setPen(QPen(QColor(220, 240, 220), 1.3));
    p.setBrush(Qt::NoBrush);
    QPointF c(6.5, 297);
    p.drawArc(QRectF(c.x() - 4, c.y() - 4, 8, 8), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), c.y() - 5.5), QPointF(c.x(), c.y() - 1));
    p.setPen(Qt::NoPen);
  }

  // The four application buttons.
  const qreal centres[4] = {38.5, 77.5, 148, 186.5};
  for (int i = 0; i < 4; ++i) {
    QPointF c(centres[i], 297);
    DrawRoundButton(p, c, 13);
    DrawButtonIcon(p, i, c);
  }

  // The scroll button: a rocker with an up half and a down half.
  {
    QRectF rocker(100, 279, 25, 36);
    p.setBrush(QColor(22, 23, 26));
    p.drawRoundedRect(rocker.adjusted(-2, -2, 2, 2), 9, 9);
    QLinearGradient cap(0, rocker.top(), 0, rocker.bottom());
    cap.setColorAt(0.0, QColor(126, 130, 138));
    cap.setColorAt(0.48, QColor(80, 83, 90));
    cap.setColorAt(0.52, QColor(70, 73, 80));
    cap.setColorAt(1.0, QColor(46, 48, 53));
    p.setBrush(cap);
    p.drawRoundedRect(rocker, 8, 8);
    p.fillRect(QRectF(101, 296.5, 23, 1.5), QColor(30, 31, 35));
    p.setBrush(QColor(200, 204, 210));
    QPolygonF up({QPointF(112.5, 282.5), QPointF(107.5, 289.5), QPointF(117.5, 289.5)});
    QPolygonF down({QPointF(112.5, 310.5), QPointF(107.5, 303.5), QPointF(117.5, 303.5)});
    p.drawPolygon(up);
    p.drawPolygon(down);
  }

  // A line of small print beneath the buttons.
  QFont small("DejaVu Sans", 5);
  small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  p.setFont(small);
  p.setPen(QColor(150, 154, 160));
  p.drawText(QRectF(30, 320, 160, 10), Qt::AlignCenter, "PERSONAL ORGANISER");
  p.end();
  return img;
}

// Reduces a picture to at most `colours` entries: a popularity choice over a 6-bit grid,
// always keeping the colours in `keep`, then each pixel mapped to its nearest entry with a
// light ordered dither (a matte plastic grain instead of bands in the gradients).
QImage Quantize(const QImage& source, int colours, const std::vector<QRgb>& keep) {
  QImage img = source.convertToFormat(QImage::Format_RGB32);
  std::map<QRgb, int> counts;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb c = img.pixel(x, y);
      QRgb key = qRgb(qRed(c) & 0xFC, qGreen(c) & 0xFC, qBlue(c) & 0xFC);
      counts[key]++;
    }
  std::vector<std::pair<int, QRgb>> order;
  for (auto& [c, n] : counts) order.push_back({n, c});
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  QVector<QRgb> table;
  for (QRgb k : keep) table.push_back(k | 0xFF000000u);
  for (auto& [n, c] : order) {
    if (table.size() >= colours) break;
    QRgb centre = qRgb(qRed(c) | 2, qGreen(c) | 2, qBlue(c) | 2);
    if (!table.contains(centre)) table.push_back(centre);
  }
  QImage out(img.size(), QImage::Format_Indexed8);
  out.setColorTable(table);
  std::map<QRgb, int> nearest;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
      QRgb original = img.pixel(x, y);
      bool exact = std::find(keep.begin(), keep.end(), original | 0xFF000000u) != keep.end();
      int d = exact ? 0 : (bayer[y & 3][x & 3] - 8) / 3;
      QRgb c = qRgb(std::clamp(qRed(original) + d, 0, 255), std::clamp(qGreen(original) + d, 0, 255),
                    std::clamp(qBlue(original) + d, 0, 255));
      auto it = nearest.find(c);
      if (it == nearest.end()) {
        int best = 0;
        long best_d = -1;
        for (int i = 0; i < table.size(); ++i) {
          long dr = qRed(c) - qRed(table[i]), dg = qGreen(c) - qGreen(table[i]),
               db = qBlue(c) - qBlue(table[i]);
          long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
          if (best_d < 0 || d < best_d) best = i, best_d = d;
        }
        it = nearest.emplace(c, best).first;
      }
      out.setPixel(x, y, uint(it->second));
    }
  return out;
}

// ---- the window icon: a little handheld ----

// The icon's shapes on a 32 x 32 grid, once for the raster pictures and once as SVG.
const QColor IconBodyTop(100, 104, 112), IconBodyBottom(50, 52, 58), IconEdge(24, 25, 28);
const QColor IconGlass(150, 186, 150), IconInk(20, 40, 24), IconPower(70, 170, 80),
    IconKey(170, 174, 180);
const QRectF IconBody(6.5, 1.5, 19, 29);
constexpr double IconBodyRadius = 3.5;
const QRectF IconBezel(8.5, 4, 15, 17), IconScreen(9.5, 5, 13, 13);
const QRectF IconLines[3] = {{11, 7, 7, 1.6}, {11, 10, 9, 1.6}, {11, 13, 5, 1.6}};
QRectF IconButton(int k) { return QRectF(8.5 + (k ? 4.5 + (k - 1) * 4 : 0), 24, 3, 3); }

QImage IconTrueColour(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(size / 32.0, size / 32.0);
  QLinearGradient body(0, 0, 10, 32);
  body.setColorAt(0.0, IconBodyTop);
  body.setColorAt(1.0, IconBodyBottom);
  p.setPen(QPen(IconEdge, 1.0));
  p.setBrush(body);
  p.drawRoundedRect(IconBody, IconBodyRadius, IconBodyRadius);
  p.setPen(Qt::NoPen);
  p.setBrush(IconEdge);
  p.drawRect(IconBezel);
  p.setBrush(IconGlass);
  p.drawRect(IconScreen);
  p.setBrush(IconInk);
  for (const QRectF& line : IconLines) p.drawRect(line);
  for (int k = 0; k < 4; ++k) {
    p.setBrush(k ? IconKey : IconPower);
    p.drawEllipse(IconButton(k));
  }
  p.end();
  return img.convertToFormat(QImage::Format_ARGB32);
}

QImage IconPicture(int size) {
  const QImage img = IconTrueColour(size);
  // 16 colours: 15 from the drawing and the transparent background.
  QImage opaque = Quantize(img, 15, {});
  QVector<QRgb> table = opaque.colorTable();
  table.push_back(qRgba(0, 0, 0, 0));
  QImage out = opaque;
  out.setColorTable(table);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (qAlpha(img.pixel(x, y)) < 100) out.setPixel(x, y, uint(table.size() - 1));
  return out;
}

QString SvgRect(const QRectF& r, const QString& fill, double radius = 0) {
  QString text = QString("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"")
                     .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  if (radius > 0) text += QString(" rx=\"%1\"").arg(radius);
  return text + QString(" fill=\"%1\"/>\n").arg(fill);
}

// The same icon as scalable vector graphics.
QString IconSvg() {
  QString svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\">\n"
      "  <defs>\n"
      "    <linearGradient id=\"body\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" "
      "x2=\"10\" y2=\"32\">\n";
  svg += QString("      <stop offset=\"0\" stop-color=\"%1\"/>\n").arg(IconBodyTop.name());
  svg += QString("      <stop offset=\"1\" stop-color=\"%1\"/>\n").arg(IconBodyBottom.name());
  svg += "    </linearGradient>\n  </defs>\n";
  svg += QString("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                 "fill=\"url(#body)\" stroke=\"%6\" stroke-width=\"1\"/>\n")
             .arg(IconBody.x()).arg(IconBody.y()).arg(IconBody.width()).arg(IconBody.height())
             .arg(IconBodyRadius).arg(IconEdge.name());
  svg += SvgRect(IconBezel, IconEdge.name());
  svg += SvgRect(IconScreen, IconGlass.name());
  for (const QRectF& line : IconLines) svg += SvgRect(line, IconInk.name());
  for (int k = 0; k < 4; ++k) {
    const QRectF r = IconButton(k);
    svg += QString("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
               .arg(r.center().x()).arg(r.center().y()).arg(r.width() / 2)
               .arg((k ? IconKey : IconPower).name());
  }
  return svg + "</svg>\n";
}

bool Save(const QImage& img, const QString& folder, const char* name) {
  QString path = folder + "/" + name;
  if (!img.save(path, "PNG", 100)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d, %d colours)\n", qPrintable(path), img.width(), img.height(),
              int(img.colorCount()));
  return true;
}

}  // namespace

// The application icon for the desktop: PNG at the usual sizes and SVG, in the layout of
// the hicolor icon theme (SIZExSIZE/apps/tandemo.png, scalable/apps/tandemo.svg).
bool SaveDesktopIcons(const QString& folder) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString sub = QString("%1/%2x%2/apps").arg(folder).arg(size);
    QDir().mkpath(sub);
    if (!Save(IconTrueColour(size), sub, "tandemo.png")) return false;
  }
  QDir().mkpath(folder + "/scalable/apps");
  QFile svg(folder + "/scalable/apps/tandemo.svg");
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(IconSvg().toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
    return false;
  }
  std::printf("wrote %s\n", qPrintable(svg.fileName()));
  return true;
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [ICON_THEME_FOLDER]\n", argv[0]);
    return 2;
  }
  QString out = QString::fromLocal8Bit(argv[1]);
  // The three screen colours are in the table exactly, so the program's screen fill
  // matches the picture's own colours.
  QImage case_picture = Quantize(CasePictureTrueColour(), 215,
                                 {qRgb(255, 255, 255), qRgb(0, 0, 0), Glass.rgb(),
                                  qRgb(100, 240, 220), GlassInk.rgb()});
  bool ok = Save(case_picture, out, "case.png") &&
            Save(WritingAreaPicture(1), out, "writing_area_1.png") &&
            Save(WritingAreaPicture(2), out, "writing_area_2.png") &&
            Save(IconPicture(32), out, "icon_32.png") && Save(IconPicture(16), out, "icon_16.png");
  if (ok && argc == 3) ok = SaveDesktopIcons(QString::fromLocal8Bit(argv[2]));
  return ok ? 0 : 1;
}
