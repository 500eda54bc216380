#include "host/snapshot_commands.h"

#include <QFileDialog>

#include "control/emulator.h"
#include "control/snapshot.h"
#include "debugger/breakpoints.h"
#include "host/message_boxes.h"

namespace {

std::string AskWithDialog(QWidget* owner, bool saving) {
  const QString filter = "Tandemo snapshots (*.tsnap);;All files (*)";
  QString path = saving ? QFileDialog::getSaveFileName(owner, "Save state", QString(), filter)
                        : QFileDialog::getOpenFileName(owner, "Load state", QString(), filter);
  return path.toLocal8Bit().toStdString();
}

// Asks for the file, then saves or loads with the emulation waiting. While the debugger's
// console runs the device it is left to do so and nothing happens but a notice.
void SnapshotCommand(QWidget* owner, bool saving) {
  std::string path = AskSnapshotPath(owner, saving);
  if (path.empty()) return;
  if (DebuggerIsRunning()) {
    ShowNotice(owner, "The debugger is running the device; stop it first.");
    return;
  }
  const bool was_running = !EmulatorIsStopped();
  if (was_running) EmulatorStop();
  std::string error;
  bool done = saving ? SaveSnapshot(path, &error) : LoadSnapshot(path, &error);
  if (was_running) EmulatorGo();
  if (!done)
    ShowNotice(owner, ((saving ? "Could not save the state: "
                               : "Could not load the state from " + path + ": ") + error).c_str());
}

}  // namespace

std::string (*AskSnapshotPath)(QWidget* owner, bool saving) = AskWithDialog;

void SaveStateCommand(QWidget* owner) { SnapshotCommand(owner, true); }
void LoadStateCommand(QWidget* owner) { SnapshotCommand(owner, false); }
