// The GDB remote serial protocol server: a second front end to the debugger's run control,
// beside the console. One client at a time talks to it over a TCP socket; while one is
// attached, it alone drives the stopped device, and "monitor" runs console commands.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- The server.

// Parses "PORT" or "HOST:PORT" (port 0: any free port), binds and listens. The host is
// 127.0.0.1 unless one is named. False with a message when the address is bad or taken.
bool GdbServerListen(const std::string& address, std::string* error);
// The address part of GdbServerListen: the host (127.0.0.1 when none is named, brackets
// taken off) and the port's digits. False with the message for a bad address.
bool GdbParseListenAddress(const std::string& address, std::string* host, std::string* port,
                           std::string* error);
// The bound port (after GdbServerListen), 0 when not listening.
uint16_t GdbServerPort();
bool GdbServerListening();
// Starts the server thread (after the emulator is set up). With wait_for_client the device
// stays stopped at the reset vector until the first client attaches, and nothing else
// takes the stopped device meanwhile.
void GdbServerStart(bool wait_for_client);
// For the program's exit, after the emulation has stopped and before the RAM image is
// written: waits until the client's breakpoint words are out of device memory, and keeps
// the server from running the device again.
void GdbServerRelease();
// True while a client is attached.
bool GdbClientAttached();
// True while the device belongs to GDB: a client is attached, or the first one is awaited.
// The console, the window's debugger command and anything else that would stop or resume
// the device leave it alone then, running or stopped: while GDB runs it, a stop from
// elsewhere would reach GDB as an interrupt. (A periodic save only pauses it, and copies the
// program's words where breakpoint words are planted.)
bool GdbOwnsDevice();
// What "k" does: ends Tandemo normally (the RAM image is saved). Set by the front end.
extern void (*GdbKillHook)();
// The text the window's debugger command shows while a client is attached.
extern const char* const GdbAttachedNotice;

// ---- The protocol, without the socket (tests and the fuzzer use it directly).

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

enum class GdbAction { Reply, Continue, Step, Kill, Detach };

struct GdbBreakpoint {
  uint32_t address;
  uint16_t saved;  // the program's word while planted
};

// One client's session: the protocol state and the breakpoints it has set.
struct GdbSession {
  bool no_ack = false;
  std::vector<GdbBreakpoint> breakpoints;
  int last_signal = 5;     // of the latest stop, for "?"
  int resume_signal = 0;   // the signal "C", "S" or vCont give to the device (0: none)
  // Runs one console command line; `output` receives every text it prints.
  std::function<void(const std::string& line, const std::function<void(const char*)>& output)>
      monitor;
};

// Answers one packet. For Reply, *reply is the answer's payload (empty: the unknown-packet
// answer); for the other actions the server runs the device or ends the session.
GdbAction GdbHandlePacket(GdbSession& session, const std::string& payload, std::string* reply);

// "Tss thread:1;" for a signal number.
std::string GdbStopReplyForSignal(int signal);
// The stop reply for the run state in which the device stopped ("T05swbreak:;..." etc.).
std::string GdbStopReply(GdbSession& session, int32_t run_state, uint32_t pc, bool interrupted);
