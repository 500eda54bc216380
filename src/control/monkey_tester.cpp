/*
 * Turns a seed into a fixed stream of pen, button and key events and, when the device stops on a
 * fault, saves what a replay needs. StartMonkey resets the file-level state, then gives NextEvent
 * to the input player and TakeCheckpoint to the idle hook. NextEvent serves events from a queue
 * that PlanAction refills one action at a time. ReportMonkeyFault joins the last snapshot to the
 * events recorded after it. As the state is shared, one run exists at a time, and StartMonkey
 * comes before the report calls.
 */
#include "control/monkey_tester.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <deque>
#include <random>
#include <vector>

#include "control/deterministic_clock.h"
#include "control/emulator.h"
#include "control/fault_signature.h"
#include "control/input_player.h"
#include "control/input_script.h"
#include "control/snapshot.h"
#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/lcd.h"
#include "hardware/script_hooks.h"
#include "hardware/whole_file.h"

namespace {

struct FaultVector {
  int vector;
  const char* name;
};
// The same table arms the catches and words the report, so a vector added here is both caught and
// named.
constexpr FaultVector FaultVectors[] = {
    {2, "bus error"},        {3, "address error"},        {4, "illegal instruction"},
    {8, "privilege violation"}, {10, "A-line instruction"}, {11, "F-line instruction"},
};

// The system calls that show a fatal error and end the application: the device stops at
// their TRAP instruction instead of making them.
constexpr uint16_t TrapErrDisplayFileLineMsg = 0xA084;
constexpr uint16_t TrapSysFatalAlert = 0xA0AD;
constexpr int SystemCallVector = 47;  // TRAP #15

// The fatal call the device stopped at (emulation thread; read once it has stopped).
std::atomic<uint16_t> fatal_call{0};

// The mark is stored only once the catch has succeeded, because DeviceFaultKind reads a nonzero
// mark as proof that a TRAP #15 stop was a fatal alert.
bool CatchFatalAlert(uint16_t trap_word) {
  if (trap_word != TrapSysFatalAlert && trap_word != TrapErrDisplayFileLineMsg) return false;
  if (!CatchCurrentInstruction(SystemCallVector)) return false;
  fatal_call.store(trap_word);
  return true;
}

// Low-level events between two snapshots the monkey keeps (the one a fault's script
// starts from is at most twice this many events before the fault).
constexpr uint64_t CheckpointEvents = 32;
// Rows 160 to 219 are the writing area; the pen reaches them but the screen does not.
constexpr int ScreenWidth = 160, ScreenHeight = 160, DigitizerHeight = 220;

uint64_t Cycles(uint64_t milliseconds) { return milliseconds * CyclesPerMillisecond; }

// The generator's state: emulation thread while the device runs.
struct Planned {
  InputEvent event;
  // Counted from 1: the events of the first action carry 1.
  uint64_t action;
};
std::mt19937_64 random_bits;
uint64_t seed_used = 0, actions_wanted = 0, actions_planned = 0;
// Device time of the latest planned event. Each new event is placed relative to it, so times never
// run backwards.
uint64_t last_at = 0;
bool ended = false;
std::deque<Planned> plan;
std::vector<uint64_t> action_of;  // the action of every event handed out, in order
std::string fault_folder;
bool active = false;
bool fault_found = false;

// The snapshot a fault's script starts from, and the events recorded before it.
std::vector<uint8_t> checkpoint;
// Also the index in the recording where the script's events begin, so it must change together with
// the snapshot.
size_t checkpoint_events = 0;

// A plain remainder gives the same number with every standard library, which the library's
// distributions do not promise. n must not be zero.
uint64_t Below(uint64_t n) { return random_bits() % n; }
uint64_t Between(uint64_t low, uint64_t high) { return low + Below(high - low + 1); }

// after_ms is the gap since the previous event: a pause of 150 and a hold of 40 put the PenUp 190
// ms after the last action's final event. For buttons and keys, x carries the button number or the
// character code.
void Add(InputKind kind, uint64_t after_ms, int x = 0, int y = 0) {
  last_at += Cycles(after_ms);
  plan.push_back({{last_at, kind, x, y}, actions_planned});
}

// A point on the screen or, one time in four, in the writing area below it.
void RandomPoint(int* x, int* y) {
  *x = int(Below(ScreenWidth));
  *y = Below(4) == 0 ? ScreenHeight + int(Below(DigitizerHeight - ScreenHeight)) : int(Below(ScreenHeight));
}

// The next action, its events in `plan`: a person's pause first.
void PlanAction() {
  ++actions_planned;
  // The order of the draws is part of what a seed means: adding, dropping or moving one changes
  // every later action of that seed. Keep to one draw per Add call, since C++ leaves the order of
  // evaluating arguments open.
  uint64_t pause = Between(150, 1200);
  uint64_t kind = Below(100);
  int x, y;
  // The bounds are running percentages: 55 taps, 25 strokes, 10 buttons, 9 characters and 1
  // HotSync in a hundred.
  if (kind < 55) {  // a tap
    RandomPoint(&x, &y);
    Add(InputKind::PenDown, pause, x, y);
    Add(InputKind::PenUp, Between(40, 160), x, y);
  } else if (kind < 80) {  // a short stroke
    RandomPoint(&x, &y);
    Add(InputKind::PenDown, pause, x, y);
    for (uint64_t n = Between(2, 8); n > 0; --n) {
      // Each step moves by -15 to +15 and stops at the edge: from x = 5, a draw of 0 gives -10,
      // held at 0. A stroke may cross between the screen and the writing area.
      x = std::clamp(x + int(Below(31)) - 15, 0, ScreenWidth - 1);
      y = std::clamp(y + int(Below(31)) - 15, 0, DigitizerHeight - 1);
      Add(InputKind::PenMove, Between(10, 30), x, y);
    }
    Add(InputKind::PenUp, Between(10, 30), x, y);
  } else if (kind < 90) {  // an application or scroll button (never power)
    int button = 1 + int(Below(6));
    Add(InputKind::ButtonDown, pause, button);
    Add(InputKind::ButtonUp, Between(60, 200), button);
  } else if (kind < 99) {  // a typed character
    // Below gives 0 to 0x5E, so the codes run from 0x20 to 0x7E, printable ASCII.
    Add(InputKind::Key, pause, 0x20 + int(Below(0x5F)));
  } else {  // the HotSync button
    Add(InputKind::HotSyncDown, pause);
    Add(InputKind::HotSyncUp, Between(60, 200));
  }
}

// Once the wanted actions are used up it hands out a single End event, then returns false. With no
// actions wanted, End is the first event.
bool NextEvent(InputEvent* next) {
  if (plan.empty() && actions_planned < actions_wanted) PlanAction();
  if (plan.empty()) {
    if (ended) return false;
    ended = true;  // a second for the device to react to the last action
    last_at += Cycles(1000);
    plan.push_back({{last_at, InputKind::End, 0, 0}, actions_planned});
  }
  *next = plan.front().event;
  // Kept in step with the events handed out, so that the nth event's action is action_of[n - 1].
  action_of.push_back(plan.front().action);
  plan.pop_front();
  return true;
}

// Keeps the old snapshot until 32 more events have been delivered. If one is taken at 40 events
// and the fault comes at 55, the script holds the last 15.
void TakeCheckpoint() {
  size_t recorded = size_t(InputEventsDelivered());
  if (recorded - checkpoint_events < CheckpointEvents) return;
  checkpoint = EncodeSnapshot();
  checkpoint_events = recorded;
}

// Returns 0 when there is no frame to read, whatever the buffer holds.
uint32_t ScreenHash() {
  uint8_t frame[LcdFrameBytes] = {};
  LcdPicture picture = ReadLcdFrame(frame);
  uint32_t crc = uint32_t(crc32(0, frame, LcdFrameBytes));
  return picture == LcdPicture::Frame ? crc : 0;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void CatchDeviceFaults() {
  for (const FaultVector& f : FaultVectors) SetExceptionCatch(f.vector, 1);
}

void CatchFatalAlerts() {
  fatal_call.store(0);
  SystemTrapCatch = CatchFatalAlert;
}

// States from RunException up carry the vector as an offset: RunException + 4 reads as "illegal
// instruction", and a vector outside the table is given by number.
std::string DeviceFaultKind() {
  int32_t state = EmulatorGetRunState();
  if (state < RunBreakpoint || !EmulatorIsStopped()) return "";
  std::string what = "the breakpoint word";
  if (state >= RunException) {
    int vector = state - RunException;
    what = "exception vector " + std::to_string(vector);
    for (const FaultVector& f : FaultVectors)
      if (f.vector == vector) what = f.name;
    if (vector == SystemCallVector && fatal_call.load()) what = FatalAlertKind;
  }
  return what;
}

uint32_t DeviceFaultPc() {
  RegisterSnapshot r;
  GetCpuRegisters(&r);
  return r.pc;
}

std::string DeviceFaultText() {
  const std::string what = DeviceFaultKind();
  if (what.empty()) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%s at PC %08" PRIx32 ", instruction %" PRIu64, what.c_str(),
                DeviceFaultPc(), HardwareInstructionTicks());
  return text;
}

std::string MonkeyFaultScript(const std::string& folder, uint64_t seed) {
  return (folder.empty() ? "" : folder + "/") + "monkey-" + std::to_string(seed) + "-fault.script";
}

// The first snapshot is taken here, so a fault before any later checkpoint still has a start.
// Catches, recording and the idle hook are set before PlayInputFrom, so that they cover the first
// event.
void StartMonkey(uint64_t seed, uint64_t actions, const std::string& folder) {
  random_bits.seed(seed);
  seed_used = seed;
  actions_wanted = actions;
  actions_planned = 0;
  ended = false;
  plan.clear();
  action_of.clear();
  fault_folder = folder;
  fault_found = false;
  // Times count from the device's present clock, which need not be zero.
  last_at = DeviceClock();
  checkpoint = EncodeSnapshot();
  checkpoint_events = size_t(InputEventsDelivered());
  active = true;
  CatchDeviceFaults();
  CatchFatalAlerts();
  StartRecordingInput();
  SetScriptEndEndsRun(true);
  SetBeforeIdleDelivery(TakeCheckpoint);
  PlayInputFrom(NextEvent);
}

bool MonkeyActive() { return active; }

// Also returns true, writing nothing, when the device has not faulted.
bool ReportMonkeyFault(FILE* out) {
  const std::string fault = DeviceFaultText();
  if (fault.empty()) return true;
  fault_found = true;
  const std::vector<InputEvent> recorded = RecordedInput();
  // Bytes from the serial link (a GDB client's history) are not the monkey's events.
  const size_t handed = std::min<size_t>(
      action_of.size(), size_t(std::count_if(recorded.begin(), recorded.end(), [](const InputEvent& e) {
        return e.kind != InputKind::SerialByte;
      })));
  // An event may be handed out before it is delivered, so the smaller count picks the action: with
  // four handed out and three recorded, action_of[2] is named.
  const uint64_t action = handed == 0 ? 0 : action_of[handed - 1];
  const std::string script_path = MonkeyFaultScript(fault_folder, seed_used);
  const std::string start_path = script_path + ".start";
  InputScript script;
  script.start = BaseName(start_path);
  // This index counts serial bytes too, unlike the count above, because it points into the whole
  // recording.
  script.events.assign(recorded.begin() + long(std::min(checkpoint_events, recorded.size())),
                       recorded.end());
  std::fprintf(out, "tandemo: the device faulted: %s, after action %" PRIu64 " of the monkey's seed %" PRIu64 "\n",
               fault.c_str(), action, seed_used);
  std::string error;
  {
    // The snapshot goes first and the script follows only if it was saved, so that no new script
    // names a start that failed to be written.
    WholeFileResult saved = WriteWholeFile(start_path, checkpoint.data(), checkpoint.size());
    if (!saved.ok) error = "could not save the snapshot " + start_path + ": " + saved.message;
  }
  if (error.empty()) WriteInputScript(script_path, script, &error);
  if (!error.empty()) {
    std::fprintf(out, "tandemo: %s\n", error.c_str());
    return false;
  }
  std::fprintf(out, "tandemo: replay it with: tandemo --replay %s\n", script_path.c_str());
  return true;
}

// End is left out as well, being no user input. The action count is that of the last event sent,
// and 0 when none was.
void MonkeyCounts(uint64_t* actions, uint64_t* events) {
  const std::vector<InputEvent> recorded = RecordedInput();
  uint64_t sent = 0;
  for (const InputEvent& e : recorded) sent += e.kind != InputKind::End && e.kind != InputKind::SerialByte;
  *events = sent;
  *actions = sent && sent <= action_of.size() ? action_of[sent - 1] : 0;
}

// The fault count is 0 or 1 and is set by ReportMonkeyFault, so call that first.
std::string MonkeySummary() {
  uint64_t actions = 0, sent = 0;
  MonkeyCounts(&actions, &sent);
  char text[160];
  std::snprintf(text, sizeof text,
                "monkey: seed %" PRIu64 ", %" PRIu64 " actions in %" PRIu64
                " events sent, %d faults found, final screen hash %08" PRIx32,
                seed_used, actions, sent, fault_found ? 1 : 0, ScreenHash());
  return text;
}
