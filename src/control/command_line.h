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
  bool autosave_set = false;     // else the stored setting
  uint32_t autosave_seconds = 0; // 0: no periodic saves
  bool serial_set = false;       // else the stored "CommPort" setting
  std::string serial;            // --serial: the serial link for this run only
  std::string error;             // non-empty when the line could not be parsed
};

CommandLine ParseCommandLine(int argc, char** argv);
// The serial link the run uses: --serial when given, else the stored setting.
std::string SerialLinkChoice(const CommandLine& cl, const char* stored);
const char* UsageText();
// Answers a line that asks for nothing to run: a parse error (with the usage), --help or
// --version. Returns the exit status, or -1 when the program should go on.
int AnswerCommandLine(const CommandLine& cl);
