#include "control/monkey_application.h"

#include "control/device_call.h"
#include "control/emulator.h"
#include "cpu/cpu.h"
#include "hardware/host_access.h"

namespace {

constexpr uint32_t ApplicationType = 0x6170706C;  // 'appl'
constexpr uint16_t InterruptMaskBits = 0x0700;
// Later system calls tried when the first ones are made with interrupts masked (an
// application launched there would run without its timer).
constexpr int SystemCallsTried = 64;

// The loop, below the stack pointer SP of the system call it replaces (all offsets from
// its first instruction, L):
//   L+0   trap #15; dc.w SysAppLaunch     launch the application (arguments below L)
//   L+4   tst.w d0; bne.s L+16            it could not be launched: back to the system call
//   L+8   addq.l #1,(L+26).l              it returned: count it ...
//   L+14  bra.s L                         ... and launch it again
//   L+16  clr.w (L).l                     it leaves a mark: the loop has ended ...
//   L+22  lea LoopArgumentBytes+LoopCodeBytes(sp),sp; jmp (the system call).l
//   L+32  the relaunch count (a long), up to SP
// The arguments, as a caller pushes them: cardNo, dbID, launchFlags, cmd (normal launch),
// cmdPBP, resultP (none). The launch command is the normal launch (0).
constexpr uint32_t LoopCodeBytes = 36;
constexpr uint32_t LoopArgumentBytes = 18;
constexpr uint32_t LoopCountOffset = 32;
// The application gets globals of its own and is told it runs as the user's application,
// as when the system's launcher starts it.
constexpr uint16_t LaunchFlagNewGlobals = 0x0004, LaunchFlagUserInterface = 0x0008;
constexpr uint16_t LaunchFlags = LaunchFlagNewGlobals | LaunchFlagUserInterface;

// Where the loop lies (0: none), its words as written and the application it launches.
uint32_t loop_at = 0;
std::vector<uint16_t> loop_words;
std::string application_name;

// The loop's words, given where it lies, the system call it replaces and the database.
std::vector<uint16_t> LoopWords(uint32_t at, uint32_t system_call, uint32_t database_id) {
  const uint32_t count_at = at + LoopCountOffset;
  const uint32_t stack_back = LoopArgumentBytes + LoopCodeBytes;
  return {
      // The arguments.
      0, uint16_t(database_id >> 16), uint16_t(database_id), LaunchFlags, 0, 0, 0, 0, 0,
      // The code.
      Trap15Opcode, TrapSysAppLaunch, 0x4A40, 0x6608, 0x52B9, uint16_t(count_at >> 16),
      uint16_t(count_at), 0x60F0, 0x4279, uint16_t(at >> 16), uint16_t(at), 0x4FEF,
      uint16_t(stack_back), 0x4EF9,
      uint16_t(system_call >> 16), uint16_t(system_call),
      // The count.
      0, 0};
}

std::string InstalledApplications(const std::vector<DeviceDatabase>& databases) {
  std::string list;
  for (const DeviceDatabase& d : databases) {
    if (d.type != ApplicationType) continue;
    list += (list.empty() ? "" : ", ") + d.name;
  }
  return list.empty() ? "none" : list;
}

}  // namespace

const DeviceDatabase* FindApplication(const std::vector<DeviceDatabase>& databases,
                                      const std::string& name) {
  for (const DeviceDatabase& d : databases)
    if (d.type == ApplicationType && d.name == name) return &d;
  if (name.size() == 4)
    for (const DeviceDatabase& d : databases)
      if (d.type == ApplicationType && FourCharacterCode(d.creator) == name) return &d;
  return nullptr;
}

bool LimitMonkeyToApplication(const std::string& name, std::string* error) {
  constexpr const char* NothingDone = "so the monkey could not launch the application";
  const DeviceCpuAccess& cpu = CurrentDeviceCpuAccess();
  RegisterSnapshot r{};
  auto refuse = [&](const std::string& why) {
    *error = "--monkey-app " + name + ": " + why;
    return false;
  };
  std::string refusal;
  bool held = false;
  for (int tried = 0; tried < SystemCallsTried; ++tried) {
    held = StopAtSystemCall(true, NothingDone, &refusal);
    if (!held) break;
    cpu.get_registers(&r);
    if ((r.sr & InterruptMaskBits) == 0) break;
    // The device stands on the call's trap: one step makes the call, so that the next try
    // stops at a later one.
    EmulatorStep();
    if (!EmulatorWaitStoppedFor(SystemCallLimitMs())) EmulatorStop();
    held = false;
    refusal = std::string("The device made no system call with interrupts enabled, ") + NothingDone + ".";
  }
  if (!held) return refuse(refusal);

  const DatabaseListing listing = ListDeviceDatabases();
  if (!listing.ok) return refuse(listing.message);
  const DeviceDatabase* app = FindApplication(listing.databases, name);
  if (!app)
    return refuse("no application of that name or creator is installed (installed applications: " +
                  InstalledApplications(listing.databases) + ")");
  if (!app->resource()) return refuse(app->name + " is not a resource database, so it cannot be launched");

  // The loop goes below the system call's stack pointer, where nothing of the program lies.
  cpu.get_registers(&r);
  const uint32_t stack = r.a[7];
  const uint32_t arguments_at = stack - LoopCodeBytes - LoopArgumentBytes;
  const uint32_t code_at = stack - LoopCodeBytes;
  const std::vector<uint16_t> words = LoopWords(code_at, r.pc, app->id);
  for (uint32_t i = 0; i < words.size(); ++i) DevicePutWord(arguments_at + 2 * i, words[i]);
  for (uint32_t i = 0; i < words.size(); ++i)
    if (DeviceGetWord(arguments_at + 2 * i) != words[i])
      return refuse(std::string("the device's stack is not in RAM, ") + NothingDone);
  r.a[7] = arguments_at;
  r.pc = code_at;
  cpu.set_registers(&r);
  // The catch that stopped the device is spent: it runs on from the loop when started.
  RunState.store(RunStopped);
  loop_at = code_at;
  loop_words = words;
  application_name = app->name;
  return true;
}

uint32_t MonkeyApplicationRelaunches() {
  return loop_at ? DeviceGetLong(loop_at + LoopCountOffset) : 0;
}

namespace {

// The loop's code is still in place. A launch that failed leaves the loop, clearing its
// first word on the way out; its words then lie below the stack pointer, where the count
// is soon overwritten.
bool LaunchLoopIntact() {
  const uint32_t arguments_at = loop_at - LoopArgumentBytes;
  for (uint32_t i = LoopArgumentBytes / 2; i < LoopCountOffset / 2 + LoopArgumentBytes / 2; ++i)
    if (DeviceGetWord(arguments_at + 2 * i) != loop_words[i]) return false;
  return true;
}

}  // namespace

std::string MonkeyApplicationSummary() {
  if (!loop_at) return "";
  if (!LaunchLoopIntact()) return ", the launches of " + application_name + " ended when one failed";
  return ", " + std::to_string(MonkeyApplicationRelaunches()) + " relaunches of " + application_name;
}
