// "help" and "?": the help page, passed on unchanged.
#include <cstdio>
#include <string>

#include "control/data_files.h"
#include "debugger/commands.h"

namespace {

// Empty until a path is set; the page is then looked up among the data files.
std::string help_path;

std::FILE* OpenHelpFile() {
  if (!help_path.empty()) return std::fopen(help_path.c_str(), "r");
  const std::string found = FindDataFile("debugger.hlp");
  return found.empty() ? nullptr : std::fopen(found.c_str(), "r");
}

}  // namespace

void SetHelpFilePath(const char* path) { help_path = path ? path : ""; }

void CommandHelp(Debugger& dbg, const char* const*, int) {
  std::FILE* f = OpenHelpFile();
  if (!f) {
    DebuggerPrint(dbg, "Error: Can't file help file \"debugger.hlp\"\n");
    return;
  }
  // A line of more than 99 characters comes in several pieces, and since no newline is added
  // between them they print as one line again.
  char piece[100];
  while (std::fgets(piece, sizeof piece, f)) DebuggerPrint(dbg, "%s", piece);
  std::fclose(f);
}
