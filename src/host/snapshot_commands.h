// The window's "Save state..." and "Load state..." commands: a snapshot of the whole
// machine written to or read from a file the user picks.
#pragma once
#include <string>

class QWidget;

// Asks for the file (a save or an open dialog); empty when the user cancels. Replaceable so
// that the commands can be checked without anyone to answer the dialog.
extern std::string (*AskSnapshotPath)(QWidget* owner, bool saving);

// Each stops the emulation at an instruction boundary for the work and lets it run on
// afterwards if it was running; a failure or a refusal is shown in a notice and leaves the
// machine as it was.
void SaveStateCommand(QWidget* owner);
void LoadStateCommand(QWidget* owner);
