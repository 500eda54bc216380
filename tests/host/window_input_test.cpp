// Mouse and keyboard: the stylus, the case buttons, dragging the case, and the keys.
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "fake_device.h"
#include "host/case_buttons.h"
#include "host/display_window.h"

namespace {

using WindowInput = WindowTest;
using Lines = std::vector<std::string>;

// The points come in pairs that straddle an edge, so a bound off by one fails on one side. At y =
// 290, x = 24 misses, 25 and 52 give button 3, and 53 misses. The rows 275 and 318 miss just
// outside 276 to 317. The result -1 means no button, since 0 is a button itself.
TEST(CaseButtons, HitTableEdgesAndGaps) {
  const struct {
    int xc, yc, button;
  } cases[] = {
      {0, 276, 0},    {16, 317, 0},   {17, 290, -1},  {24, 290, -1},  {25, 290, 3},
      {52, 290, 3},   {53, 290, -1},  {64, 276, 4},   {91, 317, 4},   {92, 300, -1},
      {100, 280, 1},  {124, 291, 1},  {110, 285, 1},  {110, 279, -1}, {110, 292, -1},
      {110, 296, -1}, {110, 301, -1}, {100, 302, 2},  {124, 313, 2},  {110, 314, -1},
      {135, 300, 5},  {161, 300, 5},  {162, 300, -1}, {174, 300, 6},  {199, 300, 6},
      {200, 300, -1}, {20, 300, -1},  {30, 275, -1},  {30, 318, -1},  {220, 300, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CaseButtonAt(c.xc, c.yc), c.button) << "(" << c.xc << ", " << c.yc << ")";
}

// The point decides what a press becomes: a button, the stylus, a drag of the case, or nothing.
// Gaps between buttons must neither call the device nor start a drag. The screen starts at (34,
// 33), so (100, 252) is device (66, 219), the last row, and one row lower the press drags instead.
TEST_F(WindowInput, CasePressesFollowTheHitTable) {
  Settings s;  // realistic, zoom 1: client = case-picture coordinates
  PilotDisplay w(s);
  w.show();
  const struct {
    QPoint at;
    Lines expected;
    bool drags;
  } cases[] = {
      {{110, 285}, {"button 1 1", "button 0 1"}, false},   // scroll up
      {{110, 305}, {"button 1 2", "button 0 2"}, false},   // scroll down
      {{8, 300}, {"button 1 0", "button 0 0"}, false},     // power
      {{180, 290}, {"button 1 6", "button 0 6"}, false},
      {{110, 296}, {}, false},                             // between the scroll halves
      {{20, 300}, {}, false},                              // between power and button 3
      {{10, 100}, {}, true},                               // the case beside the screen
      {{100, 253}, {}, true},                              // the row below the writing area
      {{100, 252}, {"pen 1 66 219", "pen 0 66 219"}, false},  // the writing area's last row
      {{34, 33}, {"pen 1 0 0", "pen 0 0 0"}, false},
  };
  // One window serves all the cases, so each must leave no state behind. Dragging is checked
  // between press and release because the release ends it; afterwards the drag, pen and button
  // states must all be clear.
  for (const auto& c : cases) {
    Calls().clear();
    Press(&w, c.at);
    EXPECT_EQ(w.Mouse().dragging, c.drags) << c.at.x() << "," << c.at.y();
    Release(&w, c.at);
    EXPECT_EQ(Calls(), c.expected) << c.at.x() << "," << c.at.y();
    EXPECT_FALSE(w.Mouse().dragging || w.Mouse().pen_down || w.Mouse().button_held);
  }
}

// Points outside the screen are clamped on each axis separately, to 0..159 and 0..219. (-50, -20)
// less the origin (34, 33) is (-84, -53), which gives (0, 0); the release at (-5, 1000) gives (0,
// 219). The pen-up is still delivered there, so the device's pen does not stay down.
TEST_F(WindowInput, StylusStaysDownAtTheNearestEdgeWhenDraggedOutOfTheWindow) {
  Settings s;
  PilotDisplay w(s);
  w.show();
  Press(&w, {100, 100});                // device (66, 67)
  MoveHeld(&w, {-50, -20});             // left of and above the window
  MoveHeld(&w, {400, 500});             // right of and below the window
  MoveHeld(&w, {34 + 20, 33 + 219});    // back on the writing area's last row
  Release(&w, {-5, 1000});              // released outside
  EXPECT_EQ(Calls(), (Lines{"pen 1 66 67", "pen 1 0 0", "pen 1 159 219", "pen 1 20 219",
                            "pen 0 0 219"}));
  EXPECT_FALSE(w.Mouse().pen_down);
  // A move without the button held does nothing.
  Calls().clear();
  SendMouse(&w, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Calls().empty());
}

// This skin has no case around the screen, so no origin is subtracted and positions are only
// halved: (319, 439) gives (159, 219). The release at (1, 1) falls in the same device pixel as (0,
// 0).
TEST_F(WindowInput, PlainSkinAtZoomTwoIsAllDigitizer) {
  Settings s;
  s.Realistic = 0;
  s.Scale = 2;
  PilotDisplay w(s);
  w.show();
  Press(&w, {319, 439});
  Release(&w, {319, 439});
  Press(&w, {0, 0});
  Release(&w, {1, 1});
  EXPECT_EQ(Calls(), (Lines{"pen 1 159 219", "pen 0 159 219", "pen 1 0 0", "pen 0 0 0"}));
}

// The press at x = 40 picks button 3, and the release must name that button although (500, 500)
// hits none. Looking the button up again at the release would leave it held.
TEST_F(WindowInput, HeldCaseButtonIgnoresMovesAndReleasesWhereverTheMouseIs) {
  Settings s;
  PilotDisplay w(s);
  w.show();
  Press(&w, {40, 300});
  MoveHeld(&w, {100, 100});  // over the screen: not a stylus
  Release(&w, {500, 500});
  EXPECT_EQ(Calls(), (Lines{"button 1 3", "button 0 3"}));
}

TEST_F(WindowInput, DraggingTheCaseMovesTheWindow) {
  Settings s;
  PilotDisplay w(s);
  w.move(200, 100);
  w.show();
  Press(&w, {10, 100});
  ASSERT_TRUE(w.Mouse().dragging);
  // Moves arrive relative to where the window was when the event was made.
  MoveHeld(&w, {40, 90});
  // The press took hold at screen point (210, 200). The move reaches (240, 190), so the window
  // shifts by (30, -10) from (200, 100).
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(230, 90));
  // The window now stands at (230, 90), so client (10, 100) is screen point (240, 190) again, and
  // the release must not shift the window further.
  Release(&w, {10, 100});  // the mouse has not moved since: the same screen point
  EXPECT_FALSE(w.Mouse().dragging);
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(230, 90));
  EXPECT_TRUE(Calls().empty());
}

// These keys are sent without text, so the button calls stand alone and no character is queued.
TEST_F(WindowInput, KeysPressAndReleaseTheButtons) {
  Settings s;
  PilotDisplay w(s);
  const struct {
    int key;
    int button;
  } cases[] = {{Qt::Key_Escape, 0}, {Qt::Key_PageUp, 1}, {Qt::Key_PageDown, 2},
               {Qt::Key_F1, 3},     {Qt::Key_F2, 4},     {Qt::Key_F3, 5},
               {Qt::Key_F4, 6}};
  for (const auto& c : cases) {
    Calls().clear();
    SendKey(&w, QEvent::KeyPress, c.key);
    SendKey(&w, QEvent::KeyRelease, c.key);
    const std::string b = std::to_string(c.button);
    EXPECT_EQ(Calls(), (Lines{"button 1 " + b, "button 0 " + b})) << c.key;
  }
}

// The last argument marks an event as auto-repeat. Repeated releases are dropped while repeated
// presses go through: one real press and three repeats make four, then the single real release.
TEST_F(WindowInput, HeldKeyRepeatsThePressAndReleasesOnce) {
  Settings s;
  PilotDisplay w(s);
  SendKey(&w, QEvent::KeyPress, Qt::Key_PageDown);
  for (int i = 0; i < 3; ++i) {
    SendKey(&w, QEvent::KeyRelease, Qt::Key_PageDown, {}, Qt::NoModifier, true);
    SendKey(&w, QEvent::KeyPress, Qt::Key_PageDown, {}, Qt::NoModifier, true);
  }
  SendKey(&w, QEvent::KeyRelease, Qt::Key_PageDown);
  EXPECT_EQ(Calls(), (Lines{"button 1 2", "button 1 2", "button 1 2", "button 1 2",
                            "button 0 2"}));
}

// Only presses are sent, so Escape shows its button going down and then its character, with no
// button release. Return's text is 13 but the device gets 10. The arrows carry no text, so their
// codes come from the key itself. The euro sign U+20AC becomes 128, and a character the device
// lacks queues nothing.
TEST_F(WindowInput, TypedCharactersAndArrowsReachTheKeyQueue) {
  Settings s;
  PilotDisplay w(s);
  const struct {
    int key;
    QString text;
    Lines expected;
  } cases[] = {
      {Qt::Key_A, "a", {"key 97"}},
      {Qt::Key_Return, "\r", {"key 10"}},
      {Qt::Key_Enter, "\r", {"key 10"}},
      {Qt::Key_Escape, QString(QChar(27)), {"button 1 0", "key 27"}},
      {Qt::Key_Backspace, QString(QChar(8)), {"key 8"}},
      {Qt::Key_Tab, "\t", {"key 9"}},
      {Qt::Key_Left, {}, {"key 28"}},
      {Qt::Key_Right, {}, {"key 29"}},
      {Qt::Key_Up, {}, {}},
      {Qt::Key_Home, {}, {}},
      {Qt::Key_Eacute, QString(QChar(0xE9)), {"key 233"}},
      {Qt::Key_unknown, QString(QChar(0x20AC)), {"key 128"}},  // euro sign
      {Qt::Key_unknown, QString(QChar(0x4E2D)), {}},           // no device character
  };
  for (const auto& c : cases) {
    Calls().clear();
    SendKey(&w, QEvent::KeyPress, c.key, c.text);
    EXPECT_EQ(Calls(), c.expected) << c.key;
  }
}

// Without Alt, F4 would press button 6 and the x would queue a character.
TEST_F(WindowInput, AltKeysAreConsumedAndAltF4DoesNotClose) {
  Settings s;
  PilotDisplay w(s);
  w.show();
  SendKey(&w, QEvent::KeyPress, Qt::Key_F4, {}, Qt::AltModifier);
  SendKey(&w, QEvent::KeyPress, Qt::Key_X, "x", Qt::AltModifier);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(WindowInput, F10AndTheRightButtonOpenTheMenuAtTheirPoint) {
  Settings s;
  PilotDisplay w(s);
  w.move(100, 50);
  w.show();
  QPoint opened_at;
  // The open menu holds up the call that opened it, so the closing must be scheduled beforehand:
  // the timer fires while the menu is up, notes its position and closes it.
  auto close_menu = [&] {
    QTimer::singleShot(50, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        opened_at = menu->pos();
        menu->close();
      }
    });
  };
  close_menu();
  SendKey(&w, QEvent::KeyPress, Qt::Key_F10);
  EXPECT_EQ(opened_at, w.mapToGlobal(QPoint(0, 0)));
  close_menu();
  // The point lies on the screen, where the left button would put the pen down; the right button
  // must not reach the device.
  SendMouse(&w, QEvent::MouseButtonPress, {60, 70}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(opened_at, w.mapToGlobal(QPoint(60, 70)));
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
