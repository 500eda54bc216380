// Going back in time over pen input given in the window: the real window (Qt's offscreen
// platform) runs the demo firmware with the GDB server on, so the run is recorded; a stroke
// is drawn with the mouse on the screen, a raw GDB client goes back before it and runs
// forward to the present again, and the device must take the same stroke at the same
// instruction and end with the same RAM and registers, while the window's own input is
// refused during the replay; a release given while GDB holds the device reaches it when it
// runs again. A program of its own: the emulator exists once per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QtTest/QTest>
#include <chrono>
#include <filesystem>

#include "control/command_line.h"
#include "control/emulator.h"
#include "control/input_player.h"
#include "control/repeatable_run.h"
#include "control/settings.h"
#include "debugger/gdb_client.h"
#include "debugger/gdb_server.h"
#include "hardware/memory.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "temp_dir.h"

namespace {

constexpr uint32_t RamKilobytes = 256;
// The realistic skin at zoom 1: the screen's top-left pixel is at (34, 33) in the window.
const QPoint ScreenOrigin(34, 33);

// Lets the window's and the device's time pass.
void Wait(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
}

QPoint OnScreen(int x, int y) { return ScreenOrigin + QPoint(x, y); }

// A stroke with the mouse from (x0, y0) to (x1, y1) in screen pixels, in `steps` moves.
void Stroke(QWidget* w, int x0, int y0, int x1, int y1, int steps) {
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, OnScreen(x0, y0));
  for (int i = 1; i <= steps; ++i) {
    Wait(30);
    QTest::mouseMove(w, OnScreen(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
  }
  Wait(60);  // the firmware follows a held pen on its 10 ms tick
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, OnScreen(x1, y1));
}

std::string HexAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", address);
  return text;
}

// An int variable of the firmware (32 bits), read through GDB.
long ReadInt(int fd, uint32_t address) {
  const std::string hex = Answer(fd, "m" + HexAddress(address) + ",4");
  return hex.size() == 8 ? long(std::stoul(hex, nullptr, 16)) : -1;
}

// The device's instruction count, from "monitor history".
uint64_t Position(int fd) {
  const std::string text = Monitor(fd, "history");
  const size_t at = text.find("now at ");
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + 7));
}

std::string HistoryStartOf(const std::string& history) {
  const size_t at = history.find("instructions ");
  return at == std::string::npos ? "" : std::to_string(std::stoull(history.substr(at + 13)));
}

// The recorded input as script lines (read while the device is stopped and GDB waits).
std::vector<std::string> RecordedLines() {
  std::vector<std::string> lines;
  for (const InputEvent& e : RecordedInput()) lines.push_back(FormatInputEvent(e));
  return lines;
}

// Ends the run as the program does on exit, also when a check ends the test early.
struct EndOfRun {
  int fd = -1;
  ~EndOfRun() {
    if (fd >= 0) ::close(fd);
    EndRepeatableRun();
    EmulatorStop();
    GdbServerRelease();
  }
};

TEST(WindowHistory, PenInputInTheWindowIsSteppedBackAndReplayedBitForBit) {
  const fs::path rom = FirmwareFile("demo.rom");
  if (!fs::exists(rom)) GTEST_SKIP() << rom << " is not built (no m68k tools); skipped";
  const uint32_t pen_interrupt = FirmwareSymbol("Level5Interrupt");
  const uint32_t pen_x = FirmwareSymbol("PenX"), pen_y = FirmwareSymbol("PenY");
  ASSERT_TRUE(pen_interrupt && pen_x && pen_y) << "the firmware's symbols are not found";
  TempDirectory dir;
  SetRomFileName(rom.c_str());
  ASSERT_EQ(EmulatorInit(RamKilobytes), 0);
  // As `tandemo --gdb 0` sets up its window.
  CommandLine cl;
  cl.gdb = "0";
  std::string error;
  ASSERT_TRUE(StartRepeatableRun(cl, false, &error)) << error;
  UseRepeatableRunInput();
  ASSERT_TRUE(GdbServerListen(cl.gdb, &error)) << error;
  Settings settings;
  PilotDisplay window(settings);
  EndOfRun end;
  window.Start(false);
  GdbServerStart(false);
  Wait(1500);  // the firmware boots

  const int fd = end.fd = Connect(GdbServerPort());
  ASSERT_GE(fd, 0);
  SendText(fd, "+");
  ASSERT_EQ(Answer(fd, "QStartNoAckMode"), "OK");
  const std::string history_start = HistoryStartOf(Monitor(fd, "history"));
  ASSERT_FALSE(history_start.empty());

  // The live run: the pen goes down on the screen and the firmware's pen interrupt takes it
  // (a breakpoint there notes the instruction), then the stroke goes on to its end.
  const std::string break_at_pen = "Z0," + HexAddress(pen_interrupt) + ",2";
  ASSERT_EQ(Answer(fd, break_at_pen), "OK");
  SendText(fd, Frame("c"));
  Wait(300);
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, OnScreen(30, 100));
  ASSERT_EQ(NextReply(fd, 10), "T05thread:1;swbreak:;") << "the pen interrupt did not come";
  const uint64_t pen_point = Position(fd);
  ASSERT_EQ(Answer(fd, "z0," + HexAddress(pen_interrupt) + ",2"), "OK");
  const long x_before = ReadInt(fd, pen_x), y_before = ReadInt(fd, pen_y);
  SendText(fd, Frame("c"));
  for (int i = 1; i <= 6; ++i) {
    Wait(30);
    QTest::mouseMove(&window, OnScreen(30 + 8 * i, 100 + 4 * i));
  }
  Wait(60);
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, OnScreen(78, 124));
  Wait(2500);  // the device runs on: the replay later takes as long
  SendText(fd, "\x03");
  ASSERT_EQ(NextReply(fd, 10), "T02thread:1;");
  // The device drew the stroke: its last point is where the mouse let go.
  EXPECT_EQ(ReadInt(fd, pen_x), 78);
  EXPECT_EQ(ReadInt(fd, pen_y), 124);
  const std::string present_ram = ReadRam(fd, RamKilobytes * 1024);
  const std::string present_registers = Answer(fd, "g");
  const uint64_t present = Position(fd);
  const std::vector<std::string> recorded = RecordedLines();
  ASSERT_GE(recorded.size(), 3u);
  EXPECT_NE(recorded.front().find("pen-down 30 100"), std::string::npos) << recorded.front();
  EXPECT_NE(recorded.back().find("pen-up 78 124"), std::string::npos) << recorded.back();

  // Back to the pen interrupt: the latest breakpoint hit before the present, at the
  // instruction the live run took it, with the stroke not yet drawn.
  ASSERT_EQ(Answer(fd, break_at_pen), "OK");
  EXPECT_EQ(Answer(fd, "bc"), "T05thread:1;swbreak:;");
  EXPECT_EQ(Position(fd), pen_point);
  EXPECT_EQ(Answer(fd, "p11"), HexAddress(pen_interrupt));
  EXPECT_EQ(ReadInt(fd, pen_x), x_before);
  EXPECT_EQ(ReadInt(fd, pen_y), y_before);
  EXPECT_FALSE(ReadRam(fd, RamKilobytes * 1024) == present_ram);
  // One instruction further back: before the interrupt.
  EXPECT_EQ(Answer(fd, "bs"), "T05thread:1;");
  EXPECT_EQ(Position(fd), pen_point - 1);

  // Further back, to where the history starts (before the pen went down), and forward: the
  // replay delivers the recorded pen-down, and the interrupt comes at the same instruction.
  EXPECT_EQ(Monitor(fd, "seek " + history_start).substr(0, 6), "Now at");
  EXPECT_EQ(Answer(fd, "c"), "T05thread:1;swbreak:;");
  EXPECT_EQ(Position(fd), pen_point);
  ASSERT_EQ(Answer(fd, "z0," + HexAddress(pen_interrupt) + ",2"), "OK");

  // On to the present. The replay runs at the device's pace; a stroke given in the window
  // meanwhile is refused (it would draw a line of its own across the scribble area).
  SendText(fd, Frame("c"));
  Wait(100);
  Stroke(&window, 10, 150, 150, 150, 4);
  EXPECT_EQ(NextReply(fd, 0.01), "") << "the replay ended before the window's stroke: the "
                                        "check of refused input proves nothing";
  EXPECT_EQ(NextReply(fd, 60), "T05thread:1;replaylog:end;");
  EXPECT_EQ(Position(fd), present);
  EXPECT_EQ(Answer(fd, "g"), present_registers);
  EXPECT_TRUE(ReadRam(fd, RamKilobytes * 1024) == present_ram)
      << "the replay ends with other RAM than the run";
  EXPECT_EQ(RecordedLines(), recorded) << "the replay delivered other input than the run";

  // Going on from the present runs live again: the window's pen reaches the device.
  SendText(fd, Frame("c"));
  Wait(200);
  Stroke(&window, 120, 140, 120, 140, 1);
  Wait(300);
  SendText(fd, "\x03");
  EXPECT_EQ(NextReply(fd, 10), "T02thread:1;");
  EXPECT_EQ(ReadInt(fd, pen_x), 120);
  EXPECT_EQ(ReadInt(fd, pen_y), 140);
  EXPECT_EQ(RecordedLines().size(), recorded.size() + 3);  // down, move, up

  // Back once more and forward through the earlier stops to this present: the same again.
  const std::string later_ram = ReadRam(fd, RamKilobytes * 1024);
  const std::string later_registers = Answer(fd, "g");
  EXPECT_EQ(Monitor(fd, "seek " + std::to_string(pen_point)).substr(0, 6), "Now at");
  EXPECT_EQ(Answer(fd, "c"), "T05thread:1;replaylog:end;");
  EXPECT_EQ(Answer(fd, "g"), later_registers);
  EXPECT_TRUE(ReadRam(fd, RamKilobytes * 1024) == later_ram)
      << "the second replay ends with other RAM than the run";

  // The pen let go in the window while GDB holds the device still: the device takes the
  // release when it runs again, and its pen does not stay down.
  SendText(fd, Frame("c"));
  Wait(200);
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, OnScreen(60, 160));
  Wait(200);
  SendText(fd, "\x03");
  ASSERT_EQ(NextReply(fd, 10), "T02thread:1;");
  ASSERT_NE(RecordedLines().back().find("pen-down 60 160"), std::string::npos) << RecordedLines().back();
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, OnScreen(60, 160));
  Wait(100);
  EXPECT_NE(RecordedLines().back().find("pen-down 60 160"), std::string::npos)
      << "the device took input while GDB held it: " << RecordedLines().back();
  SendText(fd, Frame("c"));
  Wait(300);
  SendText(fd, "\x03");
  EXPECT_EQ(NextReply(fd, 10), "T02thread:1;");
  EXPECT_NE(RecordedLines().back().find("pen-up 60 160"), std::string::npos)
      << "the release was lost: " << RecordedLines().back();

  EXPECT_EQ(Answer(fd, "D"), "OK");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
