// Reverse execution for GDB (gdb_reverse.h).
#include "debugger/gdb_reverse.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "control/emulator.h"
#include "control/history.h"
#include "control/parallel_search.h"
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
  uint32_t pc = 0, sp = 0;  // a breakpoint's: the registers there
};

static_assert(std::is_trivially_copyable_v<Stop>,
              "a search in a copy of the process hands its stop back as bytes");

std::vector<Stop>* found = nullptr;  // the stops of the stretch being searched
unsigned search_copies = DefaultSearchCopies();  // "monitor search-processes": one fewer

void NoteWatchHit(const WatchHit& hit) {
  if (found) found->push_back({HardwareInstructionTicks() - 1, true, hit});
  RunState.store(RunStopped);
}

RegisterSnapshot Registers() {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  return s;
}

uint32_t Pc() { return Registers().pc; }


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
      const RegisterSnapshot r = Registers();
      stops->push_back({HardwareInstructionTicks(), false, {}, r.pc, r.a[7]});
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

// The stop reply of a breakpoint or watch hit the history went back to.
std::string StopAt(GdbSession& session, const Stop& stop) {
  if (stop.watch) {
    session.watch_hit = true;
    session.hit = stop.hit;
  }
  return GdbStopReply(session, stop.watch ? RunStopped : RunBreakpoint, Pc(), false);
}

// A system call stepped over forward is one instruction (gdb_protocol.h), so a step back to
// it is one too. True when the machine as it was (`here`) stands right after a system call's
// selector word and the instruction before it in the history (at `before_pc`) did not lead
// there in sequence: it ended the call, or jumped there.
bool AfterCall(const RegisterSnapshot& here, uint32_t before_pc) {
  constexpr uint32_t LongestInstruction = 10;
  uint16_t word = 0;
  return here.pc >= SystemCallLength &&
         ReadProgramWord(here.pc - SystemCallLength, &word) && word == SystemCallWord &&
         (before_pc >= here.pc || here.pc - before_pc > LongestInstruction);
}

// Where a step back from the current point (`here`, just after a selector word) goes: the
// TRAP of the call that returned there, or the latest breakpoint or watch hit inside that
// call (where the step forward over it stopped, or would have). The call is the latest TRAP
// there whose return (the first time the PC is back after the selector with the stack as
// high as at the TRAP) is point `now`; a deeper pass of the same code, a callback of the
// call, is not its return. False when the PC came there another way, or when
// `interrupted` says so.
bool FindCallStep(const GdbSession& session, uint64_t now, const RegisterSnapshot& here,
                  const std::function<bool()>& interrupted, Stop* result) {
  const uint32_t trap = here.pc - SystemCallLength;
  GdbSession marked = session;
  marked.breakpoints.push_back({trap, 0});
  marked.breakpoints.push_back({here.pc, 0});
  bool inside = false;            // *result holds the latest hit inside the call
  bool deeper = false;            // the PC came back there deeper in the stack since
  uint32_t deeper_sp = 0;         // the highest stack of those passes
  uint64_t end = now;
  while (end > HistoryStart() && !interrupted()) {
    uint64_t start = 0;
    if (!HistoryLoadCheckpointBefore(end, &start)) break;
    std::vector<Stop> stops;
    SearchStretch(marked, end, &stops);
    for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop) {
      if (!stop->watch && stop->pc == trap && stop->sp <= here.a[7] &&
          (!deeper || stop->sp > deeper_sp)) {
        if (!inside) *result = *stop;
        return true;
      }
      if (!stop->watch && stop->pc == here.pc) {
        if (stop->sp >= here.a[7]) return false;  // an earlier return at this depth
        deeper_sp = deeper ? std::max(deeper_sp, stop->sp) : stop->sp;
        deeper = true;
      }
      if (!inside && (stop->watch || GdbHasBreakpoint(session, stop->pc))) {
        *result = *stop;
        inside = true;
      }
    }
    end = start;
  }
  return false;
}

// True when `line` is the command `name`, maybe followed by blanks and what it is given
// (then in *rest, the blanks taken off).
bool Command(const std::string& line, const std::string& name, std::string* rest) {
  if (line.rfind(name, 0) != 0 ||
      (line.size() > name.size() && line[name.size()] != ' ' && line[name.size()] != '\t'))
    return false;
  *rest = line.substr(name.size());
  rest->erase(0, rest->find_first_not_of(" \t"));
  return true;
}

}  // namespace

std::string GdbReverseStep(GdbSession& session, const std::function<bool()>& interrupted) {
  const uint64_t now = HistoryPosition();
  if (now <= HistoryStart()) return AtBegin(session);
  const RegisterSnapshot here = Registers();
  std::string error;
  bool sought = HistorySeek(now - 1, &error);
  bool over_call = false, stopped = false;
  Stop call{};
  if (sought && !session.step_into_traps && AfterCall(here, Pc())) {
    const auto asked = [&] { return stopped = stopped || interrupted(); };
    over_call = FindCallStep(session, now, here, asked, &call);
    sought = HistorySeek(over_call ? call.point : now - 1, &error);
  }
  if (!sought) {
    std::fprintf(stderr, "tandemo: reverse step: %s\n", error.c_str());
    return "E01";
  }
  if (over_call && (call.watch || GdbHasBreakpoint(session, call.pc))) return StopAt(session, call);
  session.last_signal = stopped ? GdbSigInt : GdbSigTrap;
  return GdbStopReplyForSignal(session.last_signal);
}

std::string GdbReverseContinue(GdbSession& session, const std::function<bool()>& interrupted) {
  // The stretches from one checkpoint to the next, newest first: stretch i runs from
  // ends[i + 1] to ends[i], the first to the current point. The latest stop is in the first
  // stretch that has any, at its end.
  std::vector<uint64_t> ends = {HistoryPosition()};
  uint64_t start = 0;
  while (ends.back() > HistoryStart() && HistoryCheckpointBefore(ends.back(), &start))
    ends.push_back(start);
  ParallelSearch search;
  search.pieces = ends.size() - 1;
  search.result_bytes = sizeof(Stop);
  search.search = [&](size_t i, void* result) {
    uint64_t from = 0;
    std::vector<Stop> stops;
    if (!HistoryLoadCheckpointBefore(ends[i], &from)) return false;
    SearchStretch(session, ends[i], &stops);
    if (stops.empty()) return false;
    std::memcpy(result, &stops.back(), sizeof(Stop));
    return true;
  };
  search.interrupted = interrupted;
  search.copies = search_copies;
  size_t stretch = 0;
  Stop last{};
  switch (RunParallelSearch(search, &stretch, &last)) {
    case SearchEnd::Interrupted:
      session.last_signal = GdbSigInt;
      return GdbStopReplyForSignal(GdbSigInt);
    case SearchEnd::NothingFound:
      return AtBegin(session);
    case SearchEnd::Found:
      break;
  }
  std::string error;
  if (!HistorySeek(last.point, &error)) {
    std::fprintf(stderr, "tandemo: reverse continue: %s\n", error.c_str());
    return "E01";
  }
  return StopAt(session, last);
}

bool GdbHistoryCommand(const std::string& text, std::string* output) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  line.erase(0, line.find_first_not_of(" \t"));
  line.erase(line.find_last_not_of(" \t") + 1);
  if (line == "history") {
    *output = HistoryDescription();
    return true;
  }
  std::string number;
  char* end = nullptr;
  if (Command(line, "search-processes", &number)) {
    constexpr unsigned long MostProcesses = 64;
    const unsigned long processes = std::strtoul(number.c_str(), &end, 10);
    char text_out[96];
    if (!number.empty() && (*end != '\0' || number[0] == '-' || processes < 1 ||
                            processes > MostProcesses)) {
      std::snprintf(text_out, sizeof text_out,
                    "Error: search-processes takes a number of processes from 1 to %lu.\n",
                    MostProcesses);
      *output = text_out;
      return true;
    }
    if (!number.empty()) search_copies = unsigned(processes - 1);
    std::snprintf(text_out, sizeof text_out,
                  "Reverse-continue searches the history in %u process%s.\n", search_copies + 1,
                  search_copies ? "es" : "");
    *output = text_out;
    return true;
  }
  if (!Command(line, "seek", &number)) return false;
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
