// The serial link's values: what opens nothing, and the bad values that get a message and
// leave the run with no link.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "background_program.h"
#include "control/serial_link.h"
#include "eventually.h"
#include "temp_dir.h"
#include "tiny_rom.h"

namespace {

// A socket listening on 127.0.0.1 at a port the system picked.
struct BusyPort {
  // The socket is opened by this initializer, before the constructor body runs, and is held until
  // the object is destroyed. The port stays 0 if any later step fails, which the test using it
  // checks first.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port = 0;
  BusyPort() {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The zeroed address asks for port 0, which makes the system choose a free one. Only
    // getsockname can then tell which it was, in network byte order, so it has to come after bind.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port = ntohs(a.sin_port);
  }
  ~BusyPort() { close(fd); }
};

TEST(SerialLink, ValuesThatOpenNothingSucceedWithNoLink) {
  // The names are accepted in either case. COM1 to COM4 succeed without opening anything, while
  // COM5 is refused in the next test.
  for (const char* value : {"None", "none", "COM1", "com2", "COM3", "COM4"}) {
    std::string error;
    EXPECT_TRUE(SerialLinkOpen(value, &error)) << value << ": " << error;
    EXPECT_EQ(SerialLinkDescription(), "") << value;
  }
}

TEST(SerialLink, BadValuesGetAMessageAndNoLink) {
  TempDirectory dir;
  // This has to live until the loop ends: the two "Address already in use" cases rely on the port
  // still being listened on.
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
    // Permission bits do not stop root, so mode 0 would not give the expected error there.
    if (c.value == locked && getuid() == 0) {
      std::printf("skipping the permission case: running as root, every file opens\n");
      continue;
    }
    std::string error;
    EXPECT_FALSE(SerialLinkOpen(c.value, &error)) << c.value;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.value << ": " << error;
    EXPECT_EQ(SerialLinkDescription(), "") << c.value;
    std::string message;
    // The same value goes through SerialLinkStart as well, which must fail too and tell the user
    // that the run goes on without a link.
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
  // The brackets keep the colons of an IPv6 address apart from the one before the port, and they
  // are not part of the resulting host.
  ASSERT_TRUE(ParseSerialTarget("tcp:[::1]:14238", &wanted, &error)) << error;
  EXPECT_EQ(wanted.kind, SerialLinkKind::Tcp);
  EXPECT_EQ(wanted.host, "::1");
  EXPECT_EQ(wanted.port, 14238);
}

TEST(SerialLink, APtyIsNamedAndReachedThroughItsFixedName) {
  TempDirectory dir;
  // Set before the link starts, because the fixed name is expected under this directory.
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  std::string message;
  ASSERT_TRUE(SerialLinkStart("pty", &message)) << message;
  const std::string pty = SerialLinkPtyPath();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
  EXPECT_NE(message.find(pty), std::string::npos) << message;
  const std::string stable = dir.path().string() + "/tandemo/serial";
  EXPECT_EQ(SerialLinkStablePath(), stable);
  char target[256] = {};
  // readlink writes no terminator; the zeroed array with its last byte held back supplies one.
  ASSERT_GT(readlink(stable.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), pty);
  SerialLinkClose();
  EXPECT_NE(access(stable.c_str(), F_OK), 0);  // the name goes with the link
  EXPECT_EQ(SerialLinkDescription(), "");
  unsetenv("XDG_RUNTIME_DIR");
}

// Gives an empty string when the name is absent or not a link, so it can be polled before the link
// exists.
std::string LinkTarget(const std::string& link) {
  char target[256] = {};
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The pty named in a run's "serial link: pty /dev/pts/N (also at ...)" line.
std::string PtyOf(const std::string& output) {
  size_t at = output.find("serial link: pty ");
  if (at == std::string::npos) return {};
  // 17 is the length of "serial link: pty ", so the position now stands at the start of the path,
  // which runs up to the next blank or line end.
  at += 17;
  return output.substr(at, output.find_first_of(" \n", at) - at);
}

// A file that is not there yet reads as empty text, which lets callers poll while the program
// starts.
std::string OutputIn(const std::string& folder) {
  std::ifstream in(folder + "/output.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two Tandemos started in two folders: the fixed name stays with the first while it runs.
TEST(SerialLink, AFixedNameHasOneOwnerWhileThatOwnerRuns) {
  TempDirectory dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  const std::string first_name = dir.path().string() + "/tandemo/serial";
  const std::string second_name = first_name + "-2";
  const std::string rom = (dir.path() / "pilot.rom").string();
  WriteFile(rom, LoopingRom());
  std::filesystem::create_directory("a");
  std::filesystem::create_directory("b");

  // A name left behind by a Tandemo that ended without removing it is taken over.
  std::filesystem::create_directories(dir.path() / "tandemo");
  ASSERT_EQ(symlink("/dev/pts/no-such-pty", first_name.c_str()), 0);

  // The child inherits the working directory, so changing it around the start gives each run its
  // own output.txt. It is changed back at once because the paths "a" and "b" used below are
  // relative.
  std::filesystem::current_path("a");
  Background first("--headless --rom " + rom + " --serial pty --autosave 0");
  std::filesystem::current_path("..");
  std::string first_pty;
  ASSERT_TRUE(Eventually([&] {
    first_pty = PtyOf(OutputIn("a"));
    // The leftover link already exists, so its presence proves nothing: it must point to the pty
    // that this run printed. The comparison also rejects a path read from a half-written line.
    return !first_pty.empty() && LinkTarget(first_name) == first_pty;
  })) << OutputIn("a");

  std::filesystem::current_path("b");
  // This run ends by itself after two seconds, so the poll below has to see its link within that
  // time. The first run has no limit and lasts until it is signalled at the end.
  Background second("--headless --rom " + rom + " --serial pty --seconds 2 --autosave 0");
  std::filesystem::current_path("..");
  std::string second_pty;
  ASSERT_TRUE(Eventually([&] {
    second_pty = PtyOf(OutputIn("b"));
    return !second_pty.empty() && LinkTarget(second_name) == second_pty;
  })) << OutputIn("b");
  EXPECT_NE(second_pty, first_pty);
  EXPECT_EQ(LinkTarget(first_name), first_pty);  // not taken over
  const std::string said = OutputIn("b");
  // The message must give the process number of the first run, so the owner is identified and not
  // merely noticed.
  EXPECT_NE(said.find("serial link: " + first_name + " belongs to another Tandemo (process " +
                      std::to_string(first.pid()) + "); this one is at " + second_name),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("(also at " + second_name + ")"), std::string::npos) << said;

  // The second ends: it removes its own name only.
  EXPECT_EQ(second.Wait(), 0) << OutputIn("b");
  EXPECT_EQ(LinkTarget(first_name), first_pty);
  EXPECT_NE(access(second_name.c_str(), F_OK), 0);
  struct stat s;
  // access follows a link and fails on a dangling one too, while lstat looks at the name itself,
  // so this is what proves that the link was removed.
  EXPECT_NE(lstat(second_name.c_str(), &s), 0);

  // A third started now gets the free second name again; the first one's stays.
  std::filesystem::current_path("b");
  {
    Background third("--headless --rom " + rom + " --serial pty --autosave 0");
    std::filesystem::current_path("..");
    // The name was just shown to be gone, so a link found here now is the third run's, whatever
    // pty it points to.
    EXPECT_TRUE(Eventually([&] { return !LinkTarget(second_name).empty(); })) << OutputIn("b");
    third.Signal(SIGTERM);
    EXPECT_EQ(third.Wait(), 0) << OutputIn("b");
  }

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0) << OutputIn("a");
  EXPECT_NE(lstat(first_name.c_str(), &s), 0);  // the name goes with its owner
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
