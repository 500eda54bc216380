// Runs the tandemo program and collects its exit status and output.
#pragma once
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct ProgramResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline std::string TandemoPath() { return std::string(TANDEMO_BINARY_DIR) + "/tandemo"; }

// Runs a shell command and collects what it writes on standard output, and its status.
inline ProgramResult RunCommand(const std::string& command) {
  ProgramResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// `arguments` is appended to the program path as it stands (quote it yourself).
inline ProgramResult RunTandemo(const std::string& arguments, const std::string& input = "") {
  std::string command = TandemoPath() + " " + arguments + " 2>&1";
  if (!input.empty()) command = "printf '%s' '" + input + "' | " + command;
  else command += " </dev/null";
  return RunCommand(command);
}

// Runs tandemo with the arguments; the result holds its standard output alone.
inline ProgramResult RunTandemoForStandardOutput(const std::string& arguments) {
  return RunCommand(TandemoPath() + " " + arguments + " 2>/dev/null </dev/null");
}

// Runs tandemo with the arguments; the result holds its standard error alone.
inline ProgramResult RunTandemoForStandardError(const std::string& arguments) {
  return RunCommand(TandemoPath() + " " + arguments + " 2>&1 >/dev/null </dev/null");
}

// The output without the trace lines the settings store writes while reading.
inline std::string WithoutSettingsTrace(const std::string& output) {
  std::string kept;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end + 1;
    std::string line = output.substr(start, end - start);
    if (line.rfind("readdata", 0) != 0 && line.rfind("GetRegistryDword(", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}
