// The serial link's host side: a pseudo-terminal, a TCP connection or a serial device, a
// reader thread feeding SerialRxQueue and a writer thread draining the transmit queue.
#include "control/serial_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "control/serial_link_name.h"
#include "hardware/byte_queue.h"
#include "hardware/serial.h"

namespace {

// ---- The values the user may give.

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool ParsePort(const std::string& text, uint16_t* port, std::string* error) {
  char* end = nullptr;
  errno = 0;
  unsigned long value = text.empty() ? 0 : std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || !std::isdigit(uint8_t(text[0])) || *end || errno || value < 1 ||
      value > 65535) {
    *error = "the port \"" + text + "\" is not a number from 1 to 65535";
    return false;
  }
  *port = uint16_t(value);
  return true;
}

// "HOST:PORT" (the host may be "[v6 address]"); with `host_optional`, "PORT" alone too.
bool ParseHostPort(const std::string& text, bool host_optional, SerialLinkTarget* wanted,
                   std::string* error) {
  size_t colon = text.rfind(':');
  std::string host, port;
  if (colon == std::string::npos) {
    if (!host_optional) {
      *error = "\"tcp:" + text + "\" needs a port: tcp:HOST:PORT";
      return false;
    }
    port = text;
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    if (host.empty()) {
      *error = "\"" + text + "\" names no host";
      return false;
    }
  }
  if (port.empty()) {
    *error = "\"" + text + "\" needs a port";
    return false;
  }
  if (!ParsePort(port, &wanted->port, error)) return false;
  wanted->host = host;
  return true;
}

bool ParseNone(const std::string&, SerialLinkTarget*, std::string*) { return true; }
bool ParseTcp(const std::string& rest, SerialLinkTarget* wanted, std::string* error) {
  return ParseHostPort(rest, false, wanted, error);
}
bool ParseListen(const std::string& rest, SerialLinkTarget* wanted, std::string* error) {
  if (!ParseHostPort(rest, true, wanted, error)) return false;
  if (wanted->host.empty()) wanted->host = "127.0.0.1";  // never the network unless asked
  return true;
}
bool ParseDevice(const std::string& rest, SerialLinkTarget* wanted, std::string*) {
  wanted->path = "/" + rest;
  return true;
}

// The kinds of link: a name matched whole, or a prefix followed by the kind's own part.
struct LinkKindEntry {
  const char* name;
  bool prefix;
  SerialLinkKind kind;
  bool (*parse)(const std::string& rest, SerialLinkTarget* wanted, std::string* error);
};
constexpr LinkKindEntry LinkKinds[] = {
    {"None", false, SerialLinkKind::None, ParseNone},
    {"COM1", false, SerialLinkKind::Inert, ParseNone},
    {"COM2", false, SerialLinkKind::Inert, ParseNone},
    {"COM3", false, SerialLinkKind::Inert, ParseNone},
    {"COM4", false, SerialLinkKind::Inert, ParseNone},
    {"pty", false, SerialLinkKind::Pty, ParseNone},
    {"tcp:", true, SerialLinkKind::Tcp, ParseTcp},
    {"listen:", true, SerialLinkKind::Listen, ParseListen},
    {"/", true, SerialLinkKind::Device, ParseDevice},
};

std::string ErrnoText(int error) { return std::strerror(error); }

// ---- Notices.

std::atomic<void (*)(const char*)> notice_hook{nullptr};

void Notice(const std::string& text) {
  std::fprintf(stderr, "tandemo: %s\n", text.c_str());
  if (auto hook = notice_hook.load()) hook(text.c_str());
}

// ---- Connections: the descriptor the threads read and write. Held by shared pointer so
// that a descriptor is closed only when neither thread uses it any more.

struct Connection {
  int fd = -1;
  bool owned = true;  // closed with the record (the pty master is closed by the link)
  bool socket = false;
  ~Connection() {
    if (owned && fd >= 0) close(fd);
  }
};

constexpr size_t TxCapacity = size_t(1) << 16;  // bytes the device may send ahead of the host
constexpr size_t ChunkSize = 4096;

struct Link {
  SerialLinkTarget wanted;
  std::string description;
  int reader_wake = -1;  // eventfd: the reader is to stop
  int writer_wake = -1;  // eventfd: bytes to send, a new connection, line settings, stop
  int listen_fd = -1;
  int pty_master = -1, pty_slave = -1;
  int device_fd = -1;  // the serial device as opened, until the reader takes it
  std::string pty_path;
  SerialLinkName name;  // the fixed name that leads to the pty, while it is ours
  std::thread reader, writer;
  std::atomic<bool> stopping{false};
  std::atomic<bool> reader_done{false};

  std::mutex connection_lock;
  std::shared_ptr<Connection> connection;  // under connection_lock; null while none

  // The transmit queue: written by the emulation thread only, read by the writer only.
  uint8_t ring[TxCapacity] = {};
  std::atomic<uint64_t> head{0}, tail{0};
  // 1 while the writer sleeps or is about to. Both sides reach it by a read-modify-write:
  // either the sender sees 1, or the writer's exchange reads the sender's write and, with
  // it, the byte put before it.
  std::atomic<int> writer_sleeping{0};
  std::atomic<uint64_t> dropped{0};
  std::atomic<bool> line_changed{true};
};

Link* current = nullptr;        // the open link; changed only by open and close
std::atomic<Link*> active{nullptr};  // what the UART's port operations use

void Signal(int fd) {
  uint64_t one = 1;
  ssize_t written = write(fd, &one, sizeof one);
  (void)written;  // the counter only saturates; the reader wakes either way
}

void Drain(int fd) {
  uint64_t count;
  ssize_t got = read(fd, &count, sizeof count);
  (void)got;
}

std::shared_ptr<Connection> CurrentConnection(Link* l) {
  std::lock_guard guard(l->connection_lock);
  return l->connection;
}

void Publish(Link* l, std::shared_ptr<Connection> c) {
  {
    std::lock_guard guard(l->connection_lock);
    l->connection = std::move(c);
  }
  Signal(l->writer_wake);
}

// Waits until `fd` is ready for `events` or the reader is told to stop; a timeout of -1
// waits without limit. Returns the fd's revents, 0 on timeout, -1 when stopping.
int WaitFor(Link* l, int fd, short events, int timeout_ms) {
  pollfd fds[2] = {{l->reader_wake, POLLIN, 0}, {fd, events, 0}};
  for (;;) {
    int n = poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (l->stopping.load() || (fds[0].revents & POLLIN)) return -1;
    if (n <= 0) return 0;
    return fds[1].revents;
  }
}

// ---- The UART's side: called on the emulation thread, never waits.

void PortSend(uint8_t byte) {
  Link* l = active.load(std::memory_order_acquire);
  if (!l) return;
  uint64_t head = l->head.load(std::memory_order_relaxed);
  if (head - l->tail.load(std::memory_order_acquire) >= TxCapacity) {
    if (l->dropped.fetch_add(1) == 0) Signal(l->writer_wake);  // the writer reports it
    return;
  }
  l->ring[head % TxCapacity] = byte;
  l->head.store(head + 1, std::memory_order_release);
  if (l->writer_sleeping.fetch_add(0) != 0) Signal(l->writer_wake);
}

void PortLineChanged(uint16_t, uint16_t) {
  Link* l = active.load(std::memory_order_acquire);
  if (!l || l->wanted.kind != SerialLinkKind::Device) return;
  l->line_changed.store(true);
  Signal(l->writer_wake);
}

constexpr SerialHostPort LinkPort = {&PortSend, &PortLineChanged};

// ---- Serial devices: the device's line settings through termios.

// The UART's bit rate from UBAUD: the 16.58 MHz system clock through the prescaler
// (65 - bits 5..0) and the divider (2 to the power bits 10..8), sixteen clocks a bit; the
// nearest rate the host offers.
speed_t HostSpeed(uint16_t ubaud) {
  constexpr double SystemClock = 16580608.0;
  int prescale = 65 - (ubaud & 0x3F);
  double rate = SystemClock / prescale / double(1 << ((ubaud >> 8) & 7)) / 16;
  struct Rate {
    double bits;
    speed_t speed;
  };
  static const Rate rates[] = {{300, B300},       {600, B600},       {1200, B1200},
                               {2400, B2400},     {4800, B4800},     {9600, B9600},
                               {19200, B19200},   {38400, B38400},   {57600, B57600},
                               {115200, B115200}, {230400, B230400}, {460800, B460800}};
  const Rate* best = &rates[0];
  for (const Rate& r : rates)
    if (std::abs(r.bits - rate) < std::abs(best->bits - rate)) best = &r;
  return best->speed;
}

// USTCNT's framing: bit 11 parity on, bit 10 odd parity, bit 9 two stop bits, bit 8 eight
// data bits (else seven).
void ApplyLineSettings(int fd) {
  uint16_t ubaud, ustcnt;
  SerialLineSettings(&ubaud, &ustcnt);
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= (ustcnt & 0x0100) ? CS8 : CS7;
  if (ustcnt & 0x0800) t.c_cflag |= PARENB;
  if (ustcnt & 0x0400) t.c_cflag |= PARODD;
  if (ustcnt & 0x0200) t.c_cflag |= CSTOPB;
  cfsetispeed(&t, HostSpeed(ubaud));
  cfsetospeed(&t, HostSpeed(ubaud));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

int OpenDevice(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    *error = "cannot open the serial device " + path + ": " + ErrnoText(e);
    if (e == EACCES) *error += " (is your user in the dialout group?)";
    return -1;
  }
  if (!isatty(fd)) {
    close(fd);
    *error = path + " is not a serial device";
    return -1;
  }
  return fd;
}

// ---- Sockets.

int ListenOn(const SerialLinkTarget& wanted, std::string* error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string where = wanted.host + ":" + std::to_string(wanted.port);
  if (int e = getaddrinfo(wanted.host.c_str(), std::to_string(wanted.port).c_str(), &hints, &found)) {
    *error = "cannot listen on " + where + ": " + gai_strerror(e);
    return -1;
  }
  int fd = -1, last_error = 0;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      last_error = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) *error = "cannot listen on " + where + ": " + ErrnoText(last_error);
  return fd;
}

void SetSocketOptions(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// One connection attempt; -1 when it failed (the reason in *error) or the link stops.
int ConnectOnce(Link* l, std::string* error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int e = getaddrinfo(l->wanted.host.c_str(), std::to_string(l->wanted.port).c_str(), &hints,
                          &found)) {
    *error = gai_strerror(e);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0 && !l->stopping.load(); a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      int result = errno;
      if (result == EINPROGRESS) {
        int ready = WaitFor(l, fd, POLLOUT, 10000);
        socklen_t size = sizeof result;
        result = ready > 0 ? (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size), result)
                           : ETIMEDOUT;
      }
      if (result != 0) {
        *error = ErrnoText(result);
        close(fd);
        fd = -1;
      }
    }
  }
  freeaddrinfo(found);
  return fd;
}

// ---- The reader thread: makes or takes the connection, reads it, puts the bytes into
// SerialRxQueue, and starts over when the other end goes.

// Puts one received byte. Put waits while eight bytes wait, so the device is woken first;
// and since a running device takes eight bytes in far less time than a thread takes to be
// woken, the reader first watches the queue for a moment (about 50 microseconds) before
// it waits in Put.
void Deliver(uint8_t byte) {
  if (SerialRxQueue.Free() == 0) {
    WakeIdleDevice();
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (SerialRxQueue.Free() == 0 && std::chrono::steady_clock::now() < until) {
    }
  }
  SerialRxQueue.Put(byte);
}

// Reads until the other end goes or the link stops.
void ReadConnection(Link* l, const Connection& c) {
  uint8_t buffer[ChunkSize];
  for (;;) {
    int ready = WaitFor(l, c.fd, POLLIN, -1);
    if (ready < 0) return;
    ssize_t n = read(c.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;  // closed, or an error such as a device pulled out
    for (ssize_t i = 0; i < n; ++i) Deliver(buffer[i]);
    WakeIdleDevice();
  }
}

// The next connection, or null when the link stops. Waits (with growing pauses) for a
// server, a client or a device that is not there yet.
std::shared_ptr<Connection> Establish(Link* l, bool first) {
  auto c = std::make_shared<Connection>();
  int pause_ms = 250;
  for (;;) {
    if (l->stopping.load()) return nullptr;
    std::string error;
    switch (l->wanted.kind) {
      case SerialLinkKind::Pty:
        c->fd = l->pty_master;
        c->owned = false;
        return c;
      case SerialLinkKind::Device:
        if (first) {
          c->fd = l->device_fd;  // opened by SerialLinkOpen, owned from here on
          l->device_fd = -1;
          return c;
        }
        c->fd = OpenDevice(l->wanted.path, &error);
        if (c->fd >= 0) {
          l->line_changed.store(true);
          Notice("serial link: " + l->wanted.path + " is back");
          return c;
        }
        break;
      case SerialLinkKind::Tcp:
        c->fd = ConnectOnce(l, &error);
        if (c->fd >= 0) {
          c->socket = true;
          SetSocketOptions(c->fd);
          Notice("serial link: connected to " + l->description);
          return c;
        }
        if (first) Notice("serial link: cannot connect to " + l->description + " (" + error +
                          "); trying again");
        first = false;
        break;
      case SerialLinkKind::Listen: {
        int ready = WaitFor(l, l->listen_fd, POLLIN, -1);
        if (ready < 0) return nullptr;
        int fd = accept4(l->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          c->fd = fd;
          c->socket = true;
          SetSocketOptions(fd);
          return c;
        }
        pause_ms = 50;  // a failed accept (a client that left at once): look again soon
        break;
      }
      default:
        return nullptr;
    }
    if (WaitFor(l, -1, 0, pause_ms) < 0) return nullptr;
    pause_ms = std::min(pause_ms * 2, 8000);
  }
}

void ReaderThread(Link* l) {
  bool first = true;
  while (!l->stopping.load()) {
    std::shared_ptr<Connection> c = Establish(l, first);
    first = false;
    if (!c) break;
    Publish(l, c);
    ReadConnection(l, *c);
    Publish(l, nullptr);
    if (l->stopping.load()) break;
    switch (l->wanted.kind) {
      case SerialLinkKind::Pty:
        // Our own hold on the other side keeps the pty open; an error here is passing.
        WaitFor(l, -1, 0, 100);
        break;
      case SerialLinkKind::Device:
        Notice("serial link: " + l->wanted.path + " is gone; waiting for it to come back");
        break;
      default:
        Notice("serial link: the other end of " + l->description + " closed");
        if (c->socket) shutdown(c->fd, SHUT_RDWR);  // the writer stops using it too
        break;
    }
  }
  l->reader_done.store(true);
}

// ---- The writer thread: sends what the device transmitted.

void WriterThread(Link* l) {
  bool drop_reported = false;
  uint8_t chunk[ChunkSize];
  while (!l->stopping.load()) {
    if (!drop_reported && l->dropped.load() > 0) {
      drop_reported = true;
      Notice("serial link: the host side is not taking the device's bytes; they are being "
             "dropped (the total is given when the link closes)");
    }
    std::shared_ptr<Connection> c = CurrentConnection(l);
    if (c && l->line_changed.exchange(false) && l->wanted.kind == SerialLinkKind::Device)
      ApplyLineSettings(c->fd);
    uint64_t tail = l->tail.load(std::memory_order_relaxed);
    uint64_t head = l->head.load(std::memory_order_acquire);
    if (!c && head != tail) {
      // No one at the other end: the line is idle, as with the cable unplugged.
      l->tail.store(head, std::memory_order_release);
      continue;
    }
    if (head == tail) {
      l->writer_sleeping.exchange(1);
      if (l->head.load(std::memory_order_relaxed) == tail) {
        pollfd wake = {l->writer_wake, POLLIN, 0};
        while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
        Drain(l->writer_wake);
      }
      l->writer_sleeping.store(0);
      continue;
    }
    size_t n = size_t(std::min<uint64_t>(head - tail, ChunkSize));
    size_t start = size_t(tail % TxCapacity);
    size_t first = std::min(n, TxCapacity - start);
    std::memcpy(chunk, l->ring + start, first);
    std::memcpy(chunk + first, l->ring, n - first);
    ssize_t sent = c->socket ? send(c->fd, chunk, n, MSG_NOSIGNAL) : write(c->fd, chunk, n);
    if (sent > 0) {
      l->tail.store(tail + uint64_t(sent), std::memory_order_release);
      // A device sending a stream would otherwise cost a wake and a write for every byte:
      // a short pause gathers the next ones (a millisecond is about a byte at 9600 bits/s).
      if (size_t(sent) < ChunkSize / 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd fds[2] = {{l->writer_wake, POLLIN, 0}, {c->fd, POLLOUT, 0}};
      // The pty with no program on its other side fills up: look again now and then, so
      // that the bytes the device keeps sending are counted as dropped meanwhile.
      if (poll(fds, 2, 200) > 0 && (fds[0].revents & POLLIN)) Drain(l->writer_wake);
    } else {
      // The other end is gone; the reader notices too and brings the next connection.
      {
        std::lock_guard guard(l->connection_lock);
        if (l->connection == c) l->connection = nullptr;
      }
      if (c->socket) shutdown(c->fd, SHUT_RDWR);
    }
  }
}

// ---- Pseudo-terminals and their fixed name.

void MakeRaw(int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

bool OpenPty(Link* l, std::string* error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    *error = "cannot make a pseudo-terminal: " + ErrnoText(errno);
    if (master >= 0) close(master);
    return false;
  }
  // Holding the other side open ourselves keeps the pty alive between the programs that
  // use it, and lets us make it raw so that no line editing or echo touches the bytes.
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *error = std::string("cannot open ") + name + ": " + ErrnoText(errno);
    close(master);
    return false;
  }
  MakeRaw(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  l->pty_master = master;
  l->pty_slave = slave;
  l->pty_path = name;
  return true;
}

void RemoveStableLink(Link* l) { ReleaseSerialLinkName(&l->name, l->pty_path); }

void FreeLink(Link* l) {
  for (int fd : {l->reader_wake, l->writer_wake, l->listen_fd, l->pty_master, l->pty_slave,
                 l->device_fd})
    if (fd >= 0) close(fd);
  delete l;
}

}  // namespace

bool ParseSerialTarget(const std::string& text, SerialLinkTarget* wanted, std::string* error) {
  *wanted = SerialLinkTarget();
  for (const LinkKindEntry& k : LinkKinds) {
    size_t length = std::strlen(k.name);
    bool match = k.prefix ? strncasecmp(text.c_str(), k.name, length) == 0
                          : SameText(text, k.name);
    if (!match) continue;
    wanted->kind = k.kind;
    return k.parse(k.prefix ? text.substr(length) : std::string(), wanted, error);
  }
  *error = "unknown serial port \"" + text +
           "\": use None, pty, tcp:HOST:PORT, listen:[HOST:]PORT or a device path such as "
           "/dev/ttyUSB0";
  return false;
}

bool SerialLinkOpen(const std::string& text, std::string* error) {
  SerialLinkClose();
  auto* l = new Link;
  if (!ParseSerialTarget(text, &l->wanted, error)) {
    delete l;
    return false;
  }
  switch (l->wanted.kind) {
    case SerialLinkKind::None:
    case SerialLinkKind::Inert:
      delete l;
      return true;
    case SerialLinkKind::Pty:
      if (!OpenPty(l, error)) {
        delete l;
        return false;
      }
      {
        std::string notice;
        l->name = TakeSerialLinkName(l->pty_path, &notice);
        if (!notice.empty()) Notice(notice);
      }
      l->description = "pty " + l->pty_path;
      if (!l->name.path.empty()) l->description += " (also at " + l->name.path + ")";
      break;
    case SerialLinkKind::Device:
      l->device_fd = OpenDevice(l->wanted.path, error);
      if (l->device_fd < 0) {
        delete l;
        return false;
      }
      l->description = l->wanted.path;
      break;
    case SerialLinkKind::Tcp:
      l->description = "tcp:" + l->wanted.host + ":" + std::to_string(l->wanted.port);
      break;
    case SerialLinkKind::Listen:
      l->listen_fd = ListenOn(l->wanted, error);
      if (l->listen_fd < 0) {
        delete l;
        return false;
      }
      l->description = "listening on " + l->wanted.host + ":" + std::to_string(l->wanted.port);
      break;
  }
  l->reader_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  l->writer_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (l->reader_wake < 0 || l->writer_wake < 0) {
    *error = "cannot start the serial link: " + ErrnoText(errno);
    RemoveStableLink(l);
    FreeLink(l);
    return false;
  }
  current = l;
  l->reader = std::thread(ReaderThread, l);
  l->writer = std::thread(WriterThread, l);
  active.store(l, std::memory_order_release);
  SetSerialHostPort(&LinkPort);
  return true;
}

bool SerialLinkStart(const std::string& text, std::string* message) {
  std::string error;
  if (!SerialLinkOpen(text, &error)) {
    *message = error + "; running with no serial link";
    return false;
  }
  *message = current ? "serial link: " + current->description : std::string();
  return true;
}

void SerialLinkClose() {
  Link* l = current;
  if (!l) return;
  SetSerialHostPort(nullptr);
  active.store(nullptr);
  l->stopping.store(true);
  Signal(l->reader_wake);
  Signal(l->writer_wake);
  // The reader may wait in Put for room the stopped device will not make.
  while (!l->reader_done.load()) {
    while (SerialRxQueue.Count() > 0) SerialRxQueue.Get();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  l->reader.join();
  l->writer.join();
  while (SerialRxQueue.Count() > 0) SerialRxQueue.Get();
  if (uint64_t dropped = l->dropped.load())
    Notice("serial link: " + std::to_string(dropped) +
           " bytes the device sent were dropped because the host side did not take them");
  l->connection.reset();
  RemoveStableLink(l);
  current = nullptr;
  FreeLink(l);
}

std::string SerialLinkDescription() { return current ? current->description : std::string(); }

std::string SerialLinkPtyPath() { return current ? current->pty_path : std::string(); }

std::string SerialLinkStablePath() {
  if (current && !current->name.path.empty()) return current->name.path;
  return SerialLinkFirstName();
}

uint64_t SerialLinkDroppedBytes() { return current ? current->dropped.load() : 0; }

void SetSerialLinkNotice(void (*notice)(const char* text)) { notice_hook.store(notice); }
