// The debugger's console window: when Tandemo was started without a terminal (from a desktop
// menu, a file manager), the console speaks through a window of its own instead of standard
// input and output. The output shows in a fixed-width font; typed lines go to the console
// as a terminal would pass them, with a history; "Break" and Ctrl-C break in as Ctrl-C does
// on a terminal. Closing the window lets the device run on, as "g" does.
//
// Operations: OpenDebuggerConsoleWindow, RaiseDebuggerConsoleWindow, CloseDebuggerConsoleWindow,
// ConsoleWindow,
// ConsoleWaitsForACommand.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class DebuggerConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  DebuggerConsoleWindow();

  QPlainTextEdit* Output() const { return output_; }
  QLineEdit* Input() const { return input_; }
  QPushButton* BreakButton() const { return break_button_; }

  // Shows what the console has written since the last call (on the window's thread).
  void ShowWrittenText();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SubmitLine();
  void Recall(int step);
  void Echo(const QString& text);

  QPlainTextEdit* output_;
  QLineEdit* input_;
  QPushButton* break_button_;
  std::vector<QString> history_;
  size_t history_place_ = 0;  // history_.size(): the line being typed
};

// Runs before every entry into the debugger. The first time, when standard input is not a
// terminal, creates the console window and connects the console to it (a terminal keeps the
// console on standard input and output). Later calls show the window again when it was
// closed and the console waits for a command (the device stopped again).
void OpenDebuggerConsoleWindow();
// Brings the window to the front when it is open ("Debugger" chosen again).
void RaiseDebuggerConsoleWindow();
// Removes the window at the end of the program; the console, if it still writes, writes to
// nothing, and no typed line reaches it any more.
void CloseDebuggerConsoleWindow();
// The window, or null when there is none.
DebuggerConsoleWindow* ConsoleWindow();
// True while the console waits for a typed line with none queued. (Its prompt may show a
// moment before: the prompt is written, then the line asked for.)
bool ConsoleWaitsForACommand();
