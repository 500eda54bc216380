// Tandemo's command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CommandLine {
  bool headless = false;
  bool debug = false;
  bool help = false;
  bool version = false;
  std::string rom;               // empty: "pilot.rom" in the current directory
  bool ram_size_set = false;     // else the stored setting
  uint32_t ram_size_kb = 0;
  double seconds = 0;            // 0: until a signal
  std::vector<std::string> install;  // .prc files to install after start-up
  std::string screenshot;        // PNG written at exit (headless)
  bool desktop = false;          // working files in the user's data folder (desktop entry)
  std::vector<std::string> files;  // files named without an option: installed after start-up
  bool autosave_set = false;     // else the stored setting
  uint32_t autosave_seconds = 0; // 0: no periodic saves
  std::string error;             // non-empty when the line could not be parsed
};

CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();
// Answers a line that asks for nothing to run: a parse error (with the usage), --help or
// --version. Returns the exit status, or -1 when the program should go on.
int AnswerCommandLine(const CommandLine& cl);
