// Drawing what the display window shows: the skin (the case picture or the writing area)
// and the device screen. The window and the headless screenshot both draw through here.
#pragma once
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

#include "control/settings.h"
#include "hardware/lcd.h"

class QPainter;

constexpr int CaseWidth = 221, CaseHeight = 337;
constexpr int CaseScreenX = 34, CaseScreenY = 33;  // the screen's origin in the case picture
constexpr int DigitizerHeight = 220;               // the screen and the writing area below it

// The skin and zoom of a settings record: zoom 1 or 2, realistic 0 or 1.
struct SkinGeometry {
  int scale;
  int realistic;
  QSize client;        // the window's client area
  QRect screen;        // the device screen inside it
};
SkinGeometry GeometryFor(const Settings& settings);

// The colour of unlit screen pixels.
QColor ScreenBackground(const Settings& settings, bool display_on);

// The skin around the screen.
void DrawSkin(QPainter& painter, const SkinGeometry& geometry);
// The device screen: the frame when the picture is a Frame, else only the background.
void DrawScreen(QPainter& painter, const Settings& settings, LcdPicture picture,
                const uint8_t frame[LcdFrameBytes]);

// The whole client area as the window shows it.
QImage RenderDisplay(const Settings& settings, LcdPicture picture,
                     const uint8_t frame[LcdFrameBytes]);
