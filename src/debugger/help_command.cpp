// "help" and "?": the help page, passed on unchanged.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "debugger/commands.h"

namespace {

std::string help_path;

std::FILE* OpenHelpFile() {
  if (!help_path.empty()) return std::fopen(help_path.c_str(), "r");
  if (std::FILE* f = std::fopen("debugger.hlp", "r")) return f;
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return nullptr;
  exe[n] = '\0';
  std::string beside = (std::filesystem::path(exe).parent_path() / "debugger.hlp").string();
  return std::fopen(beside.c_str(), "r");
}

}  // namespace

void SetHelpFilePath(const char* path) { help_path = path ? path : ""; }

void CommandHelp(Debugger& dbg, const char* const*, int) {
  std::FILE* f = OpenHelpFile();
  if (!f) {
    DebuggerPrint(dbg, "Error: Can't file help file \"debugger.hlp\"\n");
    return;
  }
  char piece[100];
  while (std::fgets(piece, sizeof piece, f)) DebuggerPrint(dbg, "%s", piece);
  std::fclose(f);
}
