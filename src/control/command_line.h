// Tandemo's command line.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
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
  std::vector<std::string> install;  // .prc and .pdb files to install after start-up
  std::string type_text;             // typed into the device after the installs
  bool type_set = false;
  bool list_databases = false;       // print the device's databases
  std::vector<std::pair<std::string, std::string>> exports;  // database name, folder
  std::string backup;                // folder for every RAM database
  bool autoload_set = false;         // else the stored setting
  std::string autoload;              // --autoload: the watched folder
  std::string screenshot;        // PNG written at exit (headless)
  std::string gdb;               // "PORT" or "HOST:PORT" of the GDB server; empty: none
  bool no_history = false;       // --no-history: a GDB client's run is not recorded
  bool history_set = false;      // --history-mb or --no-history given
  uint64_t history_mb = 256;     // --history-mb: the recorded history's memory budget
  bool desktop = false;          // working files in the user's data folder (desktop entry)
  std::vector<std::string> files;  // files named without an option: installed after start-up
  bool autosave_set = false;     // else the stored setting
  uint32_t autosave_seconds = 0; // 0: no periodic saves
  std::string load_state;        // snapshot to start from instead of a reset
  std::string save_state;        // snapshot written at exit (headless)
  uint64_t instructions = 0;     // with --headless: end after exactly this many (0: no limit)
  bool deterministic = false;    // a repeatable run (also implied by the three below)
  std::string record;            // --record: the input script written at exit
  std::string replay;            // --replay: the input script played
  bool monkey_set = false;       // --monkey SEED
  uint64_t monkey_seed = 0;
  uint64_t monkey_events = 0;    // --events N: the monkey's user actions (0: the default)
  std::string monkey_app;        // --monkey-app NAME: the application the monkey keeps running
  bool monkey_batch_set = false;  // --monkey-batch SEEDS
  std::vector<uint64_t> batch_seeds;  // its seeds, after --shard
  std::string batch_seed_text;   // SEEDS as given
  uint32_t jobs = 0;             // --jobs J: seeds run at once (0: one per core)
  std::string report;            // --report DIR: the batch's (or the merge's) report folder
  bool shard_set = false;        // --shard I/N: the I-th of N parts of the seeds
  uint32_t shard_index = 0, shard_count = 1;
  uint64_t seed_instructions = 0;  // --seed-instructions N: a seed's limit (0: the default)
  double seed_seconds = 0;       // --seed-seconds S: a seed's host time limit (0: the default)
  std::vector<std::string> merge_reports;  // --merge-reports DIR...
  std::string run_outcome;       // --run-outcome FILE: how a monkey run or replay ended
  bool serial_set = false;       // else the stored "CommPort" setting
  std::string serial;            // --serial: the serial link for this run only
  bool speed_set = false;        // --speed: else the stored setting (window) or max (headless)
  uint32_t speed = 0;            // the device's speed: 1, 2, 4, or 0 for max
  bool timing_set = false;       // --timing: else the stored setting
  bool classic_timing = false;   // --timing classic
  std::vector<std::string> scripts;      // --script: Lua scripts run in order
  std::vector<std::string> script_args;  // --script-arg: the scripts' tandemo.args
  std::string error;             // non-empty when the line could not be parsed
};

CommandLine ParseCommandLine(int argc, char** argv);
// "1", "2", "4" or "max" (0): the device's speed.
bool ParseDeviceSpeed(const char* text, uint32_t* speed);
// True when the run must be repeatable: --deterministic, --record, --replay, --monkey, or
// --gdb with its recorded history.
bool RepeatableRunAsked(const CommandLine& cl);
// True when a GDB client's run is recorded for going back in time (--gdb, no --no-history).
bool HistoryAsked(const CommandLine& cl);
// The serial link the run uses: --serial when given, else the stored setting.
std::string SerialLinkChoice(const CommandLine& cl, const char* stored);
const char* UsageText();
// Answers a line that asks for nothing to run: a parse error (with the usage), --help or
// --version. Returns the exit status, or -1 when the program should go on.
int AnswerCommandLine(const CommandLine& cl);
// True when the line asks for work that ends the headless run once done (the database
// list, an export or a backup) and names no run time of its own.
bool EndsAfterWork(const CommandLine& cl);
