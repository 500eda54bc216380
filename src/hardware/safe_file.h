// Writing a whole file the crash-safe way: the bytes go to a new file beside the target,
// are flushed to the disk, and only then is the new file renamed into the target's place.
// A crash, a full disk or a refused write never leaves a half-written file under the
// target's name, and the new file is removed again on failure.
//
// Operations: WriteAllBytes, WriteFileSafely, FileWriteResult::Text.
#pragma once
#include <cstddef>
#include <string>

struct FileWriteOptions {
  unsigned mode = 0644;              // permissions of a newly created file
  bool replace_existing = true;      // false: fail with EEXIST when the target exists
  std::string temp_suffix = ".new";  // the new file's name is the target's plus this
};

struct FileWriteResult {
  const char* failed = nullptr;  // the step that failed ("create", "write", "flush", ...)
  int error = 0;                 // its errno (0 for a short write)
  bool ok() const { return failed == nullptr; }
  // "could not write FILE: No space left on device"
  std::string Text(const std::string& path) const;
};

// Writes every byte, retrying interrupted and partial writes; false on error (errno set).
bool WriteAllBytes(int fd, const void* data, size_t size);

FileWriteResult WriteFileSafely(const std::string& path, const void* data, size_t size,
                                const FileWriteOptions& options = {});
