/*
 * Bytes pass from WriteFileSafely through WriteAllBytes into a temporary file, and a rename or a
 * hard link then gives them the target's name. The first step that fails is kept in a
 * FileWriteResult, which Text turns into a message.
 */
#include "hardware/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

std::string FileWriteResult::Text(const std::string& path) const {
  if (ok()) return {};
  return std::string("could not ") + failed + " " + path + ": " +
         (error ? std::strerror(error) : "short write");
}

FileWriteResult WriteFileSafely(const std::string& path, const void* data, size_t size,
                                const FileWriteOptions& options) {
  FileWriteResult result;
  const std::string temp = path + options.temp_suffix;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, options.mode);
  if (fd < 0) {
    result.failed = "create";
    result.error = errno;
    return result;
  }
  auto fail = [&](const char* step) {
    // Keeps the first failure only, so a later close error cannot hide the errno of the write.
    if (!result.failed) result.failed = step, result.error = errno;
  };
  if (!WriteAllBytes(fd, data, size)) fail("write");
  else if (::fsync(fd) != 0) fail("flush");
  if (::close(fd) != 0) fail("close");
  if (!result.failed) {
    if (options.replace_existing) {
      if (::rename(temp.c_str(), path.c_str()) != 0) fail("replace");
    } else if (::link(temp.c_str(), path.c_str()) != 0) {
      // A hard link never replaces an existing name. Where the file system has no hard
      // links, the name is checked just before the rename instead.
      if (errno == EEXIST || ::access(path.c_str(), F_OK) == 0) {
        // The link may have failed for another reason and access may have changed errno, so it is
        // set before fail reads it.
        errno = EEXIST;
        fail("create");
      } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        fail("create");
      }
    }
  }
  // After a successful link the data has two names, and this removes the temporary one.
  if (result.failed || !options.replace_existing) ::unlink(temp.c_str());
  return result;
}
