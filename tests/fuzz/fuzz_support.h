// What the libFuzzer targets share: a failed check, a quiet standard error, and the folder
// in which a target writes the seed files it makes with the program's own functions.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// A property the parser promises does not hold: a finding, like a crash.
[[noreturn]] inline void FuzzCheckFailed(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) FuzzCheckFailed(#condition); \
  } while (0)

// Sends standard error to /dev/null for its lifetime: the parsers' notes and traces would
// cost more than the parsing. libFuzzer's own reports are written after it ends.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Run with TANDEMO_FUZZ_SEEDS=FOLDER, a target writes its seed files there and exits
// (tests/fuzz/run_fuzzers.sh makes the corpora that way, and with the program itself).
inline const char* SeedFolder() { return std::getenv("TANDEMO_FUZZ_SEEDS"); }

// Ends a run that wrote seeds. _Exit: libFuzzer takes a target that calls exit for a finding.
[[noreturn]] inline void SeedsWritten() {
  std::fflush(nullptr);
  std::_Exit(0);
}

inline void WriteSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = std::string(SeedFolder()) + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
    std::_Exit(1);
  }
}
