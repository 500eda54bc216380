// libFuzzer target: any bytes as a GDB client's stream, twice: once through the framing
// (checksums, escapes, interrupts), and once split at line ends with every line taken as
// a packet's payload, so that the packet handlers see inputs without having to find
// checksums. Answers come from a blank device that never runs ("c" and "s" only plan their
// run here).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/problem_report.h"
#include "debugger/gdb_protocol.h"
#include "hardware/memory.h"

namespace {

void Discard(const char*) {}
volatile size_t sink;

// The blank machine is built once: building it (a ROM block and its hash, the address map)
// cost far more than any input. Each input then starts from zeroed RAM and ROM again; the
// address map depends on the RAM size alone.
void ClearMemory() {
  std::memset(RamImage, 0, RamBytes);
  std::memset(RomImage, 0, RomBytes);
}

void Prepare() {
  MemoryInitBlank(0x10000);
  DebugOutputHook = Discard;
  SetProfilePath("/nonexistent/tandemo-fuzz-profile.ini");
}

}  // namespace

// Before the first input: the preparation is not an input's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearMemory();  // what one input writes is not seen by the next
  GdbSession session;
  session.reverse = size > 0 && (data[0] & 1);  // with a recorded history or without
  size_t changes = 0;
  session.changed = [&changes] { ++changes; };
  size_t echoed = 0;
  session.monitor = [&echoed](const std::string& line, const std::function<void(const char*)>& out) {
    echoed += line.size();
    out(line.c_str());
  };
  size_t replied = 0;
  auto answer = [&](const std::string& payload, size_t i) {
    std::string reply;
    GdbAction action = GdbHandlePacket(session, payload, &reply);
    if (action == GdbAction::Continue || action == GdbAction::Step) {
      GdbRunPlan plan = GdbPlanRun(session, action == GdbAction::Step);
      replied += plan.call_return + GdbConsoleOutput(plan.notice).size();
      reply = GdbStopReply(session, int32_t(data[i]) - 8, uint32_t(i), i & 1);
    } else if (action == GdbAction::ReverseStep || action == GdbAction::ReverseContinue) {
      // The server goes back in time; a stop there is at either end of the history or on a
      // watched access.
      session.replay_edge = GdbSession::ReplayEdge(data[i] % 3);
      session.watch_hit = data[i] & 4;
      session.hit.watch.access = WatchAccess(1 + data[i] % 3);
      reply = GdbStopReply(session, int32_t(data[i]) - 8, uint32_t(i), i & 1);
    }
    // Touch every byte of the framed answer so a bad length shows.
    for (char c : GdbFramePacket(reply)) replied += uint8_t(c);
  };
  GdbPacketReader reader;
  for (size_t i = 0; i < size; ++i)
    if (reader.Feed(data[i]) == GdbPacketReader::Packet) answer(reader.payload, i);
  std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0, lines = 0; start < input.size() && lines < 64; ++lines) {
    size_t end = std::min(input.find('\n', start), input.size());
    answer(input.substr(start, end - start), start);
    start = end + 1;
  }
  ClearMemoryWatches(WatchByGdb);  // what one input watches is not seen by the next
  sink = replied + echoed + changes;
  return 0;
}
