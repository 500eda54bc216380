#include "host/screenshot.h"

#include <QImage>
#include <cstdio>

#include "control/settings.h"
#include "hardware/lcd.h"
#include "host/screen_render.h"

bool WriteScreenshot(const CommandLine& cl) {
  if (cl.screenshot.empty()) return true;
  uint8_t frame[LcdFrameBytes] = {};
  const LcdPicture picture = ReadLcdFrame(frame);
  const QImage image = RenderDisplay(LiveSettings, picture, frame);
  if (!image.save(QString::fromLocal8Bit(cl.screenshot.c_str()), "PNG")) {
    std::fprintf(stderr, "tandemo: cannot write the screenshot %s\n", cl.screenshot.c_str());
    return false;
  }
  return true;
}
