// Where Tandemo finds the files that come with it (the help page, the demo firmware, symbol
// maps) and where the desktop mode keeps the user's own (RAM images, pilot.rom).
//
// Operations: ProgramDirectory, InstalledDataDirectory, FindDataFile, UserDataDirectory,
// AbsolutePath.
#pragma once
#include <string>

// The folder of the running program; empty when it cannot be told.
std::string ProgramDirectory();
// The installed data folder, found from the program's own place so that a moved install
// works: <program folder>/../share/tandemo. Empty when the program's folder is unknown.
std::string InstalledDataDirectory();
// The first existing file of that name in the current folder, beside the program, then in
// the installed data folder; empty when there is none.
std::string FindDataFile(const std::string& name);
// The user's data folder: $XDG_DATA_HOME/tandemo, else ~/.local/share/tandemo; empty when
// neither is known.
std::string UserDataDirectory();
// A path made absolute against the current folder (unchanged when already absolute or empty).
std::string AbsolutePath(const std::string& path);
