// A second `tandemo FILE.prc` on the same folder hands the file to the running Tandemo,
// which installs it, and ends; sockets left behind and foreign folders are not trusted.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "control/instance_handoff.h"
#include "eventually.h"
#include "run_program.h"
#include "temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path FirmwareFile(const char* name) { return fs::path(TANDEMO_BINARY_DIR) / "firmware" / name; }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Points XDG_RUNTIME_DIR at a private folder inside the test's folder for its life.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const fs::path& inside)
      : path_(Made(inside / "runtime")), variable_("XDG_RUNTIME_DIR", path_.string()) {}
  const fs::path& path() const { return path_; }

 private:
  static fs::path Made(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }
  fs::path path_;
  ScopedVariable variable_;
};

TEST(InstanceHandOff, ASecondStartHandsItsFileToTheRunningOne) {
  if (!fs::exists(FirmwareFile("demo.rom")) || !fs::exists(FirmwareFile("hello.prc")))
    GTEST_SKIP() << "the demo firmware is not built; skipped";
  TempDirectory dir;
  RuntimeFolder runtime(dir.path());
  ScopedVariable config("XDG_CONFIG_HOME", (dir.path() / "config").string());

  // The first Tandemo runs until SIGTERM, its output in a file.
  const std::string first_command = "exec " + TandemoPath() + " --headless --rom " +
                                    FirmwareFile("demo.rom").string() + " > first.out 2>&1";
  const char* argv[] = {"sh", "-c", first_command.c_str(), nullptr};
  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  const std::string socket = HandOffSocketPath();
  ASSERT_FALSE(socket.empty());
  ASSERT_TRUE(Eventually([&] { return fs::exists(socket); }, 60)) << ReadAll("first.out");

  // The second, started with the file as a desktop would, hands it over and ends.
  ProgramResult second = RunTandemo("--headless " + FirmwareFile("hello.prc").string());
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("handed to the Tandemo already running"), std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("executed"), std::string::npos) << second.output;
  EXPECT_TRUE(Eventually(
      [] { return ReadAll("first.out").find("Application loaded successfully!") != std::string::npos; },
      60))
      << ReadAll("first.out");

  ::kill(first, SIGTERM);
  int status = -1;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll("first.out");
  EXPECT_FALSE(fs::exists(socket)) << "the socket is removed at exit";
}

TEST(InstanceHandOff, NothingRunsWhenNobodyListensAndAStaleSocketGoes) {
  TempDirectory dir;
  RuntimeFolder runtime(dir.path());
  std::string error;
  EXPECT_EQ(HandFilesToRunningTandemo({"/x/a.prc"}, &error), HandOff::NoneRunning);

  // A socket file left by a Tandemo that was killed.
  const std::string socket = HandOffSocketPath();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(socket));
  EXPECT_EQ(HandFilesToRunningTandemo({"/x/a.prc"}, &error), HandOff::NoneRunning);
  EXPECT_FALSE(fs::exists(socket));
}

TEST(InstanceHandOff, ListenerTakesCompleteHandOffsOnlyAndEachFolderHasItsOwn) {
  TempDirectory dir;
  RuntimeFolder runtime(dir.path());
  ASSERT_TRUE(ListenForHandedFiles());
  const std::string here = HandOffSocketPath();
  EXPECT_EQ(fs::status(here).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);

  // A connection that is not a hand-off gives no files.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, here.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::send(fd, "hello\0/etc/passwd\0", 18, 0), 18);
  ::shutdown(fd, SHUT_WR);
  std::vector<std::string> taken;
  EXPECT_FALSE(Eventually(
      [&] {
        for (std::string& f : TakeHandedFiles()) taken.push_back(f);
        return !taken.empty();
      },
      0.5));
  ::close(fd);

  // Another folder is another device: its socket differs.
  fs::create_directories("other");
  fs::current_path("other");
  EXPECT_NE(HandOffSocketPath(), here);
  fs::current_path("..");
  StopListeningForHandedFiles();
  EXPECT_FALSE(fs::exists(here));
}

TEST(InstanceHandOff, AFolderOthersMayEnterIsNotUsed) {
  TempDirectory dir;
  RuntimeFolder runtime(dir.path());
  fs::create_directories(runtime.path() / "tandemo");
  ::chmod((runtime.path() / "tandemo").c_str(), 0777);
  EXPECT_EQ(HandOffSocketPath(), "");
  EXPECT_FALSE(ListenForHandedFiles());
  std::string error;
  EXPECT_EQ(HandFilesToRunningTandemo({"/x/a.prc"}, &error), HandOff::NoneRunning);
}

}  // namespace
