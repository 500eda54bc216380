#include "host/screenshot.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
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
  // Offered as PNG alone, encoded once. Given a QImage, the clipboard offers it in every image
  // format Qt can write and converts it anew for each request; a desktop's clipboard manager
  // fetches all of them when the program ends (so that the picture outlives it), which held
  // the end of the program up by seconds.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  auto* data = new QMimeData;
  data->setData(ClipboardPictureType, png);
  QGuiApplication::clipboard()->setMimeData(data);
}
