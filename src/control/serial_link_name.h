// The fixed names that lead to a serial link's pseudo-terminal ($XDG_RUNTIME_DIR/tandemo/serial,
// then serial-2, serial-3, ...), so that sync software can be pointed at a name that does not
// change from run to run.
//
// One owner per name: a Tandemo holds a lock file beside the name it uses ("serial.lock",
// holding its process number) for as long as its link is open, and the system releases the
// lock when the process ends, however it ends. A later Tandemo does not replace a name whose
// owner still runs: it takes the next free one. A name left behind by a Tandemo that ended
// without removing it is taken over. A Tandemo removes only a name that still leads to its
// own pty.
//
// Operations: SerialLinkFirstName, TakeSerialLinkName, ReleaseSerialLinkName.
#pragma once
#include <string>

struct SerialLinkName {
  std::string path;  // the name taken; empty when there is none
  int lock_fd = -1;  // holds the name's lock while the name is ours
};

// The first fixed name: $XDG_RUNTIME_DIR/tandemo/serial, or /tmp/tandemo-UID/serial when that
// variable is not set.
std::string SerialLinkFirstName();

// Points the first name no running Tandemo owns at `pty_path` and holds it. `notice` is set
// when the user should hear of it: the first name belongs to another running Tandemo (and
// which name this one has), or no name could be made and why. Returns the name taken, with
// an empty path when none.
SerialLinkName TakeSerialLinkName(const std::string& pty_path, std::string* notice);

// Removes the name when it still leads to `pty_path`, then gives up its lock.
void ReleaseSerialLinkName(SerialLinkName* name, const std::string& pty_path);
