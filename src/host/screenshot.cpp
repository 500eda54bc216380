#include "host/screenshot.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "host/message_boxes.h"
#include "host/screen_render.h"

namespace {

QString ChooseWithFileDialog(QWidget* owner, const QString& suggested) {
  return QFileDialog::getSaveFileName(owner, "Save screenshot", suggested,
                                      "PNG pictures (*.png);;All files (*)");
}

QString last_folder;  // where the last screenshot went

}  // namespace

QString (*ChooseScreenshotFile)(QWidget* owner, const QString& suggested) = ChooseWithFileDialog;

QImage ScreenshotPicture(const Settings& settings, LcdPicture (*read_frame)(uint8_t*)) {
  uint8_t frame[LcdFrameBytes] = {};
  const LcdPicture picture = read_frame(frame);
  return RenderDisplay(settings, picture, frame);
}

bool WriteScreenshot(const CommandLine& cl) {
  if (cl.screenshot.empty()) return true;
  const QImage image = ScreenshotPicture(LiveSettings, ReadLcdFrame);
  if (!image.save(QString::fromLocal8Bit(cl.screenshot.c_str()), "PNG")) {
    std::fprintf(stderr, "tandemo: cannot write the screenshot %s\n", cl.screenshot.c_str());
    return false;
  }
  return true;
}

void SaveScreenshotFromMenu(QWidget* owner, const QImage& picture) {
  const QString folder = last_folder.isEmpty() ? QDir::homePath() : last_folder;
  QString path = ChooseScreenshotFile(owner, folder + "/tandemo-screen.png");
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += ".png";
  last_folder = QFileInfo(path).absolutePath();
  if (!picture.save(path, "PNG")) {
    const QByteArray text = ("Cannot write the screenshot " + path).toLocal8Bit();
    ShowNotice(owner, text.constData());
  }
}

void CopyScreenFromMenu(const QImage& picture) {
  QGuiApplication::clipboard()->setImage(picture);
}
