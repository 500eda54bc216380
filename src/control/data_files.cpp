/*
 * Builds paths from the running executable's location, the environment and the current folder; an
 * empty string means unknown, and the file search skips such folders.
 */
#include "control/data_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string ProgramDirectory() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  // readlink writes no terminator; the byte held back from its size leaves room for this one.
  path[n] = '\0';
  return fs::path(path).parent_path().string();
}

std::string InstalledDataDirectory() {
  const std::string program = ProgramDirectory();
  if (program.empty()) return "";
  // A program in /opt/t/bin gives /opt/t/share/tandemo.
  return (fs::path(program).parent_path() / "share" / "tandemo").string();
}

std::string FindDataFile(const std::string& name) {
  const std::string folders[] = {".", ProgramDirectory(), InstalledDataDirectory()};
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const fs::path candidate = folder == "." ? fs::path(name) : fs::path(folder) / name;
    // The error-code overload keeps an unreadable folder from throwing; the search just moves on.
    std::error_code ignored;
    if (fs::is_regular_file(candidate, ignored)) return candidate.string();
  }
  return "";
}

std::string UserDataDirectory() {
  // A relative value is ignored and HOME is tried instead.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return (fs::path(data) / "tandemo").string();
  if (const char* home = std::getenv("HOME"); home && home[0])
    return (fs::path(home) / ".local" / "share" / "tandemo").string();
  return "";
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}
