// The GDB remote serial protocol as a pure unit: bytes in, packets out; a packet in, its
// answer and the action the server takes out. It reaches the device only through the host
// access operations, and knows nothing of sockets or threads (the server in gdb_server.cpp
// is the shell around it; tests and the packet fuzzer use it directly).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hardware/memory_watch.h"

// Splits a byte stream into packets. Bytes outside a packet: '+' and '-' (acknowledgements)
// and 0x03 (interrupt); everything else there is skipped.
struct GdbPacketReader {
  enum Event { None, Packet, BadChecksum, Interrupt, Nak };
  static constexpr size_t MaxPayload = 0x4000;
  Event Feed(uint8_t byte);
  std::string payload;    // the packet's payload after a Packet event (escapes untouched)
  bool oversized = false;  // the packet was longer than MaxPayload and was cut

 private:
  int state_ = 0;
  uint8_t sum_ = 0;
  uint8_t sent_sum_ = 0;
};

// "$payload#xx" with its checksum.
std::string GdbFramePacket(const std::string& payload);

enum class GdbAction { Reply, Continue, Step, Kill, Detach, ReverseStep, ReverseContinue };

struct GdbBreakpoint {
  uint32_t address;
  uint16_t saved;  // the program's word while planted
};

// Signal numbers as GDB counts them.
enum GdbSignal : int {
  GdbSigInt = 2, GdbSigIll = 4, GdbSigTrap = 5, GdbSigFpe = 8, GdbSigBus = 10, GdbSigSegv = 11
};

// The exceptions turned into stops while GDB runs the device, and the signal each shows as.
// Line A and line F only when the device has no handler for them.
struct GdbCaughtException {
  int vector;
  int signal;
  bool only_without_handler;
};
extern const GdbCaughtException GdbCaughtExceptions[7];

// A system call: TRAP #15 and the selector word after it. GDB's own breakpoint instruction
// on this processor is the same TRAP #15.
constexpr uint16_t SystemCallWord = 0x4E4F;
constexpr uint32_t SystemCallLength = 4;
constexpr uint32_t NoAddress = 1;  // odd: never an instruction's address

// One client's session: the protocol state and the breakpoints it has set.
struct GdbSession {
  bool no_ack = false;
  std::vector<GdbBreakpoint> breakpoints;
  // "monitor step-into-traps on": a step of a system call stops at the entry of the
  // device's trap dispatcher instead of after the selector word.
  bool step_into_traps = false;
  // GDB takes a system call under one of its breakpoints for a breakpoint instruction of
  // its own and moves the PC past it (onto the selector word) to resume. The address of
  // that TRAP #15 until the next run, which runs the call instead (NoAddress: none).
  uint32_t skipped_call = NoAddress;
  // The watched access that ended the latest run, if any, for its stop reply.
  bool watch_hit = false;
  WatchHit hit;
  // The latest run ended at an end of the recorded history: going back reached its start,
  // or a replay reached the present (the stop replies say "replaylog:begin" or "end").
  enum class ReplayEdge { None, Begin, End } replay_edge = ReplayEdge::None;
  // The server goes back in time ("bs", "bc"; offered in qSupported).
  bool reverse = false;
  // Told after every change of memory or registers GDB makes (null: nobody listens).
  std::function<void()> changed;
  int last_signal = 5;     // of the latest stop, for "?"
  int resume_signal = 0;   // the signal "C", "S" or vCont give to the device (0: none)
  // Runs one console command line; `output` receives every text it prints.
  std::function<void(const std::string& line, const std::function<void(const char*)>& output)>
      monitor;
};

// Answers one packet. For Reply, *reply is the answer's payload (empty: the unknown-packet
// answer); for the other actions the server runs the device or ends the session.
GdbAction GdbHandlePacket(GdbSession& session, const std::string& payload, std::string* reply);

bool GdbHasBreakpoint(const GdbSession& session, uint32_t address);

// The breakpoint words of one run in device memory: the session's, and one more address
// (the end of a system call stepped over; NoAddress for none). Every word is read before
// any is written, so an address named twice keeps the program's word.
struct GdbPlantedWords {
  std::vector<GdbBreakpoint> words;
  void Plant(const GdbSession& session, uint32_t extra = NoAddress);
  void Remove();
};

// How the server runs the device for a "c" or "s" (after GDB's register writes).
struct GdbRunPlan {
  enum Kind {
    Step,          // one instruction
    StepOverCall,  // a system call as one step: runs until the instruction after the selector
    Continue,      // until a breakpoint, a caught exception or an interrupt
    Halted,        // a step that could never end: answered at once, with `notice`
  } kind = Step;
  uint32_t call_return = 0;  // StepOverCall: where the call returns to
  std::string notice;        // console output for GDB before the stop reply
};
// Decides the run for "c" (step false) or "s", and moves the PC back onto a system call
// GDB skipped. Clears the skipped call.
GdbRunPlan GdbPlanRun(GdbSession& session, bool step);

// An "O" packet's payload carrying console text to GDB.
std::string GdbConsoleOutput(const std::string& text);

// "Tss thread:1;" for a signal number.
std::string GdbStopReplyForSignal(int signal);
// The stop reply for the run state in which the device stopped ("T05swbreak:;..." etc.;
// "T05watch:ADDR;..." and the like when the session holds a watch hit, which it takes).
std::string GdbStopReply(GdbSession& session, int32_t run_state, uint32_t pc, bool interrupted);
