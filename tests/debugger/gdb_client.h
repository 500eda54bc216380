// Talking to `tandemo --gdb` from the tests: the program as a child process that names its
// port, gdb-multiarch in batch mode, and a raw socket client.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "eventually.h"
#include "run_program.h"

namespace fs = std::filesystem;

inline fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

// A device program of the debugger's tests (tests/debugger/programs) as the build made it:
// NAME.rom, NAME.elf.
inline fs::path DebuggerProgram(const std::string& file) {
  return fs::path(TANDEMO_BINARY_DIR) / "tests" / "debugger_programs" / file;
}

// The address of a symbol of a firmware ELF file under the build's firmware/ (0 when it
// cannot be found).
inline uint32_t FirmwareSymbol(const std::string& name, const char* elf = "demo.elf") {
  ProgramResult r = RunCommand("m68k-linux-gnu-nm " + FirmwareFile(elf).string() + " 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(r.output, m, std::regex("([0-9a-f]{8}) [a-zA-Z] " + name + "\n")))
    return 0;
  return uint32_t(std::stoul(m[1], nullptr, 16));
}

inline bool HaveGdb() { return std::system("command -v gdb-multiarch >/dev/null 2>&1") == 0; }

// Why a test of gdb-multiarch against Tandemo running `program` cannot run here (empty when
// it can): for GTEST_SKIP.
inline std::string GdbTestCannotRun(const fs::path& program) {
  if (!fs::exists(TandemoPath())) return "the headless program is not built";
  if (!fs::exists(program)) return "no m68k tools: " + program.filename().string() + " is not built";
  if (!HaveGdb()) return "gdb-multiarch is not installed";
  return "";
}

// One tandemo process with its standard error read until it names the port it listens on.
class Tandemo {
 public:
  // `environment`: NAME=VALUE pairs set for the program alone.
  bool Start(const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    std::vector<std::string> args = {TandemoPath()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      ::dup2(pipe_fds[1], 2);
      ::dup2(pipe_fds[1], 1);
      ::close(pipe_fds[0]);
      int null_fd = ::open("/dev/null", O_RDONLY);
      ::dup2(null_fd, 0);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    out_fd_ = pipe_fds[0];
    return pid_ > 0 && ReadUntil("waiting for GDB on port ");
  }

  // Reads the output until it holds `text` followed by a line end (60 s at most).
  bool ReadUntil(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      size_t at = output_.find(text);
      if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
        port_ = std::atoi(output_.c_str() + at + text.size());
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p = {out_fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, size_t(n));
    }
  }

  // The exit status (waits at most 60 s; -1 when it did not end or did not exit).
  int Wait() {
    int status = 0;
    bool ended = Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 60);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Like Wait, but tells a death by a signal from an exit: "exit N", "signal N" or "hung".
  std::string WaitStatus() {
    int status = 0;
    bool ended = Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 60);
    if (!ended) return "hung";
    pid_ = -1;
    ReadRest();
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
  }
  // Whatever output is left once the program has ended.
  void ReadRest() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(out_fd_, buffer, sizeof buffer)) > 0;) output_.append(buffer, size_t(n));
  }

  ~Tandemo() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
  }

  int port() const { return port_; }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string output_;
};

// Runs gdb-multiarch in batch mode on the demo firmware's ELF file with the commands after
// connecting; "==name==" lines (echo) split its output into named parts.
inline std::map<std::string, std::string> RunGdb(int port, const std::string& commands,
                                                 const std::string& elf = "demo.elf") {
  std::ofstream("script.gdb") << "set pagination off\nset confirm off\nset width 0\n"
                              << "target remote 127.0.0.1:" << port << "\n"
                              << "echo ==start==\\n\n"
                              << commands;
  ProgramResult r = RunCommand("timeout -k 5 240 gdb-multiarch -nx -batch -x script.gdb " +
                               (elf.find('/') == std::string::npos ? FirmwareFile(elf.c_str()) : fs::path(elf)).string() + " 2>&1");
  std::map<std::string, std::string> parts;
  parts["all"] = r.output;
  std::string name = "preamble";
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 4 && line.rfind("==", 0) == 0 && line.substr(line.size() - 2) == "==") {
      name = line.substr(2, line.size() - 4);
      continue;
    }
    parts[name] += line + "\n";
  }
  return parts;
}

// The value gdb printed last in `text` for "$N = VALUE".
inline std::string Printed(const std::string& text) {
  std::smatch m;
  std::string last;
  for (auto it = text.cbegin();
       std::regex_search(it, text.cend(), m, std::regex(R"(\$\d+ = ([^\n]*))")); it = m[0].second)
    last = m[1];
  return last;
}

// The lines of "info registers" in `text`, d0 to pc.
inline std::string Registers(const std::string& text) {
  const size_t from = text.find("d0 ");
  const size_t pc = text.find("\npc ", from);
  if (from == std::string::npos || pc == std::string::npos) return "";
  return text.substr(from, text.find('\n', pc + 1) - from);
}

// ---- A raw client for what GDB does not send.

inline int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline std::string Frame(const std::string& payload) {
  unsigned sum = 0;
  for (char ch : payload) sum += uint8_t(ch);
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
  return "$" + payload + tail;
}

// Reads until the text holds `until` (60 s at most); sets *closed when the peer closed.
inline std::string ReceiveUntil(int fd, const std::string& until, bool* closed = nullptr,
                         double seconds = 60) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.append(buffer, size_t(n));
  }
  return got;
}

inline void SendText(int fd, const std::string& text) {
  ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// The next packet's payload after a request already sent (a stop reply), skipping console
// output packets; empty when none came within `seconds` or the peer closed.
inline std::string NextReply(int fd, double seconds = 60) {
  std::string got;
  for (;;) {
    const size_t start = got.find('$');
    const size_t end = start == std::string::npos ? std::string::npos : got.find('#', start);
    if (end != std::string::npos && end + 2 < got.size()) {
      std::string body = got.substr(start + 1, end - start - 1);
      got.erase(0, end + 3);
      if (body.size() > 1 && body[0] == 'O' && body != "OK") continue;
      return body;
    }
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, int(seconds * 1000)) <= 0) return "";
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    got.append(buffer, size_t(n));
  }
}

// Sends a packet and gives its answer (NextReply).
inline std::string Answer(int fd, const std::string& payload) {
  SendText(fd, Frame(payload));
  return NextReply(fd);
}

// The device's RAM from its first byte, as hexadecimal digits.
inline std::string ReadRam(int fd, uint32_t bytes) {
  std::string all;
  char packet[32];
  for (uint32_t at = 0; at < bytes; at += 0x800) {
    std::snprintf(packet, sizeof packet, "m%x,800", 0x10000000u + at);
    all += Answer(fd, packet);
  }
  return all;
}

inline std::string Hex(const std::string& text) {
  std::string out;
  char two[3];
  for (unsigned char c : text) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A "monitor" command's output.
inline std::string Monitor(int fd, const std::string& command) {
  return Unhex(Answer(fd, "qRcmd," + Hex(command)));
}
