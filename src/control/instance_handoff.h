// Handing files to a Tandemo that already runs: a second `tandemo FILE.prc` started on the
// same folder (the same RAM image) passes its files to the running one and ends, instead of
// starting a second device on that image. The running one listens on a Unix-domain socket
// in a folder private to the user ($XDG_RUNTIME_DIR/tandemo, else /tmp/tandemo-UID), named
// after the working folder.
//
// Operations: HandFilesToRunningTandemo, ListenForHandedFiles, TakeHandedFiles,
// StopListeningForHandedFiles, HandOffSocketPath.
#pragma once
#include <string>
#include <vector>

enum class HandOff {
  NoneRunning,  // no Tandemo runs on this folder: start as usual
  Handed,       // the running one has taken the files
  Failed,       // one runs but did not take them (the message says why)
};

// Passes the (absolute) paths to the Tandemo running on the current folder, waiting a few
// seconds for it to confirm.
HandOff HandFilesToRunningTandemo(const std::vector<std::string>& files, std::string* error);

// Starts taking hand-offs for the current folder (after a successful start-up). False when
// the socket cannot be made; the program then runs on without.
bool ListenForHandedFiles();
// Without waiting: takes up new connections, reads what has arrived and returns the files
// of every completed hand-off (each confirmed to its sender).
std::vector<std::string> TakeHandedFiles();
// Closes the socket and removes its file.
void StopListeningForHandedFiles();

// The socket of the current folder; empty when no private folder can be had for it.
std::string HandOffSocketPath();
