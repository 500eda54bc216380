// Where the tests find the data shared by every checkout (trap names, CPU vectors).
#pragma once
#include <filesystem>
#include <string>

inline std::filesystem::path SharedDataDir() { return TANDEMO_SHARED_DIR; }

// Skips the calling test, with a message, when the shared folder is not there.
#define REQUIRE_SHARED_DATA()                                                              \
  do {                                                                                     \
    if (!std::filesystem::exists(SharedDataDir()))                                         \
      GTEST_SKIP() << "shared data folder " << SharedDataDir() << " is absent; skipped";   \
  } while (0)
