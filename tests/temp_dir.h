// A fresh temporary folder that is the current directory for the life of the object.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The current directory is process-wide, so nested objects must end in reverse order.
class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/tandemo-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern has to be a writable array.
    path_ = ::mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDirectory() {
    // Step out before deleting, so the process isn't left in a removed folder.
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, old_;
};

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes when this statement ends, so the bytes can be read back on return.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           std::streamsize(bytes.size()));
}

// A file that can't be opened yields an empty vector, just like an empty file.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
