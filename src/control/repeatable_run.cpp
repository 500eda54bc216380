#include "control/repeatable_run.h"

#include <atomic>
#include <cstdlib>

#include "control/deterministic_clock.h"
#include "control/fault_place.h"
#include "control/fault_signature.h"
#include "control/history.h"
#include "control/input_player.h"
#include "control/input_script.h"
#include "control/monkey_batch.h"
#include "control/monkey_application.h"
#include "control/monkey_tester.h"
#include "control/snapshot.h"
#include "debugger/gdb_server.h"
#include "hardware/hardware.h"
#include "hardware/tone.h"
#include "hardware/whole_file.h"

namespace {

std::string record_path;  // empty: no recording
bool fault_reported = false;
std::atomic<bool> faults_end_run{true};  // a fault of the device ends the run (not one for GDB alone)

// --run-outcome: how the run ended, written at its end. The fault is taken down when the
// device stops, since stopping it for good later overwrites the stop's reason.
std::string outcome_path;
RunOutcome outcome;

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

bool StartRepeatableRun(const CommandLine& cl, bool headless, std::string* error) {
  if (!RepeatableRunAsked(cl)) return true;
  outcome_path = cl.run_outcome;
  outcome = RunOutcome{};
  // A run of a monkey batch: its files are the batch's scratch.
  if (!outcome_path.empty() && std::getenv(ScratchRunVariable)) SetWholeFileFlush(false);
  outcome.seed = cl.monkey_seed;
  InputScript script;
  if (!cl.replay.empty()) {
    std::string why;
    if (!ReadInputScript(cl.replay, &script, &why)) {
      *error = "cannot replay " + cl.replay + ": " + why;
      return false;
    }
    const std::string start = StartSnapshotPath(cl.replay, script);
    if (!start.empty() && !LoadSnapshot(start, &why)) {
      *error = "cannot load the snapshot " + start + " that " + cl.replay + " starts from: " + why;
      return false;
    }
  }
  StartRepeatableInput(!headless);
  // Headless, a repeatable run goes as fast as the emulator can: no one hears its tones,
  // and the device cannot tell how long one took, so they take no time at all.
  if (headless) SetToneFunction([](int, int) {});
  // Before anything is recorded: the recording and the monkey's snapshots start with the
  // application's launch loop in place.
  if (!cl.monkey_app.empty() && !LimitMonkeyToApplication(cl.monkey_app, error)) return false;
  faults_end_run = !HistoryAsked(cl) || cl.deterministic || !cl.record.empty() ||
                   !cl.replay.empty() || cl.monkey_set;
  if (!cl.record.empty() || !cl.replay.empty() || cl.monkey_set) {
    CatchDeviceFaults();
    CatchFatalAlerts();
  }
  if (HistoryAsked(cl)) {
    // The history replays the input it recorded; a recording asked for as well is the same.
    ConfigureHistory(true, cl.history_mb, !headless);
    StartRecordingInput();
  }
  if (!cl.record.empty()) {
    if (!SaveSnapshot(cl.record + ".start", error)) return false;
    record_path = cl.record;
    StartRecordingInput();
  }
  if (!cl.replay.empty()) {
    SetScriptEndEndsRun(headless);
    PlayInputEvents(script.events);
  }
  if (cl.monkey_set) {
    StartMonkey(cl.monkey_seed, cl.monkey_events ? cl.monkey_events : DefaultMonkeyActions,
                cl.record.empty() ? "" : FolderOf(cl.record));
    SetScriptEndEndsRun(headless);
  }
  return true;
}

// While GDB owns the device (--gdb), its stops belong to the GDB client, which may be
// reading and writing the registers: a repeatable run leaves them alone then.
bool RepeatableRunTakesStops() { return DeterministicRun() && faults_end_run && !GdbOwnsDevice(); }

bool RepeatableRunOver(FILE* out) {
  if (fault_reported || !RepeatableRunTakesStops()) return false;
  const std::string fault = DeviceFaultText();
  if (fault.empty()) return false;
  fault_reported = true;
  outcome.fault = true;
  outcome.kind = DeviceFaultKind();
  outcome.pc = DeviceFaultPc();
  outcome.nearest = NearestFaultPlace(outcome.pc);
  if (!MonkeyActive()) {
    std::fprintf(out, "tandemo: the device stopped: %s\n", fault.c_str());
    // A run that reports its outcome ends at the fault, as the monkey's does.
    return !outcome_path.empty();
  }
  ReportMonkeyFault(out);
  return true;
}

void EndRepeatableRun() {
  if (!record_path.empty()) EndInputHere();
}

namespace {

// Writes the --run-outcome file. Last of all: finding a hang's loop runs the device on.
bool WriteOutcome(std::string* error) {
  if (MonkeyActive()) MonkeyCounts(&outcome.actions, &outcome.events);
  else outcome.events = InputEventsDelivered();
  outcome.instructions = HardwareInstructionTicks();
  // A run stopped before its input was spent (by the instruction limit, --seconds or a
  // signal) and without a fault counts as a hang, at the PC of the loop it hangs in.
  constexpr int HangSteps = 4096;
  if (!outcome.fault && !InputPlayed()) {
    outcome.fault = true;
    outcome.kind = HangKind;
    outcome.pc = BusiestPc(HangSteps);
    outcome.nearest = NearestFaultPlace(outcome.pc);
  }
  return WriteRunOutcome(outcome_path, outcome, error);
}

}  // namespace

bool FinishRepeatableRun(FILE* out, std::string* error) {
  if (!DeterministicRun()) return true;
  if (MonkeyActive())
    std::fprintf(out, "%s%s\n", MonkeySummary().c_str(), MonkeyApplicationSummary().c_str());
  if (!record_path.empty()) {
    InputScript script;
    script.start = BaseName(record_path) + ".start";
    script.events = RecordedInput();
    if (script.events.empty() || script.events.back().kind != InputKind::End)
      script.events.push_back({DeviceClock(), InputKind::End, 0, 0});
    if (!WriteInputScript(record_path, script, error)) return false;
  }
  return outcome_path.empty() || WriteOutcome(error);
}
