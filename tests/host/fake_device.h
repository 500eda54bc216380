// A stand-in device for the window tests: records every input call as a line of text and
// serves a screen picture the test controls.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>
#include <string>
#include <vector>

#include "control/emulator.h"
#include "host/debugger_console.h"
#include "host/application_loading.h"
#include "host/host_device.h"

// Puts static functions and static state in place of the device behind the window, so a test can
// read what the window sent and choose what it gets back. Install points the Device table and the
// hooks at these functions and resets the state; input calls then append text to calls, ReadFrame
// serves picture and frame, and Load answers from load_result. As the state is static, one test's
// leftovers would reach the next without Install. WindowTest runs Install and Remove around its
// tests, and the helpers below send mouse and key events straight to a widget.
struct FakeDevice {
  static inline std::vector<std::string> calls;
  static inline LcdPicture picture = LcdPicture::Frame;
  static inline uint8_t frame[LcdFrameBytes] = {};
  static inline int frame_reads = 0;
  static inline int32_t run_state = RunRunning;
  static inline int debugger_entries = 0;
  static inline bool load_result = false;
  static inline std::vector<std::string> loads;

  static void Record(const std::string& s) { calls.push_back(s); }
  static void Pen(int down, int x, int y) {
    Record("pen " + std::to_string(down) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  static void Button(int down, int index) {
    Record("button " + std::to_string(down) + " " + std::to_string(index));
  }
  static void HotSync(int down) { Record("hotsync " + std::to_string(down)); }
  static void Key(int c) { Record("key " + std::to_string(c)); }
  // The buffer is filled only for LcdPicture::Frame; with any other answer the caller's bytes stay
  // as they were. The read is counted either way.
  static LcdPicture ReadFrame(uint8_t out[LcdFrameBytes]) {
    ++frame_reads;
    if (picture == LcdPicture::Frame) std::memcpy(out, frame, LcdFrameBytes);
    return picture;
  }
  static int32_t RunState() { return run_state; }
  static void Go() { Record("go"); }
  static void Reset() { Record("reset"); }
  static void Debugger() { ++debugger_entries; }
  static inline std::vector<std::string> load_messages;
  static LoadResult Load(const std::string& path) {
    loads.push_back(path);
    return {load_result, load_result ? "installed " + path : "not installed " + path, {}};
  }
  static void LoadMessage(QWidget*, const char* text) { load_messages.push_back(text); }

  static void Install() {
    calls.clear();
    picture = LcdPicture::Frame;
    std::memset(frame, 0, sizeof frame);
    frame_reads = 0;
    run_state = RunRunning;
    debugger_entries = 0;
    // The functions are given by position, so their order has to follow the members of Device.
    Device = {Pen, Button, HotSync, Key, ReadFrame, RunState, Go, Reset};
    EnterDebuggerHook = Debugger;
    PrepareDebuggerConsole = nullptr;  // never a console window from a test
    load_result = false;
    loads.clear();
    load_messages.clear();
    InstallApplicationForWindow = Load;
    ShowLoadResult = LoadMessage;
  }
  static void Remove() {
    Device = RealDevice;
    EnterDebuggerHook = nullptr;
    PrepareDebuggerConsole = OpenDebuggerConsoleWindow;
    InstallApplicationForWindow = [](const std::string& path) { return InstallApplicationFile(path); };
  }
};

// Every test of the window runs against the stand-in device.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeDevice::Install(); }
  void TearDown() override { FakeDevice::Remove(); }
  std::vector<std::string>& Calls() { return FakeDevice::calls; }
};

// button is the one that caused the event and held is the state after it: a press passes left and
// left, a move none and left, a release left and none. sendEvent returns after the widget has
// handled the event, so a test can check the result at once.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p) {
  SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
inline void MoveHeld(QWidget* w, QPoint p) {
  SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
inline void Release(QWidget* w, QPoint p) {
  SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
inline void SendKey(QWidget* w, QEvent::Type type, int key, const QString& text = {},
                    Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
  QKeyEvent e(type, key, mods, text, repeat);
  QApplication::sendEvent(w, &e);
}
