// The RAM image's lock file.
#include "hardware/ram_image_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string held_path;
int held_fd = -1;

// The process number written in the lock file, or 0 when it holds none.
long ReadHolder(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

}  // namespace

bool TakeRamImageLock(const std::string& image_path, std::string* message) {
  const std::string path = image_path + ".lock";
  if (held_fd >= 0 && held_path == path) return true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *message = "could not create the lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    long holder = ReadHolder(fd);
    ::close(fd);
    if (error == EWOULDBLOCK) {
      *message = "the RAM image " + image_path + " is in use by another Tandemo";
      if (holder > 0) *message += " (process " + std::to_string(holder) + ")";
    } else {
      *message = "could not lock " + path + ": " + std::strerror(error);
    }
    return false;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    // The lock holds all the same; only the number shown to a second process is missing.
  }
  if (held_fd >= 0) ::close(held_fd);  // closing releases the other image's lock
  held_fd = fd;
  held_path = path;
  return true;
}
