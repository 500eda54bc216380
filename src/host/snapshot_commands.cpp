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

// Runs `work` with the emulation waiting; false (with a notice) while the debugger's
// console runs the device, which it must be left to do.
template <class Work>
bool WithEmulationWaiting(QWidget* owner, Work work) {
  if (DebuggerIsRunning()) {
    ShowNotice(owner, "The debugger is running the device; stop it first.");
    return false;
  }
  const bool was_running = !EmulatorIsStopped();
  if (was_running) EmulatorStop();
  work();
  if (was_running) EmulatorGo();
  return true;
}

}  // namespace

std::string (*AskSnapshotPath)(QWidget* owner, bool saving) = AskWithDialog;

void SaveStateCommand(QWidget* owner) {
  std::string path = AskSnapshotPath(owner, true);
  if (path.empty()) return;
  std::string error;
  bool saved = true;
  if (!WithEmulationWaiting(owner, [&] { saved = SaveSnapshot(path, &error); })) return;
  if (!saved) ShowNotice(owner, ("Could not save the state: " + error).c_str());
}

void LoadStateCommand(QWidget* owner) {
  std::string path = AskSnapshotPath(owner, false);
  if (path.empty()) return;
  std::string error;
  bool loaded = true;
  if (!WithEmulationWaiting(owner, [&] { loaded = LoadSnapshot(path, &error); })) return;
  if (!loaded)
    ShowNotice(owner, ("Could not load the state from " + path + ": " + error).c_str());
}
