// Writing a whole file so that a crash, a full disk or a killed process never leaves half of
// it behind: the data goes to a new file beside the destination, is flushed to the disk, and
// only then renamed over the destination. Every file Tandemo writes goes this way.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

struct WholeFileResult {
  bool ok = false;
  std::string message;  // on failure: what could not be done to which file, and why
};

// Writes `size` bytes as the new content of `path`. On failure the destination is exactly as
// it was and the new file beside it is removed.
WholeFileResult WriteWholeFile(const std::string& path, const void* data, size_t size,
                               mode_t mode = 0644);
