// The serial link end to end on the demo firmware: socat on the pty, and a TCP server and
// client in the test. Bytes sent come back echoed, a HotSync press arrives as its line,
// the other end may go and come back, and a host side that stops reading never stalls the
// device.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "control/serial_link.h"
#include "firmware_device.h"
#include "hardware/input.h"

namespace firmware_test {
namespace {

constexpr int SerialRow = 1, TicksRow = 3, HotSyncRow = 6;

// Reads what arrives on `fd` until `want` has been seen (then true) or the time is up.
bool ReadUntil(int fd, const std::string& want, std::string* got, double seconds = 30) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (got->find(want) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got->append(buffer, size_t(n));
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// socat between its standard input and output and the pty: the program a user points at
// the printed path.
struct Socat {
  pid_t pid = -1;
  int to = -1, from = -1;  // its standard input and output

  explicit Socat(const std::string& pty) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::string file = "FILE:" + pty + ",raw,echo=0";
      execlp("socat", "socat", "-", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = in[1];
    from = out[0];
  }
  ~Socat() { Stop(); }
  void Stop() {
    if (pid <= 0) return;
    close(to);
    close(from);
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
  }
};

bool HaveSocat() { return system("socat -V > /dev/null 2>&1") == 0; }

int LoopbackSocket(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(*port);
  socklen_t size = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

int AcceptWithin(int listener, double seconds) {
  pollfd p = {listener, POLLIN, 0};
  if (poll(&p, 1, int(seconds * 1000)) <= 0) return -1;
  return accept(listener, nullptr, nullptr);
}

int ConnectTo(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::mutex notices_lock;
std::vector<std::string> notices;
void RecordNotice(const char* text) {
  std::lock_guard guard(notices_lock);
  notices.push_back(text);
}

class SerialLink : public FirmwareTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard guard(notices_lock);
      notices.clear();
    }
    SetSerialLinkNotice(RecordNotice);
    StartFirmware();
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitForRow(0, "Tandemo demo"));
  }
  void TearDown() override {
    FirmwareTest::TearDown();  // the device stops first: the link then closes
    SerialLinkClose();
    SetSerialLinkNotice(nullptr);
  }
  void Open(const std::string& value) {
    std::string error;
    ASSERT_TRUE(SerialLinkOpen(value, &error)) << error;
  }
  // Presses the HotSync button until the device has counted its `n`-th press.
  void PressHotSync(int n) {
    HotSyncButton(1);
    EXPECT_TRUE(WaitForRow(HotSyncRow, "HotSync pressed " + std::to_string(n)));
    HotSyncButton(0);
  }
  // Sends `text` and expects it back, with what came before it allowed.
  static void ExpectEcho(int to, int from, const std::string& text) {
    std::string got;
    ASSERT_TRUE(WriteAll(to, text));
    EXPECT_TRUE(ReadUntil(from, text, &got)) << "got \"" << got << "\"";
  }
  static size_t NoticeCount(const std::string& part) {
    std::lock_guard guard(notices_lock);
    size_t n = 0;
    for (const auto& text : notices) n += text.find(part) != std::string::npos;
    return n;
  }
};

TEST_F(SerialLink, SocatOnThePtyGetsEchoesAndHotSyncLinesAcrossReopening) {
  if (!HaveSocat()) GTEST_SKIP() << "socat is not installed";
  Open("pty");
  const std::string pty = SerialLinkPtyPath();
  {
    Socat first(pty);
    ExpectEcho(first.to, first.from, "hello, pilot\n");
    EXPECT_TRUE(WaitForRow(SerialRow, "Serial  hello, pilot."));
    PressHotSync(1);
    std::string got;
    EXPECT_TRUE(ReadUntil(first.from, "HOTSYNC 1\r\n", &got)) << got;
  }
  // The first program has gone; the next one finds the pty as it was.
  Socat second(pty);
  ExpectEcho(second.to, second.from, "again");
  PressHotSync(2);
  std::string got;
  EXPECT_TRUE(ReadUntil(second.from, "HOTSYNC 2\r\n", &got)) << got;
  EXPECT_TRUE(WaitForRow(SerialRow, "Serial  hello, pilot.again"));
}

TEST_F(SerialLink, TcpReconnectsToItsServerAfterThePeerCloses) {
  uint16_t port = 0;
  int listener = LoopbackSocket(&port);
  ASSERT_GE(listener, 0);
  Open("tcp:127.0.0.1:" + std::to_string(port));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    int peer = AcceptWithin(listener, 30);
    ASSERT_GE(peer, 0);
    ExpectEcho(peer, peer, "sync " + std::to_string(round));
    PressHotSync(round);
    std::string got;
    EXPECT_TRUE(ReadUntil(peer, "HOTSYNC " + std::to_string(round) + "\r\n", &got)) << got;
    close(peer);
  }
  EXPECT_GE(NoticeCount("closed"), 1u);
  close(listener);
}

TEST_F(SerialLink, ListenTakesOneClientAfterAnother) {
  uint16_t port = 0;
  close(LoopbackSocket(&port));  // a free port, most likely still free below
  Open("listen:" + std::to_string(port));
  EXPECT_EQ(SerialLinkDescription(), "listening on 127.0.0.1:" + std::to_string(port));
  for (const char* text : {"first client", "second client"}) {
    SCOPED_TRACE(text);
    int client = ConnectTo(port);
    ASSERT_GE(client, 0);
    ExpectEcho(client, client, text);
    close(client);
  }
}

// A pty's other side stands in for a serial device: it is a terminal, so the link applies
// the device's line settings to it, and closing our side is a device pulled out.
TEST_F(SerialLink, ASerialDeviceGetsTheDevicesLineSettingsAndSurvivesBeingPulledOut) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  Open(device);
  // The demo firmware sets 9600 bits a second, 8 data bits, no parity, one stop bit.
  int probe = open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0);
  termios t = {};
  ASSERT_TRUE(Eventually([&] {
    return tcgetattr(probe, &t) == 0 && cfgetospeed(&t) == B9600 && (t.c_cflag & CSIZE) == CS8;
  }, 30));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));  // raw: the bytes pass untouched
  close(probe);
  ExpectEcho(master, master, "through the cable");
  close(master);
  EXPECT_TRUE(Eventually([] { return NoticeCount("is gone") == 1; }, 30));
  std::string ticks = Row(TicksRow);
  EXPECT_TRUE(Eventually([&] { return Row(TicksRow) != ticks; }, 30)) << Dump();
}

TEST_F(SerialLink, AHostSideThatStopsReadingLosesBytesButNeverStallsTheDevice) {
  Open("pty");
  // Our own program on the pty writes a lot and never reads the echoes.
  int slave = open(SerialLinkPtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  const std::string block(4096, 'x');
  size_t written = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (SerialLinkDroppedBytes() == 0 && std::chrono::steady_clock::now() < end) {
    ssize_t n = write(slave, block.data(), block.size());
    if (n > 0) written += size_t(n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(SerialLinkDroppedBytes(), 0u) << written << " bytes written";
  EXPECT_TRUE(Eventually([] { return NoticeCount("dropped") == 1; }, 30));
  // The device still runs: its tick count moves on.
  std::string ticks = Row(TicksRow);
  EXPECT_TRUE(Eventually([&] { return Row(TicksRow) != ticks; }, 30)) << Dump();
  EXPECT_EQ(NoticeCount("dropped"), 1u);  // said once, not for every byte
  close(slave);
}

}  // namespace
}  // namespace firmware_test
