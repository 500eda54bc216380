// Whole-file writes: a new file beside the destination, flushed, then renamed over it.
#include "hardware/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;  // a write that takes nothing: the disk is full
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

WholeFileResult Failure(const std::string& what, int error) {
  return {false, "could not " + what + ": " + std::strerror(error)};
}

}  // namespace

WholeFileResult WriteWholeFile(const std::string& path, const void* data, size_t size,
                               mode_t mode) {
  // The process number keeps two programs writing one file (the settings) apart.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Failure("create " + temp, errno);
  WholeFileResult result{true, {}};
  if (!WriteAll(fd, data, size)) result = Failure("write " + temp, errno);
  else if (::fsync(fd) != 0) result = Failure("flush " + temp, errno);
  if (::close(fd) != 0 && result.ok) result = Failure("close " + temp, errno);
  if (result.ok && ::rename(temp.c_str(), path.c_str()) != 0)
    result = Failure("replace " + path + " with " + temp, errno);
  if (!result.ok) {
    ::unlink(temp.c_str());
    return result;
  }
  // The rename itself reaches the disk with the folder.
  int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return result;
}
