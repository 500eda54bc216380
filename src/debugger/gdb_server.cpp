// The GDB server: the socket and the thread around the packet protocol (gdb_protocol.cpp).
// It accepts one client at a time, feeds its bytes to the protocol, runs the device for
// "c" and "s", and stops serving, joined, before the machine is torn down at exit.
#include "debugger/gdb_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <zlib.h>

#include "control/emulator.h"
#include "control/history.h"
#include "debugger/breakpoints.h"
#include "debugger/gdb_reverse.h"
#include "debugger/console.h"
#include "hardware/host_access.h"
#include "hardware/memory_watch.h"
#include "hardware/stretch_limit.h"

void (*GdbKillHook)() = nullptr;
const char* const GdbAttachedNotice =
    "A GDB client is attached and controls the device. Detach it (\"detach\" in GDB) to use "
    "the debugger here.";

namespace {

int listen_fd = -1;
uint16_t bound_port = 0;
std::atomic<bool> client_attached{false};
std::atomic<bool> awaiting_first{false};
std::atomic<bool> killed{false};
// Held by the server from planting its breakpoint words until it has removed them again;
// once `released` is set (the program is ending) the device is not run again.
std::mutex planting;
bool released = false;
// The program is ending: the server stops serving. The wake pipe's byte ends any wait of
// the server thread at once, and the client's socket is shut down so that no send blocks.
std::atomic<bool> stopping{false};
int wake_fds[2] = {-1, -1};
std::thread server_thread;
std::mutex client_lock;  // guards client_fd against its close while it is shut down
int client_fd = -1;

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// A second client while one is attached is accepted and closed at once.
void RefuseWaitingClients() {
  pollfd p = {listen_fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    int extra = ::accept(listen_fd, nullptr, nullptr);
    if (extra < 0) return;
    SendAll(extra, GdbFramePacket("E01"));
    ::close(extra);
  }
}

struct Connection {
  int fd;
  GdbPacketReader reader;
  std::string last_sent;
  bool lost = false;
};

bool Send(Connection& c, const std::string& framed) {
  c.last_sent = framed;
  if (!SendAll(c.fd, framed)) c.lost = true;
  return !c.lost;
}

// Waits at most `milliseconds` for bytes from the client and reads what has come. While
// the device runs only an interrupt matters; true when one arrived. Sets lost when the
// client has gone or the server is stopping.
bool ReadWhileBusy(Connection& c, int milliseconds) {
  pollfd p[2] = {{c.fd, POLLIN, 0}, {wake_fds[0], POLLIN, 0}};
  int ready = ::poll(p, 2, milliseconds);
  if (stopping.load()) {
    c.lost = true;
    return false;
  }
  RefuseWaitingClients();
  if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  uint8_t buffer[256];
  ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    c.lost = true;
    return false;
  }
  bool interrupt = false;
  for (ssize_t i = 0; i < n; ++i) interrupt |= c.reader.Feed(buffer[i]) == GdbPacketReader::Interrupt;
  return interrupt;
}

// The exception catches of a run for GDB, and their previous marks.
struct Catches {
  int previous[std::size(GdbCaughtExceptions)];
  void Set() {
    for (size_t i = 0; i < std::size(GdbCaughtExceptions); ++i) {
      const GdbCaughtException& e = GdbCaughtExceptions[i];
      bool catch_it = true;
      if (e.only_without_handler) {
        uint32_t handler = DeviceGetLong(uint32_t(e.vector) * 4);
        catch_it = handler == 0 || !DeviceTranslate(handler & ~1u);
      }
      previous[i] = catch_it ? SetExceptionCatch(e.vector, 1) : GetExceptionCatch(e.vector);
    }
  }
  void Restore() {
    for (size_t i = 0; i < std::size(GdbCaughtExceptions); ++i)
      SetExceptionCatch(GdbCaughtExceptions[i].vector, previous[i]);
  }
};

// A watched access of GDB's: the run stops at the boundary after it (emulation thread; read
// by the server once the device has stopped).
WatchHit gdb_hit;
bool gdb_hit_taken = false;
void StopAtWatchHit(const WatchHit& hit) {
  gdb_hit = hit;
  gdb_hit_taken = true;
  RunState.store(RunStopped);
}

// Moves a watch hit of the run that has just stopped into the session.
void TakeWatchHit(GdbSession& session) {
  if (!gdb_hit_taken) return;
  gdb_hit_taken = false;
  session.watch_hit = true;
  session.hit = gdb_hit;
}

// Starts one step or a run and waits until the device stops, an interrupt arrives or the
// client goes. Returns true when the stop was asked for by an interrupt. Nothing runs once
// the server is stopping (the connection counts as lost). While a history is recorded, a
// run goes in stretches up to the next checkpoint (or, in the past, up to the present or
// the next change to load), and one that reaches the present from the past ends there.
bool RunAndWait(Connection& c, GdbSession& session, bool step) {
  session.watch_hit = false;
  session.replay_edge = GdbSession::ReplayEdge::None;
  if (stopping.load()) {
    c.lost = true;
    return false;
  }
  bool interrupted = false;
  for (;;) {
    const uint64_t limit = HistoryRunLimit();
    if (HistoryRecording() && !step) SetStretchLimit(limit);
    if (step) EmulatorStep();
    else EmulatorGo();
    while (!EmulatorWaitStoppedFor(5)) {
      if (ReadWhileBusy(c, 0) || c.lost) {
        interrupted = true;
        RunState.store(RunStopped);
        EmulatorWaitStopped();
        break;
      }
    }
    if (!HistoryRecording()) break;
    const bool stretch_over = !step && StretchLimitReached();
    SetStretchLimit(0);
    if (HistoryAfterRun()) {
      if (!step) session.replay_edge = GdbSession::ReplayEdge::End;
      break;
    }
    if (!stretch_over || interrupted || c.lost || gdb_hit_taken ||
        EmulatorGetRunState() > RunRunning)
      break;
  }
  TakeWatchHit(session);
  return interrupted;
}

uint32_t CurrentPc() {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  return s.pc;
}

// True when the device stopped by itself (a breakpoint word, a caught exception).
bool StoppedByItself() { return EmulatorGetRunState() > RunRunning; }

// Runs the device for "c" or one of the "s" kinds of the plan; returns the stop reply.
std::string RunForPlan(Connection& c, GdbSession& session, const GdbRunPlan& plan) {
  if (plan.kind == GdbRunPlan::Step) {
    bool interrupted = RunAndWait(c, session, true);
    return GdbStopReply(session, EmulatorGetRunState(), CurrentPc(), interrupted);
  }
  const bool over_call = plan.kind == GdbRunPlan::StepOverCall;
  RegisterSnapshot start{};
  GetCpuRegisters(&start);
  // Off the instruction at the PC first: a breakpoint there must not stop the run at once,
  // and a system call's TRAP is taken by this step.
  if (over_call || GdbHasBreakpoint(session, start.pc)) {
    bool interrupted = RunAndWait(c, session, true);
    if (interrupted || c.lost || StoppedByItself())
      return GdbStopReply(session, EmulatorGetRunState(), CurrentPc(), interrupted);
  }
  for (;;) {
    GdbPlantedWords planted;
    planted.Plant(session, over_call ? plan.call_return : NoAddress);
    bool interrupted = RunAndWait(c, session, false);
    planted.Remove();
    RegisterSnapshot s{};
    GetCpuRegisters(&s);
    const bool call_ended = over_call && !interrupted && !c.lost &&
                            EmulatorGetRunState() == RunBreakpoint && s.pc == plan.call_return &&
                            !GdbHasBreakpoint(session, s.pc);
    if (!call_ended) return GdbStopReply(session, EmulatorGetRunState(), s.pc, interrupted);
    // Back at the instruction after the selector: the call is over unless this is a
    // deeper pass through the same code (a callback of the call running it again).
    if (s.a[7] >= start.a[7]) {
      session.last_signal = GdbSigTrap;
      return GdbStopReplyForSignal(GdbSigTrap);
    }
    interrupted = RunAndWait(c, session, true);
    if (interrupted || c.lost || StoppedByItself())
      return GdbStopReply(session, EmulatorGetRunState(), CurrentPc(), interrupted);
  }
}

// "c" and "s": returns the stop reply (empty when the client has gone).
std::string Resume(Connection& c, GdbSession& session, bool step) {
  std::lock_guard<std::mutex> lock(planting);
  if (released) return GdbStopReplyForSignal(GdbSigInt);
  const GdbRunPlan plan = GdbPlanRun(session, step);
  if (plan.kind == GdbRunPlan::Halted) {
    Send(c, GdbFramePacket(GdbConsoleOutput(plan.notice)));
    session.last_signal = GdbSigTrap;
    return c.lost ? "" : GdbStopReplyForSignal(GdbSigTrap);
  }
  bool pass_signal = session.resume_signal != 0 && session.resume_signal != GdbSigInt &&
                     session.resume_signal != GdbSigTrap;
  if (pass_signal) {
    // The fault is given to the device: the faulting instruction runs again without the
    // catch, so that the device's own handler takes it.
    bool interrupted = RunAndWait(c, session, true);
    if (plan.kind != GdbRunPlan::Continue || interrupted || c.lost || StoppedByItself())
      return c.lost ? "" : GdbStopReply(session, EmulatorGetRunState(), CurrentPc(), interrupted);
  }
  Catches catches;
  catches.Set();
  std::string reply = RunForPlan(c, session, plan);
  catches.Restore();
  return c.lost ? "" : reply;
}

// "bs" and "bc": returns the stop reply.
std::string Reverse(Connection& c, GdbSession& session, bool step) {
  std::lock_guard<std::mutex> lock(planting);
  if (released) return GdbStopReplyForSignal(GdbSigInt);
  const auto interrupted = [&c] { return ReadWhileBusy(c, 0) || c.lost; };
  if (step) return GdbReverseStep(session, interrupted);
  return GdbReverseContinue(session, interrupted);
}

// Console text for GDB before a stop reply.
void SendNotices(Connection& c, std::string& notices) {
  if (notices.empty()) return;
  Send(c, GdbFramePacket(GdbConsoleOutput(notices)));
  notices.clear();
}

// The registers and the RAM in one number: whether a console command changed the machine.
uint32_t MachineHash() {
  RegisterSnapshot s{};
  GetCpuRegisters(&s);
  uLong h = crc32(0, reinterpret_cast<const Bytef*>(&s), sizeof s);
  return uint32_t(crc32(h, reinterpret_cast<const Bytef*>(RamImage), uInt(RamBytes)));
}

// Runs a "monitor" line on the console's debugger, on a thread of its own so that an
// interrupt from GDB can end a "g" it runs.
void RunMonitorLine(Connection& c, const std::string& text,
                    const std::function<void(const char*)>& output) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() >= CommandLineSize) {
    output("Error: the line is too long.\n");
    return;
  }
  if (stopping.load()) return;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Debugger& dbg = SharedDebugger();
    auto saved = dbg.output;
    dbg.output = output;
    ExecuteCommandLine(dbg, line.c_str());
    dbg.output = saved;
    done.store(true);
  });
  while (!done.load())
    if (ReadWhileBusy(c, 5) || c.lost) RequestDebuggerBreak();
  worker.join();
}

// After the session: the device runs on unless the client ended Tandemo or the program is
// ending.
void EndSession(GdbAction how) {
  ClearMemoryWatches(WatchByGdb);
  HistoryEnd();
  if (how == GdbAction::Kill) {
    killed.store(true);
    if (GdbKillHook) GdbKillHook();
    return;
  }
  // Running again before the device is given up, so that nobody sees it stopped and
  // without an owner in between.
  {
    std::lock_guard<std::mutex> lock(planting);
    if (!released && !stopping.load()) EmulatorGo();
  }
  client_attached.store(false);
}

void Serve(int fd) {
  Connection c{fd, {}, {}, false};
  GdbSession session;
  std::string notices;  // for GDB's console with the next answer that can carry them
  session.reverse = HistoryConfigured();
  session.changed = [&notices] {
    std::string notice;
    HistoryNoteChange(&notice);
    notices += notice;
  };
  session.monitor = [&c, &session, &notices](const std::string& line,
                                             const std::function<void(const char*)>& out) {
    std::string text;
    if (session.reverse && GdbHistoryCommand(line, &text)) {
      text = notices + text;
      notices.clear();
      out(text.c_str());
      return;
    }
    const uint32_t before = session.reverse ? MachineHash() : 0;
    const uint64_t since = HistoryPosition();
    RunMonitorLine(c, line, out);
    if (session.reverse && (MachineHash() != before || HistoryPosition() != since)) {
      std::string notice;
      HistoryNoteChangeSince(since, &notice);
      notices += notice;
    }
    if (!notices.empty()) out(notices.c_str());
    notices.clear();
  };
  client_attached.store(true);
  awaiting_first.store(false);
  if (!EmulatorIsStopped()) {
    EmulatorStop();
    session.last_signal = GdbSigInt;
  }
  SetWatchHitHandler(WatchByGdb, StopAtWatchHit);
  HistoryBegin();
  uint8_t buffer[4096];
  while (!stopping.load()) {
    pollfd p[3] = {{fd, POLLIN, 0}, {listen_fd, POLLIN, 0}, {wake_fds[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping.load()) break;
    if (p[1].revents & POLLIN) RefuseWaitingClients();
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client has gone: as a detach
    for (ssize_t i = 0; i < n && !c.lost && !stopping.load(); ++i) {
      switch (c.reader.Feed(buffer[i])) {
        case GdbPacketReader::BadChecksum:
          if (!session.no_ack) SendAll(fd, "-");
          continue;
        case GdbPacketReader::Nak:
          if (!session.no_ack && !c.last_sent.empty()) Send(c, c.last_sent);
          continue;
        case GdbPacketReader::Packet: break;
        default: continue;
      }
      if (!session.no_ack && !SendAll(fd, "+")) c.lost = true;
      std::string reply;
      GdbAction action =
          c.reader.oversized ? (reply = "E01", GdbAction::Reply)
                             : GdbHandlePacket(session, c.reader.payload, &reply);
      if (action == GdbAction::Continue || action == GdbAction::Step) {
        SendNotices(c, notices);
        reply = Resume(c, session, action == GdbAction::Step);
        if (!c.lost) Send(c, GdbFramePacket(reply));
        continue;
      }
      if (action == GdbAction::ReverseStep || action == GdbAction::ReverseContinue) {
        SendNotices(c, notices);
        reply = Reverse(c, session, action == GdbAction::ReverseStep);
        if (!c.lost) Send(c, GdbFramePacket(reply));
        continue;
      }
      if (action == GdbAction::Kill) {
        EndSession(action);
        return;
      }
      Send(c, GdbFramePacket(reply));
      if (action == GdbAction::Detach) {
        EndSession(action);
        return;
      }
    }
    if (c.lost) break;
  }
  EndSession(GdbAction::Detach);
}

void ServerThread() {
  while (!stopping.load()) {
    pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake_fds[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (stopping.load()) break;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      std::perror("tandemo: GDB server");
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(client_lock);
      client_fd = fd;
    }
    Serve(fd);
    {
      std::lock_guard<std::mutex> lock(client_lock);
      client_fd = -1;
      ::close(fd);
    }
    if (killed.load()) return;
  }
}

}  // namespace

bool GdbParseListenAddress(const std::string& address, std::string* host, std::string* port,
                           std::string* error) {
  *host = "127.0.0.1";
  *port = address;
  if (size_t colon = address.rfind(':'); colon != std::string::npos) {
    *host = address.substr(0, colon);
    *port = address.substr(colon + 1);
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
      *host = host->substr(1, host->size() - 2);
  }
  char* end = nullptr;
  long number = std::strtol(port->c_str(), &end, 10);
  if (port->empty() || *end != '\0' || number < 0 || number > 65535 || host->empty()) {
    *error = "--gdb wants PORT or HOST:PORT, not '" + address + "'";
    return false;
  }
  return true;
}

bool GdbServerListen(const std::string& address, std::string* error) {
  std::string host, port;
  if (!GdbParseListenAddress(address, &host, &port, error)) return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (int e = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
    *error = "--gdb: cannot use the address '" + host + "': " + ::gai_strerror(e);
    return false;
  }
  int fd = -1;
  std::string why;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1) == 0) break;
    why = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    *error = "--gdb: cannot listen on " + address + ": " + why;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  bound_port = bound.ss_family == AF_INET6
                   ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  listen_fd = fd;
  return true;
}

uint16_t GdbServerPort() { return bound_port; }
bool GdbServerListening() { return listen_fd >= 0; }

void GdbServerStart(bool wait_for_client) {
  if (listen_fd < 0 || server_thread.joinable()) return;
  if (::pipe2(wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("tandemo: GDB server");
    return;
  }
  awaiting_first.store(wait_for_client);
  try {
    server_thread = std::thread(ServerThread);
  } catch (const std::system_error&) {
    std::fputs("tandemo: could not start the GDB server thread\n", stderr);
    awaiting_first.store(false);
  }
}

void GdbServerRelease() {
  stopping.store(true);
  if (wake_fds[1] >= 0) {
    const char wake = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fds[1], &wake, 1);
  }
  {
    std::lock_guard<std::mutex> lock(client_lock);
    if (client_fd >= 0) ::shutdown(client_fd, SHUT_RDWR);
  }
  {
    std::lock_guard<std::mutex> lock(planting);
    released = true;
  }
  if (!server_thread.joinable()) return;
  server_thread.join();
  // A console command GDB had started may have run the device again meanwhile.
  if (!EmulatorIsStopped()) EmulatorStop();
  awaiting_first.store(false);
}

bool GdbClientAttached() { return client_attached.load(); }
bool GdbOwnsDevice() { return client_attached.load() || awaiting_first.load() || killed.load(); }
