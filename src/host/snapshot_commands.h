// The window's "Save state..." and "Load state..." commands: a snapshot of the whole
// machine written to or read from a file the user picks.
#pragma once
#include <string>

class QWidget;

// Asks for the file (a save or an open dialog); empty when the user cancels. Replaceable so
// that the commands can be checked without anyone to answer the dialog.
extern std::string (*AskSnapshotPath)(QWidget* owner, bool saving);

// The name a snapshot is saved under: the chosen one, with ".tsnap" added when its file name
// has no extension of its own ("s1" becomes "s1.tsnap", "a.b/.s1" becomes "a.b/.s1.tsnap";
// "s1.bak" and a name ending in "/" stay as they are), so that the Load dialog's filter shows it.
std::string SnapshotSavePath(const std::string& chosen);

// Each stops the emulation at an instruction boundary for the work and lets it run on
// afterwards if it was running; a failure or a refusal is shown in a notice and leaves the
// machine as it was.
void SaveStateCommand(QWidget* owner);
void LoadStateCommand(QWidget* owner);
