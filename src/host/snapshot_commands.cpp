#include "host/snapshot_commands.h"

#include <QFileDialog>

#include "control/emulator.h"
#include "control/history.h"
#include "control/snapshot.h"
#include "debugger/breakpoints.h"
#include "host/message_boxes.h"

namespace {

constexpr char SnapshotExtension[] = "tsnap";

std::string AskWithDialog(QWidget* owner, bool saving) {
  QFileDialog dialog(owner, saving ? "Save state" : "Load state");
  dialog.setNameFilters({QString("Tandemo snapshots (*.%1)").arg(SnapshotExtension), "All files (*)"});
  if (saving) {
    // The dialog adds the extension itself, so that it asks before replacing the file that
    // is really written.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(SnapshotExtension);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst().toLocal8Bit().toStdString();
}

// Asks for the file, then saves or loads with the emulation waiting. While the debugger's
// console runs the device it is left to do so and nothing happens but a notice; a state is
// not loaded behind a recorded history's back.
void SnapshotCommand(QWidget* owner, bool saving) {
  if (!saving && HistoryRecording()) {
    ShowNotice(owner, HistoryRefusal(nullptr, "loading a state").c_str());
    return;
  }
  std::string path = AskSnapshotPath(owner, saving);
  if (path.empty()) return;
  if (saving) path = SnapshotSavePath(path);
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

std::string SnapshotSavePath(const std::string& chosen) {
  const size_t name = chosen.rfind('/') + 1;  // 0 when there is no folder part
  if (name == chosen.size() || chosen.find('.', name + 1) != std::string::npos) return chosen;
  return chosen + "." + SnapshotExtension;
}

std::string (*AskSnapshotPath)(QWidget* owner, bool saving) = AskWithDialog;

void SaveStateCommand(QWidget* owner) { SnapshotCommand(owner, true); }
void LoadStateCommand(QWidget* owner) { SnapshotCommand(owner, false); }
