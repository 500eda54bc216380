#include "host/debugger_console.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "debugger/console.h"
#include "host/pictures.h"

namespace {

// What the console thread and the window share. Created once and never destroyed: the
// console thread may still wait for a line while the process ends.
struct ConsoleLink {
  std::mutex mutex;
  std::condition_variable line_typed;
  std::deque<std::string> lines;  // typed, not yet read by the console
  bool waiting = false;           // the console waits at its prompt for a line
  std::string written;            // written by the console, not yet shown
  bool show_posted = false;
  DebuggerConsoleWindow* window = nullptr;
  bool ended = false;    // the program ends: no more lines reach the console
  bool decided = false;  // the first call of OpenDebuggerConsoleWindow has been made
};
ConsoleLink& Link = *new ConsoleLink;

// Columns the window shows at its first size.
constexpr int ConsoleColumns = 80;

// A key that types or edits a command: text, Enter, Backspace, the history keys. Shortcuts
// with Ctrl (copying the output) and the keys that move in the output stay there.
bool TypesIntoTheCommandLine(const QKeyEvent* key) {
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
      return true;
    default:
      break;
  }
  const QString text = key->text();
  return !text.isEmpty() && text[0].isPrint();
}

bool ReadTypedLine(std::string& line) {
  std::unique_lock<std::mutex> lock(Link.mutex);
  Link.waiting = true;
  Link.line_typed.wait(lock, [] { return !Link.lines.empty() && !Link.ended; });
  Link.waiting = false;
  line = std::move(Link.lines.front());
  Link.lines.pop_front();
  return true;
}

void WriteToWindow(const char* text) {
  std::lock_guard<std::mutex> lock(Link.mutex);
  if (!Link.window) return;
  Link.written += text;
  if (Link.show_posted) return;
  Link.show_posted = true;
  DebuggerConsoleWindow* window = Link.window;
  QMetaObject::invokeMethod(window, [window] { window->ShowWrittenText(); }, Qt::QueuedConnection);
}

// Passes a line to the console, as the Enter key of a terminal does.
void TypeLine(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(Link.mutex);
    Link.lines.push_back(line);
  }
  Link.line_typed.notify_one();
}

}  // namespace

bool ConsoleWaitsForACommand() {
  std::lock_guard<std::mutex> lock(Link.mutex);
  return Link.waiting && Link.lines.empty();
}

DebuggerConsoleWindow::DebuggerConsoleWindow() : QWidget(nullptr) {
  setObjectName("DebuggerConsole");
  setWindowTitle("Tandemo debugger");
  setWindowIcon(WindowIcon());
  // The program ends with its display window, whether or not the console is open.
  setAttribute(Qt::WA_QuitOnClose, false);

  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  output_ = new QPlainTextEdit(this);
  output_->setObjectName("ConsoleOutput");
  output_->setReadOnly(true);
  output_->setFont(fixed);
  output_->setLineWrapMode(QPlainTextEdit::NoWrap);
  output_->setMaximumBlockCount(20000);
  output_->setFocusPolicy(Qt::ClickFocus);
  input_ = new QLineEdit(this);
  input_->setObjectName("ConsoleInput");
  input_->setFont(fixed);
  break_button_ = new QPushButton("Break", this);
  break_button_->setObjectName("ConsoleBreak");
  break_button_->setToolTip("Stop the running device and return to the prompt (Ctrl+C)");
  break_button_->setAutoDefault(false);

  auto* typing = new QHBoxLayout;
  typing->addWidget(input_, 1);
  typing->addWidget(break_button_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(output_, 1);
  layout->addLayout(typing);

  // Wide enough for a whole 80-column line (the help page, a memory dump with its
  // characters) beside the scroll bar, and 30 lines high.
  const QFontMetrics metrics(fixed);
  const QMargins outer = layout->contentsMargins();
  const int text_width = metrics.horizontalAdvance(QString(ConsoleColumns, '0')) +
                         2 * int(output_->document()->documentMargin()) +
                         2 * output_->frameWidth() +
                         output_->verticalScrollBar()->sizeHint().width() +
                         metrics.horizontalAdvance('0');  // the cursor after the last column
  resize(std::max(text_width + outer.left() + outer.right(), sizeHint().width()),
         metrics.lineSpacing() * 30);
  connect(input_, &QLineEdit::returnPressed, this, &DebuggerConsoleWindow::SubmitLine);
  connect(break_button_, &QPushButton::clicked, this, [] { DebuggerBreakIn(); });
  input_->installEventFilter(this);
  output_->installEventFilter(this);
  input_->setFocus();
}

void DebuggerConsoleWindow::ShowWrittenText() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(Link.mutex);
    text.swap(Link.written);
    Link.show_posted = false;
  }
  if (!text.empty()) Echo(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
}

void DebuggerConsoleWindow::Echo(const QString& text) {
  QTextCursor end(output_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
}

void DebuggerConsoleWindow::SubmitLine() {
  const QString text = input_->text();
  input_->clear();
  if (!text.isEmpty() && (history_.empty() || history_.back() != text)) history_.push_back(text);
  history_place_ = history_.size();
  Echo(text + "\n");
  TypeLine(text.toLocal8Bit().toStdString());
}

void DebuggerConsoleWindow::Recall(int step) {
  if (history_.empty()) return;
  if (step < 0 && history_place_ > 0) --history_place_;
  else if (step > 0 && history_place_ < history_.size()) ++history_place_;
  input_->setText(history_place_ < history_.size() ? history_[history_place_] : QString());
}

bool DebuggerConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Ctrl-C breaks in, as on a terminal; with text selected it copies the text.
  if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
    const bool selected = watched == input_ ? input_->hasSelectedText()
                                            : output_->textCursor().hasSelection();
    if (selected) return false;
    DebuggerBreakIn();
    return true;
  }
  if (watched == input_ && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
    Recall(key->key() == Qt::Key_Up ? -1 : 1);
    return true;
  }
  if (watched == output_ && TypesIntoTheCommandLine(key)) {
    // The output only shows: what is typed there goes to the command line.
    input_->setFocus();
    QCoreApplication::sendEvent(input_, key);
    return true;
  }
  return false;
}

// True while a window that keeps the program going (the display window) is open: closing the
// console then lets the device run on, while at the program's end it does nothing.
static bool ProgramGoesOn(const QWidget* console) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != console && w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose)) return true;
  return false;
}

void DebuggerConsoleWindow::closeEvent(QCloseEvent* event) {
  // The device runs on: at the prompt that is the command "g".
  if (ProgramGoesOn(this) && ConsoleWaitsForACommand()) {
    Echo("g\n");
    TypeLine("g");
  }
  event->accept();
}

void OpenDebuggerConsoleWindow() {
  if (!Link.decided) {
    Link.decided = true;
    if (::isatty(STDIN_FILENO)) return;
    auto* window = new DebuggerConsoleWindow;
    {
      std::lock_guard<std::mutex> lock(Link.mutex);
      Link.window = window;
    }
    ConsoleChannels channels;
    channels.read_line = ReadTypedLine;
    channels.write = WriteToWindow;
    SetConsoleChannels(std::move(channels));
    window->show();
    window->raise();
    window->activateWindow();
    return;
  }
  DebuggerConsoleWindow* window = ConsoleWindow();
  if (!window || window->isVisible() || !ConsoleWaitsForACommand()) return;
  window->show();
  window->raise();
  window->activateWindow();
}

void RaiseDebuggerConsoleWindow() {
  DebuggerConsoleWindow* window = ConsoleWindow();
  if (!window || !window->isVisible()) return;
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

void CloseDebuggerConsoleWindow() {
  DebuggerConsoleWindow* window;
  {
    std::lock_guard<std::mutex> lock(Link.mutex);
    window = Link.window;
    Link.window = nullptr;
    Link.written.clear();
    Link.lines.clear();
    Link.ended = true;
  }
  delete window;
}

DebuggerConsoleWindow* ConsoleWindow() {
  std::lock_guard<std::mutex> lock(Link.mutex);
  return Link.window;
}
