// A recording made in the window replays to the same end: the test drives the real window
// (Qt's offscreen platform) over the real emulator with the demo firmware under --record,
// then replays the script with the tandemo program and compares the RAM, frame buffer
// included. A program of its own: the emulator exists once per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/command_line.h"
#include "control/emulator.h"
#include "control/repeatable_run.h"
#include "control/settings.h"
#include "hardware/chip_registers.h"
#include "hardware/lcd.h"
#include "hardware/memory.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Lets the window's and the device's time pass.
void Wait(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
}

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, QEvent::Type type, int key, const QString& text) {
  QKeyEvent e(type, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &e);
}

TEST(WindowRecording, ARecordingMadeInTheWindowReplaysToTheSameRamAndScreen) {
  const fs::path rom = fs::path(TANDEMO_BINARY_DIR) / "firmware" / "demo.rom";
  if (!fs::exists(rom)) GTEST_SKIP() << rom << " is not built; skipped";
  TempDirectory dir;
  SetRomFileName(rom.c_str());
  ASSERT_EQ(EmulatorInit(1024), 0);
  CommandLine cl;
  cl.record = (dir.path() / "rec.txt").string();
  std::string error;
  ASSERT_TRUE(StartRepeatableRun(cl, false, &error)) << error;
  UseRepeatableRunInput();

  Settings s;  // realistic case at zoom 1: the screen's top-left pixel is at (34, 33)
  PilotDisplay window(s);
  window.Start(false);
  Wait(1500);  // the firmware boots
  // A stroke in the scribble area, a typed word, the scroll-up button.
  Mouse(&window, QEvent::MouseButtonPress, {34 + 30, 33 + 100}, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 6; ++i) {
    Wait(30);
    Mouse(&window, QEvent::MouseMove, {34 + 30 + 8 * i, 33 + 100 + 4 * i}, Qt::NoButton, Qt::LeftButton);
  }
  Mouse(&window, QEvent::MouseButtonRelease, {34 + 78, 33 + 124}, Qt::LeftButton, Qt::NoButton);
  Wait(100);
  for (char c : std::string("Tandem")) {
    Key(&window, QEvent::KeyPress, Qt::Key_A + (std::toupper(c) - 'A'), QString(QChar(c)));
    Key(&window, QEvent::KeyRelease, Qt::Key_A + (std::toupper(c) - 'A'), QString(QChar(c)));
    Wait(40);
  }
  Mouse(&window, QEvent::MouseButtonPress, {110, 285}, Qt::LeftButton, Qt::LeftButton);
  Wait(80);
  Mouse(&window, QEvent::MouseButtonRelease, {110, 285}, Qt::LeftButton, Qt::NoButton);
  Wait(500);
  EndRepeatableRun();
  EmulatorStop();
  ASSERT_TRUE(FinishRepeatableRun(stderr, &error)) << error;
  std::vector<uint8_t> ram(reinterpret_cast<const uint8_t*>(RamImage),
                           reinterpret_cast<const uint8_t*>(RamImage) + RamBytes);
  uint8_t frame[LcdFrameBytes] = {};
  ASSERT_EQ(ReadLcdFrame(frame), LcdPicture::Frame);

  std::ifstream script(dir.path() / "rec.txt");
  std::stringstream text;
  text << script.rdbuf();
  for (const char* line : {" pen-down 30 100", " pen-move 78 124", " pen-up ", " key 84", " key 109",
                           " button-down up", " button-up up", " end"})
    EXPECT_NE(text.str().find(line), std::string::npos) << line << " not in:\n" << text.str();

  // The replay, in a folder of its own (this process holds the RAM image here).
  fs::create_directory(dir.path() / "replay");
  fs::current_path(dir.path() / "replay");
  ProgramResult r = RunTandemo("--headless --autosave 0 --rom " + rom.string() + " --replay ../rec.txt");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream replayed_file("pilot1024.ram", std::ios::binary);
  std::vector<uint8_t> replayed((std::istreambuf_iterator<char>(replayed_file)), {});
  ASSERT_EQ(replayed.size(), ram.size());
  // The frame buffer lives in RAM: the same RAM is the same screen.
  const uint32_t frame_at = Chip.LSSA.load() - RamBase;
  ASSERT_LT(frame_at + LcdFrameBytes, replayed.size());
  int different_frame_bytes = 0;
  for (size_t i = 0; i < LcdFrameBytes; ++i)
    different_frame_bytes += replayed[(frame_at + i) ^ 1] != frame[i];
  EXPECT_EQ(different_frame_bytes, 0) << "the replay ends on another screen";
  EXPECT_TRUE(replayed == ram) << "the replay ends with other RAM";
  fs::current_path(dir.path());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
