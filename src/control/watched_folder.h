// The watched folder: files put into it while Tandemo runs are installed once each, in the
// order they arrived, once they have stopped growing. A thread of its own looks at the
// folder a few times a second and queues the files that are ready; whoever installs
// (the window, or the headless loop) takes them, installs them and settles each: an
// installed file moves to `installed/` inside the folder, a failed one to `failed/` with a
// `.txt` beside it giving the reason. Hidden files (names starting with a dot, as partial
// downloads often are) and the two subfolders are left alone.
//
// Operations: StartWatchingFolder, StopWatchingFolder, WatchedFolderPath,
// TakeReadyWatchedFiles, SettleWatchedFile, SetWatchTiming.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Starts watching `folder` (created when missing, with its two subfolders), replacing any
// folder watched before. False with the reason when it cannot be used.
bool StartWatchingFolder(const std::string& folder, std::string* message);
void StopWatchingFolder();
// The folder watched, empty when none.
std::string WatchedFolderPath();

// The files ready to install, in the order they arrived; each is handed out once.
std::vector<std::string> TakeReadyWatchedFiles();
// Moves a file handed out by TakeReadyWatchedFiles to `installed/` or `failed/` (with the
// reason in `failed/NAME.txt`). Names already taken there get a number. False with the
// reason when it could not be moved; it is then never handed out again in this run.
bool SettleWatchedFile(const std::string& path, bool installed, const std::string& reason,
                       std::string* message);

// How often the folder is looked at (default 500 ms), and how long a file must stay the
// same size and age to be ready (default 2 s). For tests.
void SetWatchTiming(uint32_t poll_milliseconds, uint32_t quiet_milliseconds);
