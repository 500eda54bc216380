// The display window: the device screen in its skin, the refresh timer that also watches
// the emulation, mouse and keyboard input, and the command menu.
#pragma once
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "control/settings.h"
#include "hardware/lcd.h"
#include "host/screen_render.h"

// The mouse: at most one of dragging, pen_down and button_held is true.
struct MouseState {
  bool dragging = false;
  bool pen_down = false;
  bool button_held = false;
  int held_button = -1;
  QPoint drag_rect;   // the window's outer top-left corner when the drag started
  QPoint drag_point;  // the mouse position on the screen when the drag started
};

class PilotDisplay : public QWidget {
  Q_OBJECT

 public:
  explicit PilotDisplay(Settings& settings = LiveSettings);

  // Shows the window and starts the device, or opens the debugger instead.
  void Start(bool debug_at_startup);

  // Applies zoom, skin and refresh rate from the settings, keeping the outer top-left
  // corner where it is.
  void ApplyDisplayMode();

  // Reads the device screen and repaints it when it changed (or always, with `force`).
  // Returns true when the screen is to be drawn again.
  bool PaintScreen(bool force);

  // One tick of the refresh timer: repaint a changed screen, and bring the debugger up when
  // the emulation is not running.
  void TimerTick();

  // A left-button press (down 1), release (0) or a move while the mouse is held (1), at a
  // position in client coordinates and the same point on the screen.
  void HandleMouse(QPoint client, QPoint global, int down);

  // The command menu at a point in client coordinates.
  void ShowCommandMenu(QPoint client);
  void HandleCommand(int command);

  const MouseState& Mouse() const { return mouse_; }
  int TimerPeriod() const { return timer_.interval(); }
  SkinGeometry Geometry() const { return GeometryFor(settings_); }
  Settings& CurrentSettings() { return settings_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyWindowShape();

  Settings& settings_;
  QTimer timer_;
  MouseState mouse_;
  uint8_t frame_copy_[LcdFrameBytes] = {};
  LcdPicture shown_picture_ = LcdPicture::Off;
  bool frame_stale_ = true;
  bool exiting_ = false;  // the menu's Exit: close whatever keys are held
};

// Asks the window to close at its next timer tick (from a signal handler: only sets a flag).
void RequestWindowClose();
