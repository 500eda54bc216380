// The serial link's values: what opens nothing, and the bad values that get a message and
// leave the run with no link.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "control/serial_link.h"
#include "temp_dir.h"

namespace {

// A socket listening on 127.0.0.1 at a port the system picked.
struct BusyPort {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port = 0;
  BusyPort() {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port = ntohs(a.sin_port);
  }
  ~BusyPort() { close(fd); }
};

TEST(SerialLink, ValuesThatOpenNothingSucceedWithNoLink) {
  for (const char* value : {"None", "none", "COM1", "com2", "COM3", "COM4"}) {
    std::string error;
    EXPECT_TRUE(SerialLinkOpen(value, &error)) << value << ": " << error;
    EXPECT_EQ(SerialLinkDescription(), "") << value;
  }
}

TEST(SerialLink, BadValuesGetAMessageAndNoLink) {
  TempDirectory dir;
  BusyPort busy;
  ASSERT_NE(busy.port, 0);
  const std::string plain_file = dir.path().string() + "/not-a-tty";
  std::ofstream(plain_file) << "x";
  const std::string locked = dir.path().string() + "/locked-tty";
  std::ofstream(locked) << "x";
  chmod(locked.c_str(), 0);

  struct Case {
    std::string value;
    std::string message;  // a part of the message the user gets
  } cases[] = {
      {"COM5", "unknown serial port \"COM5\""},
      {"serial0", "unknown serial port"},
      {"", "unknown serial port"},
      {"tcp:localhost", "needs a port"},
      {"tcp:localhost:", "needs a port"},
      {"tcp::6416", "names no host"},
      {"tcp:localhost:70000", "not a number from 1 to 65535"},
      {"tcp:localhost:0", "not a number from 1 to 65535"},
      {"tcp:localhost:-1", "not a number from 1 to 65535"},
      {"tcp:localhost:12ab", "not a number from 1 to 65535"},
      {"listen:65536", "not a number from 1 to 65535"},
      {"listen:" + std::to_string(busy.port), "Address already in use"},
      {"listen:127.0.0.1:" + std::to_string(busy.port), "Address already in use"},
      {"/dev/tandemo-no-such-device", "No such file or directory"},
      {plain_file, "is not a serial device"},
      {locked, "Permission denied"},
  };
  for (const Case& c : cases) {
    if (c.value == locked && getuid() == 0) {
      std::printf("skipping the permission case: running as root, every file opens\n");
      continue;
    }
    std::string error;
    EXPECT_FALSE(SerialLinkOpen(c.value, &error)) << c.value;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.value << ": " << error;
    EXPECT_EQ(SerialLinkDescription(), "") << c.value;
    std::string message;
    EXPECT_FALSE(SerialLinkStart(c.value, &message));
    EXPECT_NE(message.find("running with no serial link"), std::string::npos) << message;
  }
}

TEST(SerialLink, ListenIsOnTheLoopbackUnlessAHostIsNamed) {
  SerialLinkTarget wanted;
  std::string error;
  ASSERT_TRUE(ParseSerialTarget("listen:6416", &wanted, &error)) << error;
  EXPECT_EQ(wanted.kind, SerialLinkKind::Listen);
  EXPECT_EQ(wanted.host, "127.0.0.1");
  EXPECT_EQ(wanted.port, 6416);
  ASSERT_TRUE(ParseSerialTarget("LISTEN:0.0.0.0:6416", &wanted, &error)) << error;
  EXPECT_EQ(wanted.host, "0.0.0.0");
  ASSERT_TRUE(ParseSerialTarget("tcp:[::1]:14238", &wanted, &error)) << error;
  EXPECT_EQ(wanted.kind, SerialLinkKind::Tcp);
  EXPECT_EQ(wanted.host, "::1");
  EXPECT_EQ(wanted.port, 14238);
}

TEST(SerialLink, APtyIsNamedAndReachedThroughItsFixedName) {
  TempDirectory dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  std::string message;
  ASSERT_TRUE(SerialLinkStart("pty", &message)) << message;
  const std::string pty = SerialLinkPtyPath();
  EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
  EXPECT_NE(message.find(pty), std::string::npos) << message;
  const std::string stable = dir.path().string() + "/tandemo/serial";
  EXPECT_EQ(SerialLinkStablePath(), stable);
  char target[256] = {};
  ASSERT_GT(readlink(stable.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), pty);
  SerialLinkClose();
  EXPECT_NE(access(stable.c_str(), F_OK), 0);  // the name goes with the link
  EXPECT_EQ(SerialLinkDescription(), "");
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
