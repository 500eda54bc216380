// The real program under a virtual display server with the demo firmware: the window shows
// the case and the device's screen, and SIGTERM ends it as Exit does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "control/settings.h"
#include "host/screen_render.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The initial values describe a failed check, so a picture that could not be examined never counts
// as a match. Pixels in the colour of the unlit glass are in neither count.
struct ScreenCheck {
  bool case_matches = false;
  int dark_pixels = 0;
  int other_pixels = 0;  // neither dark nor the screen background
};

// Compares the window's place on the screen (top-left corner at 0,0) with the expected
// case picture, away from the rounded corners, and looks at the device screen.
ScreenCheck Check(const QImage& shot, const QImage& expected, QRect screen) {
  ScreenCheck c;
  // A smaller picture cannot hold the whole window, and reading on would go outside the image.
  if (shot.width() < expected.width() || shot.height() < expected.height()) return c;
  c.case_matches = true;
  // Rows 16 to 306 leave out the rounded corners, where whatever lies behind the window shows. The
  // device's screen is left out as well, because the firmware draws there. The mask drops the
  // alpha byte, which carries no colour.
  for (int y = 16; y < 307 && c.case_matches; ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (!screen.contains(x, y) && (shot.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) {
        c.case_matches = false;
        break;
      }
  // QRect's bottom and right are the last row and column inside it, hence <=.
  for (int y = screen.top(); y <= screen.bottom(); ++y)
    for (int x = screen.left(); x <= screen.right(); ++x) {
      QRgb p = shot.pixel(x, y) & 0xFFFFFF;
      if (p == 0) ++c.dark_pixels;
      else if (p != (qRgb(84, 108, 85) & 0xFFFFFF)) ++c.other_pixels;
    }
  return c;
}

TEST(RealWindow, ShowsTheDemoFirmwareInTheCaseAndEndsCleanlyOnSigterm) {
  const fs::path rom = fs::path(TANDEMO_BINARY_DIR) / "firmware" / "demo.rom";
  // The firmware and Xvfb are optional on a build machine, so the test is skipped without them
  // instead of failing.
  if (!fs::exists(rom)) GTEST_SKIP() << rom << " is not built; skipped";
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed; skipped";

  TempDirectory dir;
  const fs::path config = dir.path() / "config";
  fs::create_directories(config / "tandemo");
  // Puts the window at the screen's corner, where Check expects it. Everything else is left to the
  // defaults, which the expected picture is drawn from too.
  std::ofstream(config / "tandemo" / "settings.reg")
      << "[Software\\Test\\Tandemo]\n\"WindowX\"=dword:00000000\n\"WindowY\"=dword:00000000\n";

  int display = 0;
  // Takes the first number from 90 to 139 that has neither a socket nor a lock file, so that a
  // display already in use is left alone.
  for (int n = 90; n < 140 && !display; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      display = n;
  ASSERT_NE(display, 0) << "no free display number";
  const QString name = QString(":%1").arg(display);
  QProcess server;
  server.start(xvfb, {name, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForStarted(5000));
  // A started process does not yet accept clients; its socket appears when it is about to. The
  // wait is at most 100 * 50 ms = 5 s.
  for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
    QThread::msleep(50);

  // Leaks inside the system's D-Bus and font libraries are not the program's: a build with
  // the leak checker must not fail on them.
  const fs::path suppressions = dir.path() / "leaks.supp";
  std::ofstream(suppressions) << "leak:libdbus-1\nleak:libfontconfig\nleak:libxcb\n";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LSAN_OPTIONS", QString::fromStdString("suppressions=" + suppressions.string()));
  env.insert("DISPLAY", name);
  env.insert("QT_QPA_PLATFORM", "xcb");
  // Keeps the settings of the user running the tests from being read or overwritten. The working
  // directory is the test folder too, which is where the RAM image is looked for at the end.
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  program.start(TANDEMO_PROGRAM, {"--rom", QString::fromStdString(rom.string())});
  ASSERT_TRUE(program.waitForStarted(5000));

  Settings defaults;
  // With the display off no frame is needed, so the pointer may be null. Only the case around the
  // screen is compared with this picture.
  const QImage expected = RenderDisplay(defaults, LcdPicture::Off, nullptr);
  const QRect screen = GeometryFor(defaults).screen;
  const QString shot_path = QString::fromStdString((dir.path() / "shot.png").string());
  ScreenCheck c;
  QImage shot;
  // The program needs time to open its window and the firmware to draw, so pictures are taken
  // every 250 ms or slower, up to 40 times. If none passes, the checks below judge the last one
  // that was taken.
  for (int attempt = 0; attempt < 40; ++attempt) {
    QThread::msleep(250);
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(TANDEMO_GRAB_SCREEN, {shot_path});
    if (!grab.waitForFinished(10000) || grab.exitCode() != 0) continue;
    shot = QImage(shot_path).convertToFormat(QImage::Format_RGB32);
    c = Check(shot, expected, screen);
    if (c.case_matches && c.dark_pixels > 50) break;
  }
  EXPECT_TRUE(c.case_matches) << "the case picture is not where the window should be";
  EXPECT_GT(c.dark_pixels, 50) << "the device screen shows nothing";
  EXPECT_EQ(c.other_pixels, 0) << "the screen has colours other than black and the unlit glass";
  // Written outside the test's own folder so that the picture can be looked at after the run.
  if (HasFailure() && !shot.isNull()) shot.save("/tmp/tandemo-real-window-failure.png");

  program.terminate();  // SIGTERM: ends as the menu's Exit does
  EXPECT_TRUE(program.waitForFinished(10000));
  // QProcess reports a process killed by an unhandled signal as CrashExit, so NormalExit shows
  // that the program caught SIGTERM and left by itself.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  // The default RAM size of 1024 KB gives the image its name; the file shows that the RAM was
  // saved.
  EXPECT_TRUE(fs::exists(dir.path() / "pilot1024.ram"));
  std::ifstream stored(config / "tandemo" / "settings.reg");
  std::string text((std::istreambuf_iterator<char>(stored)), {});
  // The settings file written above had no Realistic entry, so finding one proves that the program
  // stored its settings.
  EXPECT_NE(text.find("\"Realistic\"=dword:00000001"), std::string::npos) << text;

  server.terminate();
  server.waitForFinished(5000);
}

}  // namespace
