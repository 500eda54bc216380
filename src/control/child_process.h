// Tandemo's own program run again as a child process (the monkey batch runs each seed and
// each replay of its shrinking that way): POSIX fork, exec and waitpid, with a time limit.
//
// Operations: OwnProgramPath, StartChild, PollChild, WaitForChildren, KillChild.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// The running program's own file (to start it again), empty when it cannot be found.
std::string OwnProgramPath();

// Starts `program` with `arguments` in `folder`, its standard input from /dev/null and its
// standard output and error into `output` (in `folder`). Returns its process id, or -1
// with the reason.
pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, const std::string& output, std::string* error);

struct ChildEnd {
  bool ended = false;
  bool exited = false;  // by exit (its status in `status`), else by the signal in `signal`
  int status = 0;
  int signal = 0;
};
// Whether the child has ended, without waiting; an ended child is reaped.
ChildEnd PollChild(pid_t pid);
// Waits until one of the children has ended (it is not reaped: PollChild does that), a
// signal arrives, or `timeout_ms` has passed, whichever comes first.
void WaitForChildren(const std::vector<pid_t>& pids, int timeout_ms);
// Ends the child at once (SIGKILL) and reaps it.
void KillChild(pid_t pid);
