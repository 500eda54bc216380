// The display window's mouse and keyboard: the stylus, the case buttons, dragging the
// frameless window, the hardware-button keys and typed characters.
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "host/case_buttons.h"
#include "host/database_dialogs.h"
#include "host/display_window.h"
#include "host/host_device.h"
#include "host/keyboard.h"

void PilotDisplay::HandleMouse(QPoint client, QPoint global, int down) {
  if (mouse_.dragging) {
    move(mouse_.drag_rect + (global - mouse_.drag_point));
    mouse_.dragging = down != 0;
    return;
  }
  const SkinGeometry g = Geometry();
  // Digitizer coordinates; integer division truncates toward zero.
  int x = client.x() / g.scale - CaseScreenX * g.realistic;
  int y = client.y() / g.scale - CaseScreenY * g.realistic;
  if (mouse_.pen_down) {
    x = std::clamp(x, 0, LcdWidth - 1);
    y = std::clamp(y, 0, DigitizerHeight - 1);
    Device.pen(down, x, y);
    mouse_.pen_down = down != 0;
    return;
  }
  if (mouse_.button_held) {
    mouse_.button_held = down != 0;
    if (!down) {
      Device.button(0, mouse_.held_button);
      mouse_.held_button = -1;
    }
    return;
  }
  if (!down) return;  // a release with nothing active
  if (x >= 0 && x < LcdWidth && y >= 0 && y < DigitizerHeight) {
    Device.pen(1, x, y);
    mouse_.pen_down = true;
    return;
  }
  const int xc = x + CaseScreenX, yc = y + CaseScreenY;
  if (yc >= ButtonBandTop && yc < ButtonBandBottom) {
    const int button = CaseButtonAt(xc, yc);
    if (button >= 0) {
      Device.button(1, button);
      mouse_.button_held = true;
      mouse_.held_button = button;
    }
    return;
  }
  if (g.realistic) {
    mouse_.dragging = true;
    mouse_.drag_rect = frameGeometry().topLeft();
    mouse_.drag_point = global;
  }
}

// The mouse is captured from a press to its release: the window system keeps sending the
// moves and the release to this window while the left button is held.
void PilotDisplay::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    HandleMouse(event->position().toPoint(), event->globalPosition().toPoint(), 1);
  else if (event->button() == Qt::RightButton)
    ShowCommandMenu(event->position().toPoint());
}

void PilotDisplay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    HandleMouse(event->position().toPoint(), event->globalPosition().toPoint(), 0);
}

void PilotDisplay::mouseMoveEvent(QMouseEvent* event) {
  if (mouse_.dragging || mouse_.pen_down || mouse_.button_held)
    HandleMouse(event->position().toPoint(), event->globalPosition().toPoint(), 1);
}

void PilotDisplay::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (event->key() == Qt::Key_F10 && !alt) {
    ShowCommandMenu(QPoint(0, 0));
    return;
  }
  // Keys with Alt are the window system's: consumed here and passed nowhere.
  if (alt) return;
  if (event->matches(QKeySequence::Paste)) {
    PasteClipboard(this);
    return;
  }
  // A held key repeats its press.
  const int button = HardwareButtonForKey(event->key());
  if (button >= 0) Device.button(1, button);
  if (event->key() == Qt::Key_Left) Device.inject_key(DeviceLeftArrow);
  if (event->key() == Qt::Key_Right) Device.inject_key(DeviceRightArrow);
  for (QChar c : event->text()) {
    const int character = DeviceCharacter(c.unicode());
    if (character >= 0) Device.inject_key(character);
  }
}

void PilotDisplay::keyReleaseEvent(QKeyEvent* event) {
  // Only the real release lets go of a button (with Alt held too, so that a button pressed
  // before Alt is never left down).
  if (event->isAutoRepeat()) return;
  const int button = HardwareButtonForKey(event->key());
  if (button >= 0) Device.button(0, button);
}
