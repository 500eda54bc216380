#include "host/display_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "control/emulator.h"
#include "control/script_runner.h"
#include "debugger/gdb_server.h"
#include "host/command_menu.h"
#include "host/host_device.h"
#include "host/pictures.h"
#include "host/pictures/case_outline.h"

namespace {
std::atomic<bool> close_requested{false};

// True when a window of this size at this position would show at least a corner of itself
// on one of the screens (a stored position from a monitor that is gone is not).
bool IsOnSomeScreen(QPoint corner, QSize size) {
  const QRect wanted(corner, size);
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect visible = screen->availableGeometry().intersected(wanted);
    if (visible.width() >= 40 && visible.height() >= 40) return true;
  }
  return false;
}
}  // namespace

void RequestWindowClose() { close_requested.store(true); }

PilotDisplay::PilotDisplay(Settings& settings) : QWidget(nullptr), settings_(settings) {
  setObjectName("PilotDisplay");
  setWindowTitle("tandemo/2");
  setWindowIcon(WindowIcon());
  // The window paints every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_KeyCompression, false);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::StrongFocus);
  connect(&timer_, &QTimer::timeout, this, &PilotDisplay::TimerTick);
  ApplyDisplayMode();
  if (settings_.WindowX != WindowPositionDefault && settings_.WindowY != WindowPositionDefault) {
    QPoint corner(settings_.WindowX, settings_.WindowY);
    if (IsOnSomeScreen(corner, Geometry().client)) move(corner);
  }
}

void PilotDisplay::Start(bool debug_at_startup) {
  show();
  raise();
  activateWindow();
  if (GdbOwnsDevice()) return;  // the device waits for the GDB client
  if (debug_at_startup && EnterDebuggerHook) {
    OpenDebugger();
    return;
  }
  if (debug_at_startup)
    std::fputs("tandemo: this build has no debugger; the device starts running\n", stderr);
  Device.go();
}

void PilotDisplay::ApplyDisplayMode() {
  const SkinGeometry g = Geometry();
  const bool visible = isVisible();
  const QPoint corner = frameGeometry().topLeft();

  Qt::WindowFlags flags = Qt::Window;
  if (g.realistic)
    flags |= Qt::FramelessWindowHint;
  else
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  if (windowFlags() != flags) setWindowFlags(flags);  // hides the window
  setFixedSize(g.client);
  if (visible) {
    move(corner);
    show();
  }
  ApplyWindowShape();

  const uint32_t fps = std::max<uint32_t>(settings_.FPS, 1);
  timer_.start(int(std::max<uint32_t>(1000 / fps, 1)));
  frame_stale_ = true;
  update();
}

void PilotDisplay::ApplyWindowShape() {
  const SkinGeometry g = Geometry();
  if (!g.realistic) {
    // The whole window (clearing the mask alone leaves the old shape on some systems).
    setMask(QRegion(QRect(QPoint(0, 0), g.client)));
    return;
  }
  // The frameless window takes the shape of the case, without the square corners.
  QTransform zoom = QTransform::fromScale(g.scale, g.scale);
  setMask(QRegion(zoom.map(CaseOutlinePath()).toFillPolygon().toPolygon()));
}

bool PilotDisplay::PaintScreen(bool force) {
  uint8_t frame[LcdFrameBytes];
  const LcdPicture picture = Device.read_frame(frame);
  bool changed;
  if (picture != LcdPicture::Frame) {
    // Only the background shows; the frame must be drawn again when the display returns,
    // whatever its bytes are then.
    changed = force || shown_picture_ != picture;
    frame_stale_ = true;
  } else {
    changed = force || frame_stale_ || shown_picture_ != picture ||
              std::memcmp(frame, frame_copy_, LcdFrameBytes) != 0;
    std::memcpy(frame_copy_, frame, LcdFrameBytes);
    frame_stale_ = false;
  }
  shown_picture_ = picture;
  if (changed && !force) update(Geometry().screen);
  return changed;
}

void PilotDisplay::TimerTick() {
  if (close_requested.exchange(false)) {
    // As the menu's Exit: a session manager's request is not refused for a held Alt key,
    // and whatever other window is open (the debugger console), the program ends.
    HandleCommand(CmdExit);
    // Also leaves the event loop of a dialog that is open at the time.
    QCoreApplication::quit();
    return;
  }
  PaintScreen(false);
  GiveOwedReleases();
  // An installation or export holds the device on purpose; it runs again afterwards.
  if (Device.run_state() != RunRunning && !GdbOwnsDevice() && !ScriptsDriveDevice() &&
      !EmulatorInHostCall())
    OpenDebugger();
}

void PilotDisplay::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const SkinGeometry g = Geometry();
  PaintScreen(true);
  if (!g.screen.contains(event->rect())) DrawSkin(painter, g);
  DrawScreen(painter, settings_, shown_picture_, frame_copy_);
}

void PilotDisplay::closeEvent(QCloseEvent* event) {
  // Alt+F4 does not close the window. The window system turns it into a close request
  // before the window sees the key, so a request that comes while Alt is held is refused.
  if (!exiting_ && (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier)) {
    event->ignore();
    return;
  }
  const QPoint corner = frameGeometry().topLeft();
  WriteSettings(settings_, corner.x(), corner.y());
  timer_.stop();
  event->accept();
}

bool PilotDisplay::event(QEvent* event) {
  // Tab and Shift+Tab belong to the device, not to focus changes.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}
