// Reverse execution for GDB (gdb_reverse.h).
#include "debugger/gdb_reverse.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/emulator.h"
#include "control/history.h"
#include "debugger/breakpoints.h"
#include "hardware/hardware.h"
#include "hardware/memory_watch.h"

namespace {

// A place where a forward run would have stopped: a breakpoint about to be reached (its
// point is the one where the PC is on it), or a watched access (its point is the one before
// the instruction that made it, the PC then on that instruction).
struct Stop {
  uint64_t point;
  bool watch;
  WatchHit hit;
};

std::vector<Stop>* found = nullptr;  // the stops of the stretch being searched

void NoteWatchHit(const WatchHit& hit) {
  if (found) found->push_back({HardwareInstructionTicks() - 1, true, hit});
  RunState.store(RunStopped);
}

uint32_t Pc() {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  return s.pc;
}


// Replays from the loaded checkpoint up to point `end` and notes every stop before it.
void SearchStretch(const GdbSession& session, uint64_t end, std::vector<Stop>* stops) {
  found = stops;
  WatchHitHandler previous = WatchHitHandlerOf(WatchByGdb);
  SetWatchHitHandler(WatchByGdb, NoteWatchHit);
  GdbPlantedWords planted;
  planted.Plant(session);
  while (HardwareInstructionTicks() < end) {
    if (HistoryRunTo(end)) break;
    if (EmulatorGetRunState() == RunBreakpoint && GdbHasBreakpoint(session, Pc())) {
      stops->push_back({HardwareInstructionTicks(), false, {}});
      // Over the breakpoint: its instruction runs once with the program's word.
      planted.Remove();
      HistoryRunTo(HardwareInstructionTicks() + 1);
      planted.Plant(session);
      continue;
    }
    if (EmulatorGetRunState() == RunStopped && !stops->empty() && stops->back().watch &&
        stops->back().point + 1 == HardwareInstructionTicks())
      continue;  // a watched access: on to the next
    break;       // the device stopped by itself on the way: the search ends there
  }
  planted.Remove();
  SetWatchHitHandler(WatchByGdb, previous);
  found = nullptr;
  std::erase_if(*stops, [end](const Stop& s) { return s.point >= end; });
}

std::string AtBegin(GdbSession& session) {
  std::string error;
  HistorySeek(HistoryStart(), &error);
  session.replay_edge = GdbSession::ReplayEdge::Begin;
  return GdbStopReply(session, RunStopped, Pc(), false);
}

}  // namespace

std::string GdbReverseStep(GdbSession& session) {
  const uint64_t now = HistoryPosition();
  if (now <= HistoryStart()) return AtBegin(session);
  std::string error;
  if (!HistorySeek(now - 1, &error)) {
    std::fprintf(stderr, "tandemo: reverse step: %s\n", error.c_str());
    return "E01";
  }
  session.last_signal = GdbSigTrap;
  return GdbStopReplyForSignal(GdbSigTrap);
}

std::string GdbReverseContinue(GdbSession& session, const std::function<bool()>& interrupted) {
  const uint64_t from = HistoryPosition();
  uint64_t end = from;
  while (end > HistoryStart()) {
    if (interrupted()) {
      session.last_signal = GdbSigInt;
      return GdbStopReplyForSignal(GdbSigInt);
    }
    uint64_t start = 0;
    if (!HistoryLoadCheckpointBefore(end, &start)) break;
    std::vector<Stop> stops;
    SearchStretch(session, end, &stops);
    if (!stops.empty()) {
      const Stop last = stops.back();
      std::string error;
      if (!HistorySeek(last.point, &error)) {
        std::fprintf(stderr, "tandemo: reverse continue: %s\n", error.c_str());
        return "E01";
      }
      if (last.watch) {
        session.watch_hit = true;
        session.hit = last.hit;
      }
      return GdbStopReply(session, last.watch ? RunStopped : RunBreakpoint, Pc(), false);
    }
    end = start;
  }
  return AtBegin(session);
}

bool GdbHistoryCommand(const std::string& text, std::string* output) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  line.erase(0, line.find_first_not_of(" \t"));
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line == "history") {
    *output = HistoryDescription();
    return true;
  }
  if (line.rfind("seek", 0) != 0 || (line.size() > 4 && line[4] != ' ' && line[4] != '\t'))
    return false;
  std::string number = line.substr(4);
  number.erase(0, number.find_first_not_of(" \t"));
  char* end = nullptr;
  const unsigned long long target = std::strtoull(number.c_str(), &end, 0);
  if (number.empty() || *end != '\0' || number[0] == '-') {
    *output = "Error: seek takes an instruction count of the history (see \"history\").\n";
    return true;
  }
  std::string error;
  if (!HistorySeek(target, &error)) {
    *output = "Error: " + error + ".\n";
    return true;
  }
  char text_out[96];
  std::snprintf(text_out, sizeof text_out, "Now at instruction %" PRIu64 ", PC %08x.\n",
                HistoryPosition(), Pc());
  *output = text_out;
  return true;
}
