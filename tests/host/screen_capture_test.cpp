// "Save screenshot..." and "Copy screen": the window's picture of the device, the same
// pixels --screenshot writes, as a PNG file or on the clipboard.
#include <QClipboard>
#include <QMimeData>
#include <QGuiApplication>
#include <filesystem>

#include "fake_device.h"
#include "host/command_menu.h"
#include "host/display_window.h"
#include "host/message_boxes.h"
#include "host/screen_render.h"
#include "host/screenshot.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ScreenCapture : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    original_ = ChooseScreenshotFile;
    for (size_t i = 0; i < LcdFrameBytes; ++i) FakeDevice::frame[i] = uint8_t(i * 37);
    settings_.Scale = 2;
    settings_.Realistic = 0;
  }
  void TearDown() override {
    ChooseScreenshotFile = original_;
    WindowTest::TearDown();
  }
  QImage Expected() const {
    return RenderDisplay(settings_, LcdPicture::Frame, FakeDevice::frame).convertToFormat(QImage::Format_RGB32);
  }
  Settings settings_;
  QString (*original_)(QWidget*, const QString&) = nullptr;
};

QString chosen_path;
QString suggested_path;
QString Choose(QWidget*, const QString& suggested) {
  suggested_path = suggested;
  return chosen_path;
}

TEST_F(ScreenCapture, SaveWritesThePngAtTheWindowsZoom) {
  TempDirectory dir;
  ChooseScreenshotFile = Choose;
  PilotDisplay w(settings_);
  const struct {
    const char* chosen;  // relative to the test folder; empty: cancelled
    const char* written;
  } cases[] = {{"shot.png", "shot.png"}, {"named", "named.png"}, {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    chosen_path = c.chosen[0] ? QString::fromStdString((dir.path() / c.chosen).string()) : QString();
    w.HandleCommand(CmdSaveScreenshot);
    if (!c.written) continue;
    const QImage saved(QString::fromStdString((dir.path() / c.written).string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), w.Geometry().client);
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), Expected());
  }
  // The next chooser opens where the last screenshot went.
  EXPECT_TRUE(suggested_path.startsWith(QString::fromStdString(dir.path().string()) + "/"))
      << suggested_path.toStdString();
}

TEST_F(ScreenCapture, CopyPutsThePictureOnTheClipboard) {
  PilotDisplay w(settings_);
  w.HandleCommand(CmdCopyScreen);
  // One format, ready made: nothing to convert when another program or a clipboard manager
  // asks for it, also while the program ends.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{"image/png"});
  EXPECT_EQ(QImage::fromData(data->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32),
            Expected());
}

TEST_F(ScreenCapture, AFileThatCannotBeWrittenIsReported) {
  TempDirectory dir;
  ChooseScreenshotFile = Choose;
  chosen_path = QString::fromStdString((dir.path() / "no-such-folder" / "shot.png").string());
  std::vector<std::string> notices;
  static std::vector<std::string>* seen;
  seen = &notices;
  const auto original_notice = ShowNotice;
  ShowNotice = [](QWidget*, const char* text) { seen->push_back(text); };
  PilotDisplay w(settings_);
  w.HandleCommand(CmdSaveScreenshot);
  ShowNotice = original_notice;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("Cannot write the screenshot"), std::string::npos);
}

}  // namespace
