// How one monkey run ended, and the faults of many runs grouped by their signature: the
// kind of fault (bus error, illegal instruction, address error, privilege violation, A- or
// F-line instruction, the breakpoint word, a fatal alert, a hang, a crash of the emulator
// itself), the PC, and the nearest system call or ROM routine. A run's outcome travels from
// the process that ran it to the batch as a small JSON file; the groups go into
// DIR/report.json and DIR/index.html.
//
// Operations: RunOutcomeToJson, RunOutcomeFromJson, WriteRunOutcome, ReadRunOutcome,
// SignatureText, SameSignature, AddToGroups, WriteBatchReport, ReadBatchReport.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The kind texts of the outcomes that are not device exceptions.
constexpr const char* FatalAlertKind = "fatal alert";  // SysFatalAlert or ErrDisplayFileLineMsg
constexpr const char* HangKind = "hang";
constexpr const char* HostCrashKind = "emulator crash";

struct RunOutcome {
  uint64_t seed = 0;
  bool fault = false;       // the run ended in a fault (a hang and a crash count as faults)
  std::string kind;         // empty for a run without a fault
  uint32_t pc = 0;
  std::string nearest;      // the ROM routine the PC lies in, else the last system call
  uint64_t actions = 0;     // user actions sent
  uint64_t events = 0;      // events sent (pen, buttons, keys)
  uint64_t instructions = 0;
};

struct FaultSignature {
  std::string kind;
  uint32_t pc = 0;
  std::string nearest;
};
FaultSignature SignatureOf(const RunOutcome& outcome);
bool SameSignature(const FaultSignature& a, const FaultSignature& b);
// "bus error at PC 20000000 near EvtGetEvent".
std::string SignatureText(const FaultSignature& signature);

// One file per run; false with the reason when it cannot be written or read.
bool WriteRunOutcome(const std::string& path, const RunOutcome& outcome, std::string* error);
bool ReadRunOutcome(const std::string& path, RunOutcome* outcome, std::string* error);

// The shortest script found for a group.
struct ShrunkScript {
  std::string script;            // relative to the report folder; empty: not shrunk
  uint64_t original_events = 0;  // the first seed's events up to the fault
  uint64_t events = 0;           // the shrunk script's events
};

struct FaultGroup {
  FaultSignature signature;
  uint64_t count = 0;
  uint64_t first_seed = 0;
  std::vector<uint64_t> seeds;   // every seed of the group, ascending
  std::string screen;            // the screen at the first seed's fault (PNG), relative
  std::string script;            // the first seed's whole run up to the fault, relative
  ShrunkScript shrunk;
};

// What the batch ran with: a report is merged only with reports of the same settings.
struct BatchSettings {
  std::string rom;               // the ROM image's path as given
  uint32_t rom_crc = 0;
  uint32_t ram_kb = 0;
  uint64_t events = 0;
  std::string application;       // --monkey-app, or empty
};

struct BatchReport {
  BatchSettings settings;
  std::vector<uint64_t> seeds;   // every seed run
  uint64_t clean_runs = 0;
  uint64_t events_sent = 0;
  double seconds = 0;            // host time of the runs (not of the shrinking)
  std::vector<FaultGroup> groups;  // by first seed
};

// Counts a run into `report`: runs without a fault are counted, faults join the group of
// their signature (a new group when none has it). Returns the group's index, or -1.
int AddToGroups(BatchReport* report, const RunOutcome& outcome);
// Orders the groups by first seed and every group's seeds ascending.
void SortGroups(BatchReport* report);

// The command that replays a script of the report (`script` relative to `folder`).
std::string ReplayCommand(const BatchSettings& settings, const std::string& folder, const std::string& script);

// DIR/report.json and DIR/index.html, each written whole.
bool WriteBatchReport(const std::string& folder, const BatchReport& report, std::string* error);
bool ReadBatchReport(const std::string& folder, BatchReport* report, std::string* error);
