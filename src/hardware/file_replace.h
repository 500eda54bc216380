// Writing a whole file so that a crash, a full disk or a failed write never leaves a
// half-written file in its place: a complete new file is written beside it, flushed to the
// disk and only then renamed over it.
#pragma once
#include <cstddef>
#include <string>

struct FileReplaceResult {
  const char* failed = nullptr;  // null on success, else "create", "write", "flush", "close"
                                 // or "replace": the step that failed
  int error = 0;                 // its errno (0 for a short write)
  explicit operator bool() const { return failed == nullptr; }
};

// Writes `size` bytes as the new contents of `path` (through "path.new"). On failure the
// file at `path` is as it was and the new file is removed.
FileReplaceResult ReplaceFileContents(const std::string& path, const void* data, size_t size);

// Writes all of the bytes to the descriptor, again after interruptions; false on an error
// or when nothing more can be written.
bool WriteAllBytes(int fd, const void* data, size_t size);

// "could not <step> the <what> <path>: <reason>", the message for a failed replacement.
std::string FileReplaceMessage(const FileReplaceResult& result, const char* what,
                               const std::string& path);
