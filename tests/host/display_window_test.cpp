// The display window: its size in each skin and zoom, the kept corner, the refresh timer
// and the watch on the emulation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "eventually.h"
#include "fake_device.h"
#include "host/command_menu.h"
#include "host/display_window.h"

namespace {

using DisplayWindow = WindowTest;

// Zoom doubles everything, the screen's origin included: the realistic skin's (34, 33) becomes
// (68, 66) and the 160 x 160 screen 320 x 320. The plain skin has the screen in the corner and a
// normal title bar; the realistic one has no frame.
TEST_F(DisplayWindow, ClientAreaAndScreenOriginForEverySkinAndZoom) {
  struct Case {
    uint32_t scale, realistic;
    QSize client;
    QPoint screen;
  } cases[] = {
      {1, 0, {160, 220}, {0, 0}},
      {2, 0, {320, 440}, {0, 0}},
      {1, 1, {221, 337}, {34, 33}},
      {2, 1, {442, 674}, {68, 66}},
  };
  for (const Case& c : cases) {
    Settings s;
    s.Scale = c.scale;
    s.Realistic = c.realistic;
    PilotDisplay w(s);
    w.show();
    EXPECT_EQ(w.size(), c.client) << c.scale << "x realistic " << c.realistic;
    EXPECT_EQ(w.Geometry().screen, QRect(c.screen, QSize(160, 160) * int(c.scale)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "not resizable";
    const Qt::WindowFlags f = w.windowFlags();
    EXPECT_EQ(bool(f & Qt::FramelessWindowHint), c.realistic == 1);
    if (!c.realistic) {
      EXPECT_TRUE(f & Qt::WindowTitleHint);
      EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
      EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    }
  }
}

TEST_F(DisplayWindow, SwitchingSkinAndZoomKeepsTheTopLeftCorner) {
  Settings s;
  s.Realistic = 0;
  PilotDisplay w(s);
  w.move(123, 77);
  w.show();
  // The corner is read once the window is really on the screen; before that its frame may not have
  // its final place.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QPoint corner = w.frameGeometry().topLeft();
  const struct {
    uint32_t scale, realistic;
    QSize client;
  } steps[] = {{1, 1, {221, 337}}, {2, 1, {442, 674}}, {2, 0, {320, 440}}, {1, 0, {160, 220}}};
  // From the second step on, each changes one thing: zoom, then skin, then zoom back.
  for (const auto& step : steps) {
    // The window works on the caller's Settings, not on a copy: changes made here take effect with
    // ApplyDisplayMode, and s has to outlive the window.
    s.Scale = step.scale;
    s.Realistic = step.realistic;
    w.ApplyDisplayMode();
    // Qt hides a window whose flags change, as they do between the framed and frameless skins, so
    // it has to be shown again.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), step.client);
    EXPECT_EQ(w.frameGeometry().topLeft(), corner);
  }
}

TEST_F(DisplayWindow, TitleIconAndStoredPosition) {
  Settings s;
  s.WindowX = 40;
  s.WindowY = 50;
  PilotDisplay w(s);
  EXPECT_EQ(w.windowTitle(), "tandemo/2");
  EXPECT_STREQ(w.metaObject()->className(), "PilotDisplay");
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_EQ(w.pos(), QPoint(40, 50));
  // A position on no screen (a monitor that is gone) is left to the window system.
  s.WindowX = -30000;
  PilotDisplay lost(s);
  EXPECT_NE(lost.pos().x(), -30000);
}

TEST_F(DisplayWindow, TimerPeriodIsASecondDividedByTheFrameRate) {
  const struct {
    uint32_t fps;
    // Milliseconds, rounded down: 3 frames a second give 333. The period does not fall below 1, so
    // 5000 gives 1 and not 0, and a rate of 0 is treated like 1 frame a second.
    int period;
  } cases[] = {{20, 50}, {1, 1000}, {3, 333}, {5, 200}, {1000, 1}, {5000, 1}, {0, 1000}};
  for (const auto& c : cases) {
    Settings s;
    s.FPS = c.fps;
    PilotDisplay w(s);
    EXPECT_EQ(w.TimerPeriod(), c.period) << "FPS " << c.fps;
  }
}

TEST_F(DisplayWindow, StartRunsTheDeviceOrOpensTheDebugger) {
  Settings s;
  {
    PilotDisplay w(s);
    w.Start(false);
    EXPECT_EQ(Calls(), std::vector<std::string>{"go"});
    EXPECT_EQ(FakeDevice::debugger_entries, 0);
  }
  // The call list is shared by both windows; the "go" of the first would spoil the check of the
  // second.
  Calls().clear();
  {
    PilotDisplay w(s);
    w.Start(true);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(FakeDevice::debugger_entries, 1);
  }
}

TEST_F(DisplayWindow, TimerEntersTheDebuggerWheneverTheDeviceIsNotRunning) {
  Settings s;
  PilotDisplay w(s);
  w.TimerTick();
  EXPECT_EQ(FakeDevice::debugger_entries, 0);
  // Two ticks must give two entries: the timer acts on the state it finds, not on a change of
  // state. The last value checks that a state above RunException counts as not running too.
  for (int32_t state : {int32_t(RunReset), int32_t(RunStopped), int32_t(RunBreakpoint),
                        int32_t(RunException + 47)}) {
    FakeDevice::run_state = state;
    int before = FakeDevice::debugger_entries;
    w.TimerTick();
    w.TimerTick();
    EXPECT_EQ(FakeDevice::debugger_entries, before + 2) << "state " << state;
  }
}

// The emulation thread over a stand-in run loop that, while held, does not return after a
// stop: the menu's Reset of a running device is then between its request and the reset.
std::atomic<bool> hold_run{false};
// Tells the test that the run loop has seen the stop and is being kept from returning.
std::atomic<bool> run_held{false};
std::atomic<int> stub_resets{0};
// Spins while the state is at most RunRunning, so a higher state ends the run. It then stays
// inside until hold_run drops, which stretches a normally short moment long enough for the timer
// to tick in it.
void HeldRun() {
  while (RunState.load() <= RunRunning) std::this_thread::sleep_for(std::chrono::microseconds(100));
  run_held.store(true);
  while (hold_run.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  run_held.store(false);
}
void CountedReset() {
  stub_resets.fetch_add(1);
  RunState.store(RunReset);
}

TEST_F(DisplayWindow, AResetFromTheMenuWhileRunningIsNotTakenForAStop) {
  SetEmulationHooks({HeldRun, CountedReset});
  StartEmulationThread();
  // These two calls go to the real emulation thread; the debugger stays the fake one, so its
  // entries can be counted.
  Device.run_state = RealDevice.run_state;
  Device.reset = RealDevice.reset;
  Settings s;
  PilotDisplay w(s);
  EmulatorGo();
  hold_run.store(true);
  w.HandleCommand(CmdReset);
  ASSERT_TRUE(Eventually([] { return run_held.load(); }, 10));
  // The run has ended but the reset has not happened yet. The ticks must recognise the pending
  // reset and leave the debugger closed.
  w.TimerTick();
  w.TimerTick();
  EXPECT_EQ(FakeDevice::debugger_entries, 0);
  hold_run.store(false);
  ASSERT_TRUE(Eventually([] { return stub_resets.load() == 1; }, 10));
  w.TimerTick();
  EXPECT_EQ(FakeDevice::debugger_entries, 0);
  // A plain stop, with no reset pending, must still open the debugger; this shows that the reset
  // has not switched the watch off for good.
  EmulatorStop();
  w.TimerTick();
  EXPECT_EQ(FakeDevice::debugger_entries, 1);
}

TEST_F(DisplayWindow, TheTimerReallyTicksAtItsPeriod) {
  Settings s;
  s.FPS = 50;
  PilotDisplay w(s);
  w.show();
  // Zeroed after show(), so that reads made while opening do not count. At 50 frames a second the
  // period is 20 ms, about 15 ticks in 300 ms; asking for more than 3 leaves room for a busy
  // machine.
  FakeDevice::frame_reads = 0;
  QTest::qWait(300);
  EXPECT_GT(FakeDevice::frame_reads, 3);
}

}  // namespace
