// The window program with the demo firmware and standard input that is not a terminal, and
// no terminal program on the PATH: the menu's Debugger opens the console window wide enough
// for 80 columns, a typed command answers there (also when typed with the output clicked),
// closing the window lets the device run on, and a SIGTERM while the debugger holds the
// device ends the program with the RAM image written. Before that, a second
// `tandemo FILE.prc` hands its file to this window, which installs it.
// A program of its own: the debugger and the emulation exist once per process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "control/command_line.h"
#include "control/emulator.h"
#include "hardware/lcd.h"
#include "host/application_loading.h"
#include "host/application_main.h"
#include "host/command_menu.h"
#include "host/debugger_console.h"
#include "host/display_window.h"
#include "host/wiring.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Lets the window's event loop run until the condition holds (at most `seconds`).
bool EventuallyInLoop(const std::function<bool()>& condition, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

PilotDisplay* DisplayWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* display = qobject_cast<PilotDisplay*>(w)) return display;
  return nullptr;
}

QString Shown() {
  DebuggerConsoleWindow* console = ConsoleWindow();
  return console ? console->Output()->toPlainText() : QString();
}

// The prompt shows, and the console asks for the line (closing the window at the prompt
// types "g" only then).
bool AtPrompt() { return Shown().endsWith(">") && ConsoleWaitsForACommand(); }

void Type(const QString& line) {
  QLineEdit* input = ConsoleWindow()->Input();
  QTest::keyClicks(input, line);
  QTest::keyClick(input, Qt::Key_Return);
}

bool Running() { return !EmulatorIsStopped() && EmulatorGetRunState() == RunRunning; }

// The device is running and its screen changes (the demo firmware shows its tick count).
bool DeviceRunsOn() {
  if (!Running()) return false;
  // The screen is read between two instructions, as the running device allows.
  uint8_t first[LcdFrameBytes], now[LcdFrameBytes];
  if (!EmulatorRunPaused([&] { ReadLcdFrame(first); }, 2000)) return false;
  return EventuallyInLoop(
      [&] {
        return Running() && EmulatorRunPaused([&] { ReadLcdFrame(now); }, 2000) &&
               std::memcmp(first, now, LcdFrameBytes) != 0;
      },
      10);
}

// The steps, run from inside the program's own event loop.
void Drive() {
  PilotDisplay* display = DisplayWindow();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(EventuallyInLoop(DeviceRunsOn));

  // A second `tandemo FILE.prc` on this folder hands the file over and ends; this window
  // installs it.
  static std::vector<std::string> results;
  ShowLoadResult = [](QWidget*, const char* text) { results.push_back(text); };
  // Started with posix_spawn: no fork of this many-threaded process.
  const std::string hello = (fs::path(TANDEMO_BINARY_DIR) / "firmware" / "hello.prc").string();
  const std::string command = std::string("exec ") + TANDEMO_PROGRAM + " --headless " + hello +
                              " > second.out 2>&1 < /dev/null";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t second = 0;
  ASSERT_EQ(posix_spawn(&second, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = -1;
  ASSERT_TRUE(EventuallyInLoop([&] { return ::waitpid(second, &status, WNOHANG) == second; }, 60));
  std::ifstream out("second.out");
  const std::string said((std::istreambuf_iterator<char>(out)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("handed to the Tandemo already running"), std::string::npos) << said;
  ASSERT_TRUE(EventuallyInLoop([] { return !results.empty(); }, 60));
  EXPECT_EQ(results, std::vector<std::string>{"Application loaded successfully!"});

  // The menu's Debugger: the console window opens and shows the stop and the prompt.
  display->HandleCommand(CmdDebugger);
  ASSERT_NE(ConsoleWindow(), nullptr);
  ASSERT_TRUE(EventuallyInLoop(AtPrompt)) << Shown().toStdString();
  EXPECT_TRUE(ConsoleWindow()->isVisible());
  EXPECT_TRUE(Shown().startsWith("debugging...\n")) << Shown().toStdString();
  EXPECT_TRUE(ConsoleWindow()->Output()->font().fixedPitch());

  // A command typed into the window answers there.
  const qsizetype before = Shown().size();
  Type("r a7");
  ASSERT_TRUE(EventuallyInLoop([&] { return Shown().size() > before + 6 && AtPrompt(); }))
      << Shown().toStdString();
  const QString answer = Shown().mid(before);
  EXPECT_TRUE(answer.startsWith("r a7\n")) << answer.toStdString();
  EXPECT_TRUE(answer.contains("a7")) << answer.toStdString();
  // The typed line is in the history.
  QTest::keyClick(ConsoleWindow()->Input(), Qt::Key_Up);
  EXPECT_EQ(ConsoleWindow()->Input()->text(), "r a7");
  QTest::keyClick(ConsoleWindow()->Input(), Qt::Key_Down);
  EXPECT_EQ(ConsoleWindow()->Input()->text(), "");

  // At its first size a whole 80-column line shows (the help page, a dump's characters).
  QPlainTextEdit* output = ConsoleWindow()->Output();
  const int columns_shown =
      (output->viewport()->width() - 2 * int(output->document()->documentMargin())) /
      QFontMetrics(output->font()).horizontalAdvance('0');
  EXPECT_GE(columns_shown, 80);
  // Keys typed after a click in the output go to the command line.
  output->setFocus();
  const qsizetype before_n = Shown().size();
  QTest::keyClicks(output, "n");
  QTest::keyClick(output, Qt::Key_Return);
  ASSERT_TRUE(EventuallyInLoop([&] {
    return Shown().mid(before_n).contains("Current default radix is 16") && AtPrompt();
  })) << Shown().toStdString();
  EXPECT_EQ(ConsoleWindow()->Input()->text(), "");
  // Ctrl+A still selects in the output, and types nothing.
  output->setFocus();
  QTest::keyClick(output, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(output->textCursor().hasSelection());
  EXPECT_EQ(ConsoleWindow()->Input()->text(), "");

  // Closing the window lets the device run on, and the display timer leaves it closed.
  ConsoleWindow()->close();
  EXPECT_TRUE(EventuallyInLoop(DeviceRunsOn)) << Shown().toStdString();
  QTest::qWait(300);
  EXPECT_FALSE(ConsoleWindow()->isVisible());
  EXPECT_TRUE(DeviceRunsOn());

  // The menu's Debugger again: the run of "g" ends, the window is back at the prompt.
  display->HandleCommand(CmdDebugger);
  ASSERT_TRUE(EventuallyInLoop([] { return ConsoleWindow()->isVisible() && AtPrompt(); }))
      << Shown().toStdString();

  // "Break" and Ctrl-C end a run of "g" as Ctrl-C on a terminal does.
  for (int use_keys = 0; use_keys < 2; ++use_keys) {
    Type("g");
    ASSERT_TRUE(EventuallyInLoop(DeviceRunsOn)) << Shown().toStdString();
    if (use_keys) QTest::keyClick(ConsoleWindow()->Input(), Qt::Key_C, Qt::ControlModifier);
    else ConsoleWindow()->BreakButton()->click();
    ASSERT_TRUE(EventuallyInLoop([] { return EmulatorIsStopped() && AtPrompt(); }))
        << Shown().toStdString();
  }

  // A session manager's SIGTERM while the debugger holds the device ends the program.
  std::raise(SIGTERM);
}

// Leaving the window program while the console window is closed and the device runs under
// "g": the program ends, the run does not start the device again behind the final stop.
void DriveToExitWhileRunning() {
  PilotDisplay* display = DisplayWindow();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(EventuallyInLoop(DeviceRunsOn));
  display->HandleCommand(CmdDebugger);
  ASSERT_TRUE(EventuallyInLoop(AtPrompt)) << Shown().toStdString();
  ConsoleWindow()->close();
  ASSERT_TRUE(EventuallyInLoop(DeviceRunsOn)) << Shown().toStdString();
  display->HandleCommand(CmdExit);
}

// Runs the window program in a fresh folder with the demo firmware, driving it from inside
// its event loop; the debugger exists once per process, so each test runs in a process of
// its own (ctest names one test a run).
void RunProgram(void (*drive)()) {
  const fs::path rom = fs::path(TANDEMO_BINARY_DIR) / "firmware" / "demo.rom";
  if (!fs::exists(rom)) GTEST_SKIP() << rom << " is not built; skipped";
  if (ConsoleWindow() || EmulatorGetRunState() != RunReset)
    GTEST_SKIP() << "needs a process of its own (--gtest_filter); skipped";
  TempDirectory dir;
  fs::create_directories(dir.path() / "config");
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "runtime");
  fs::permissions(dir.path() / "runtime", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  setenv("PATH", (dir.path() / "empty").c_str(), 1);  // no terminal program to be found

  CommandLine cl;
  cl.rom = rom.string();
  bool driven = false;
  QTimer::singleShot(0, [&] {
    drive();
    driven = true;
    if (::testing::Test::HasFatalFailure()) QCoreApplication::quit();
  });
  ::alarm(240);  // a program that does not end fails the test instead of holding it
  EXPECT_EQ(ApplicationMain(cl), 0);
  ::alarm(0);
  EXPECT_TRUE(driven);
  EXPECT_EQ(ConsoleWindow(), nullptr);
  EXPECT_TRUE(fs::exists(dir.path() / "pilot1024.ram"));
  EXPECT_EQ(fs::file_size(dir.path() / "pilot1024.ram"), 1024u * 1024u);
}

TEST(ConsoleWindow, WorksTheConsoleWithoutATerminalAndEndsOnSigterm) { RunProgram(Drive); }

TEST(ConsoleWindow, ExitWhileTheDeviceRunsUnderGEnds) { RunProgram(DriveToExitWhileRunning); }

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Standard input is not a terminal, as when started from a desktop menu.
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  ::close(null);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ConnectHostToCore();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
