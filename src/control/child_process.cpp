#include "control/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

std::string OwnProgramPath() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  return path;
}

pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& folder, const std::string& output, std::string* error) {
  // Everything the child needs is made before the fork: after it, only calls that are safe
  // there (open, dup2, chdir, exec, _exit).
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string output_path = folder + "/" + output;
  pid_t pid = ::fork();
  if (pid < 0) {
    *error = std::string("cannot start a process: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
        ::chdir(folder.c_str()) != 0)
      ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

ChildEnd PollChild(pid_t pid) {
  ChildEnd end;
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return end;
  end.ended = true;
  if (r < 0) return end;  // not ours any more: counted as ended without a status
  if (WIFEXITED(status)) {
    end.exited = true;
    end.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

void WaitForChildren(const std::vector<pid_t>& pids, int timeout_ms) {
  // A process descriptor becomes readable when its process ends. Where the system has none,
  // a short sleep stands in: the caller polls again.
  constexpr int FallbackMs = 20;
  std::vector<pollfd> watched;
  bool fallback = false;
  for (pid_t pid : pids) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
      fallback = true;
      break;
    }
    watched.push_back({fd, POLLIN, 0});
  }
  if (fallback || watched.empty()) {
    for (const pollfd& p : watched) ::close(p.fd);
    ::usleep(useconds_t(std::min(timeout_ms, FallbackMs)) * 1000);
    return;
  }
  ::poll(watched.data(), watched.size(), timeout_ms);  // EINTR: a signal, the caller looks
  for (const pollfd& p : watched) ::close(p.fd);
}

void KillChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
