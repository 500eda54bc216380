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
  int error = 0;        // on failure: the system's error number
};

// Writes `size` bytes as the new content of `path`. On failure the destination is exactly as
// it was and the new file beside it is removed. With `replace_existing` false an existing
// destination is never touched: the write fails with EEXIST instead.
WholeFileResult WriteWholeFile(const std::string& path, const void* data, size_t size,
                               mode_t mode = 0644, bool replace_existing = true);

// A process whose files are all scratch (a monkey batch's run, in a folder the batch removes
// or flushes itself) turns the flushes off: files are still written whole and renamed over,
// but WriteWholeFile no longer waits for the disk. On by default.
void SetWholeFileFlush(bool flush);

// Flushes every file of `folder` (not its subfolders) and the folder itself to the disk, for
// files written while the flushes were off. False with the reason on the first failure.
bool FlushFolder(const std::string& folder, std::string* error);
