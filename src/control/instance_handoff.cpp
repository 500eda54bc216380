/*
 * Passes file paths from a newly started process to one already running in the same working
 * folder, over a Unix stream socket whose name is derived from that folder. The sender writes a
 * greeting and the paths, closes its writing side and waits for a one-byte answer. The receiver
 * opens the socket with ListenForHandedFiles, then collects messages through repeated
 * TakeHandedFiles calls, which do not wait for data; unfinished messages stay in `pending` between
 * calls. The listener, its path and `pending` are shared without a lock, so these calls must not
 * overlap.
 */
#include "control/instance_handoff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Every hand-off starts with this word; the paths follow, each ended by a NUL byte.
constexpr char Greeting[] = "tandemo-files-1";
// Counts the greeting as well as the paths. A connection that sends more is closed without an
// answer, and its sender reports a failure.
constexpr size_t MaxMessage = 256 * 1024;
// Further connections stay in the listening socket's queue until a place in `pending` is free.
constexpr size_t MaxPending = 16;
constexpr int AnswerWaitMs = 15000;

struct Connection {
  int fd = -1;
  std::string received;
};

int listener = -1;
std::string listening_path;
std::vector<Connection> pending;

// The per-user folder of the sockets: made if missing, and used only when it is a real
// folder of this user that nobody else may enter.
std::string SocketFolder() {
  std::string folder;
  // A relative XDG_RUNTIME_DIR is ignored, since it would name a different folder for each working
  // folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    folder = std::string(runtime) + "/tandemo";
  else
    folder = "/tmp/tandemo-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat info;
  // The result of mkdir is not looked at, because this check decides for new and existing folders
  // alike. lstat does not follow a symbolic link, so a link is refused. Mode 0700 passes; 0750
  // leaves 050 under the mask and is refused.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
    return "";
  return folder;
}

// FNV-1a: a stable name for the working folder, the same for every build of Tandemo.
uint64_t FolderKey(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  // Bytes are taken as unsigned, so characters above 127 give the same key whether or not plain
  // char is signed.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // One byte is kept for the closing NUL, which the memset has already put there. On Linux
  // sun_path holds 108 bytes, so 107 characters fit.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // process. A short send just advances through the data.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The files of a completed message; false when it is not a hand-off.
bool ParseMessage(const std::string& message, std::vector<std::string>* files) {
  const size_t greeting = sizeof Greeting;  // with its NUL
  // The NUL is part of the comparison, so a longer word that merely begins like the greeting does
  // not match.
  if (message.size() < greeting || message.compare(0, greeting, Greeting, greeting) != 0)
    return false;
  // Paths are gathered apart and appended at the end, so a message cut off inside a path adds
  // nothing to *files.
  std::vector<std::string> found;
  size_t start = greeting;
  while (start < message.size()) {
    const size_t end = message.find('\0', start);
    if (end == std::string::npos) return false;  // an unfinished path
    if (end > start) found.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

}  // namespace

std::string HandOffSocketPath() {
  const std::string folder = SocketFolder();
  if (folder.empty()) return "";
  std::error_code failed;
  const std::string here = std::filesystem::current_path(failed).string();
  if (failed) return "";
  char name[32];
  // The slash, 16 hexadecimal digits and ".socket" make 24 characters, which fit in the 32-byte
  // buffer with their NUL.
  std::snprintf(name, sizeof name, "/%016llx.socket",
                static_cast<unsigned long long>(FolderKey(here)));
  return folder + name;
}

HandOff HandFilesToRunningTandemo(const std::vector<std::string>& files, std::string* error) {
  const std::string path = HandOffSocketPath();
  sockaddr_un address;
  if (path.empty() || !FillAddress(path, &address)) return HandOff::NoneRunning;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOff::NoneRunning;
  // ECONNREFUSED means the socket file exists but has no listener, so it is removed; other errors,
  // such as a missing file, leave the path alone.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Nobody listens: a socket left by a Tandemo that ended without removing it goes.
    if (errno == ECONNREFUSED) ::unlink(path.c_str());
    ::close(fd);
    return HandOff::NoneRunning;
  }
  std::string message(Greeting, sizeof Greeting);
  for (const std::string& file : files) {
    // A path with a NUL inside would arrive as two paths, so it is left out.
    if (file.find('\0') != std::string::npos) continue;
    message += file;
    message += '\0';
  }
  bool answered = false;
  // Closing only the writing side marks the end of the message for the receiver, while the answer
  // can still come back on the same socket.
  if (WriteAll(fd, message.data(), message.size()) && ::shutdown(fd, SHUT_WR) == 0) {
    pollfd wait = {fd, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerWaitMs);
    for (;;) {
      // The time left is worked out again on each pass, so signals do not lengthen the wait: one
      // arriving after 4000 ms leaves about 11000 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      const int ready = ::poll(&wait, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      char answer = 0;
      // A receiver that closes without answering makes recv return 0, which counts as a failure
      // just like a timeout.
      answered = ready > 0 && ::recv(fd, &answer, 1, 0) == 1 && answer == '1';
      break;
    }
  }
  ::close(fd);
  if (answered) return HandOff::Handed;
  *error = "a Tandemo runs on this folder but did not take the files";
  return HandOff::Failed;
}

bool ListenForHandedFiles() {
  if (listener >= 0) return true;
  const std::string path = HandOffSocketPath();
  sockaddr_un address;
  if (path.empty() || !FillAddress(path, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Only this user may connect (the folder is private too).
  const mode_t previous = ::umask(077);
  // The umask belongs to the whole process, so it is restored only after the second possible bind
  // below.
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (bound != 0 && errno == EADDRINUSE) {
    // Left over by a Tandemo that ended without removing it, unless one still listens.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A probe that connects proves another process listens; its socket file is then kept, bind
    // stays failed and this function returns false.
    const bool alive =
        probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (!alive && ::unlink(path.c_str()) == 0)
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ::umask(previous);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  listener = fd;
  listening_path = path;
  return true;
}

std::vector<std::string> TakeHandedFiles() {
  std::vector<std::string> files;
  if (listener < 0) return files;
  while (pending.size() < MaxPending) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The listener does not block, so this also ends the loop when nobody is waiting to connect.
    if (fd < 0) break;
    pending.push_back({fd, {}});
  }
  for (size_t i = 0; i < pending.size();) {
    Connection& c = pending[i];
    bool done = false, keep = true;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        c.received.append(buffer, size_t(n));
        if (c.received.size() > MaxMessage) keep = false;
        // Reads on until the socket is drained, the sender has finished or the size limit is
        // passed.
        if (keep) continue;
      } else if (n == 0) {
        done = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        keep = false;
      }
      // With no more data for now, both flags keep their values and the connection waits in
      // `pending` for the next call.
      break;
    }
    // The answer is sent only for a complete, well-formed message. The probe in
    // ListenForHandedFiles sends nothing, so it fails the greeting check and is closed unanswered.
    if (done && ParseMessage(c.received, &files)) WriteAll(c.fd, "1", 1);
    if (done || !keep) {
      ::close(c.fd);
      // Erasing moves the next connection to index i, so i advances only when the current one is
      // kept.
      pending.erase(pending.begin() + long(i));
    } else {
      ++i;
    }
  }
  return files;
}

void StopListeningForHandedFiles() {
  // Senders still waiting see their connection close without an answer and report a failure.
  for (Connection& c : pending) ::close(c.fd);
  pending.clear();
  if (listener < 0) return;
  ::close(listener);
  // The value -1 lets ListenForHandedFiles open a new socket later and makes TakeHandedFiles
  // return nothing until then.
  listener = -1;
  ::unlink(listening_path.c_str());
  listening_path.clear();
}
