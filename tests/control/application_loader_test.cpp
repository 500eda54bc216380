// Installing applications into a simulated device: a run loop that plays a Palm OS event
// loop making one system call over and over, and a database manager that answers the three
// database routines from the arguments on the device stack and the image in the host window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control/application_loader.h"
#include "control/device_call.h"
#include "control/emulator.h"
#include "eventually.h"
#include "hardware/host_access.h"
#include "prc_fixture.h"
#include "temp_dir.h"

namespace {

namespace sim {

constexpr uint32_t TrapPc = 0x10001000;     // TRAP #15, the loop's selector, NOP
constexpr uint16_t LoopSelector = 0xA11D;   // the system call the event loop makes
constexpr uint16_t Nop = 0x4E71;
constexpr uint32_t InsidePc = 0x10C00400;   // somewhere inside a routine
constexpr uint32_t StackTop = 0x10008000;

// NeverCalls makes Run pass over the trap. HangsInCall and FaultsInCall spoil only the database
// routines; the event loop's own call still returns, so the device looks healthy until something
// is installed.
enum class Behaviour { Normal, NeverCalls, HangsInCall, FaultsInCall };

// `id` is what the find routine returns and the delete routine takes; `open` makes delete refuse
// and keep the entry.
struct Database {
  std::string name;
  uint32_t id;
  bool open;
  std::vector<uint8_t> image;
};

// Plain memory without a lock: Run changes it on the emulation thread, and the tests themselves
// touch it only while the device is stopped.
RegisterSnapshot regs;
// These four are atomic because the tests read or change them while Run is looping.
std::atomic<int> catch_mark{0};
std::atomic<int> catch_requests{0};  // how often a non-zero mark was set
std::atomic<int> loop_calls{0};
std::atomic<Behaviour> behaviour{Behaviour::Normal};
std::vector<Database> databases;
std::vector<std::string> calls;
uint32_t next_id = 0x100;
uint32_t free_storage = 0;
uint32_t create_error = 0;  // a forced error code for the create routine
// The long word the create routine reads just behind the block. The starting value cannot be
// mistaken for the expected 0, so a read that never took place shows.
uint32_t read_beyond_block = 0xFFFFFFFF;

void GetRegisters(RegisterSnapshot* out) { *out = regs; }
void SetRegisters(const RegisterSnapshot* in) { regs = *in; }
// Answers for vector 47 alone, which is TRAP #15 (32 + 15). It returns the mark it replaces, so a
// caller can put the earlier one back.
int SetCatch(int vector, int mark) {
  if (vector != 47) return 0;
  if (mark) catch_requests.fetch_add(1);
  return catch_mark.exchange(mark);
}

std::string ReadName(uint32_t address) {
  std::string name;
  // The limit ends the read when the address does not lead to a terminated name.
  for (int i = 0; i < 64; ++i) {
    char c = char(DeviceGetByte(address + i));
    if (!c) break;
    name += c;
  }
  return name;
}

// Leaves marks a real routine could leave: other registers, the stack, the scratch area.
void Clobber() {
  regs.d[1] = 0xDEADBEEF;
  regs.a[0] = 0x12345678;
  // The stack pointer stays 64 bytes too low, so a caller that does not restore its saved
  // registers is found out by SameRegisters.
  regs.a[7] -= 64;
  regs.x = regs.n = 1;
  // Covers exactly the range that ScratchBytes compares.
  for (uint32_t i = 0; i < 4096; i += 2) DevicePutWord(0x2000 + i, 0xAAAA);
}

// Runs the routine of a selector; false when the device stopped inside it.
bool SystemCall(uint16_t selector) {
  const uint32_t sp = regs.a[7];
  // The loop's own call changes no register or memory, which is why the state after an
  // installation can be compared with the one saved in SetUp.
  if (selector == LoopSelector) {
    loop_calls.fetch_add(1);
    return true;
  }
  // Waits until another thread stores a stopped state. The program counter is left inside the
  // routine, so this stop cannot pass for a return to the caller.
  if (behaviour == Behaviour::HangsInCall) {
    regs.pc = InsidePc;
    while (RunState.load() < RunStopped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }
  if (behaviour == Behaviour::FaultsInCall) {
    regs.pc = InsidePc;
    // An exception's run state is RunException plus its vector number; vector 4 is the 68000's
    // illegal instruction.
    RunState.store(RunException + 4);
    return false;
  }
  uint32_t result = 0;
  // Find and delete take the 16-bit card number at sp and a long behind it at sp + 2, the name's
  // address or the database id. Create has its image address at sp itself. Find answers 0 when no
  // name matches.
  if (selector == TrapDmFindDatabase) {
    std::string name = ReadName(DeviceGetLong(sp + 2));
    calls.push_back("find " + name + " card " + std::to_string(DeviceGetWord(sp)));
    for (const Database& db : databases)
      if (db.name == name) result = db.id;
  } else if (selector == TrapDmDeleteDatabase) {
    uint32_t id = DeviceGetLong(sp + 2);
    calls.push_back("delete " + std::to_string(id) + " card " + std::to_string(DeviceGetWord(sp)));
    result = 0x0207;  // not found
    for (auto it = databases.begin(); it != databases.end(); ++it) {
      if (it->id != id) continue;
      result = it->open ? DeviceErrorDatabaseOpen : 0;
      if (!it->open) databases.erase(it);
      // Leaving the loop at once matters: erase has made the iterator invalid.
      break;
    }
    // Success therefore arrives as 0x7FFF0000, and a caller that tests all 32 bits would take it
    // for an error.
    result |= 0x7FFF0000;  // a 16-bit error code leaves the upper half of D0 undefined
  } else if (selector == TrapDmCreateDatabaseFromImage) {
    uint32_t image = DeviceGetLong(sp);
    // The address passed is that of the file's first byte, 6 bytes into the block, so the block
    // header is found by stepping back. With a 301-byte file the size word holds 308 and the spare
    // byte 1, and 308 - 6 - 1 gives 301 again.
    uint32_t block = image - 6;
    uint32_t block_bytes = DeviceGetWord(block);
    uint32_t file_bytes = block_bytes - 6 - DeviceGetByte(block + 3);
    read_beyond_block = DeviceGetLong(block + block_bytes);
    calls.push_back("create " + ReadName(image));
    // A forced error comes before the storage check, and neither failure adds a database.
    if (create_error) result = create_error;
    else if (file_bytes > free_storage) result = DeviceErrorNotEnoughMemory;
    else {
      Database db{ReadName(image), next_id++, false, {}};
      for (uint32_t i = 0; i < file_bytes; ++i) db.image.push_back(uint8_t(DeviceGetByte(image + i)));
      free_storage -= file_bytes;
      databases.push_back(db);
    }
    result |= 0x7FFF0000;
  }
  Clobber();
  regs.d[0] = result;
  return true;
}

// The emulation loop, which runs until RunState says stopped. A breakpoint word stops it with pc
// still on that word. A TRAP #15 either stops it, when the catch is set, or runs its routine and
// steps over 4 bytes, the trap and its selector. Any other opcode stands for the rest of the event
// loop and leads back to TrapPc.
void Run() {
  for (;;) {
    if (RunState.load() >= RunStopped) return;
    const uint32_t pc = regs.pc;
    const uint16_t opcode = uint16_t(DeviceGetWord(pc));
    if (opcode == BreakpointWord) {
      RunState.store(RunBreakpoint);
      return;
    }
    if (opcode == Trap15Opcode && behaviour != Behaviour::NeverCalls) {
      // Tested before the call is made: pc stays on the trap and the selector has not run, so the
      // same call can still be made later.
      if (catch_mark.load()) {
        RunState.store(RunException + 47);
        return;
      }
      if (!SystemCall(uint16_t(DeviceGetWord(pc + 2)))) return;
      regs.pc = pc + 4;
      continue;
    }
    // The rest of the event loop, then the system call again.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    regs.pc = TrapPc;
  }
}

// Changes the run state only; registers and memory are left to Start.
void Reset() { RunState.store(RunReset); }

// Returns the simulation to its first state. It writes unlocked globals and device memory, so the
// device must be stopped and its memory set up beforehand.
void Start() {
  behaviour = Behaviour::Normal;
  catch_mark = 0;
  catch_requests = 0;
  loop_calls = 0;
  databases.clear();
  calls.clear();
  next_id = 0x100;
  free_storage = 100000;
  create_error = 0;
  read_beyond_block = 0xFFFFFFFF;
  DevicePutWord(TrapPc, Trap15Opcode);
  DevicePutWord(TrapPc + 2, LoopSelector);
  DevicePutWord(TrapPc + 4, Nop);
  // Each word gets a different value, 0x3000, 0x3002 and so on, so words put back in the wrong
  // place show as well as lost ones.
  for (uint32_t i = 0; i < 4096; i += 2) DevicePutWord(0x2000 + i, uint16_t(0x3000 + i));
  regs = {};
  // Every register starts with a value of its own, D0 with 0x01010101 and D1 with 0x02020202, so
  // that swapped registers are noticed.
  for (int i = 0; i < 8; ++i) regs.d[i] = 0x01010101u * (i + 1), regs.a[i] = 0x10004000 + 16 * i;
  regs.a[7] = StackTop;
  regs.other_sp = 0x10007000;
  // The separate flags agree with sr: 0x2004 is the supervisor bit 0x2000 plus the zero flag
  // 0x0004.
  regs.s = 1;
  regs.sr = 0x2004;
  regs.z = 1;
  regs.pc = TrapPc;
}

}  // namespace sim

std::vector<std::string> messages;
std::vector<std::string> recent;
void CaptureMessage(const std::string& text) { messages.push_back(text); }
void RememberPath(const std::string& path) { recent.insert(recent.begin(), path); }

// Leaves out pc: a running device can be stopped on the trap or on the NOP behind it. Tests that
// hold the device in one place compare pc themselves.
bool SameRegisters(const RegisterSnapshot& a, const RegisterSnapshot& b) {
  return !std::memcmp(a.d, b.d, sizeof a.d) && !std::memcmp(a.a, b.a, sizeof a.a) &&
         a.other_sp == b.other_sp && a.sr == b.sr && a.t == b.t && a.s == b.s && a.x == b.x &&
         a.intmask == b.intmask && a.v == b.v && a.c == b.c && a.n == b.n && a.z == b.z;
}

// Runs the loader against the simulated device on the emulation thread. SetUp saves the registers
// and the scratch area before the device starts, and ExpectDeviceRunsOnAsBefore compares against
// them. Tests with several cases call SetUp again for each one.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEmulationHooks({sim::Run, sim::Reset});
    StartEmulationThread();
    // The device has to stand still while its memory, CPU access and registers are replaced below.
    EmulatorStop();
    MemoryInitBlank(1 << 20);
    SetDeviceCpuAccess({sim::GetRegisters, sim::SetRegisters, sim::SetCatch});
    sim::Start();
    before_ = sim::regs;
    scratch_before_ = ScratchBytes();
    messages.clear();
    recent.clear();
    ShowLoadMessage = CaptureMessage;
    AddRecentAppHook = RememberPath;
    // Some tests shorten these limits, so each SetUp sets them again.
    SetSystemCallLimitMs(3000);
    SetTrapReturnLimitMs(3000);
  }
  void TearDown() override {
    // Stopped first, so that the simulated loop is no longer running when the real register access
    // returns.
    EmulatorStop();
    SetDeviceCpuAccess({GetCpuRegisters, SetCpuRegisters, SetExceptionCatch});
    AddRecentAppHook = nullptr;
  }

  void RunDevice() {
    EmulatorGo();
    // More than two calls prove that the event loop is going round before anything is installed.
    ASSERT_TRUE(Eventually([] { return sim::loop_calls.load() > 2; }, 4));
  }

  static std::vector<uint16_t> ScratchBytes() {
    std::vector<uint16_t> words;
    for (uint32_t i = 0; i < 4096; i += 2) words.push_back(uint16_t(DeviceGetWord(0x2000 + i)));
    return words;
  }

  // The device runs on from its system call, with everything the installation borrowed
  // given back.
  void ExpectDeviceRunsOnAsBefore() {
    const int calls_after_install = sim::loop_calls.load();
    EXPECT_TRUE(Eventually([] { return sim::loop_calls.load() > 0; }, 4));
    // The counter includes calls made before and during the installation, so only two further ones
    // show that the loop is still turning.
    int target = calls_after_install + 2;
    for (int i = 0; i < 4000 && sim::loop_calls.load() < target; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(sim::loop_calls.load(), target) << "the device does not run on";
    // Registers and memory can be compared only once the emulation thread has stopped changing
    // them.
    EmulatorStop();
    EXPECT_TRUE(SameRegisters(sim::regs, before_));
    EXPECT_EQ(ScratchBytes(), scratch_before_);
    // The words behind the trap belong to the device's program and must read as they did before
    // the installation.
    EXPECT_EQ(DeviceGetWord(sim::TrapPc + 2), sim::LoopSelector);
    EXPECT_EQ(DeviceGetWord(sim::TrapPc + 4), sim::Nop);
    EXPECT_EQ(sim::catch_mark.load(), 0);
    EXPECT_EQ(DeviceGetLong(ImageDeviceAddress), 0u) << "the host window still shows the image";
  }

  std::string Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    WriteFile(dir_.path() / file, bytes);
    return (dir_.path() / file).string();
  }

  TempDirectory dir_;
  RegisterSnapshot before_{};
  std::vector<uint16_t> scratch_before_;
};

// Find answers 0 for an unknown name, so no delete may appear between find and create.
TEST_F(Installer, NewApplicationIsFoundAbsentAndCreated) {
  const std::vector<uint8_t> app = MakeApp("Hello", 301);  // odd length: one spare byte
  const std::string path = Write("hello.prc", app);
  RunDevice();
  EXPECT_TRUE(LoadApplicationAndRemember(path));
  EXPECT_EQ(sim::calls, (std::vector<std::string>{"find Hello card 0", "create Hello"}));
  EXPECT_EQ(messages, std::vector<std::string>{"Application loaded successfully!"});
  EXPECT_EQ(recent, std::vector<std::string>{path});
  ASSERT_EQ(sim::databases.size(), 1u);
  EXPECT_EQ(sim::databases[0].image, app);
  EXPECT_EQ(sim::read_beyond_block, 0u) << "the device must read 0 beyond the block";
  ExpectDeviceRunsOnAsBefore();
}

// The outcome depends on how far the calls get: an open database ends them at delete, while lack
// of storage and the forced error appear only in create, after the delete has succeeded.
TEST_F(Installer, ExistingDatabaseOutcomes) {
  struct Case {
    const char* what;
    bool open;
    uint32_t free_storage;
    uint32_t create_error;
    std::vector<std::string> calls;
    const char* message;
    bool installed;
  };
  // 256 is 0x100, the first id that Start hands out, here to the database already present.
  const std::vector<std::string> replace = {"find Hello card 0", "delete 256 card 0",
                                            "create Hello"};
  const Case cases[] = {
      {"replaced", false, 100000, 0, replace, "Application loaded successfully!", true},
      {"in use", true, 100000, 0, {"find Hello card 0", "delete 256 card 0"},
       "That application is currently in use.\nSwitch to another application before loading.",
       false},
      {"too large", false, 100, 0, replace,
       "That application is too large to be loaded into Dynamic RAM right now.", false},
      {"other error", false, 100000, 0x1234, replace,
       "Unknown error 0x1234 loading application.", false},
  };
  const std::vector<uint8_t> old_app = MakeApp("Hello", 10);
  const std::vector<uint8_t> new_app = MakeApp("Hello", 40);
  const std::string path = Write("hello.prc", new_app);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives each case a fresh simulation; without it the calls, messages and databases of the
    // previous case would be counted too.
    SetUp();
    sim::databases.push_back({"Hello", sim::next_id++, c.open, old_app});
    // With 100 bytes free the new file cannot fit: its 78-byte header and 40-byte resource alone
    // need 118.
    sim::free_storage = c.free_storage;
    sim::create_error = c.create_error;
    RunDevice();
    EXPECT_EQ(LoadApplicationAndRemember(path), c.installed);
    EXPECT_EQ(sim::calls, c.calls);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(recent, c.installed ? std::vector<std::string>{path} : std::vector<std::string>{});
    if (c.open) {
      ASSERT_EQ(sim::databases.size(), 1u);
      EXPECT_EQ(sim::databases[0].image, old_app) << "the running application was replaced";
    }
    if (c.installed) {
      ASSERT_EQ(sim::databases.size(), 1u);
      EXPECT_EQ(sim::databases[0].image, new_app);
    }
    ExpectDeviceRunsOnAsBefore();
  }
}

TEST_F(Installer, FilesRefusedBeforeTheDeviceIsTouched) {
  std::vector<uint8_t> unterminated = MakeApp("Hello");
  std::fill(unterminated.begin(), unterminated.begin() + 32, 'H');
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  };
  const std::string missing = (dir_.path() / "missing.prc").string();
  const std::string big = Write("big.prc", MakeApp("Big", 70000));
  std::vector<uint8_t> truncated = MakeApp("Hi");
  // 40 bytes end well inside the 78-byte header.
  truncated.resize(40);
  const std::string short_header = Write("short.prc", truncated);
  const std::string no_zero = Write("nozero.prc", unterminated);
  const Case cases[] = {
      {"missing", missing, "Could not load \"" + missing + "\": No such file or directory."},
      {"resource larger than a chunk", big,
       "\"" + big + "\" cannot be installed: resource 0 holds 70000 bytes, but a resource holds at "
                    "most 65528."},
      {"truncated header", short_header,
       "\"" + short_header + "\" is not a valid Palm application: it ends inside its database header."},
      {"name without zero byte", no_zero,
       "\"" + no_zero + "\" is not a valid Palm application: its name has no terminating zero byte."},
  };
  RunDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the messages are cleared between cases, so the checks after the loop on calls, recent
    // files and catches cover all the files together.
    messages.clear();
    EXPECT_FALSE(LoadApplicationAndRemember(c.path));
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
  EXPECT_TRUE(recent.empty());
  EXPECT_TRUE(sim::calls.empty());
  // Counts every mark ever set, so it also reveals a catch that was set and taken away again,
  // which catch_mark could not show.
  EXPECT_EQ(sim::catch_requests.load(), 0) << "the device was stopped for a refused file";
  EXPECT_FALSE(EmulatorIsStopped());
  ExpectDeviceRunsOnAsBefore();
}

TEST_F(Installer, DeviceThatNeverMakesASystemCallIsLeftRunning) {
  const std::string path = Write("hello.prc", MakeApp("Hello"));
  // 200 ms is what the message below reports as 0.2 seconds.
  SetSystemCallLimitMs(200);
  RunDevice();
  // Set after RunDevice, which waits for loop calls that this behaviour no longer makes.
  sim::behaviour = sim::Behaviour::NeverCalls;
  EXPECT_FALSE(LoadApplicationAndRemember(path));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "The device did not reach a system call within 0.2 seconds, so "
                          "nothing was installed."});
  EXPECT_TRUE(sim::calls.empty());
  EXPECT_EQ(sim::catch_mark.load(), 0);
  EXPECT_FALSE(EmulatorIsStopped());
  EXPECT_TRUE(recent.empty());
  // The check below waits for new loop calls, so the device has to make them again.
  sim::behaviour = sim::Behaviour::Normal;
  ExpectDeviceRunsOnAsBefore();
}

// The first database call, find, already fails here. The hanging routine uses up the 300 ms limit,
// while the faulting one stops the device at once and gets a message of its own.
TEST_F(Installer, RoutineThatHangsOrStopsIsAbandonedAndTheDevicePutBack) {
  struct Case {
    sim::Behaviour behaviour;
    const char* message;
  };
  const Case cases[] = {
      {sim::Behaviour::HangsInCall,
       "The device did not return from a system call within 0.3 seconds. The installation was "
       "abandoned and the device's registers were put back."},
      {sim::Behaviour::FaultsInCall,
       "The device stopped inside a system call. The installation was abandoned and the "
       "device's registers were put back."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    const std::string path = Write("hello.prc", MakeApp("Hello"));
    SetTrapReturnLimitMs(300);
    RunDevice();
    // Has to follow SetUp, which sets the behaviour back to Normal.
    sim::behaviour = c.behaviour;
    EXPECT_FALSE(LoadApplicationAndRemember(path));
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(recent.empty());
    sim::behaviour = sim::Behaviour::Normal;
    ExpectDeviceRunsOnAsBefore();
  }
}

// The device is never started: the test puts it in a stopped state with pc off the trap. The
// refusal must change neither the run state nor pc.
TEST_F(Installer, DeviceHeldAwayFromASystemCallIsRefused) {
  const std::string path = Write("hello.prc", MakeApp("Hello"));
  sim::regs.pc = sim::TrapPc + 4;  // the debugger holds it on the NOP
  RunState.store(RunStopped);
  EXPECT_FALSE(LoadApplicationAndRemember(path));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "The device is stopped away from a system call (in the debugger). Let "
                          "it run before loading an application."});
  EXPECT_TRUE(sim::calls.empty());
  EXPECT_TRUE(EmulatorIsStopped());
  EXPECT_EQ(EmulatorGetRunState(), RunStopped);
  EXPECT_EQ(sim::regs.pc, sim::TrapPc + 4);
}

TEST_F(Installer, DeviceHeldOnASystemCallInstallsAndStaysHeld) {
  const std::string path = Write("hello.prc", MakeApp("Hello"));
  // The debugger caught the system call itself and keeps its mark.
  sim::catch_mark = 1;
  // Run finds the mark at the first trap and stops there with RunException + 47 and pc still on
  // the trap, a place where a system call can be made.
  EmulatorGo();
  ASSERT_TRUE(Eventually([] { return EmulatorIsStopped(); }, 4));
  ASSERT_EQ(EmulatorGetRunState(), RunException + 47);
  const RegisterSnapshot held = sim::regs;

  EXPECT_TRUE(LoadApplicationAndRemember(path));
  EXPECT_EQ(sim::calls, (std::vector<std::string>{"find Hello card 0", "create Hello"}));
  EXPECT_TRUE(EmulatorIsStopped());
  EXPECT_EQ(EmulatorGetRunState(), RunException + 47);
  // The mark was set before the installation, so it has to survive it; clearing it would take away
  // the debugger's catch.
  EXPECT_EQ(sim::catch_mark.load(), 1);
  EXPECT_TRUE(SameRegisters(sim::regs, held));
  // Checked separately, because SameRegisters does not look at pc.
  EXPECT_EQ(sim::regs.pc, sim::TrapPc);
  EXPECT_EQ(ScratchBytes(), scratch_before_);
  EXPECT_EQ(DeviceGetWord(sim::TrapPc + 2), sim::LoopSelector);
  EXPECT_EQ(DeviceGetWord(sim::TrapPc + 4), sim::Nop);
}

// A patched word is stored high byte first: 0x1234 reads back as 0x12 and then 0x34. The host
// window and an address with no memory behind it give false.
TEST(DeviceWord, PatchReachesRomAndRefusesUnbackedAddresses) {
  MemoryInitBlank(1 << 20);
  EXPECT_TRUE(PatchDeviceWord(RomBase + 0x100, 0x4AFC));
  EXPECT_EQ(DeviceGetWord(RomBase + 0x100), 0x4AFCu);
  EXPECT_TRUE(PatchDeviceWord(RamBase + 0x10, 0x1234));
  EXPECT_EQ(DeviceGetByte(RamBase + 0x10), 0x12u);
  EXPECT_EQ(DeviceGetByte(RamBase + 0x11), 0x34u);
  EXPECT_FALSE(PatchDeviceWord(HostWindowBase, 0x1234));
  EXPECT_FALSE(PatchDeviceWord(0x20000000, 0x1234));
}

}  // namespace
