// The debugger console's own terminal window when standard input is not a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/debugger_console.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the console set-up in a child process whose standard input is /dev/null, with a
// stand-in terminal program first on the PATH. The stand-in runs the command it is given
// with a typed line as its input and its output going to a file. The child then reads one
// line from its standard input and echoes it to its standard output.
std::string RunWithTerminal(const fs::path& folder) {
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  const fs::path screen = folder / "screen.txt";
  {
    // Types "help", then keeps the input open (as a user at the window would) until the
    // answer is on its screen, for at most five seconds.
    std::ofstream script(bin / "x-terminal-emulator");
    script << "#!/bin/sh\n[ \"$1\" = -e ] || exit 1\nshift\nS='" << screen.string() << "'\n"
           << "(printf 'help\\n'; n=0; while [ $n -lt 100 ] && ! grep -q got \"$S\"; do "
           << "sleep 0.05; n=$((n+1)); done) | \"$@\" > \"$S\" 2>&1\n";
    script.close();
    fs::permissions(bin / "x-terminal-emulator", fs::perms::owner_all);
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    setenv("DISPLAY", ":99", 1);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    OpenDebuggerConsoleWindow();
    char line[64] = "";
    if (!std::fgets(line, sizeof line, stdin)) std::strcpy(line, "(end of input)\n");
    std::printf("got %s", line);
    std::fflush(stdout);
    usleep(300000);  // the terminal shows it before the pipe goes
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text;
  for (int i = 0; i < 100 && text.find("got") == std::string::npos; ++i) {
    usleep(50000);
    std::ifstream in(screen);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

TEST(DebuggerConsole, OpensATerminalWindowWhenStandardInputIsNotATerminal) {
  TempDirectory dir;
  std::string screen = RunWithTerminal(dir.path());
  EXPECT_NE(screen.find("got help"), std::string::npos) << screen;
}

}  // namespace
