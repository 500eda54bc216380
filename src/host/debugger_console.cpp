#include "host/debugger_console.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void OpenDebuggerConsoleWindow() {
  static bool done = false;
  if (done) return;
  done = true;
  if (::isatty(STDIN_FILENO)) return;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;

  // The terminal window runs two copies of cat: one shows what the debugger writes, the
  // other passes the typed lines on. The terminal does the line editing and echo.
  struct Terminal {
    const char* program;
    const char* run_flag;
  };
  static const Terminal terminals[] = {{"x-terminal-emulator", "-e"}, {"xterm", "-e"},
                                       {"konsole", "-e"},             {"xfce4-terminal", "-x"},
                                       {"gnome-terminal", "--"}};
  const Terminal* terminal = nullptr;
  for (const Terminal& t : terminals)
    if (on_path(t.program)) {
      terminal = &t;
      break;
    }
  if (!terminal) {
    std::fputs("tandemo: no terminal program found for the debugger console\n", stderr);
    return;
  }

  char folder[] = "/tmp/tandemo-console-XXXXXX";
  if (!::mkdtemp(folder)) return;
  const std::string in = std::string(folder) + "/in", out = std::string(folder) + "/out";
  if (::mkfifo(in.c_str(), 0600) != 0 || ::mkfifo(out.c_str(), 0600) != 0) return;

  const char* script =
      "printf '\\033]0;Tandemo debugger\\007'; cat \"$1\" & cat > \"$2\"; kill $! 2>/dev/null";
  const char* argv[] = {terminal->program, terminal->run_flag, "sh", "-c", script, "sh",
                        out.c_str(),        in.c_str(),          nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, terminal->program, nullptr, nullptr, const_cast<char**>(argv),
                     environ) != 0) {
    std::fputs("tandemo: cannot open a terminal window for the debugger console\n", stderr);
    return;
  }
  // Opened for reading and writing, so neither open waits for the other side and the
  // console never sees an end of input while the window is merely slow to start.
  int in_fd = ::open(in.c_str(), O_RDWR | O_CLOEXEC);
  int out_fd = ::open(out.c_str(), O_RDWR | O_CLOEXEC);
  if (in_fd < 0 || out_fd < 0) return;
  std::fflush(stdout);
  ::dup2(in_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::close(in_fd);
  ::close(out_fd);
  std::clearerr(stdin);
  // Unbuffered, so that a prompt without a line end shows at once.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The terminal opens the pipes by name whenever it gets to it; they go when Tandemo ends.
  static std::string made_folder;
  made_folder = folder;
  std::atexit([] {
    ::unlink((made_folder + "/in").c_str());
    ::unlink((made_folder + "/out").c_str());
    ::rmdir(made_folder.c_str());
  });
}
