// The serial link's fixed names and the lock that gives each one owner.
#include "control/serial_link_name.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// How many names are tried: serial, serial-2, ... serial-9.
constexpr int NameCount = 9;

std::string NameNumber(const std::string& first, int n) {
  return n == 1 ? first : first + "-" + std::to_string(n);
}

// A folder of our own for the names: made with mode 0700, and used only when it is a real
// folder owned by this user.
bool OwnFolder(const std::string& path) {
  mkdir(path.c_str(), 0700);
  struct stat s;
  return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == getuid();
}

// The process number written in a lock file; 0 when there is none.
long LockHolder(int fd) {
  char text[32] = {};
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

std::string Target(const std::string& link) {
  char target[256] = {};
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Points `path` at `pty_path`, replacing a link already there in one step.
bool PointAt(const std::string& path, const std::string& pty_path) {
  std::string temporary = path + "." + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(pty_path.c_str(), temporary.c_str()) == 0 &&
      rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace

std::string SerialLinkFirstName() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/tandemo/serial";
  return "/tmp/tandemo-" + std::to_string(getuid()) + "/serial";
}

SerialLinkName TakeSerialLinkName(const std::string& pty_path, std::string* notice) {
  notice->clear();
  const std::string first = SerialLinkFirstName();
  const std::string folder = first.substr(0, first.rfind('/'));
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (!OwnFolder(runtime) && access(runtime, W_OK) != 0) return {};
  }
  if (!OwnFolder(folder)) {
    *notice = "serial link: " + folder + " is not a folder of this user's; no fixed name made";
    return {};
  }
  std::string first_owner;  // who holds the first name, when another Tandemo does
  for (int n = 1; n <= NameCount; ++n) {
    const std::string path = NameNumber(first, n);
    const std::string lock = path + ".lock";
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *notice = "serial link: cannot create " + lock + ": " + std::strerror(errno) +
                "; no fixed name made";
      return {};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (n == 1) {
        const long holder = LockHolder(fd);
        first_owner = "another Tandemo";
        if (holder > 0) first_owner += " (process " + std::to_string(holder) + ")";
      }
      close(fd);
      continue;
    }
    struct stat s;
    if (lstat(path.c_str(), &s) == 0 && !S_ISLNK(s.st_mode)) {
      close(fd);
      *notice = "serial link: " + path + " exists and is not a link; no fixed name made";
      return {};
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
      // The name is ours all the same; only the number shown to another Tandemo is missing.
    }
    if (!PointAt(path, pty_path)) {
      close(fd);
      *notice = "serial link: cannot make " + path + ": " + std::strerror(errno);
      return {};
    }
    if (!first_owner.empty())
      *notice = "serial link: " + first + " belongs to " + first_owner + "; this one is at " + path;
    return {path, fd};
  }
  *notice = "serial link: " + first + " and the " + std::to_string(NameCount - 1) +
            " names after it belong to other running Tandemos; no fixed name made";
  return {};
}

void ReleaseSerialLinkName(SerialLinkName* name, const std::string& pty_path) {
  if (name->lock_fd < 0) return;
  // Still holding the lock, so that no other Tandemo has pointed it elsewhere meanwhile,
  // unless someone replaced it by hand: then it is theirs.
  if (!name->path.empty() && Target(name->path) == pty_path) unlink(name->path.c_str());
  close(name->lock_fd);  // gives up the lock
  *name = SerialLinkName();
}
