// Tandemo running in the background while a test watches its files and sends it signals.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

// A Tandemo run in the background, its output in a file.
class Background {
 public:
  // `limit_file_bytes` > 0: the process may write no file larger than that (a full disk).
  explicit Background(const std::string& arguments, rlim_t limit_file_bytes = 0) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (limit_file_bytes) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
        rlimit limit{limit_file_bytes, limit_file_bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::string command = "exec " + TandemoPath() + " " + arguments + " >output.txt 2>&1 </dev/null";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t pid() const { return pid_; }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Waits for the end; the exit status, or -signal when a signal ended it.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  static std::string Output() {
    std::ifstream in("output.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// True once the process has taken the lock of the RAM image `image` (its number is in the
// lock file): by then its signal handlers are in place and the image is its own.
inline bool HoldsImageLock(pid_t pid, const std::string& image) {
  std::ifstream in(image + ".lock");
  long holder = 0;
  return (in >> holder) && holder == pid;
}
