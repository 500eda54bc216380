/*
 * Puts the new contents in a temporary file beside the target, flushes and closes it, and renames
 * it over the target only when no earlier step failed. The first failure, with its errno, is kept
 * through the later steps and turned into text by FileReplaceMessage.
 */
#include "hardware/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool WriteAllBytes(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

FileReplaceResult ReplaceFileContents(const std::string& path, const void* data, size_t size) {
  FileReplaceResult r;
  std::string temp = path + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    r.failed = "create";
    r.error = errno;
    return r;
  }
  // A write that returns 0 fails without setting errno. Clearing it first keeps an older value
  // from being reported as the cause.
  errno = 0;
  if (!WriteAllBytes(fd, data, size)) r.failed = "write", r.error = errno;
  else if (::fsync(fd) != 0) r.failed = "flush", r.error = errno;
  if (::close(fd) != 0 && !r.failed) r.failed = "close", r.error = errno;
  if (!r.failed && ::rename(temp.c_str(), path.c_str()) != 0) r.failed = "replace", r.error = errno;
  if (r.failed) ::unlink(temp.c_str());
  return r;
}

std::string FileReplaceMessage(const FileReplaceResult& result, const char* what,
                               const std::string& path) {
  return std::string("could not ") + result.failed + " the " + what + " " + path + ": " +
         (result.error ? std::strerror(result.error) : "short write");
}
