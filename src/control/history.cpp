// The recorded history (history.h).
#include "control/history.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "control/deterministic_clock.h"
#include "control/emulator.h"
#include "control/input_player.h"
#include "control/snapshot.h"
#include "hardware/hardware.h"
#include "hardware/memory.h"
#include "hardware/memory_watch.h"
#include "hardware/stretch_limit.h"

namespace {

// Instructions between two checkpoints at first: a million, or eight for each byte of RAM
// when that is more, so that taking them costs the run a few per cent at most (a checkpoint
// of a 1 MB machine takes about a millisecond). The spacing doubles each time the
// checkpoints are thinned to stay within the budget.
uint64_t InitialInterval() { return std::max<uint64_t>(1'000'000, uint64_t(RamBytes) * 8); }
// A seek that replays more than this keeps a checkpoint NearbyCheckpointLead instructions
// before where it arrives, so that steps back from there are quick.
constexpr uint64_t NearbyCheckpointDistance = 250'000;
constexpr uint64_t NearbyCheckpointLead = 20'000;

struct Checkpoint {
  uint64_t point = 0;
  uint64_t clock = 0;
  size_t inputs = 0;    // events of the input recording delivered up to the point
  bool change = false;  // replays load it on their way: a change the host made here, or
  bool waited = false;  // with `change`: a live run stopped here in the STOP wait
  std::vector<uint8_t> state;
};

bool configured = false;
uint64_t budget = DefaultHistoryMegabytes << 20;
bool paced = false;
std::atomic<bool> recording{false};  // read by any thread

std::vector<Checkpoint> checkpoints;  // by point; at one point a change comes last
std::vector<InputEvent> future_input;  // in the past: all the input up to the present
std::vector<InputEvent> scheduled_at_present;  // what was still to come then (an input script)
uint64_t present = 0;
uint64_t present_clock = 0;
uint64_t interval = 1'000'000;
uint64_t used = 0;
uint64_t run_from = 0;  // where the current forward run began
uint64_t idle_steps_from = 0;  // the idle steps counted when it began

uint64_t Position() { return HardwareInstructionTicks(); }
bool InPast() { return Position() < present; }

// Every second plain checkpoint after the first goes, until the rest fit the budget.
void Thin() {
  for (;;) {
    const size_t plain = size_t(std::count_if(checkpoints.begin(), checkpoints.end(),
                                              [](const Checkpoint& c) { return !c.change; }));
    if (used <= budget || plain <= 2) return;
    std::vector<Checkpoint> kept;
    bool keep_next = true;  // of the plain checkpoints after the first, every other one goes
    for (size_t i = 0; i < checkpoints.size(); ++i) {
      Checkpoint& c = checkpoints[i];
      if (i > 0 && !c.change) {
        const bool keep = keep_next;
        keep_next = !keep_next;
        if (!keep) {
          used -= c.state.size();
          continue;
        }
      }
      kept.push_back(std::move(c));
    }
    checkpoints = std::move(kept);
    interval *= 2;
  }
}

// The first checkpoint after `point`: where one taken at `point` goes (a change after the
// plain one there).
std::vector<Checkpoint>::iterator After(uint64_t point) {
  return std::upper_bound(checkpoints.begin(), checkpoints.end(), point,
                          [](uint64_t p, const Checkpoint& k) { return p < k.point; });
}

void TakeCheckpoint(bool change, bool waited = false) {
  const uint64_t point = Position();
  auto at = After(point);
  if (!change && at != checkpoints.begin() && (at - 1)->point == point) return;  // one is there
  Checkpoint c;
  c.point = point;
  c.clock = DeviceClock();
  c.inputs = RecordedInputCount();
  c.change = change;
  c.waited = waited;
  c.state = EncodeSnapshot();
  used += c.state.size();
  checkpoints.insert(at, std::move(c));
  Thin();
}

// Keeps the machine as it stands as the checkpoint that replays load at the present,
// replacing one kept there before (whose kind it keeps when that was the host's change).
void KeepAtPresent(bool waited) {
  const uint64_t now = Position();
  if (!checkpoints.empty() && checkpoints.back().change && checkpoints.back().point == now) {
    waited = waited && checkpoints.back().waited;
    used -= checkpoints.back().state.size();
    checkpoints.pop_back();
  }
  TakeCheckpoint(true, waited);
}

// The latest checkpoint at or before `point` (the change there, if any).
const Checkpoint* CheckpointAtOrBefore(uint64_t point) {
  auto at = After(point);
  return at == checkpoints.begin() ? nullptr : &*(at - 1);
}

// The first change checkpoint after `point`, or null.
const Checkpoint* ChangeAfter(uint64_t point) {
  for (const Checkpoint& c : checkpoints)
    if (c.change && c.point > point) return &c;
  return nullptr;
}

const Checkpoint* ChangeAt(uint64_t point) {
  const Checkpoint* found = nullptr;
  for (const Checkpoint& c : checkpoints)
    if (c.change && c.point == point) found = &c;
  return found;
}

// Puts the machine in the checkpoint's state, with the input recorded after it scheduled
// again. `replaying`: a replay loads it on its way (maybe at the present, which it has not
// reached yet: the input is the replay's, not the present's).
bool Load(const Checkpoint& c, bool replaying = false) {
  if (!replaying && !InPast()) {
    // Leaving the present: keep what it received and what is still to come.
    future_input = RecordedInput();
    scheduled_at_present = ScheduledInput();
  }
  std::string error;
  if (!ApplySnapshot(c.state, &error)) {
    std::fprintf(stderr, "tandemo: cannot go back in time: %s\n", error.c_str());
    return false;
  }
  TruncateRecordedInput(c.inputs);
  ForgetScheduledInput();
  if (c.inputs < future_input.size())
    PlayInputEvents(std::vector<InputEvent>(future_input.begin() + long(c.inputs), future_input.end()));
  RefuseLiveInput(InPast());
  return true;
}

// A replay has reached the present: the window's input reaches the device again, and what
// an input script still had to give comes after it.
void ArriveAtPresent() {
  RefuseLiveInput(false);
  PlayInputEvents(scheduled_at_present);
}

// Replays go as fast as the emulator can.
struct FastReplay {
  int speed = DeviceSpeed();
  FastReplay() {
    SetDeviceSpeed(0);
    SetDeterministicPacing(false);
  }
  ~FastReplay() {
    SetDeviceSpeed(speed);
    SetDeterministicPacing(paced);
  }
};

// A seek's replay: neither the debugger's watches nor a script's see any of it.
struct WatchesAside {
  WatchHitHandler gdb = WatchHitHandlerOf(WatchByGdb);
  WatchHitHandler script = WatchHitHandlerOf(WatchByScript);
  WatchesAside() {
    SetWatchHitHandler(WatchByGdb, nullptr);
    SetWatchHitHandler(WatchByScript, nullptr);
  }
  ~WatchesAside() {
    SetWatchHitHandler(WatchByGdb, gdb);
    SetWatchHitHandler(WatchByScript, script);
  }
};

// Runs at most `count` instructions; true when all of them ran.
bool RunFor(uint64_t count) {
  SetStretchLimit(count);
  EmulatorGo();
  EmulatorWaitStopped();
  const bool reached = StretchLimitReached();
  SetStretchLimit(0);
  return reached;
}

}  // namespace

void ConfigureHistory(bool enabled, uint64_t budget_megabytes, bool window) {
  configured = enabled;
  budget = budget_megabytes << 20;
  paced = window;
}

bool HistoryConfigured() { return configured; }

std::string HistoryRefusal(const char* nothing_done, const char* action) {
  std::string text = "A GDB client is attached and the device's history is being recorded";
  if (nothing_done) text += std::string(", ") + nothing_done;
  return text + ". Detach the client before " + action + ".";
}

void HistoryBegin() {
  if (!configured) return;
  checkpoints.clear();
  future_input.clear();
  used = 0;
  interval = InitialInterval();
  present = run_from = Position();
  present_clock = DeviceClock();
  recording = true;
  RecordSerialInput(true);
  TakeCheckpoint(false);
}

void HistoryEnd() {
  if (!recording) return;
  if (InPast()) {  // the device runs live from here
    ForgetScheduledInput();
    ArriveAtPresent();
  }
  recording = false;
  RecordSerialInput(false);
  checkpoints.clear();
  checkpoints.shrink_to_fit();
  future_input.clear();
  scheduled_at_present.clear();
  used = 0;
}

bool HistoryRecording() { return recording; }
uint64_t HistoryPosition() { return Position(); }
uint64_t HistoryStart() { return checkpoints.empty() ? Position() : checkpoints.front().point; }
uint64_t HistoryPresent() { return recording ? present : Position(); }
bool HistoryInPast() { return recording && InPast(); }

uint64_t HistoryRunLimit() {
  if (!recording) return 0;
  const uint64_t now = run_from = Position();
  idle_steps_from = HardwareIdleStepsCounted();
  if (now < present) {
    uint64_t stop = present;
    if (const Checkpoint* c = ChangeAfter(now)) stop = std::min(stop, c->point);
    return stop - now;
  }
  const uint64_t last = checkpoints.empty() ? now : checkpoints.back().point;
  return last + interval > now ? last + interval - now : 1;
}

bool HistoryAfterRun() {
  if (!recording) return false;
  const uint64_t now = Position();
  const bool replaying = run_from < present;
  if (replaying && now > run_from)
    if (const Checkpoint* c = ChangeAt(now)) Load(*c, true);
  if (now >= present) {
    // Past the point of a stop in the STOP wait, a replay runs through that wait as the live
    // run did: the checkpoint kept for it is of no more use.
    if (now > present && !checkpoints.empty() && checkpoints.back().waited &&
        checkpoints.back().point == present) {
      used -= checkpoints.back().state.size();
      checkpoints.pop_back();
    }
    present = now;
    present_clock = DeviceClock();
    // A live run stopped in the STOP wait after its last instruction (an interrupt from the
    // debugger while the device idles, a step over a STOP) has let device time pass, and
    // maybe taken an interrupt, at this instruction count; a replay stops before that wait,
    // so it comes to the machine as it stands here only by loading it.
    const bool waited = !replaying && HardwareIdleStepsCounted() != idle_steps_from &&
                        HardwareLastIdleStepInstruction() == now;
    const uint64_t last = checkpoints.empty() ? 0 : checkpoints.back().point;
    if (waited) KeepAtPresent(true);
    else if (checkpoints.empty() || now >= last + interval) TakeCheckpoint(false);
  }
  run_from = now;
  if (!replaying || now != present) return false;
  ArriveAtPresent();
  return true;
}

void HistoryNoteChange(std::string* notice) { HistoryNoteChangeSince(Position(), notice); }

void HistoryNoteChangeSince(uint64_t since, std::string* notice) {
  notice->clear();
  if (!recording) return;
  const uint64_t now = Position();
  since = std::min(since, now);
  if (since < present) {
    std::erase_if(checkpoints, [&](const Checkpoint& c) {
      if (c.point <= since) return false;
      used -= c.state.size();
      return true;
    });
    future_input.clear();
    ForgetScheduledInput();
    PlayInputEvents(scheduled_at_present);  // an input script goes on from here
    char text[160];
    std::snprintf(text, sizeof text,
                  "The machine was changed in the past: the history after instruction %" PRIu64
                  " is discarded, and the device runs live from here.\n",
                  since);
    *notice = text;
  }
  RefuseLiveInput(false);
  present = now;
  present_clock = DeviceClock();
  // One change checkpoint per point: a second change there replaces the first.
  KeepAtPresent(false);
  run_from = now;
}

bool HistoryRunTo(uint64_t target) {
  if (!recording) return false;
  const bool replaying = InPast();
  FastReplay fast;
  while (Position() < target) {
    const uint64_t now = Position();
    uint64_t stop = target;
    const Checkpoint* change = ChangeAfter(now);
    if (change && change->point <= stop) stop = change->point;
    run_from = now;
    if (!RunFor(stop - now) || Position() != stop) return false;
    if (change && change->point == stop) Load(*change, true);
  }
  if (replaying && !InPast()) ArriveAtPresent();
  return Position() == target;
}

bool HistoryLoadCheckpointBefore(uint64_t point, uint64_t* start) {
  if (!recording || point == 0) return false;
  const Checkpoint* c = CheckpointAtOrBefore(point - 1);
  if (!c || !Load(*c)) return false;
  *start = c->point;
  return true;
}

bool HistoryCheckpointBefore(uint64_t point, uint64_t* start) {
  const Checkpoint* c = recording && point > 0 ? CheckpointAtOrBefore(point - 1) : nullptr;
  if (c) *start = c->point;
  return c != nullptr;
}

bool HistorySeek(uint64_t target, std::string* error) {
  if (!recording) {
    *error = "no history is recorded";
    return false;
  }
  if (target < HistoryStart() || target > present) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "instruction %" PRIu64 " is outside the history (%" PRIu64 " to %" PRIu64 ")",
                  target, HistoryStart(), present);
    *error = text;
    return false;
  }
  const Checkpoint* from = CheckpointAtOrBefore(target);
  const uint64_t now = Position();
  // Forward within reach: run on from here instead of loading.
  const bool run_on = from && now <= target && now >= from->point && !(now == from->point && from->change);
  if (!run_on && (!from || !Load(*from))) {
    *error = "the history holds no checkpoint before that point";
    return false;
  }
  WatchesAside aside;
  bool arrived = true;
  if (target - Position() > NearbyCheckpointDistance) {
    arrived = HistoryRunTo(target - NearbyCheckpointLead);
    if (arrived) TakeCheckpoint(false);
  }
  if (!arrived || !HistoryRunTo(target)) {
    *error = "the device stopped by itself before reaching that point";
    return false;
  }
  return true;
}

std::string HistoryDescription() {
  if (!recording)
    return configured ? "No history is recorded yet: it starts when a debugger attaches.\n"
                      : "No history is recorded (--no-history).\n";
  const uint64_t first_clock = checkpoints.empty() ? 0 : checkpoints.front().clock;
  size_t changes = 0;
  for (const Checkpoint& c : checkpoints) changes += c.change && !c.waited;
  char text[640];
  std::snprintf(
      text, sizeof text,
      "History: instructions %" PRIu64 " to %" PRIu64 " (%" PRIu64 " instructions), now at %" PRIu64
      "%s\n"
      "Device time: %.6f s to %.6f s (%.6f s)\n"
      "Checkpoints: %zu, one every %" PRIu64 " instructions or closer, %zu of them changes made by the host\n"
      "Memory: %.1f MB of %" PRIu64 " MB\n",
      HistoryStart(), present, present - HistoryStart(), Position(),
      InPast() ? " (in the past)" : " (the present)", double(first_clock) / NominalClockHz,
      double(present_clock) / NominalClockHz, double(present_clock - first_clock) / NominalClockHz,
      checkpoints.size(), interval, changes, double(used) / (1 << 20), budget >> 20);
  return text;
}
