// Whole-file writes: a new file beside the destination, flushed, then renamed over it.
#include "hardware/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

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
  return {false, "could not " + what + ": " + std::strerror(error), error};
}

// Puts the new file in place under a name that must not exist yet. A hard link never
// replaces a name; where the file system has no hard links, the name is checked just
// before the rename instead.
bool PlaceAsNewName(const std::string& temp, const std::string& path) {
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());  // the data stays under the new name
    return true;
  }
  if (errno == EEXIST) return false;
  if (::access(path.c_str(), F_OK) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

std::atomic<bool> flush_files{true};

}  // namespace

void SetWholeFileFlush(bool flush) { flush_files.store(flush); }

bool FlushFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string path = e.path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      *error = Failure("flush " + path, errno).message;  // before close can change errno
      if (fd >= 0) ::close(fd);
      return false;
    }
    ::close(fd);
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

WholeFileResult WriteWholeFile(const std::string& path, const void* data, size_t size,
                               mode_t mode, bool replace_existing) {
  // The process number keeps two programs writing one file (the settings) apart.
  const std::string temp = path + ".new" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Failure("create " + temp, errno);
  WholeFileResult result{true, {}};
  if (!WriteAll(fd, data, size)) result = Failure("write " + temp, errno);
  else if (flush_files.load() && ::fsync(fd) != 0) result = Failure("flush " + temp, errno);
  if (::close(fd) != 0 && result.ok) result = Failure("close " + temp, errno);
  if (result.ok && replace_existing && ::rename(temp.c_str(), path.c_str()) != 0)
    result = Failure("replace " + path + " with " + temp, errno);
  if (result.ok && !replace_existing && !PlaceAsNewName(temp, path))
    result = Failure("create " + path, errno);
  if (!result.ok) {
    ::unlink(temp.c_str());
    return result;
  }
  // The rename itself reaches the disk with the folder.
  if (!flush_files.load()) return result;
  int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return result;
}
